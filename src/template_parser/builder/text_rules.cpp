// UTF-8 boundaries and counts, ASCII folding and NFKC.
//
// NFKC goes through ICU's normaliser after an ASCII fast path (every ASCII
// text is its own NFKC form).
#include "template_parser/builder/text_rules.hpp"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "support/internal_failure.hpp"
#include "template_parser/short_text.hpp"

namespace zarvo::template_parser {

namespace {

// Python's hard keywords: as expressions they are constants or do not parse.
// Sorted by first byte, which settles most names at once.
bool is_python_keyword(std::string_view name) {
  const auto any_of = [&](std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return same_short_text(word, name); });
  };
  // Reads the first byte unchecked, so the name must not be empty; `is_plain_ascii_name` rules
  // that out before it calls.
  switch (name[0]) {
    case 'F': return same_short_text(name, "False");
    case 'N': return same_short_text(name, "None");
    case 'T': return same_short_text(name, "True");
    case 'a': return any_of({"and", "as", "assert", "async", "await"});
    case 'b': return same_short_text(name, "break");
    case 'c': return any_of({"class", "continue"});
    case 'd': return any_of({"def", "del"});
    case 'e': return any_of({"elif", "else", "except"});
    case 'f': return any_of({"finally", "for", "from"});
    case 'g': return same_short_text(name, "global");
    case 'i': return any_of({"if", "import", "in", "is"});
    case 'l': return same_short_text(name, "lambda");
    case 'n': return any_of({"nonlocal", "not"});
    case 'o': return same_short_text(name, "or");
    case 'p': return same_short_text(name, "pass");
    case 'r': return any_of({"raise", "return"});
    case 't': return same_short_text(name, "try");
    case 'w': return any_of({"while", "with"});
    case 'y': return same_short_text(name, "yield");
    default: return false;
  }
}

}  // namespace

// False is not proof that Python would refuse the name: an identifier with a non-ASCII letter,
// such as "é", fails the byte loop too. The keyword test comes last because it needs a non-empty
// name.
bool is_plain_ascii_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return !is_python_keyword(name);
}

bool is_char_boundary(std::string_view text, uint64_t offset) {
  if (offset > text.size()) return false;
  // The end is tested first, since there is no byte to index at `text.size()`.
  return offset == text.size() || !is_utf8_continuation(text[offset]);
}

uint64_t count_chars(std::string_view text) {
  uint64_t count = 0;
  // Counting lead bytes gives one per character: "é" is the bytes C3 A9, and only C3 adds to the
  // count.
  for (const char byte : text) count += is_utf8_continuation(byte) ? 0 : 1;
  return count;
}

// From (1, 1), "a\r\nb" goes to (1, 2) after "a", (2, 1) after "\r", stays there over "\n", and
// ends at (2, 2).
void advance_line_column(std::string_view text, uint64_t& line, uint64_t& column, bool after_carriage_return) {
  bool carriage_return = after_carriage_return;
  for (const char byte : text) {
    if (byte == '\r' || (byte == '\n' && !carriage_return)) {
      ++line;
      column = 1;
    } else if (byte != '\n' && !is_utf8_continuation(byte)) {
      ++column;
    }
    // Updated on each byte, so only the "\n" right after a "\r" is skipped: "\r\n\n" adds two
    // lines, not one.
    carriage_return = byte == '\r';
  }
}

std::pair<uint64_t, uint64_t> ForwardLineCursor::at(uint64_t offset) {
  if (offset < at_) *this = ForwardLineCursor(text_);
  const uint64_t to = offset < text_.size() ? offset : text_.size();
  // The byte before the walk is looked up again because an earlier call may have stopped between
  // "\r" and "\n"; without it that pair would count as two lines.
  advance_line_column(text_.substr(at_, to - at_), line_, column_, at_ > 0 && text_[at_ - 1] == '\r');
  at_ = to;
  // Only the answer is replaced by 1. `column_` has already counted the character's first byte,
  // and its remaining bytes add nothing, so later calls stay right.
  return {line_, is_char_boundary(text_, to) ? column_ : 1};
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
  // The cast matters where `char` is signed: a byte from 0x80 up would be negative there and pass
  // as ASCII.
  for (const char byte : text) ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
  if (ascii) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance, so it must not be deleted. The status is checked before the
  // pointer is used.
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
