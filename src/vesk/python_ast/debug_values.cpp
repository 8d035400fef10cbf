// Debug renderings of single values: escaped texts and float digits.
//
// Escapes decode UTF-8 (accepting the three-byte form of a surrogate code
// point, which string escapes produce) and ask ICU for the general category (printability)
// and the Grapheme_Extend property. Floats take the shortest round-trip
// digits from std::to_chars in scientific form and lay them out per the
// exponent-or-positional rule.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "python_ast/debug_text.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_ast {
namespace {

bool is_printable(UChar32 c) {
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
      return false;
    case U_SPACE_SEPARATOR:
      return c == 0x20;
    default:
      return true;
  }
}

}  // namespace

void debug_quoted_text(std::string_view text, std::string& out) {
  out += '"';
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  zarvo::support::check_invariant(text.size() <= INT32_MAX, "text is too long for debug text");
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    if (s[i] == 0xED && i + 2 < length && s[i + 1] >= 0xA0 && s[i + 1] <= 0xBF && (s[i + 2] & 0xC0) == 0x80) {
      // A lone surrogate kept by a string escape (`'\ud800'`): its own
      // three-byte form, which strict UTF-8 decoding refuses.
      c = 0xD000 | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      i += 3;
    } else {
      U8_NEXT(s, i, length, c);
    }
    switch (c) {
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (c < 0) {
      // Not well-formed UTF-8 (never built by the parser): shown as the
      // replacement character, like a lossy decode.
      out += "\xEF\xBF\xBD";
    } else if ((c >= 0x300 && u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) || !is_printable(c)) {
      fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<uint32_t>(c));
    } else {
      out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
  }
  out += '"';
}

void debug_float(double value, std::string& out) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  zarvo::support::check_invariant(result.ec == std::errc(), "float does not fit its text buffer");
  std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));

  // "-d.ddde-05" -> sign, digits "dddd", exponent -5.
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  if (negative) out += '-';
  double magnitude = std::fabs(value);
  if (magnitude >= 1e16 || (magnitude != 0.0 && magnitude < 1e-4)) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(exponent);
    return;
  }
  if (magnitude == 0.0) {
    out += "0.0";
    return;
  }
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
    return;
  }
  size_t integer_digits = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= integer_digits) {
    out += digits;
    out.append(integer_digits - digits.size(), '0');
    out += ".0";
  } else {
    out.append(digits, 0, integer_digits);
    out += '.';
    out.append(digits, integer_digits);
  }
}

void debug_number(const Number& number, std::string& out) {
  if (const auto* i = std::get_if<Int>(&number)) {
    out += "Int(";
    if (i->is_big()) {
      out += i->big_text;
    } else {
      out += std::to_string(i->small);
    }
    out += ')';
  } else if (const auto* f = std::get_if<Float>(&number)) {
    out += "Float(";
    debug_float(f->value, out);
    out += ')';
  } else {
    const auto& c = std::get<Complex>(number);
    out += "Complex { real: ";
    debug_float(c.real, out);
    out += ", imag: ";
    debug_float(c.imag, out);
    out += " }";
  }
}

}  // namespace vesk::python_ast
