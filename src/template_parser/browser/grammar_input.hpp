// The text that the grammar reads in place of a JavaScript source: the same
// bytes, except where the grammar would misread valid ECMAScript. Each
// rewrite keeps the length and replaces bytes one for one, so every offset
// in the grammar's tree is an offset into the caller's source, and the tree
// is then read over that source (names, literals and comments keep their
// own bytes).
//
// The rewrites:
// - a NUL byte becomes U+0001. The grammar's lexer takes NUL for the end of
//   the input; ECMAScript allows it, like any control character, inside a
//   string, template, regular expression or comment, and refuses it
//   elsewhere, exactly as it treats U+0001, which the grammar reads as an
//   ordinary character.
// - the letter of a malformed `\x` or `\u` escape becomes a backslash, so
//   the pair reads as the escape `\\` and the rest as plain characters. The
//   grammar refuses such an escape wherever it stands, but a tagged
//   template may hold one (its cooked value is then undefined). Whether a
//   string or template may hold it is decided by the literal checks, which
//   read the source, not this text.
// - `undefined` becomes `undefinex`: the grammar reads the word as a
//   keyword-like node of its own, which it does not take as an arrow
//   parameter, a compound-assignment target or a for-of binding, where the
//   identifier it is stands in ECMAScript.
// - after a `let` that the grammar read as an identifier, the white space
//   and comments up to a following identifier, `[` or `{` become spaces when
//   they hold a line break (`let_line_break_gaps`). In module code `let` is
//   reserved, so there it can only begin a declaration, which ECMAScript
//   reads across the line break; the grammar inserts a semicolon instead.
//   The caller offers these gaps only for a `let` that its first parse read
//   as an identifier and keeps the second parse only when it has no error.
// - a comment becomes spaces, its line terminators kept
//   (`blank_keeping_line_breaks`). The grammar's semicolon insertion
//   overlooks a line break inside a block comment, and its look past a
//   comment for what follows stops short, where ECMAScript reads a comment
//   as white space, or as a line break when it holds one. The caller blanks
//   the comments of a parse that failed, and those of a good parse when a
//   block comment follows `async`.
// - U+2028 and U+2029 between tokens become LF and two spaces
//   (`line_feed_for_separator`): the grammar does not take them for white
//   space everywhere (before a `?`, say), ECMAScript reads them as line
//   terminators like LF. The caller rewrites those of a failed parse that
//   lie between tokens.
// - the line break after a class field that the grammar could not end
//   becomes `;` (`end_field_at_line_break`): ECMAScript inserts the
//   semicolon there, before a `[`, `*` or `in` that cannot continue the
//   field; the grammar does not, and keeps an `async` before a line break
//   and `[` or `*` as the start of an async method, which ECMAScript
//   refuses there. The caller keeps the parse of a field it could not end
//   only when it has no error, and the parse of a field `async` always.
//
// Linear in the text's length; the copy is made on the first change only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::template_parser::browser {

class GrammarInput {
 public:
  // Applies the byte rewrites (NUL, escapes, `undefined`) to `source`,
  // which must outlive this object.
  explicit GrammarInput(std::string_view source);

  // What the grammar reads: the source itself when nothing was rewritten.
  std::string_view text() const { return rewritten_ ? std::string_view(copy_) : source_; }

  // Replaces `[start, end)` by spaces.
  void blank(uint32_t start, uint32_t end);

  // Replaces `[start, end)` by spaces, except its line terminators (U+2028
  // and U+2029 become LF and two spaces).
  void blank_keeping_line_breaks(uint32_t start, uint32_t end);

  // Writes LF and two spaces over the U+2028 or U+2029 at `offset`.
  void line_feed_for_separator(uint32_t offset);

  // When the text from `start` on is white space up to a line terminator,
  // writes `;` over that terminator (and spaces over the rest of a
  // multi-byte one) and returns true.
  bool end_field_at_line_break(uint32_t start);

 private:
  void set(size_t offset, char byte);

  std::string_view source_;
  std::string copy_;
  bool rewritten_ = false;
};

// A `let` followed by white space and comments that hold a line break, then
// by an identifier, `[` or `{`: `let_start` is the offset of `let`, and the
// gap runs from `let_start + 3` to `gap_end`.
struct LetLineBreak {
  uint32_t let_start = 0;
  uint32_t gap_end = 0;
};

// Every such `let` in `text`, wherever it stands (inside a longer word,
// a string or a comment too): the caller keeps those that its parse read as
// the word `let`.
std::vector<LetLineBreak> let_line_break_gaps(std::string_view text);

// What follows some `async` in `text` (wherever it stands), past white
// space: a block comment, or a line break and then `[` or `*` (which the
// grammar reads as the rest of an async method). Tells the caller which
// good parses to look at.
struct AfterAsync {
  bool block_comment = false;
  bool line_break_then_method = false;
};
AfterAsync what_follows_async(std::string_view text);

}  // namespace zarvo::template_parser::browser
