// Number literals; see number_literal.hpp.
//
// One pass over the text: unchanged stretches are remembered as a start
// offset and copied only once a change is certain, so an unchanged literal
// never allocates.
#include "python_formatter/expression/number_literal.hpp"

#include "formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary

namespace {

bool is_prefix_letter(char c) { return c == 'B' || c == 'O' || c == 'X'; }

// The integer rules: an upper-case prefix letter becomes lower case, and
// the digits of a hexadecimal literal upper case.
NormalizedText normalize_int_text(std::string_view text) {
  if (text.size() < 2 || text[0] != '0') return text;
  const char prefix = text[1];
  const bool upper_prefix = is_prefix_letter(prefix);
  const bool hexadecimal = prefix == 'x' || prefix == 'X';
  bool lower_digit = false;
  if (hexadecimal) {
    for (char c : text.substr(2)) lower_digit = lower_digit || (c >= 'a' && c <= 'f');
  }
  if (!upper_prefix && !lower_digit) return text;
  std::string out(text);
  if (upper_prefix) out[1] = static_cast<char>(prefix - 'A' + 'a');
  if (hexadecimal) {
    for (size_t i = 2; i < out.size(); ++i) {
      if (out[i] >= 'a' && out[i] <= 'f') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    }
  }
  return out;
}

FormatResult write_normalized(BufferRef& f, const NormalizedText& text, TextRange source_range) {
  if (const auto* owned = std::get_if<std::string>(&text)) {
    write_text(f, *owned);
    return {};
  }
  return f.write({source_text_slice(source_range)});
}

}  // namespace

NormalizedText normalize_float_text(std::string_view text) {
  std::string out;
  bool changed = false;
  size_t copied = 0;  // text[copied..] is not yet in `out`
  const auto flush = [&](size_t up_to) {
    if (!changed) {
      out.reserve(text.size() + 2);
      changed = true;
    }
    out.append(text.substr(copied, up_to - copied));
    copied = up_to;
  };
  size_t i = 0;
  if (!text.empty() && text[0] == '.') {
    flush(0);
    out += '0';
  }
  bool after_point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'e' || c == 'E') {
      const bool plus = i + 1 < text.size() && text[i + 1] == '+';
      if (after_point || c == 'E' || plus) {
        flush(i);
        if (after_point) out += '0';
        out += 'e';
        copied = plus ? i + 2 : i + 1;
      }
      after_point = false;
      break;
    }
    after_point = c == '.';
  }
  if (after_point && i == text.size()) {
    flush(text.size());
    out += '0';
  }
  if (!changed) return text;
  out.append(text.substr(copied));
  return out;
}

FormatResult format_number_literal(BufferRef& f, const python_ast::ExprNumberLiteral& literal) {
  const std::string_view text = literal.range.slice(context_of(f).source);
  switch (literal.value.index()) {
    case 0: return write_normalized(f, normalize_int_text(text), literal.range);
    case 1: return write_normalized(f, normalize_float_text(text), literal.range);
    default: {
      const TextRange digits(literal.range.start(), literal.range.end() - TextSize(1));
      if (FormatResult result = write_normalized(f, normalize_float_text(text.substr(0, text.size() - 1)), digits);
          !result) {
        return result;
      }
      return f.write({static_text("j")});
    }
  }
}

}  // namespace vesk::python_formatter
