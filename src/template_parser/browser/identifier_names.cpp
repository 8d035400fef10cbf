// Identifier decoding and the reserved-word tables (see the header).
//
// Decoding reads one character at a time: a backslash must start a `\u`
// escape (four hex digits, or braces around one to six significant hex
// digits with a value up to U+10FFFF); anything else is one UTF-8 character.
// The property tests are ICU's `u_hasBinaryProperty`.
#include "template_parser/browser/identifier_names.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

#include "python_parser/cursor.hpp"
#include "template_parser/browser/literal_values.hpp"

namespace zarvo::template_parser::browser {

namespace {

// ASCII is settled by range checks, so ICU is asked only from U+0080 up. `$` and `_` have to be
// listed by hand, since neither has the ID_Start property.
bool is_identifier_start(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
  }
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START) != 0;
}

bool is_identifier_part(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '_';
  }
  // U+200C and U+200D are accepted by value, because ECMAScript allows both joiners after the
  // first character whatever their Unicode property.
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE) != 0;
}

// The array size must match the list: with fewer words than 36 the remaining entries would be
// empty views, and an empty name would then count as a keyword.
constexpr std::array<std::string_view, 36> kKeywordsAndLiterals = {
    "break",  "case",    "catch",  "class",      "const", "continue", "debugger", "default", "delete",
    "do",     "else",    "enum",   "export",     "extends", "false",  "finally",  "for",     "function",
    "if",     "import",  "in",     "instanceof", "new",   "null",     "return",   "super",   "switch",
    "this",   "throw",   "true",   "try",        "typeof", "var",     "void",     "while",   "with",
};

constexpr std::array<std::string_view, 10> kStrictAndModuleReserved = {
    "implements", "interface", "let", "package", "private", "protected", "public", "static", "yield", "await",
};

}  // namespace

IdentifierText decode_identifier(std::string_view raw, std::string& out) {
  out.clear();
  IdentifierText result;
  size_t offset = 0;
  bool first = true;
  while (offset < raw.size()) {
    char32_t c;
    if (raw[offset] == '\\') {
      if (offset + 1 >= raw.size() || raw[offset + 1] != 'u') {
        return result;
      }
      // Steps over the backslash and the `u`, since `read_unicode_escape` expects the offset on
      // the first hex digit or `{`. It moves the offset past the escape only on success.
      offset += 2;
      const int32_t value = read_unicode_escape(raw, offset);
      if (value < 0) {
        return result;
      }
      c = static_cast<char32_t>(value);
      result.escaped = true;
    } else {
      const auto decoded = vesk::python_parser::decode_utf8(raw, offset);
      if (!decoded.valid) {
        return result;
      }
      c = decoded.code_point;
      offset += decoded.length;
    }
    if (first ? !is_identifier_start(c) : !is_identifier_part(c)) {
      return result;
    }
    first = false;
    vesk::python_parser::append_utf8(out, c);
  }
  // `first` is still true only when `raw` was empty, and an empty name is invalid.
  result.valid = !first;
  return result;
}

bool continues_identifier(std::string_view text, size_t offset) {
  if (offset >= text.size()) {
    return false;
  }
  // A backslash is enough here; whether a well-formed escape follows is not checked.
  if (text[offset] == '\\') {
    return true;
  }
  const auto decoded = vesk::python_parser::decode_utf8(text, offset);
  return decoded.valid && is_identifier_part(decoded.code_point);
}

bool is_keyword_or_literal(std::string_view name) {
  return std::find(kKeywordsAndLiterals.begin(), kKeywordsAndLiterals.end(), name) != kKeywordsAndLiterals.end();
}

bool is_reserved_in_module(std::string_view name) {
  return is_keyword_or_literal(name) ||
         std::find(kStrictAndModuleReserved.begin(), kStrictAndModuleReserved.end(), name) !=
             kStrictAndModuleReserved.end();
}

}  // namespace zarvo::template_parser::browser
