// Argument lists; see arguments.hpp.
#include "python_formatter/other/arguments.hpp"

#include "formatter/builders.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/displays.hpp"
#include "python_formatter/expression/multiline_string.hpp"
#include "python_formatter/expression/parentheses_need.hpp"
#include "python_trivia/tokenizer.hpp"
#include "python_trivia/whitespace.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records
using python_trivia::SimpleTokenKind;

namespace {

// Writes `name=value`, or `**value` when the keyword has no name. The name is taken from its
// source range and `=` follows directly, so blanks around the sign in the source, as in `a = 1`,
// are dropped.
FormatResult format_keyword(BufferRef& f, const Keyword& keyword) {
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(PythonNodeRef::of(keyword));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  if (keyword.arg) {
    if (FormatResult result = f.write({source_text_slice(keyword.arg->range), static_text("=")}); !result) {
      return result;
    }
  } else if (FormatResult result = f.write({static_text("**")}); !result) {
    return result;
  }
  if (FormatResult result = format_expr_maybe_parenthesized(f, keyword.value, ParenthesesMode::Preserve); !result) {
    return result;
  }
  return format_trailing_comments(f, own.trailing);
}

// A lone multi-line triple-quoted string that opens on the line of `(`.
bool is_huggable_string(const PythonExpr& candidate, const Arguments& arguments, const PythonFormatContext& context) {
  if (!is_string_like(candidate) || is_implicit_concatenation(candidate) || !is_multiline_string(candidate, context)) {
    return false;
  }
  const std::vector<StringPart> parts = string_parts(candidate);
  // The empty test has to come first, since front() on an empty vector is undefined. The first
  // part alone decides whether the string counts as triple-quoted.
  if (parts.empty() || !string_part_flags(parts.front()).triple_quoted()) return false;
  // Starts one past the opening bracket, so the slice holds just what stands between it and the
  // string.
  const TextRange before(arguments.range.start() + TextSize(1), candidate.range().start());
  const std::string_view text = python_trivia::trim_trailing_python_whitespace(before.slice(context.source));
  // Trailing blanks are gone, so a line break at the end means the string opens on a later line.
  // For `f("""` the text is empty and the string may hug; for a string indented on the next line
  // the text ends in a newline and it may not.
  return !(text.ends_with('\n') || text.ends_with('\r'));
}

}  // namespace

bool single_argument_has_own_parentheses(const PythonExpr& argument, TextSize end, const PythonFormatContext& context) {
  return two_closing_parentheses_follow(argument.range().end(), end, context);
}

bool two_closing_parentheses_follow(TextSize argument_end, TextSize end, const PythonFormatContext& context) {
  // In `f((a))` the argument ends at 4 and the list at 6, so the scan meets two `)` and answers
  // true. In `f(a)` it meets the call's own `)`, runs out of tokens and answers false.
  python_trivia::SimpleTokenizer tokenizer(context.source, TextRange(argument_end, end));
  bool first_paren = false;
  while (std::optional<python_trivia::SimpleToken> token = tokenizer.next_token()) {
    // Counts each token read, trivia or not; the counter is optional, so a null pointer is
    // allowed.
    if (context.work != nullptr) ++context.work->trivia_tokens;
    // Commas are passed because the source may have one between the two brackets, as in `f((a),)`.
    if (python_trivia::is_trivia(token->kind) || token->kind == SimpleTokenKind::Comma) continue;
    if (token->kind != SimpleTokenKind::RParen) return false;
    if (first_paren) return true;
    first_paren = true;
  }
  return false;
}

// Three tests in turn: there is exactly one argument of a fitting shape, it carries no leading or
// trailing comments, and no magic comma asks for the list to stay open.
bool arguments_can_hug(const Arguments& arguments, const PythonFormatContext& context) {
  const CommentsMap& comments = context.comments.map();
  const PythonExpr* candidate = nullptr;
  if (arguments.args.size() == 1 && arguments.keywords.empty()) {
    candidate = &arguments.args[0];
  } else if (arguments.args.empty() && arguments.keywords.size() == 1 && !arguments.keywords[0].arg &&
             !has_comments(PythonNodeRef::of(arguments.keywords[0]), comments)) {
    // Only an unpacked `**value` gets here; a named keyword such as `k=value` has its name in
    // front of the value and does not hug.
    candidate = &arguments.keywords[0].value;
  } else {
    return false;
  }
  const bool huggable =
      is_huggable_expression(*candidate, context) || is_huggable_string(*candidate, arguments, context);
  if (!huggable) return false;
  const LeadingDanglingTrailing own = comments.leading_dangling_trailing(PythonNodeRef::from_expr(*candidate));
  if (!own.leading.empty() || !own.trailing.empty()) return false;
  // With trailing commas ignored, the token after the argument cannot change the answer, so the
  // scan is skipped.
  if (context.options.magic_trailing_comma == MagicTrailingComma::Ignore) return true;
  const std::optional<python_trivia::SimpleToken> next =
      first_token_past_closing_parens(context, TextRange(candidate->range().end(), arguments.range.end()));
  // The end of the list without another token counts as no comma, which allows hugging.
  return !(next && next->kind == SimpleTokenKind::Comma);
}

FormatResult format_argument_list_content(BufferRef& f, const Arguments& arguments) {
  const PythonFormatContext& context = context_of(f);
  JoinCommaSeparated join(f, arguments.range.end());
  if (arguments.args.size() == 1 && arguments.keywords.empty()) {
    const PythonExpr& argument = arguments.args[0];
    if (argument.tag() == ExprTag::Generator) {
      // The generator keeps the parentheses of its own it has (its range
      // holds them), and gets no pair when the call's brackets serve.
      join.entry(argument.range().end(), [&argument](BufferRef& g) {
        // The tag test above guarantees that the cast is not null.
        return format_generator_node(g, *argument.as<ExprGenerator>(), GeneratorParentheses::Preserve);
      });
    } else {
      // A lone argument stands directly between the call's brackets, which could be mistaken for a
      // pair of its own. So the mode is settled by counting: `f((a))` gives Always and keeps one
      // inner pair, `f(a)` gives Never.
      const ParenthesesMode mode = single_argument_has_own_parentheses(argument, arguments.range.end(), context)
                                       ? ParenthesesMode::Always
                                       : ParenthesesMode::Never;
      join.entry(argument.range().end(), format_expr_with_mode(argument, mode));
    }
    return join.finish();
  }
  // Positional arguments and keywords in source order.
  size_t next_arg = 0;
  size_t next_keyword = 0;
  // Merges the two lists by start offset, comparing just their next entries, which relies on each
  // list being in source order already.
  while (next_arg < arguments.args.size() || next_keyword < arguments.keywords.size()) {
    // Each index is tested before its list is read. In `f(k=1, *c)` the keyword starts at 2 and
    // the positional argument at 7, so the keyword goes first; once the positional arguments are
    // used up, the remaining keywords follow without a comparison.
    const bool keyword_first =
        next_keyword < arguments.keywords.size() &&
        (next_arg == arguments.args.size() ||
         arguments.keywords[next_keyword].range.start() < arguments.args[next_arg].range().start());
    if (keyword_first) {
      const Keyword& keyword = arguments.keywords[next_keyword++];
      // The lambda holds a reference to the keyword stored in the argument list, not to a loop
      // copy, so it does not depend on this iteration's scope.
      join.entry(keyword.range.end(), [&keyword](BufferRef& g) { return format_keyword(g, keyword); });
    } else {
      const PythonExpr& argument = arguments.args[next_arg++];
      join.entry(argument.range().end(), format_expr_with_mode(argument, ParenthesesMode::Preserve));
    }
  }
  return join.finish();
}

FormatResult format_arguments(BufferRef& f, const Arguments& arguments) {
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(PythonNodeRef::of(arguments));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  if (arguments.args.empty() && arguments.keywords.empty()) {
    // With no entries there is nothing to join, so the dangling comments are written between the
    // brackets by themselves.
    if (FormatResult result = format_dangling_open_parenthesis_comments(f, "(", own.dangling, ")"); !result) {
      return result;
    }
  } else {
    const auto list = [&arguments](BufferRef& g) { return format_argument_list_content(g, arguments); };
    // The entries form a group of their own inside the brackets. Both lambdas are held by
    // reference, so they have to outlive the format_parenthesized call below.
    const auto content = [&list](BufferRef& g) { return g.write({group(list)}); };
    // The last argument carries the hug decision, made from the source and the comments before any
    // of the list is written.
    if (FormatResult result =
            format_parenthesized(f, "(", own.dangling, content, ")", arguments_can_hug(arguments, context_of(f)));
        !result) {
      return result;
    }
  }
  return format_trailing_comments(f, own.trailing);
}

}  // namespace vesk::python_formatter
