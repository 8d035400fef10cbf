// The part of a caller's text that an error message quotes: the whole text
// when it is short, else its start and its end around a mark, so that an
// input of any size gives a message of bounded size (a client-chosen id or
// template never goes whole into a log).
//
// Lengths count characters (UTF-8 lead bytes; a stray continuation byte
// counts as one), and a cut never splits a character. Finding the excerpt
// reads at most a few hundred bytes at each end, however long the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvo::support {

// A text of at most this many characters is quoted whole.
inline constexpr size_t kExcerptCharacters = 200;
// A longer one keeps its first `kExcerptHead` and last `kExcerptTail`
// characters, with `kExcerptMark` between them.
inline constexpr size_t kExcerptHead = 160;
inline constexpr size_t kExcerptTail = 40;
inline constexpr std::string_view kExcerptMark = "\u2026";

// The bounds of an excerpt: a text of at most `whole` characters is kept
// whole, a longer one keeps `head` and `tail` characters.
struct ExcerptBounds {
  size_t whole = kExcerptCharacters;
  size_t head = kExcerptHead;
  size_t tail = kExcerptTail;
};
// For a whole message whose quoted parts are already bounded, as a last
// bound on what it can quote besides.
inline constexpr ExcerptBounds kMessageBounds{1000, 800, 200};

struct TextExcerpt {
  std::string_view head;  // the whole text when nothing is cut
  std::string_view tail;
  bool cut = false;
};

TextExcerpt excerpt_of(std::string_view text, ExcerptBounds bounds = {});

// The excerpt as one text: the head, the mark and the tail when cut.
std::string excerpt(std::string_view text, ExcerptBounds bounds = {});
void append_excerpt(std::string& out, std::string_view text, ExcerptBounds bounds = {});

// The window of at most `kExcerptCharacters` characters of a line that
// shows `column` (0-based, in characters): the line itself when it is
// short, else about as many characters on each side of the column, each cut
// side marked. A column c of the line is column c - first_column + shift of
// `shown`. (It counts the line's characters: for a frame whose line was
// found by reading the source anyway.)
struct LineWindow {
  std::string shown;
  size_t first_column = 0;  // of the line, the first shown
  size_t shift = 0;         // the mark before it, when cut (1), else 0
};
LineWindow line_window(std::string_view line, size_t column);

}  // namespace zarvo::support
