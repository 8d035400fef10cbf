// The shared layout builders; see builders.hpp.
#include "python_formatter/builders.hpp"

#include "python_formatter/comments/format_comments.hpp"
#include "python_trivia/tokenizer.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using python_trivia::SimpleTokenKind;

namespace {

// SoftSpace and SoftLineOrSpace open alike and differ only in the closing line that
// format_block_indent writes. The final return covers a value outside the enumerators.
FormatElement opening_line(BlockIndentMode mode) {
  switch (mode) {
    case BlockIndentMode::Soft: return FormatElement::line(LineMode::Soft);
    case BlockIndentMode::Block: return FormatElement::line(LineMode::Hard);
    case BlockIndentMode::SoftSpace:
    case BlockIndentMode::SoftLineOrSpace: return FormatElement::line(LineMode::SoftOrSpace);
  }
  return FormatElement::line(LineMode::Soft);
}

}  // namespace

FormatResult format_block_indent(BufferRef& f, FormatArgument content, BlockIndentMode mode) {
  // Taken before the indent tag, so that restoring it removes both the tag and the opening line.
  BufferSnapshot snapshot = f.snapshot();
  f.write_element(FormatElement::start_tag(TagKind::Indent));
  f.write_element(opening_line(mode));
  // Counted after the opening line, so an unchanged count means that the content itself wrote
  // nothing.
  const size_t before = f.elements().size();
  if (FormatResult result = content.format(f); !result) return result;
  if (f.elements().size() == before) {
    f.restore_snapshot(std::move(snapshot));
    return {};
  }
  // The indent ends before the closing line is written, so whatever follows that line starts at
  // the outer indentation.
  f.write_element(FormatElement::end_tag(TagKind::Indent));
  switch (mode) {
    case BlockIndentMode::Soft: f.write_element(FormatElement::line(LineMode::Soft)); break;
    case BlockIndentMode::Block: f.write_element(FormatElement::line(LineMode::Hard)); break;
    case BlockIndentMode::SoftSpace: f.write_element(FormatElement::line(LineMode::SoftOrSpace)); break;
    // Writes no closing line, so the text after the content follows it directly.
    case BlockIndentMode::SoftLineOrSpace: break;
  }
  return {};
}

namespace {

// The group of conditional brackets: "(" and ")" printed only when group
// `id` breaks, the content indented between them.
FormatResult write_conditional_parentheses(BufferRef& f, FormatArgument content, GroupId id) {
  const auto open = static_text("(");
  const auto close = static_text(")");
  const auto inner = [&](BufferRef& g) -> FormatResult {
    // With no id given, the condition refers to the enclosing group, which is the one written at
    // the end of this function.
    if (FormatResult result = g.write({if_group_breaks(open)}); !result) return result;
    const auto indented = [&](BufferRef& h) { return h.write({soft_line_break(), content}); };
    // The indentation is tied to `id`, so it applies just when the brackets are printed. The last
    // soft line break stands outside it, which puts ")" back at the outer level.
    return g.write({indent_if_group_breaks(indented, id), soft_line_break(), if_group_breaks(close)});
  };
  return f.write({group(inner, id)});
}

}  // namespace

FormatResult format_parenthesize_if_expands(BufferRef& f, FormatArgument content, bool indent) {
  // The level is changed before the content is formatted, so in-parentheses-only builders inside
  // it write plain groups and line breaks.
  NodeLevelScope level(f, context_of(f).node_level.parenthesized());
  // Without `indent`, the brackets hug the content: no line break or indentation is added between
  // them.
  if (!indent) {
    const auto open = static_text("(");
    const auto close = static_text(")");
    const auto inner = [&](BufferRef& g) { return g.write({if_group_breaks(open), content, if_group_breaks(close)}); };
    return f.write({group(inner)});
  }
  return write_conditional_parentheses(f, content, new_group_id(f));
}

FormatResult format_optional_parentheses_group(BufferRef& f, FormatArgument content) {
  // One id serves both the node level and the group. Builders inside the content read it from the
  // level and make their groups and line breaks depend on it, so two different ids would tie them
  // to the wrong group.
  const GroupId id = new_group_id(f);
  NodeLevelScope level(f, NodeLevel::expression(id));
  return write_conditional_parentheses(f, content, id);
}

FormatResult format_best_fit_parenthesize(BufferRef& f, FormatArgument content, GroupId id) {
  return f.write({best_fit_parenthesize(content, id)});
}

FormatResult in_parentheses_only_group(BufferRef& f, FormatArgument content) {
  const NodeLevel level = context_of(f).node_level;
  if (level.tag == NodeLevelTag::ParenthesizedExpression) return f.write({group(content)});
  if (const std::optional<GroupId> id = level.expression_group()) {
    // The condition asks for Expanded mode, so the content is treated as a group only while the
    // optional brackets are printed.
    return f.write({conditional_group(content, GroupCondition{id->value(), PrintMode::Expanded})});
  }
  return content.format(f);
}

void in_parentheses_only_group_start(BufferRef& f) {
  const NodeLevel level = context_of(f).node_level;
  if (level.tag == NodeLevelTag::ParenthesizedExpression) {
    f.write_element(FormatElement::start_group(std::nullopt, GroupExpandMode::Measure));
  } else if (const std::optional<GroupId> id = level.expression_group()) {
    f.write_element(FormatElement::start_conditional_group(GroupCondition{id->value(), PrintMode::Expanded},
                                                           GroupExpandMode::Measure));
  }
}

void in_parentheses_only_group_end(BufferRef& f) {
  // Repeats the test made by the start function, because the end tag must be of the same kind as
  // the start tag. At a level where the start wrote nothing, nothing is written here either.
  const NodeLevel level = context_of(f).node_level;
  if (level.tag == NodeLevelTag::ParenthesizedExpression) {
    f.write_element(FormatElement::end_tag(TagKind::Group));
  } else if (level.expression_group()) {
    f.write_element(FormatElement::end_tag(TagKind::ConditionalGroup));
  }
}

FormatResult in_parentheses_only_soft_line(BufferRef& f, bool or_space) {
  const NodeLevel level = context_of(f).node_level;
  if (level.tag == NodeLevelTag::ParenthesizedExpression) {
    f.write_element(FormatElement::line(or_space ? LineMode::SoftOrSpace : LineMode::Soft));
    return {};
  }
  if (const std::optional<GroupId> id = level.expression_group()) {
    if (!or_space) return f.write({if_group_breaks(soft_line_break(), id)});
    // The two pieces exclude each other: when group `id` breaks, the line break or space applies,
    // and when it stays flat, a plain blank is printed. Without `or_space` the flat case needs no
    // text.
    return f.write({if_group_breaks(soft_line_break_or_space(), id), if_group_fits_on_line(space(), id)});
  }
  if (or_space) f.write_element(FormatElement::space());
  return {};
}

FormatResult format_parenthesized(BufferRef& f, std::string_view opening, CommentList opening_comments,
                                  FormatArgument content, std::string_view closing, bool hug) {
  // Saved before the scope below replaces it, because the choice of wrapper further down depends
  // on the level outside these brackets.
  const NodeLevel start_level = context_of(f).node_level;
  NodeLevelScope level(f, start_level.parenthesized());
  const auto body = [&](BufferRef& g) -> FormatResult {
    if (!opening_comments.empty()) {
      const auto commented = [&](BufferRef& h) -> FormatResult {
        for (const SourceComment& comment : opening_comments) {
          // Comments already formatted are skipped and the rest are marked once written, so that
          // no comment is printed twice.
          if (comment.formatted) continue;
          if (FormatResult result = format_end_of_line_comment(h, comment); !result) return result;
          comment.mark_formatted();
        }
        // With opening comments the content is indented even when `hug` is set, since that flag is
        // only read when there are none.
        return h.write({soft_block_indent(content)});
      };
      return g.write({group(commented)});
    }
    if (hug) return content.format(g);
    return g.write({group(soft_block_indent(content))});
  };
  if (FormatResult result = f.write({static_text(opening)}); !result) return result;
  if (const std::optional<GroupId> id = start_level.expression_group()) {
    // Inside optional brackets the body is wrapped with a condition on their group being Flat,
    // that is, on those brackets not being printed. At other levels the body is written directly.
    if (FormatResult result = f.write({fits_expanded(body, GroupCondition{id->value(), PrintMode::Flat}, false)});
        !result) {
      return result;
    }
  } else if (FormatResult result = body(f); !result) {
    return result;
  }
  return f.write({static_text(closing)});
}

JoinCommaSeparated& JoinCommaSeparated::entry(TextSize node_end, FormatArgument content) {
  return entry(node_end, content, soft_line_break_or_space());
}

JoinCommaSeparated& JoinCommaSeparated::entry(TextSize node_end, FormatArgument content, FormatArgument separator) {
  // The first failure sticks: later entries write nothing, and finish() returns that failure.
  if (!result_.ok()) return *this;
  if (entries_ > 0) {
    // The comma belongs to the previous entry and is written only once another one arrives. The
    // comma after the last entry is left to finish().
    if (FormatResult written = f_->write({static_text(","), separator}); !written) {
      result_ = written;
      return *this;
    }
  }
  // Stops at 2, since finish() only distinguishes none, one and more than one.
  entries_ = entries_ == 0 ? 1 : 2;
  last_entry_end_ = node_end;
  result_ = content.format(*f_);
  return *this;
}

std::optional<python_trivia::SimpleToken> first_token_past_closing_parens(const PythonFormatContext& context,
                                                                          TextRange range) {
  // `range` starts after an entry's own end, which may lie inside its parentheses. For "(a), b"
  // scanned from just after "a", the ")" is passed and the "," is returned.
  python_trivia::SimpleTokenizer tokenizer(context.source, range);
  while (std::optional<python_trivia::SimpleToken> token = tokenizer.next_token()) {
    // Counts the skipped tokens too, so the counter reflects all the reading done here.
    if (context.work != nullptr) ++context.work->trivia_tokens;
    if (python_trivia::is_trivia(token->kind) || token->kind == SimpleTokenKind::RParen) continue;
    return token;
  }
  return std::nullopt;
}

bool JoinCommaSeparated::has_magic_trailing_comma() const {
  const PythonFormatContext& context = context_of(*f_);
  // Relies on at least one entry having set `last_entry_end_`, which is why finish() returns early
  // for an empty list.
  const TextRange range(last_entry_end_, sequence_end_);
  if (context.options.magic_trailing_comma == MagicTrailingComma::Ignore) return false;
  // For "[a, (b),]" the scan from the end of "b" passes ")" and finds the comma, so the answer is
  // true. Without that comma it meets "]" or runs out of tokens, and the answer is false.
  const std::optional<python_trivia::SimpleToken> token = first_token_past_closing_parens(context, range);
  return token && token->kind == SimpleTokenKind::Comma;
}

// Call this once, after the last entry, as it writes the trailing comma and reports any earlier
// failure.
FormatResult JoinCommaSeparated::finish() {
  if (!result_.ok()) return result_;
  const PythonFormatContext& context = context_of(*f_);
  const InterpolatedStringState& interpolated = context.interpolated_string_state;
  // Inside an interpolated string whose layout has the lowest bit clear, neither a trailing comma
  // nor a forced expansion is written, whatever the source has.
  if (!interpolated.is_outside() && (interpolated.layout & 1) == 0) return {};
  if (entries_ == 0) return {};
  const bool magic = has_magic_trailing_comma();
  // A single entry gets a comma only if the source had one or the constructor flag asks for it.
  // Two or more entries always qualify, though the comma is printed only when the group breaks.
  if (magic || entries_ > 1 || single_entry_trailing_comma_) {
    if (FormatResult result = f_->write({if_group_breaks(static_text(","))}); !result) return result;
  }
  // Forces the enclosing group to break, which also makes the conditional comma above appear.
  if (magic) return f_->write({expand_parent()});
  return {};
}

}  // namespace vesk::python_formatter
