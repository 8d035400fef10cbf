// Writing comments: leading comments before a node, trailing comments
// after it, dangling comments where the node's rule puts them.
//
// Every writer skips comments already marked formatted and marks what it
// writes, so a comment is written once however many rules are handed its
// list. The text is normalised (comment_text.hpp) and written by
// `write_comment_text`, which also sets the comment's `written` bit for the
// end-of-run check. The empty lines after a comment follow the node level:
// up to two at top level (one in a stub), one in a block, none inside an
// expression.
#pragma once

#include <cstdint>
#include <string_view>

#include "python_ast/node_kind.hpp"
#include "python_formatter/comments/comment_text.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

FormatResult format_leading_comments(BufferRef& f, CommentList comments);
FormatResult format_leading_comments(BufferRef& f, python_ast::PythonNodeRef node);
FormatResult format_trailing_comments(BufferRef& f, CommentList comments);
FormatResult format_trailing_comments(BufferRef& f, python_ast::PythonNodeRef node);
FormatResult format_dangling_comments(BufferRef& f, CommentList comments);
FormatResult format_dangling_comments(BufferRef& f, python_ast::PythonNodeRef node);

// The brackets of an empty display with the comments between them: the
// end-of-line comments after the opening text, the own-line ones indented.
FormatResult format_dangling_open_parenthesis_comments(BufferRef& f, std::string_view opening, CommentList comments,
                                                       std::string_view closing);

// One trailing comment after code on its line: two blanks and the text in
// a line suffix that reserves its width, then an expand_parent.
FormatResult format_end_of_line_comment(BufferRef& f, const SourceComment& comment);

// The normalised text alone; does not mark the comment.
FormatResult format_comment(BufferRef& f, const SourceComment& comment);

// The text element (a source slice or a copy), with source positions
// around it when the source map is on; sets the comment's `written` bit.
void write_comment_text(BufferRef& f, const NormalizedComment& text, const SourceComment& comment);

// The separation after (or before) a comment for `lines` line breaks.
FormatResult format_empty_lines(BufferRef& f, uint32_t lines);

// A dynamic text holding a copy of `text` and its width.
void write_text(BufferRef& f, std::string_view text);

}  // namespace vesk::python_formatter
