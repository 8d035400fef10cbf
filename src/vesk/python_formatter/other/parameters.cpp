// Parameter lists; see parameters.hpp.
#include "python_formatter/other/parameters.hpp"

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/other/parameter_separators.hpp"
#include "python_trivia/tokenizer.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records
using python_trivia::SimpleToken;
using python_trivia::SimpleTokenKind;

namespace {

// Writes a parameter list with its commas, markers, defaults and comments. format_parameters_node
// locates the `/` and `*` markers, splits off a comment that follows the opening bracket, and
// gives the remaining dangling comments to ParametersWriter. The writer walks the parameter kinds
// in source order and shares those comments out between the two markers, which relies on the
// comments being in source order. The node level has to be set before the writer runs, because it
// decides whether separators can break. Comments written one at a time are marked as formatted by
// the code that writes them.
enum class MarkerSide : uint8_t { None, BeforeSlash, AfterSlash, BeforeStar, AfterStar };

// Two placements count for each marker: an own-line comment between the preceding item and the
// marker, and an end-of-line comment between the marker and the following item. In `a, /,  # c`
// followed by `b` on the next line, the comment starts after the `/` and before `b`, so it is
// AfterSlash. Other combinations give None.
MarkerSide marker_comment_side(const ParameterSeparators& markers, const SourceComment& comment) {
  const TextSize start = comment.slice.start();
  const auto side = [&](const ParameterMarker& marker, MarkerSide before, MarkerSide after) {
    if (start > marker.preceding_end && start < marker.marker.start() && comment.is_own_line()) return before;
    if (start > marker.marker.end() && start < marker.following_start && comment.is_end_of_line()) return after;
    return MarkerSide::None;
  };
  // The slash is asked first. An own-line comment between `/` and `*` fails both of its tests and
  // falls through to the star.
  if (markers.slash) {
    if (MarkerSide found = side(*markers.slash, MarkerSide::BeforeSlash, MarkerSide::AfterSlash);
        found != MarkerSide::None) {
      return found;
    }
  }
  if (markers.star) return side(*markers.star, MarkerSide::BeforeStar, MarkerSide::AfterStar);
  return MarkerSide::None;
}

// How many of the comments belong to the `/` marker (they come first).
size_t slash_comment_count(const ParameterSeparators& markers, CommentList comments) {
  // Binary search for the first star comment: those before `low` belong to the slash, those from
  // `high` on to the star. For slash, slash, star it probes index 1 and sets low to 2, then probes
  // index 2 and sets high to 2, giving 2. An empty list gives 0.
  size_t low = 0;
  size_t high = comments.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const MarkerSide side = marker_comment_side(markers, comments[middle]);
    if (side == MarkerSide::None) {
      throw zarvo::support::InternalFailure("Unexpected dangling comment type in function parameters");
    }
    if (side == MarkerSide::BeforeSlash || side == MarkerSide::AfterSlash) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// Splits the comments at the first one that isn't on its own line: the run before it goes ahead of
// the marker, the rest behind it.
FormatResult format_marker_with_comments(BufferRef& f, std::string_view text, CommentList comments) {
  size_t own_line = 0;
  while (own_line < comments.size() && comments[own_line].is_own_line()) ++own_line;
  if (FormatResult result = format_leading_comments(f, comments.subspan(0, own_line)); !result) return result;
  (void)f.write({static_text(text)});
  return format_trailing_comments(f, comments.subspan(own_line));
}

// Every token read is added to the work counter, including the trivia that is skipped.
std::optional<SimpleToken> next_non_trivia(const PythonFormatContext& context,
                                           python_trivia::SimpleTokenizer& tokenizer) {
  while (std::optional<SimpleToken> token = tokenizer.next_token()) {
    if (context.work != nullptr) ++context.work->trivia_tokens;
    if (!python_trivia::is_trivia(token->kind)) return token;
  }
  return std::nullopt;
}

// Holds references to the parameters and markers, so both must outlive the write.
struct ParametersWriter {
  const Parameters& parameters;
  CommentList dangling;  // without the open-bracket comment
  const ParameterSeparators& markers;
  ParametersBrackets brackets;

  FormatResult fmt(BufferRef& f) const {
    const PythonFormatContext& context = context_of(f);
    const NodeLevel level = context.node_level;
    // Separators may break only inside parentheses or in an expression level that carries a group;
    // elsewhere a line break would end the statement, so a plain space is used.
    const bool breaking = level.tag == NodeLevelTag::ParenthesizedExpression ||
                          (level.tag == NodeLevelTag::Expression && level.expression_group().has_value());
    bool first = true;
    // Set by parameters and not by the markers, so the search for a trailing comma starts at the
    // end of the last real parameter. It stays empty for an empty list.
    std::optional<TextSize> last_end;
    FormatResult result;
    // The comma is written before an item instead of after it, which leaves the one after the last
    // item to be decided at the end.
    const auto separate = [&]() {
      if (!first) {
        f.write_element(FormatElement::static_text(","));
        f.write_element(breaking ? FormatElement::line(LineMode::SoftOrSpace) : FormatElement::space());
      }
      first = false;
    };
    const auto with_default = [&](const ParameterWithDefault& parameter) -> FormatResult {
      separate();
      last_end = parameter.range.end();
      return format_parameter_with_default(f, parameter);
    };
    // The leading comments go before the prefix, so that none of them comes between `*` or `**`
    // and the name.
    const auto starred = [&](const Parameter& parameter, std::string_view prefix) -> FormatResult {
      separate();
      last_end = parameter.range.end();
      if (FormatResult written = format_leading_comments(f, comments_of(f).leading(PythonNodeRef::of(parameter)));
          !written) {
        return written;
      }
      (void)f.write({static_text(prefix)});
      return format_parameter(f, parameter);
    };
    for (const ParameterWithDefault& parameter : parameters.posonlyargs) {
      if (result = with_default(parameter); !result) return result;
    }
    // Stays 0 without positional-only parameters, and then the bare `*` receives the whole
    // dangling list.
    size_t slash_count = 0;
    if (!parameters.posonlyargs.empty()) {
      slash_count = slash_comment_count(markers, dangling);
      separate();
      if (result = format_marker_with_comments(f, "/", dangling.subspan(0, slash_count)); !result) return result;
    }
    for (const ParameterWithDefault& parameter : parameters.args) {
      if (result = with_default(parameter); !result) return result;
    }
    if (parameters.vararg != nullptr) {
      if (result = starred(*parameters.vararg, "*"); !result) return result;
    } else if (!parameters.kwonlyargs.empty()) {
      separate();
      if (result = format_marker_with_comments(f, "*", dangling.subspan(slash_count)); !result) return result;
    }
    for (const ParameterWithDefault& parameter : parameters.kwonlyargs) {
      if (result = with_default(parameter); !result) return result;
    }
    if (parameters.kwarg != nullptr) {
      if (result = starred(*parameters.kwarg, "**"); !result) return result;
    }
    const bool trailing_comma = last_end && has_parameter_trailing_comma(context, parameters, *last_end);
    if (brackets == ParametersBrackets::Never) return trailing_comma ? f.write({static_text(",")}) : FormatResult();
    if (result = f.write({if_group_breaks(static_text(","))}); !result) return result;
    // The hard line makes the enclosing group break, and with it the conditional comma above is
    // printed too.
    if (trailing_comma && context.options.magic_trailing_comma == MagicTrailingComma::Respect) {
      return f.write({hard_line_break()});
    }
    return {};
  }
};

// Whether the comment is the first thing after the opening bracket(s).
bool is_open_bracket_comment(const PythonFormatContext& context, const Parameters& parameters,
                             const SourceComment& comment) {
  // Reads the text between the start of the list and the comment, passing over opening brackets.
  // For `(  # c` nothing is left and the answer is true; for `(a,  # c` the scan stops at `a` and
  // the answer is false.
  if (!comment.is_end_of_line()) return false;
  python_trivia::SimpleTokenizer tokenizer(context.source, TextRange(parameters.range.start(), comment.slice.start()));
  std::optional<SimpleToken> token = next_non_trivia(context, tokenizer);
  while (token && (token->kind == SimpleTokenKind::LParen || token->kind == SimpleTokenKind::LBrace ||
                   token->kind == SimpleTokenKind::LBracket)) {
    token = next_non_trivia(context, tokenizer);
  }
  return !token.has_value();
}

// Markers aren't counted: `(a, /, *, b)` gives 2.
size_t parameter_count(const Parameters& parameters) {
  return size_t{parameters.posonlyargs.size()} + parameters.args.size() + (parameters.vararg != nullptr ? 1 : 0) +
         parameters.kwonlyargs.size() + (parameters.kwarg != nullptr ? 1 : 0);
}

}  // namespace

bool has_parameter_trailing_comma(const PythonFormatContext& context, const Parameters& parameters,
                                  TextSize last_end) {
  python_trivia::SimpleTokenizer tokenizer = python_trivia::SimpleTokenizer::starts_at(last_end, context.source);
  // When nothing follows the `/`, it stands between the last parameter and a trailing comma and
  // must be stepped over. For `(a, b, /,)` the scan starts after `b`, reads `,` and `/`, and the
  // next token `,` gives true. With later parameters `last_end` already lies past the slash.
  if (!parameters.posonlyargs.empty() && parameters.args.empty() && parameters.vararg == nullptr &&
      parameters.kwonlyargs.empty() && parameters.kwarg == nullptr) {
    const std::optional<SimpleToken> comma = next_non_trivia(context, tokenizer);
    if (!comma || comma->kind != SimpleTokenKind::Comma) {
      throw zarvo::support::InternalFailure(
          "The last positional only argument must be separated by a `,` from the positional only parameters "
          "separator `/` but found '" +
          std::string(comma ? python_trivia::simple_token_kind_name(comma->kind) : "EndOfFile") + "'.");
    }
    const std::optional<SimpleToken> slash = next_non_trivia(context, tokenizer);
    if (!slash || slash->kind != SimpleTokenKind::Slash) {
      throw zarvo::support::InternalFailure(
          "The positional argument separator must be present for a function that has positional only parameters "
          "but found '" +
          std::string(slash ? python_trivia::simple_token_kind_name(slash->kind) : "EndOfFile") + "'.");
    }
  }
  const std::optional<SimpleToken> next = next_non_trivia(context, tokenizer);
  // Even without a comma something has to follow, such as `)` or the `:` of a lambda, so running
  // out of tokens is an internal failure.
  if (!next) throw zarvo::support::InternalFailure("There must be a token after the argument list");
  return next->kind == SimpleTokenKind::Comma;
}

namespace {

// Own-line comments between a parameter and its `=` stand on lines of their
// own; end-of-line ones as usual. Whether an own-line one was written.
formatter::Result<bool, DocumentFormatError> format_comments_before_equals(BufferRef& f, CommentList trailing) {
  bool own_line = false;
  for (const SourceComment& comment : trailing) {
    if (comment.formatted) continue;
    if (comment.is_own_line()) {
      (void)f.write({hard_line_break()});
      if (FormatResult result = format_comment(f, comment); !result) return result.error();
      own_line = true;
    } else if (FormatResult result = format_end_of_line_comment(f, comment); !result) {
      return result.error();
    }
    // The comments are written singly here, so they are also marked here; the check at the top of
    // the loop relies on that mark.
    comment.mark_formatted();
  }
  // Ends the last comment's line, since the `=` would otherwise become part of the comment. The
  // returned true tells the caller that the `=` starts a new line.
  if (own_line) (void)f.write({hard_line_break()});
  return own_line;
}

}  // namespace

namespace {

// The parameter without its trailing comments.
FormatResult format_parameter_head(BufferRef& f, const Parameter& parameter) {
  const PythonFormatContext& context = context_of(f);
  if (FormatResult result = format_leading_comments(f, PythonNodeRef::of(parameter)); !result) return result;
  (void)f.write({source_text_slice(parameter.name.range)});
  if (parameter.annotation == nullptr) return {};
  const PythonExpr& annotation = *parameter.annotation;
  // Leading comments of a bare annotation begin on the line after the colon. An annotation
  // parenthesized in the source needs no such break.
  const bool break_line = comments_of(f).has_leading(PythonNodeRef::from_expr(annotation)) &&
                          !context.is_parenthesized_in_source(annotation.range());
  (void)f.write({static_text(":"), break_line ? hard_line_break() : space()});
  return format_expr_maybe_parenthesized(f, annotation, ParenthesesMode::Preserve);
}

}  // namespace

FormatResult format_parameter(BufferRef& f, const Parameter& parameter) {
  if (FormatResult result = format_parameter_head(f, parameter); !result) return result;
  return format_trailing_comments(f, PythonNodeRef::of(parameter));
}

FormatResult format_parameter_with_default(BufferRef& f, const ParameterWithDefault& parameter) {
  const PythonFormatContext& context = context_of(f);
  const CommentsMap& comments = comments_of(f);
  const LeadingDanglingTrailing own = comments.leading_dangling_trailing(PythonNodeRef::of(parameter));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  if (parameter.default_ == nullptr) {
    if (FormatResult result = format_parameter(f, parameter.parameter); !result) return result;
    return format_trailing_comments(f, own.trailing);
  }
  // The parameter's trailing comments stand before the `=`, so the head is written without them
  // and they follow in the next step.
  if (FormatResult result = format_parameter_head(f, parameter.parameter); !result) return result;
  const CommentList before_equals = comments.trailing(PythonNodeRef::of(parameter.parameter));
  const formatter::Result<bool, DocumentFormatError> written = format_comments_before_equals(f, before_equals);
  if (!written.ok()) return written.error();
  const bool own_line_before = written.value();
  const PythonExpr& value = *parameter.default_;
  bool break_line = !before_equals.empty();
  const CommentList value_leading = comments.leading(PythonNodeRef::from_expr(value));
  if (!break_line && !value_leading.empty()) {
    // Looks at the tokens between the parameter and the first comment of the default. In `a=  # c`
    // the gap holds just `=`, so the value moves to the next line; in `a=(  # c` a `(` follows the
    // `=`, and no break is added. Closing parentheses are skipped first because they can belong to
    // the annotation, as in `a: (int) = 1`.
    python_trivia::SimpleTokenizer tokenizer(
        context.source, TextRange(parameter.parameter.range.end(), value_leading.front().slice.start()));
    std::optional<SimpleToken> token = next_non_trivia(context, tokenizer);
    while (token && token->kind == SimpleTokenKind::RParen) token = next_non_trivia(context, tokenizer);
    // No `=` before the comment (it stands before the `=`) breaks too.
    break_line = !token || !next_non_trivia(context, tokenizer).has_value();
  }
  // Annotated parameters get spaces around the sign, `a: int = 1`, and plain ones don't, `a=1`.
  // Each space is dropped where a line break already stands in its place, so no line starts or
  // ends with a blank.
  if (parameter.parameter.annotation != nullptr) {
    if (!own_line_before) (void)f.write({space()});
    (void)f.write({static_text("=")});
    if (!break_line) (void)f.write({space()});
  } else {
    (void)f.write({static_text("=")});
  }
  if (break_line) (void)f.write({hard_line_break()});
  if (FormatResult result = format_expr_maybe_parenthesized(f, value, ParenthesesMode::Preserve); !result) {
    return result;
  }
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_parameters_node(BufferRef& f, const Parameters& parameters, ParametersBrackets brackets) {
  const PythonFormatContext& context = context_of(f);
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(PythonNodeRef::of(parameters));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  TriviaIndex trivia(context.source, {}, context.work);
  const ParameterSeparators markers = find_parameter_separators(trivia, parameters);
  CommentList open;
  CommentList rest = own.dangling;
  // Only the first dangling comment can follow the bracket directly. It is kept out of `rest`
  // because it is on neither side of a marker, and slash_comment_count throws when it meets such a
  // comment.
  if (!own.dangling.empty() && is_open_bracket_comment(context, parameters, own.dangling.front())) {
    open = own.dangling.subspan(0, 1);
    rest = own.dangling.subspan(1);
  }
  const ParametersWriter writer{parameters, rest, markers, brackets};
  FormatResult written;
  if (brackets == ParametersBrackets::Never) {
    written = f.write({group(writer)});
    if (written) written = format_dangling_comments(f, own.dangling);
  } else {
    // ParametersWriter reads this level to choose its separators, so the scope must be open before
    // the content is written. It closes before the trailing comments of the list.
    NodeLevelScope level(f, context.node_level.parenthesized());
    const size_t count = parameter_count(parameters);
    if (count == 0) {
      written = format_dangling_open_parenthesis_comments(f, "(", own.dangling, ")");
    } else {
      (void)f.write({static_text("(")});
      for (const SourceComment& comment : open) {
        if (comment.formatted) continue;
        if (written = format_end_of_line_comment(f, comment); !written) return written;
        comment.mark_formatted();
      }
      // One parameter without a marker gets no group of its own. `(a, /)` also has a count of 1
      // but prints two items, so it takes the grouped branch.
      if (count == 1 && parameters.posonlyargs.empty() && parameters.kwonlyargs.empty()) {
        written = format_block_indent(f, writer, BlockIndentMode::Soft);
      } else {
        const auto grouped = [&writer](BufferRef& g) { return g.write({group(writer)}); };
        written = format_block_indent(f, grouped, BlockIndentMode::Soft);
      }
      if (written) written = f.write({static_text(")")});
    }
  }
  if (!written) return written;
  return format_trailing_comments(f, own.trailing);
}

}  // namespace vesk::python_formatter
