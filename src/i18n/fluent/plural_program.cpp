#include "i18n/fluent/plural_program.hpp"

#include <charconv>
#include <cstdint>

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

// The operands of a value as shown, exact at any length: n and i read the
// integer digits (n also whether a non-zero fraction digit follows), f the
// shown fraction digits, t those without trailing zeros, v and w count
// them; e and c (compact exponents) are 0. Operand digits are views of the
// value's one text.
class Operands {
 public:
  explicit Operands(const support::ExactDecimal& d) {
    d.append_unsigned_text(text_);
    const size_t point = text_.find('.');
    const std::string_view all(text_);
    integer_ = all.substr(0, point);
    if (point != std::string_view::npos) fraction_ = all.substr(point + 1);
    trimmed_ = fraction_;
    while (!trimmed_.empty() && trimmed_.back() == '0') trimmed_.remove_suffix(1);
  }

  // Whether `relation` holds: an integer operand (reduced by the modulus
  // when there is one) against the ranges; n with a fraction is in no list
  // ("in", "=") and lies between its integer part and the next integer for
  // "within". An operand past 64 bits lies above every range.
  bool holds(char operand, uint64_t modulus, bool within,
             const std::vector<std::pair<uint64_t, uint64_t>>& ranges) const {
    const bool fraction = operand == 'n' && !trimmed_.empty();
    if (fraction && !within) return false;
    bool beyond = false;
    uint64_t value = 0;
    switch (operand) {
      case 'n':
      case 'i': value = read(integer_, modulus, beyond); break;
      case 'f': value = read(fraction_, modulus, beyond); break;
      case 't': value = read(trimmed_, modulus, beyond); break;
      case 'v': value = reduce(fraction_.size(), modulus); break;
      case 'w': value = reduce(trimmed_.size(), modulus); break;
      default: break;  // e, c
    }
    if (beyond) return false;
    for (const auto& [low, high] : ranges) {
      if (low <= value && (value < high || (value == high && !fraction))) return true;
    }
    return false;
  }

 private:
  static uint64_t reduce(uint64_t value, uint64_t modulus) { return modulus == 0 ? value : value % modulus; }

  // The digits as an integer, reduced by `modulus` (0: none); without one,
  // `beyond` is set when the integer does not fit 64 bits.
  static uint64_t read(std::string_view digits, uint64_t modulus, bool& beyond) {
    unsigned __int128 value = 0;
    for (const char c : digits) {
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (modulus != 0) {
        value %= modulus;
      } else if (value > UINT64_MAX) {
        beyond = true;
        return 0;
      }
    }
    return static_cast<uint64_t>(value);
  }

  std::string text_;
  std::string_view integer_;
  std::string_view fraction_;
  std::string_view trimmed_;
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
    return operands.holds(relation.operand, relation.modulus, relation.within, relation.ranges) != relation.negated;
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
