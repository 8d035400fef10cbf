// Literal decoding and checking (see the header).
//
// Strings and template chunks are decoded in one pass with a pending high
// surrogate, so that an escaped pair joins into one character. Numeric
// literals are checked by a small scanner over their text; the value of a
// decimal one comes from `strtod` on the text without separators, the value
// of a binary, octal or hex one from its digits (exact up to 64 bits, then
// through a decimal big integer so that the double is correctly rounded).
// `std::to_chars` gives the shortest round-trip digits, which are then
// written out without an exponent.
#include "template_parser/browser/literal_values.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "python_parser/cursor.hpp"

namespace zarvo::template_parser::browser {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Appends code units, joining an escaped surrogate pair.
class Utf16Appender {
 public:
  explicit Utf16Appender(std::string& out) : out_(out) {}
  void code_point(char32_t c) {
    if (c >= 0xDC00 && c <= 0xDFFF && pending_high_ != 0) {
      const char32_t joined = 0x10000 + ((pending_high_ - 0xD800) << 10) + (c - 0xDC00);
      pending_high_ = 0;
      vesk::python_parser::append_utf8(out_, joined);
      return;
    }
    flush();
    if (c >= 0xD800 && c <= 0xDBFF) {
      pending_high_ = c;
      return;
    }
    vesk::python_parser::append_utf8(out_, c);
  }
  void bytes(std::string_view text) {
    if (text.empty()) {
      return;
    }
    flush();
    out_.append(text);
  }
  void flush() {
    if (pending_high_ != 0) {
      vesk::python_parser::append_utf8(out_, pending_high_);
      pending_high_ = 0;
    }
  }

 private:
  std::string& out_;
  char32_t pending_high_ = 0;
};

// Reads a \x or \u escape body at `text[offset]` (after the letter); -1 when
// malformed.
int32_t read_hex_escape(std::string_view text, size_t& offset, char letter) {
  if (letter == 'u') {
    return read_unicode_escape(text, offset);
  }
  if (offset + 2 > text.size() || hex_digit_value(text[offset]) < 0 || hex_digit_value(text[offset + 1]) < 0) {
    return -1;
  }
  const int32_t value = hex_digit_value(text[offset]) * 16 + hex_digit_value(text[offset + 1]);
  offset += 2;
  return value;
}

// The shared decoder. `is_template` selects the template rules (line
// terminators normalised, no octal-looking escape at all).
bool cook(std::string_view text, std::string& out, bool is_template) {
  out.clear();
  Utf16Appender append(out);
  size_t offset = 0;
  while (offset < text.size()) {
    const size_t backslash = text.find_first_of(is_template ? std::string_view("\\\r") : std::string_view("\\"),
                                                offset);
    if (backslash == std::string_view::npos) {
      append.bytes(text.substr(offset));
      break;
    }
    append.bytes(text.substr(offset, backslash - offset));
    if (text[backslash] == '\r') {
      append.code_point('\n');
      offset = backslash + 1;
      if (offset < text.size() && text[offset] == '\n') {
        ++offset;
      }
      continue;
    }
    offset = backslash + 1;
    if (offset >= text.size()) {
      return false;
    }
    const char letter = text[offset++];
    switch (letter) {
      case 'b':
        append.code_point('\b');
        break;
      case 'f':
        append.code_point('\f');
        break;
      case 'n':
        append.code_point('\n');
        break;
      case 'r':
        append.code_point('\r');
        break;
      case 't':
        append.code_point('\t');
        break;
      case 'v':
        append.code_point('\v');
        break;
      case '0':
        if (offset < text.size() && is_digit(text[offset])) {
          return false;
        }
        append.code_point(0);
        break;
      case 'x':
      case 'u': {
        const int32_t value = read_hex_escape(text, offset, letter);
        if (value < 0) {
          return false;
        }
        append.code_point(static_cast<char32_t>(value));
        break;
      }
      case '\r':
        if (offset < text.size() && text[offset] == '\n') {
          ++offset;
        }
        break;
      case '\n':
        break;
      default: {
        if (is_digit(letter)) {
          return false;
        }
        // An identity escape; U+2028 and U+2029 after a backslash are line
        // continuations.
        const auto decoded = vesk::python_parser::decode_utf8(text, offset - 1);
        if (!decoded.valid) {
          return false;
        }
        offset += decoded.length - 1;
        if (decoded.code_point != 0x2028 && decoded.code_point != 0x2029) {
          append.code_point(decoded.code_point);
        }
        break;
      }
    }
  }
  append.flush();
  return true;
}

}  // namespace

bool has_unescaped_line_break(std::string_view body) {
  for (size_t offset = 0; offset < body.size(); ++offset) {
    const char c = body[offset];
    if (c == '\n' || c == '\r') {
      return true;
    }
    if (c == '\\') {
      // the escaped character, with the LF of an escaped CR LF
      offset += body.compare(offset + 1, 2, "\r\n") == 0 ? 2 : 1;
    }
  }
  return false;
}

namespace {

int radix_digit(char c, int radix) {
  const int value = hex_digit_value(c);
  return value >= 0 && value < radix ? value : -1;
}

// Checks a run of digits of `radix` with separators between two digits;
// advances `offset`. False when the run is empty or a separator is misplaced.
bool scan_digits(std::string_view text, size_t& offset, int radix) {
  bool last_was_digit = false;
  const size_t start = offset;
  while (offset < text.size()) {
    const char c = text[offset];
    if (c == '_') {
      if (!last_was_digit || offset + 1 >= text.size() || radix_digit(text[offset + 1], radix) < 0) {
        return false;
      }
      last_was_digit = false;
    } else if (radix_digit(c, radix) >= 0) {
      last_was_digit = true;
    } else {
      break;
    }
    ++offset;
  }
  return offset > start;
}

std::string without_separators(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (char c : text) {
    if (c != '_') {
      digits += c;
    }
  }
  return digits;
}

// Decimal digits of the big integer whose `radix` digits are `digits`
// (separators removed, no prefix). Schoolbook: limbs of 10^9.
std::string radix_to_decimal(std::string_view digits, int radix) {
  std::vector<uint32_t> limbs;  // little-endian base 1e9
  for (char c : digits) {
    uint64_t carry = static_cast<uint64_t>(radix_digit(c, radix));
    for (uint32_t& limb : limbs) {
      const uint64_t value = static_cast<uint64_t>(limb) * static_cast<uint64_t>(radix) + carry;
      limb = static_cast<uint32_t>(value % 1000000000u);
      carry = value / 1000000000u;
    }
    while (carry != 0) {
      limbs.push_back(static_cast<uint32_t>(carry % 1000000000u));
      carry /= 1000000000u;
    }
  }
  if (limbs.empty()) {
    return "0";
  }
  std::string text = std::to_string(limbs.back());
  for (size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    text.append(9 - part.size(), '0');
    text += part;
  }
  return text;
}

// The fewest significant digits that read back to `value` (`to_chars` in
// scientific form), written out in plain decimal: `1.2345e3` "1234.5",
// `1.5e-7` "0.00000015", `4.7e21` "4700000000000000000000".
std::string double_text(double value) {
  if (std::isinf(value)) {
    return "Infinity";
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') {
      digits += c;
    }
  }
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  // digits d0 d1 ... dn mean d0.d1...dn x 10^exponent
  const int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    return "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  }
  if (static_cast<size_t>(point) >= digits.size()) {
    return digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  }
  return digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
}

int prefix_radix(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0') {
    switch (text[1]) {
      case 'x':
      case 'X':
        return 16;
      case 'o':
      case 'O':
        return 8;
      case 'b':
      case 'B':
        return 2;
      default:
        break;
    }
  }
  return 10;
}

}  // namespace

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

int32_t read_unicode_escape(std::string_view text, size_t& offset) {
  if (offset < text.size() && text[offset] == '{') {
    size_t at = offset + 1;
    uint32_t value = 0;
    size_t digits = 0;
    while (at < text.size() && text[at] != '}') {
      const int digit = hex_digit_value(text[at]);
      if (digit < 0) {
        return -1;
      }
      value = value * 16 + static_cast<uint32_t>(digit);
      if (value > 0x10FFFF) {
        return -1;
      }
      ++digits;
      ++at;
    }
    if (at >= text.size() || digits == 0) {
      return -1;
    }
    offset = at + 1;
    return static_cast<int32_t>(value);
  }
  if (offset + 4 > text.size()) {
    return -1;
  }
  int32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    const int digit = hex_digit_value(text[offset + i]);
    if (digit < 0) {
      return -1;
    }
    value = value * 16 + digit;
  }
  offset += 4;
  return value;
}

bool cook_string_body(std::string_view body, std::string& out) { return cook(body, out, false); }

bool cook_template_chunk(std::string_view chunk, std::string& out) { return cook(chunk, out, true); }

bool is_valid_numeric_literal(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  const int radix = prefix_radix(text);
  size_t offset = 0;
  if (radix != 10) {
    offset = 2;
    if (!scan_digits(text, offset, radix)) {
      return false;
    }
    if (offset < text.size() && text[offset] == 'n') {
      ++offset;
    }
    return offset == text.size();
  }
  if (text[0] == '0' && text.size() > 1 && (is_digit(text[1]) || text[1] == '_')) {
    return false;  // legacy octal, non-octal decimal, or a separator after a leading 0
  }
  bool integer = true;
  if (text[0] != '.') {
    if (!scan_digits(text, offset, 10)) {
      return false;
    }
  }
  if (offset < text.size() && text[offset] == '.') {
    integer = false;
    ++offset;
    if (offset < text.size() && text[offset] == '_') {
      return false;
    }
    if (offset < text.size() && is_digit(text[offset])) {
      if (!scan_digits(text, offset, 10)) {
        return false;
      }
    } else if (text[0] == '.') {
      return false;
    }
  }
  if (offset < text.size() && (text[offset] == 'e' || text[offset] == 'E')) {
    integer = false;
    ++offset;
    if (offset < text.size() && (text[offset] == '+' || text[offset] == '-')) {
      ++offset;
    }
    if (!scan_digits(text, offset, 10)) {
      return false;
    }
  }
  if (offset < text.size() && text[offset] == 'n') {
    if (!integer) {
      return false;
    }
    ++offset;
  }
  return offset == text.size();
}

std::string numeric_literal_name(std::string_view text) {
  const bool bigint = !text.empty() && text.back() == 'n';
  if (bigint) {
    text.remove_suffix(1);
  }
  const int radix = prefix_radix(text);
  std::string digits = without_separators(radix == 10 ? text : text.substr(2));
  if (bigint) {
    if (radix != 10) {
      return radix_to_decimal(digits, radix);
    }
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
  }
  if (radix == 10) {
    return double_text(std::strtod(digits.c_str(), nullptr));
  }
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    return "0";
  }
  digits.erase(0, first);
  // Past 1024 significant bits the value is Infinity; stop converting there.
  const size_t bits_per_digit = radix == 16 ? 4 : radix == 8 ? 3 : 1;
  if ((digits.size() - 1) * bits_per_digit >= 1024) {
    return "Infinity";
  }
  return double_text(std::strtod(radix_to_decimal(digits, radix).c_str(), nullptr));
}

bool are_valid_regex_flags(std::string_view flags) {
  constexpr std::string_view kFlags = "dgimsuy";
  unsigned seen = 0;
  for (char c : flags) {
    const size_t at = kFlags.find(c);
    if (at == std::string_view::npos || (seen & (1u << at)) != 0) {
      return false;
    }
    seen |= 1u << at;
  }
  return true;
}

bool has_lone_surrogate(std::string_view text) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xED && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0xA0) {
      return true;
    }
  }
  return false;
}

}  // namespace zarvo::template_parser::browser
