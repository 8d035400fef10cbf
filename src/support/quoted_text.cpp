// The quoted text form: characters read with ICU's UTF-8 macros, escapes
// written one character at a time.
#include "support/quoted_text.hpp"
#include "support/control_escapes.hpp"
#include "support/text_excerpt.hpp"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace zarvo::support {

namespace {

void append_escaped(std::string& out, UChar32 c, char quote, NeedsUnicodeEscape needs_unicode_escape) {
  if (c == '\\' || c == static_cast<UChar32>(quote)) {
    out += '\\';
    out += static_cast<char>(c);
    return;
  }
  // These four are tested before the caller's test is asked, so they are escaped even when that
  // test would let them through.
  if (c == '\t' || c == '\r' || c == '\n' || c == 0 || needs_unicode_escape(static_cast<char32_t>(c))) {
    append_character_escape(out, static_cast<char32_t>(c));
    return;
  }
  // Four bytes is the longest UTF-8 form, and the macro checks neither room nor range. U+20AC, for
  // example, fills three bytes and leaves length at 3.
  char buffer[4];
  int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, c);
  out.append(buffer, static_cast<size_t>(length));
}

}  // namespace

bool needs_unicode_escape_by_icu(char32_t code_point) {
  const auto c = static_cast<UChar32>(code_point);
  // The plain space is itself a space separator, so without this exit the switch would escape it;
  // U+00A0 still is.
  if (c == ' ') {
    return false;
  }
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      // Combining marks such as U+0301 would otherwise attach to the character or quote before
      // them.
      return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) != 0;
  }
}

namespace {

void append_escaped_text(std::string& out, std::string_view text, char quote, NeedsUnicodeEscape needs_escape) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto size = static_cast<int32_t>(text.size());
  int32_t offset = 0;
  while (offset < size) {
    UChar32 c = 0;
    // U8_NEXT moves offset past what it read and makes c negative for an ill-formed sequence.
    // Bytes 61 FF 62 thus give a, U+FFFD, b.
    U8_NEXT(bytes, offset, size, c);
    append_escaped(out, c < 0 ? 0xFFFD : c, quote, needs_escape);
  }
}

void append_text_in_quotes(std::string& out, std::string_view text, char quote, NeedsUnicodeEscape needs_escape) {
  out += quote;
  append_escaped_text(out, text, quote, needs_escape);
  out += quote;
}

// A cut never splits a character, so the two parts escape as the whole
// would.
void append_excerpt_in_quotes(std::string& out, std::string_view text, char quote, NeedsUnicodeEscape needs_escape) {
  const TextExcerpt excerpt = excerpt_of(text);
  out += quote;
  append_escaped_text(out, excerpt.head, quote, needs_escape);
  // Without a cut the head is already the whole text. The mark is appended raw, outside the
  // escaping.
  if (excerpt.cut) {
    out += kExcerptMark;
    append_escaped_text(out, excerpt.tail, quote, needs_escape);
  }
  out += quote;
}

}  // namespace

void append_quoted_text(std::string& out, std::string_view text, NeedsUnicodeEscape needs_escape) {
  append_text_in_quotes(out, text, '"', needs_escape);
}

void append_single_quoted_text(std::string& out, std::string_view text, NeedsUnicodeEscape needs_escape) {
  append_text_in_quotes(out, text, '\'', needs_escape);
}

void append_quoted_excerpt(std::string& out, std::string_view text, NeedsUnicodeEscape needs_escape) {
  append_excerpt_in_quotes(out, text, '"', needs_escape);
}

void append_single_quoted_excerpt(std::string& out, std::string_view text, NeedsUnicodeEscape needs_escape) {
  append_excerpt_in_quotes(out, text, '\'', needs_escape);
}

// Takes a code point directly, so no decoding or U+FFFD replacement happens here.
void append_quoted_char(std::string& out, char32_t character, NeedsUnicodeEscape needs_escape) {
  out += '\'';
  append_escaped(out, static_cast<UChar32>(character), '\'', needs_escape);
  out += '\'';
}

}  // namespace zarvo::support
