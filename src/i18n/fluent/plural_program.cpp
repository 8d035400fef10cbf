#include "i18n/fluent/plural_program.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zarvo::i18n::fluent {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Words, numbers, "..", ",", ":", ";", "=", "!=" and "%" as tokens.
std::vector<std::string_view> tokens_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_space(c)) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    if (c == '.' && end < text.size() && text[end] == '.') {
      end = i + 2;
    } else if (c == '!' && end < text.size() && text[end] == '=') {
      end = i + 2;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@') {
      while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z') ||
                                   (text[end] >= '0' && text[end] <= '9'))) {
        ++end;
      }
    }
    out.push_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

std::optional<uint64_t> number_of(std::string_view token) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

// The operands as ICU's select computes them from its decimal quantity,
// so both agree on every value: n is the nearest double of the absolute
// value; i keeps the lowest 18 integer digits; f and t read fraction digits
// while the integer stays at most 10^18 (t then drops trailing zeros); v
// and w count shown fraction digits; e and c are 0. Relations compare
// these as doubles.
struct Operands {
  double n = 0;
  double i = 0;
  double v = 0;
  double w = 0;
  double f = 0;
  double t = 0;

  explicit Operands(const support::ExactDecimal& d) {
    n = std::fabs(d.to_double());
    int64_t integer = 0;
    for (int32_t p = std::min(d.highest_shown(), 17); p >= 0; --p) integer = integer * 10 + d.digit_at(p);
    i = static_cast<double>(integer);
    const int32_t lowest = d.lowest_shown();
    int32_t last_nonzero = 0;
    for (int32_t p = -1; p >= lowest; --p) {
      if (d.digit_at(p) != 0) last_nonzero = p;
    }
    v = -lowest;
    w = -last_nonzero;
    int64_t fraction = 0;
    for (int32_t p = -1; p >= lowest && fraction <= kFractionLimit; --p) fraction = fraction * 10 + d.digit_at(p);
    f = static_cast<double>(fraction);
    while (fraction > 0 && fraction % 10 == 0) fraction /= 10;
    t = static_cast<double>(fraction);
  }

  double of(char name) const {
    switch (name) {
      case 'n': return n;
      case 'i': return i;
      case 'v': return v;
      case 'w': return w;
      case 'f': return f;
      case 't': return t;
      default: return 0;  // e, c: no compact exponent
    }
  }

  static constexpr int64_t kFractionLimit = 1000000000000000000;
};

}  // namespace

std::optional<PluralProgram> PluralProgram::read(std::string_view rules_text) {
  const std::vector<std::string_view> tokens = tokens_of(rules_text);
  PluralProgram program;
  size_t k = 0;
  const auto at = [&](std::string_view word) { return k < tokens.size() && tokens[k] == word; };
  while (k < tokens.size()) {
    Rule rule;
    rule.keyword = std::string(tokens[k++]);
    if (!at(":")) return std::nullopt;
    ++k;
    rule.any_of.emplace_back();
    while (k < tokens.size() && !at(";")) {
      if (tokens[k][0] == '@') {  // samples: skipped to the end of the rule
        while (k < tokens.size() && !at(";")) ++k;
        break;
      }
      Relation relation;
      if (tokens[k].size() != 1 || std::string_view("nivwftec").find(tokens[k][0]) == std::string_view::npos) {
        return std::nullopt;
      }
      relation.operand = tokens[k++][0];
      if (at("mod") || at("%")) {
        ++k;
        const auto modulus = k < tokens.size() ? number_of(tokens[k]) : std::nullopt;
        if (!modulus || *modulus == 0) return std::nullopt;
        relation.modulus = *modulus;
        ++k;
      }
      if (at("is")) {
        ++k;
        if (at("not")) {
          relation.negated = true;
          ++k;
        }
      } else if (at("=")) {
        ++k;
      } else if (at("!=")) {
        relation.negated = true;
        ++k;
      } else {
        if (at("not")) {
          relation.negated = true;
          ++k;
        }
        if (at("within")) {
          relation.within = true;
        } else if (!at("in")) {
          return std::nullopt;
        }
        ++k;
      }
      while (true) {
        const auto low = k < tokens.size() ? number_of(tokens[k]) : std::nullopt;
        if (!low) return std::nullopt;
        ++k;
        uint64_t high = *low;
        if (at("..")) {
          ++k;
          const auto upper = k < tokens.size() ? number_of(tokens[k]) : std::nullopt;
          if (!upper) return std::nullopt;
          high = *upper;
          ++k;
        }
        relation.ranges.emplace_back(*low, high);
        if (!at(",")) break;
        ++k;
      }
      rule.any_of.back().push_back(std::move(relation));
      if (at("and")) {
        ++k;
      } else if (at("or")) {
        ++k;
        rule.any_of.emplace_back();
      } else if (!at(";") && !(k < tokens.size() && tokens[k][0] == '@') && k < tokens.size()) {
        return std::nullopt;
      }
    }
    if (at(";")) ++k;
    // An empty condition ("other: ") holds always.
    program.rules_.push_back(std::move(rule));
  }
  return program;
}

std::string_view PluralProgram::select(const support::ExactDecimal& d) const {
  const Operands operands(d);
  const auto holds = [&](const Relation& relation) {
    double value = operands.of(relation.operand);
    bool inside = false;
    if (relation.within || value == std::floor(value)) {
      if (relation.modulus != 0) value = std::fmod(value, static_cast<double>(relation.modulus));
      for (const auto& [low, high] : relation.ranges) {
        if (static_cast<double>(low) <= value && value <= static_cast<double>(high)) {
          inside = true;
          break;
        }
      }
    }
    return inside != relation.negated;
  };
  for (const Rule& rule : rules_) {
    for (const auto& all_of : rule.any_of) {
      bool all = true;
      for (const Relation& relation : all_of) {
        if (!holds(relation)) {
          all = false;
          break;
        }
      }
      if (all) return rule.keyword;
    }
  }
  return "other";
}

}  // namespace zarvo::i18n::fluent
