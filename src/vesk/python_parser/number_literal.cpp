// Number literals: integers (small values as u64, larger ones as text),
// floats and imaginary numbers.
//
// Digit separators are dropped first. A float takes the nearest double;
// `std::from_chars` reports values beyond the double range as out of range
// without a value, so those go through `strtod_l` in the C locale, which
// gives infinity for overflow and 0.0 (or the nearest subnormal) for
// underflow.
#include "python_parser/number_literal.hpp"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "python_ast/int_literal.hpp"
#include "python_parser/parser.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

std::string_view strip_digit_separators(std::string_view text, std::string& storage) {
  const size_t first = text.find('_');
  if (first == std::string_view::npos) return text;
  storage.clear();
  storage.reserve(text.size());
  for (const char c : text) {
    if (c != '_') storage.push_back(c);
  }
  return storage;
}

std::optional<double> parse_float_text(std::string_view digits) {
  double value = 0.0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc() && end == digits.data() + digits.size()) return value;
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  zarvo::support::check_invariant(c_locale != locale_t{}, "the C locale is unavailable");
  const std::string copy(digits);
  char* stop = nullptr;
  value = strtod_l(copy.c_str(), &stop, c_locale);
  if (stop != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

ExprOutcome Parser::parse_number() {
  const K kind = current_kind();
  const TextRange range = current_range();
  const std::string_view text = source_text(range);
  std::string storage;
  const std::string_view digits = strip_digit_separators(text, storage);
  ast::Number number;
  if (kind == K::Int) {
    unsigned radix = 10;
    std::string_view body = digits;
    std::string_view literal_text = digits;
    if (digits.size() >= 2 && digits[0] == '0') {
      const char marker = static_cast<char>(digits[1] | 0x20);
      radix = marker == 'x' ? 16 : marker == 'o' ? 8 : marker == 'b' ? 2 : 10;
      if (radix != 10) {
        body = digits.substr(2);
        literal_text = text;
      }
    }
    const ast::IntLiteralResult result = ast::parse_int_literal(body, radix, literal_text, arena());
    zarvo::support::check_invariant(result.ok(), "lexer validated integer literal");
    number = result.value;
  } else if (kind == K::Float) {
    const std::optional<double> value = parse_float_text(digits);
    zarvo::support::check_invariant(value.has_value(), "lexer validated float literal");
    number = ast::Float{*value};
  } else {
    zarvo::support::check_invariant(kind == K::Complex && !digits.empty(), "lexer validated complex literal");
    const std::optional<double> value = parse_float_text(digits.substr(0, digits.size() - 1));
    zarvo::support::check_invariant(value.has_value(), "lexer validated complex literal");
    number = ast::Complex{0.0, *value};
  }
  bump(kind);
  return {ast::PythonExpr{ast::ExprNumberLiteral{{}, range, number}}, false};
}

}  // namespace vesk::python_parser
