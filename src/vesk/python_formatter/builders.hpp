// Layout builders the Python rules share.
//
// - `format_block_indent`: content indented between line breaks of a mode
//   (soft, block, soft-space, soft-line-or-space); a content that writes
//   nothing leaves nothing behind, not even the indent tags.
// - `format_parenthesize_if_expands`: brackets that appear, with the
//   content indented inside, only when the group breaks;
//   `format_optional_parentheses_group` the same, with the node level
//   telling the builders inside that they act only when these optional
//   brackets appear; `format_best_fit_parenthesize`: brackets the printer
//   adds only when they make the content fit.
// - `in_parentheses_only_group` and `in_parentheses_only_soft_line`: a
//   group or a line break that exists only inside brackets: a plain group
//   inside brackets that are always written, one conditional on the
//   optional brackets' group inside those, nothing (or a blank) outside.
// - `format_parenthesized`: brackets always written, with the comments
//   that follow the opening bracket in the source.
// - `JoinCommaSeparated`: entries joined by commas, a trailing comma
//   printed only when the enclosing group breaks, and the magic trailing
//   comma (a comma after the last entry in the source keeps the list
//   expanded unless the option says ignore).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formatter/builders.hpp"
#include "python_formatter/context.hpp"
#include "python_trivia/simple_token.hpp"

namespace vesk::python_formatter {

using formatter::FormatArgument;

enum class BlockIndentMode : uint8_t { Soft = 0, Block = 1, SoftSpace = 2, SoftLineOrSpace = 3 };

FormatResult format_block_indent(BufferRef& f, FormatArgument content, BlockIndentMode mode);

// Format values over format_block_indent.
struct BlockIndent {
  FormatArgument content;
  BlockIndentMode mode;
  FormatResult fmt(BufferRef& f) const { return format_block_indent(f, content, mode); }
};
inline BlockIndent soft_block_indent(FormatArgument content) { return {content, BlockIndentMode::Soft}; }
inline BlockIndent block_indent(FormatArgument content) { return {content, BlockIndentMode::Block}; }

FormatResult format_parenthesize_if_expands(BufferRef& f, FormatArgument content, bool indent);
FormatResult format_optional_parentheses_group(BufferRef& f, FormatArgument content);
FormatResult format_best_fit_parenthesize(BufferRef& f, FormatArgument content, formatter::GroupId id);

FormatResult in_parentheses_only_group(BufferRef& f, FormatArgument content);
// `or_space`: a soft line break or space (a blank outside brackets);
// otherwise a soft line break (nothing outside brackets).
FormatResult in_parentheses_only_soft_line(BufferRef& f, bool or_space);
// The two tags of an in-parentheses-only group written apart, for a group
// whose content is not one nested write. The end follows the node level at
// the time it is written, which is the level the start saw.
void in_parentheses_only_group_start(BufferRef& f);
void in_parentheses_only_group_end(BufferRef& f);

// Format values over the functions above.
struct InParenthesesOnlyGroup {
  FormatArgument content;
  FormatResult fmt(BufferRef& f) const { return in_parentheses_only_group(f, content); }
};
struct InParenthesesOnlySoftLine {
  bool or_space;
  FormatResult fmt(BufferRef& f) const { return in_parentheses_only_soft_line(f, or_space); }
};

FormatResult format_parenthesized(BufferRef& f, std::string_view opening, CommentList opening_comments,
                                  FormatArgument content, std::string_view closing, bool hug);

// The first token in `range` that is neither trivia nor `)`, or none (the
// closing parentheses of a parenthesized entry are passed).
std::optional<python_trivia::SimpleToken> first_token_past_closing_parens(const PythonFormatContext& context,
                                                                          TextRange range);

class JoinCommaSeparated {
 public:
  // `sequence_end`: where the list ends in the source (its node's end or
  // its closing bracket); the magic trailing comma is looked for between
  // the last entry and it.
  JoinCommaSeparated(BufferRef& f, TextSize sequence_end, bool single_entry_trailing_comma = false)
      : f_(&f), sequence_end_(sequence_end), single_entry_trailing_comma_(single_entry_trailing_comma) {}

  // One entry ending at `node_end`, after a comma and a soft line break or
  // space (or `separator`) when it is not the first.
  JoinCommaSeparated& entry(TextSize node_end, FormatArgument content);
  JoinCommaSeparated& entry(TextSize node_end, FormatArgument content, FormatArgument separator);

  FormatResult finish();

 private:
  bool has_magic_trailing_comma() const;

  BufferRef* f_;
  TextSize sequence_end_;
  bool single_entry_trailing_comma_;
  uint32_t entries_ = 0;  // 0, 1, 2 (more than one)
  TextSize last_entry_end_;
  FormatResult result_;
};

}  // namespace vesk::python_formatter
