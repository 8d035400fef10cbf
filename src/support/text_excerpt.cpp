// The excerpt of a quoted text and the window of a shown line (see the
// header): both walk characters from where they cut, never the whole text.
#include "support/text_excerpt.hpp"

#include <algorithm>

namespace zarvo::support {

namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The end of the first `count` characters of `text` from `from`, or npos
// when the text ends first. A character is at most four bytes: a run of
// stray continuation bytes longer than that counts as several.
size_t forward(std::string_view text, size_t from, size_t count) {
  size_t at = from;
  for (size_t seen = 0; seen < count; ++seen) {
    if (at >= text.size()) return std::string_view::npos;
    size_t next = at + 1;
    while (next < text.size() && next < at + 4 && is_continuation(text[next])) ++next;
    at = next;
  }
  return at;
}

// The start of the last `count` characters before `to`, or npos when the
// text starts first.
size_t backward(std::string_view text, size_t to, size_t count) {
  size_t at = to;
  for (size_t seen = 0; seen < count; ++seen) {
    if (at == 0) return std::string_view::npos;
    size_t previous = at - 1;
    while (previous > 0 && previous + 3 > at - 1 && is_continuation(text[previous])) --previous;
    at = previous;
  }
  return at;
}

}  // namespace

TextExcerpt excerpt_of(std::string_view text, ExcerptBounds bounds) {
  TextExcerpt excerpt;
  excerpt.head = text;
  // Short enough when the whole text fits: counted from the front, at most
  // that many characters.
  if (forward(text, 0, bounds.whole + 1) == std::string_view::npos) return excerpt;
  const size_t head_end = forward(text, 0, bounds.head);
  const size_t tail_start = backward(text, text.size(), bounds.tail);
  excerpt.head = text.substr(0, head_end);
  excerpt.tail = text.substr(tail_start);
  excerpt.cut = true;
  return excerpt;
}

void append_excerpt(std::string& out, std::string_view text, ExcerptBounds bounds) {
  const TextExcerpt excerpt = excerpt_of(text, bounds);
  out += excerpt.head;
  if (!excerpt.cut) return;
  out += kExcerptMark;
  out += excerpt.tail;
}

std::string excerpt(std::string_view text, ExcerptBounds bounds) {
  std::string out;
  append_excerpt(out, text, bounds);
  return out;
}

LineWindow line_window(std::string_view line, size_t column) {
  LineWindow window;
  size_t length = 0;
  for (size_t at = 0; at < line.size(); at = forward(line, at, 1)) ++length;
  if (length <= kExcerptCharacters) {
    window.shown = std::string(line);
    return window;
  }
  // Half the window before the column, the rest after it; a column near
  // either end gives the other side what it does not use.
  const size_t half = kExcerptCharacters / 2;
  size_t first = column > half ? column - half : 0;
  first = std::min(first, length - kExcerptCharacters);
  const size_t start = first == 0 ? 0 : forward(line, 0, first);
  const size_t end_at = forward(line, start, kExcerptCharacters);
  const size_t end = end_at == std::string_view::npos ? line.size() : end_at;
  window.first_column = first;
  if (start > 0) {
    window.shown += kExcerptMark;
    window.shift = 1;
  }
  window.shown += line.substr(start, end - start);
  if (end < line.size()) window.shown += kExcerptMark;
  return window;
}

}  // namespace zarvo::support
