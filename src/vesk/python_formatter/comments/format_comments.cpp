// The comment writers; see format_comments.hpp.
//
// The reserved width of an end-of-line comment is 2 plus the width of its
// text, so a line is broken for a long comment, less what its pragmas
// (`# noqa`, `# type: ...`) take: the text is read as pieces, each from a
// "#" at its start or after White_Space to the next, and a pragma piece
// reserves nothing, nor do the blanks before it. Two end-of-line comments
// printed on one line (`# a  # noqa`) are one comment on the next pass;
// read by pieces, that comment reserves what the two reserved together,
// whichever comes first, so both passes fit lines alike.
#include "python_formatter/comments/format_comments.hpp"

#include "formatter/builders.hpp"
#include "formatter/text_width.hpp"
#include "python_formatter/builders.hpp"
#include "python_trivia/comments.hpp"
#include "python_trivia/whitespace.hpp"
#include "support/internal_failure.hpp"
#include "support/white_space.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary

namespace {

formatter::Result<NormalizedComment, DocumentFormatError> normalized(BufferRef& f, const SourceComment& comment) {
  auto result = normalize_comment(comment, context_of(f).source);
  if (!result.ok()) return DocumentFormatError::syntax_error(std::string(result.error()));
  return std::move(result).value();
}

// The start of the next "#" piece after `from`: a "#" that follows White_Space.
size_t next_piece(std::string_view text, size_t from) {
  for (size_t i = text.find('#', from + 1); i != std::string_view::npos; i = text.find('#', i + 1)) {
    if (zarvo::support::white_space_length_before(text, i) > 0) return i;
  }
  return text.size();
}

uint64_t measured_width(std::string_view text, uint8_t indent_width) {
  const TextWidth width = text_width_of(text, indent_width);
  if (width.is_multiline()) throw zarvo::support::InternalFailure("Expected comment not to contain any newlines");
  return width.width();
}

uint32_t reserved_width(std::string_view text, uint8_t indent_width) {
  uint64_t total = 0;
  uint64_t gap = 2;  // the two blanks before the comment
  for (size_t start = 0; start < text.size();) {
    const size_t end = next_piece(text, start);
    const std::string_view piece = text.substr(start, end - start);
    const std::string_view words = trim_end_unicode_white_space(piece);
    if (!python_trivia::is_pragma_comment(words)) total += gap + measured_width(words, indent_width);
    gap = measured_width(piece.substr(words.size()), indent_width);
    start = end;
  }
  return total >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

}  // namespace

void write_text(BufferRef& f, std::string_view text) {
  f.write_element(FormatElement::dynamic_text(text, text_width_of(text, f.state().indent_width())));
}

void write_comment_text(BufferRef& f, const NormalizedComment& text, const SourceComment& comment) {
  const bool positions = context_of(f).options.source_map_generation;
  if (positions) (void)f.write({source_position(comment.slice.start())});
  if (text.from_source) {
    (void)f.write({source_text_slice(TextRange::at(comment.slice.start(), TextSize(text.length)))});
  } else {
    write_text(f, text.owned);
  }
  if (positions) (void)f.write({source_position(comment.slice.end())});
  comment.written = true;
}

FormatResult format_comment(BufferRef& f, const SourceComment& comment) {
  auto text = normalized(f, comment);
  if (!text.ok()) return text.error();
  write_comment_text(f, text.value(), comment);
  return {};
}

FormatResult format_empty_lines(BufferRef& f, uint32_t lines) {
  const PythonFormatContext& context = context_of(f);
  switch (context.node_level.tag) {
    case NodeLevelTag::TopLevel:
      if (lines <= 1) return f.write({hard_line_break()});
      if (lines == 2 || context.options.is_stub()) return f.write({empty_line()});
      return f.write({empty_line(), empty_line()});
    case NodeLevelTag::CompoundStatement:
      return f.write({lines <= 1 ? hard_line_break() : empty_line()});
    case NodeLevelTag::Expression:
    case NodeLevelTag::ParenthesizedExpression: return f.write({hard_line_break()});
  }
  return {};
}

// Starts a new line for an own-line comment. A blank written just before
// (after a keyword such as `for` or `as`) is taken back, so that it does
// not end the line. The break prints nothing where a line has just ended.
FormatResult start_own_line(BufferRef& f) {
  const std::span<const FormatElement> written = f.elements();
  if (!written.empty() && written.back().kind() == ElementKind::Space) {
    BufferSnapshot here = f.snapshot();
    if (here.is_position() && here.unwrap_position() == written.size()) {
      f.restore_snapshot(BufferSnapshot::position(written.size() - 1));
    }
  }
  return f.write({hard_line_break()});
}

// The comment, then the separation its following line breaks ask for. An
// own-line comment starts its line: written after code, it would be an
// end-of-line comment on the next pass and be placed elsewhere.
FormatResult format_comment_and_lines_after(BufferRef& f, const SourceComment& comment) {
  if (comment.is_own_line()) {
    if (FormatResult result = start_own_line(f); !result) return result;
  }
  if (FormatResult result = format_comment(f, comment); !result) return result;
  if (FormatResult result = format_empty_lines(f, python_trivia::lines_after(comment.slice.end(), context_of(f).source));
      !result) {
    return result;
  }
  comment.mark_formatted();
  return {};
}

FormatResult format_leading_comments(BufferRef& f, CommentList comments) {
  for (const SourceComment& comment : comments) {
    if (comment.formatted) continue;
    if (FormatResult result = format_comment_and_lines_after(f, comment); !result) return result;
  }
  return {};
}

FormatResult format_leading_comments(BufferRef& f, python_ast::PythonNodeRef node) {
  return format_leading_comments(f, comments_of(f).leading(node));
}

FormatResult format_trailing_comments(BufferRef& f, CommentList comments) {
  bool own_line_seen = false;
  for (const SourceComment& comment : comments) {
    if (comment.formatted) continue;
    if (comment.is_own_line() || own_line_seen) {
      const auto content = [&comment](BufferRef& inner) -> FormatResult {
        const uint32_t lines = python_trivia::lines_before(comment.slice.start(), context_of(inner).source);
        if (FormatResult result = format_empty_lines(inner, lines); !result) return result;
        return format_comment(inner, comment);
      };
      if (FormatResult result = f.write({line_suffix(content, 0), expand_parent()}); !result) return result;
    } else if (FormatResult result = format_end_of_line_comment(f, comment); !result) {
      return result;
    }
    comment.mark_formatted();
    if (comment.is_own_line()) own_line_seen = true;
  }
  return {};
}

FormatResult format_trailing_comments(BufferRef& f, python_ast::PythonNodeRef node) {
  return format_trailing_comments(f, comments_of(f).trailing(node));
}

FormatResult format_dangling_comments(BufferRef& f, CommentList comments) {
  bool first = true;
  for (const SourceComment& comment : comments) {
    if (comment.formatted) continue;
    if (first) {
      const FormatResult opened =
          comment.is_own_line() ? f.write({hard_line_break()}) : f.write({space(), space()});
      if (!opened) return opened;
      first = false;
    }
    if (FormatResult result = format_comment_and_lines_after(f, comment); !result) return result;
  }
  return {};
}

FormatResult format_dangling_comments(BufferRef& f, python_ast::PythonNodeRef node) {
  return format_dangling_comments(f, comments_of(f).dangling(node));
}

FormatResult format_end_of_line_comment(BufferRef& f, const SourceComment& comment) {
  auto text = normalized(f, comment);
  if (!text.ok()) return text.error();
  const PythonFormatContext& context = context_of(f);
  const uint32_t width = reserved_width(text.value().text(context.source, comment), context.options.indent_width);
  const auto content = [&](BufferRef& inner) -> FormatResult {
    inner.write_element(FormatElement::space());
    inner.write_element(FormatElement::space());
    write_comment_text(inner, text.value(), comment);
    return {};
  };
  return f.write({line_suffix(content, width), expand_parent()});
}

FormatResult format_dangling_open_parenthesis_comments(BufferRef& f, std::string_view opening, CommentList comments,
                                                       std::string_view closing) {
  const size_t split = first_own_line_comment(comments);
  const CommentList head = comments.subspan(0, split);
  const CommentList tail = comments.subspan(split);
  const auto own_line = [tail](BufferRef& inner) { return format_dangling_comments(inner, tail); };
  const auto content = [&](BufferRef& inner) -> FormatResult {
    inner.write_element(FormatElement::static_text(opening));
    if (FormatResult result = format_trailing_comments(inner, head); !result) return result;
    if (!head.empty()) inner.write_element(FormatElement::line(LineMode::Hard));
    if (FormatResult result = format_block_indent(inner, own_line, BlockIndentMode::Soft); !result) return result;
    inner.write_element(FormatElement::static_text(closing));
    return {};
  };
  return f.write({group(content)});
}

}  // namespace vesk::python_formatter
