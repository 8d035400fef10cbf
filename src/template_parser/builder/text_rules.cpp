// UTF-8 boundaries and counts, White_Space trimming, ASCII folding and NFKC.
//
// The White_Space set is fixed by Unicode (25 code points); it is written out
// here rather than asked of ICU so the trim never leaves this file. NFKC goes
// through ICU's normaliser after an ASCII fast path (every ASCII text is its
// own NFKC form).
#include "template_parser/builder/text_rules.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "support/internal_failure.hpp"

namespace zarvo::template_parser {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point starting at `pos` and its length; a malformed byte reads as
// itself with length 1 (it never matches White_Space).
char32_t decode_at(std::string_view text, size_t pos, size_t& length) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  size_t n = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  if (pos + n > text.size()) n = 1;
  for (size_t i = 1; i < n; ++i) {
    if (!is_continuation(static_cast<unsigned char>(text[pos + i]))) {
      n = 1;
      break;
    }
  }
  length = n;
  if (n == 1) return b0 < 0x80 ? b0 : 0xFFFD;
  char32_t c = b0 & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return c;
}

// The start of the character that ends at `end` (end > 0).
size_t previous_char_start(std::string_view text, size_t end) {
  size_t pos = end - 1;
  for (int steps = 0; steps < 3 && pos > 0 && is_continuation(static_cast<unsigned char>(text[pos])); ++steps) {
    --pos;
  }
  return pos;
}

}  // namespace

bool is_char_boundary(std::string_view text, uint64_t offset) {
  if (offset > text.size()) return false;
  return offset == text.size() || !is_continuation(static_cast<unsigned char>(text[offset]));
}

uint64_t count_chars(std::string_view text) {
  uint64_t count = 0;
  for (const char byte : text) count += is_continuation(static_cast<unsigned char>(byte)) ? 0 : 1;
  return count;
}

void advance_line_column(std::string_view text, uint64_t& line, uint64_t& column) {
  for (const char byte : text) {
    if (byte == '\n') {
      ++line;
      column = 1;
    } else if (!is_continuation(static_cast<unsigned char>(byte))) {
      ++column;
    }
  }
}

std::pair<uint64_t, uint64_t> ForwardLineCursor::at(uint64_t offset) {
  if (offset < at_) *this = ForwardLineCursor(text_);
  const uint64_t to = offset < text_.size() ? offset : text_.size();
  advance_line_column(text_.substr(at_, to - at_), line_, column_);
  at_ = to;
  return {line_, is_char_boundary(text_, to) ? column_ : 1};
}

bool is_unicode_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_white_space(std::string_view text, size_t* leading) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t length = 1;
    if (!is_unicode_white_space(decode_at(text, begin, length))) break;
    begin += length;
  }
  size_t end = text.size();
  while (end > begin) {
    const size_t start = previous_char_start(text, end);
    size_t length = 1;
    const char32_t c = decode_at(text, start, length);
    if (start + length != end || !is_unicode_white_space(c)) break;
    end = start;
  }
  if (leading != nullptr) *leading = begin;
  return text.substr(begin, end - begin);
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string nfkc_form(std::string_view text) {
  bool ascii = true;
  for (const char byte : text) ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
  if (ascii) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  support::check_invariant(U_SUCCESS(status), "NFKC normaliser is unavailable");
  const icu::UnicodeString normalized =
      nfkc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
                      status);
  support::check_invariant(U_SUCCESS(status), "NFKC normalisation failed");
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

}  // namespace zarvo::template_parser
