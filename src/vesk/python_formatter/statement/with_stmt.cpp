// `with` statements; see compound.hpp.
//
// Brackets around the context managers are a layout choice only from
// Python 3.9 on (or when the source already has them around two or more
// items); below that the items are joined by ", " and never wrapped.
#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/maybe_parenthesize.hpp"
#include "python_formatter/expression/parentheses_need.hpp"
#include "python_formatter/statement/clause.hpp"
#include "python_formatter/statement/compound.hpp"
#include "python_trivia/tokenizer.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records
using python_trivia::SimpleToken;
using python_trivia::SimpleTokenKind;

namespace {

// Writes a `with` statement by picking one layout for the header and then writing its items to
// suit it. format_with_stmt splits the dangling comments at the first item and hands format_clause
// a header callback. That callback, format_with_header, writes the keywords, asks
// with_header_layout for a layout and passes each item to format_with_item with the mode that goes
// with it. The mode tells the item writer whether brackets enclose the whole list, and so how
// freely the manager may break over lines. Errors travel back up as failed results.
enum class WithItemMode : uint8_t { SingleParenthesizedManager = 0, SingleWithoutTarget = 1, Unparenthesizable = 2,
                                    InBrackets = 3 };
// Chosen once per header, whereas WithItemMode is handed to each item. Parenthesized and
// SingleWithTarget both write their items in InBrackets mode; the other three map to the mode of
// the same name.
enum class WithHeaderLayout : uint8_t { Parenthesized, SingleParenthesizedManager, SingleWithoutTarget,
                                        SingleWithTarget, Unparenthesizable };

// Writes one item in the order leading comments, manager, optional `as` target, trailing comments.
// `single` says that the item is the only one in the statement, which loosens or tightens the
// bracket policy for the manager in two of the modes.
FormatResult format_with_item(BufferRef& f, const WithItem& item, WithItemMode mode, bool single) {
  const PythonNodeRef node = PythonNodeRef::of(item);
  const PythonFormatContext& context = context_of(f);
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(node);
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  const PythonExpr& manager = item.context_expr;
  const bool parenthesized = context.is_parenthesized_in_source(manager.range());
  FormatResult written;
  switch (mode) {
    case WithItemMode::SingleParenthesizedManager:
    case WithItemMode::SingleWithoutTarget:
      written = maybe_parenthesize_expression(f, manager, node, ParenthesizePolicy::IfBreaks);
      break;
    case WithItemMode::Unparenthesizable:
      // With several items and no outer brackets, a manager that had no brackets in the source
      // gets them only for the sake of comments. A lone manager, or one already bracketed in the
      // source, may also use them to break.
      written = maybe_parenthesize_expression(
          f, manager, node, parenthesized || single ? ParenthesizePolicy::IfBreaks : ParenthesizePolicy::IfComments);
      break;
    case WithItemMode::InBrackets:
      // The outer brackets already allow line breaks, so the manager gets none of its own. The
      // exception is a manager bracketed in the source that has a target or has sibling items:
      // there its own pair can still be used when it breaks.
      if ((single && item.optional_vars == nullptr) || !parenthesized) {
        written = format_expr_maybe_parenthesized(f, manager, ParenthesesMode::Never);
      } else {
        written = maybe_parenthesize_expression(f, manager, node, ParenthesizePolicy::IfBreaksPlainNested);
      }
      break;
  }
  if (!written) return written;
  if (item.optional_vars != nullptr) {
    // A comment between the manager and `as` keeps `as` on the next line.
    const bool break_before_as = mode != WithItemMode::Unparenthesizable &&
                                 comments_of(f).has_trailing(PythonNodeRef::from_expr(manager));
    (void)f.write({break_before_as ? hard_line_break() : space(), static_text("as"), space()});
    // Dangling comments of the item are written inside brackets around the target. The target is
    // formatted with mode Never so that it doesn't add a second pair within them.
    if (!own.dangling.empty()) {
      const FormatExprWithMode target = format_expr_with_mode(*item.optional_vars, ParenthesesMode::Never);
      if (FormatResult result = format_parenthesized(f, "(", own.dangling, target, ")", false); !result) return result;
    } else {
      // An own-line comment before the target would otherwise follow `as`
      // on its line and become an end-of-line comment on the next pass.
      const bool leading = comments_of(f).has_leading(PythonNodeRef::from_expr(*item.optional_vars));
      if (FormatResult result = format_expr_maybe_parenthesized(
              f, *item.optional_vars, leading ? ParenthesesMode::Always : ParenthesesMode::Preserve);
          !result) {
        return result;
      }
    }
  }
  return format_trailing_comments(f, own.trailing);
}

// Writes the comma-separated list that goes inside the brackets of the Parenthesized layout. The
// join is given the start of the body as its source bound and the end of each item as that entry's
// position.
FormatResult format_with_items(BufferRef& f, const StmtWith& statement) {
  JoinCommaSeparated join(f, first_statement(statement.body).range().start());
  const bool single = statement.items.size() == 1;
  for (const WithItem& item : statement.items) {
    const auto content = [&item, single](BufferRef& g) {
      return format_with_item(g, item, WithItemMode::InBrackets, single);
    };
    join.entry(item.range.end(), content);
  }
  return join.finish();
}

using LayoutResult = formatter::Result<WithHeaderLayout, DocumentFormatError>;

// Whether the source has brackets around the items: after the `with`
// keyword (and any `async`) some token stands before the first item.
formatter::Result<bool, DocumentFormatError> items_bracketed_in_source(const PythonFormatContext& context,
                                                                       const StmtWith& statement) {
  // The scanned range stops where the first item starts, so it holds little more than keywords and
  // a possible bracket. For `with (a, b):` the tokens are `with` and `(`, giving true; for `with
  // a, b:` there is only `with`, giving false. The statement must have at least one item.
  python_trivia::SimpleTokenizer tokenizer(context.source,
                                           TextRange(statement.range.start(), statement.items[0].range.start()));
  // After the loop `token` is the `with` keyword itself, so the question is answered by whether
  // one more token follows it.
  std::optional<SimpleToken> token = tokenizer.next_non_trivia_token();
  while (token && token->kind == SimpleTokenKind::Async) token = tokenizer.next_non_trivia_token();
  if (!token) return DocumentFormatError::syntax_error("Expected a with keyword, didn't find any token");
  return tokenizer.next_non_trivia_token().has_value();
}

// The checks run from the most binding to the least. Comments, a trailing comma and a lone
// manager's own brackets are settled before the target version is looked at, so those answers hold
// for every target.
LayoutResult with_header_layout(BufferRef& f, const StmtWith& statement, CommentList parenthesized_comments) {
  const PythonFormatContext& context = context_of(f);
  const CommentsMap& comments = comments_of(f);
  const NodeList<WithItem>& items = statement.items;
  if (!parenthesized_comments.empty()) return WithHeaderLayout::Parenthesized;
  if (!items.empty() && context.options.magic_trailing_comma == MagicTrailingComma::Respect) {
    // Closing brackets around the last manager or target are skipped first, so that in `with (a,
    // (b),):` the comma after `(b)` is the one found. Such a comma asks for one item per line,
    // which needs the brackets.
    const std::optional<SimpleToken> next =
        first_token_past_closing_parens(context, TextRange(items.back().range.end(), statement.range.end()));
    if (next && next->kind == SimpleTokenKind::Comma) return WithHeaderLayout::Parenthesized;
  }
  if (items.size() == 1) {
    const PythonNodeRef item = PythonNodeRef::of(items[0]);
    if (comments.has_leading(item) || comments.has_trailing(item)) return WithHeaderLayout::Parenthesized;
    if (context.is_parenthesized_in_source(items[0].context_expr.range())) {
      return WithHeaderLayout::SingleParenthesizedManager;
    }
  }
  const PythonFormatOptions& options = context.options;
  // True from 3.9 upwards: 3.9 passes because 9 > 8, 3.8 fails, and 4.0 passes on the major number
  // alone.
  bool allowed = options.target_major > 3 || (options.target_major == 3 && options.target_minor > 8);
  // Only two or more items are checked for source brackets. Around one item they would be read as
  // part of the manager expression, which the single-item branch above has handled.
  if (!allowed && items.size() >= 2) {
    const formatter::Result<bool, DocumentFormatError> bracketed = items_bracketed_in_source(context, statement);
    if (!bracketed.ok()) return bracketed.error();
    allowed = bracketed.value();
  }
  if (!allowed) return WithHeaderLayout::Unparenthesizable;
  if (items.size() == 1) {
    if (items[0].optional_vars == nullptr) return WithHeaderLayout::SingleWithoutTarget;
    // A lone item with a target goes without outer brackets only if its manager can break sensibly
    // by itself; otherwise it falls through to Parenthesized.
    if (can_omit_optional_parentheses(items[0].context_expr, context)) return WithHeaderLayout::SingleWithTarget;
  }
  return WithHeaderLayout::Parenthesized;
}

FormatResult format_with_header(BufferRef& f, const StmtWith& statement, CommentList parenthesized_comments) {
  if (statement.is_async) (void)f.write({static_text("async"), space()});
  (void)f.write({static_text("with"), space()});
  // The layout is worked out after the keywords are written, so an error returned here leaves them
  // in the buffer.
  const LayoutResult layout = with_header_layout(f, statement, parenthesized_comments);
  if (!layout.ok()) return layout.error();
  const bool single = statement.items.size() == 1;
  const auto items = [&statement](BufferRef& g) { return format_with_items(g, statement); };
  switch (layout.value()) {
    case WithHeaderLayout::Parenthesized:
      // Comments that stood before the first item need a real opening bracket to follow, so the
      // brackets are written unconditionally. Without such comments they appear only when the
      // items don't fit on the line.
      if (!parenthesized_comments.empty()) {
        return format_parenthesized(f, "(", parenthesized_comments, items, ")", false);
      }
      return format_parenthesize_if_expands(f, items, true);
    case WithHeaderLayout::SingleParenthesizedManager:
      return format_with_item(f, statement.items[0], WithItemMode::SingleParenthesizedManager, true);
    case WithHeaderLayout::SingleWithoutTarget:
      return format_with_item(f, statement.items[0], WithItemMode::SingleWithoutTarget, true);
    case WithHeaderLayout::SingleWithTarget: {
      const auto item = [&statement](BufferRef& g) {
        return format_with_item(g, statement.items[0], WithItemMode::InBrackets, true);
      };
      return format_optional_parentheses_group(f, item);
    }
    case WithHeaderLayout::Unparenthesizable: {
      bool first = true;
      for (const WithItem& item : statement.items) {
        // Plain spaces, not soft line breaks: with no enclosing bracket, a line break between
        // items would end the statement.
        if (!first) (void)f.write({static_text(","), space()});
        first = false;
        if (FormatResult result = format_with_item(f, item, WithItemMode::Unparenthesizable, single); !result) {
          return result;
        }
      }
      return {};
    }
  }
  return {};
}

}  // namespace

// Entry point for the statement. The header callback captures the statement by reference and runs
// during the format_clause call below.
FormatResult format_with_stmt(BufferRef& f, const StmtWith& statement) {
  const PythonNodeRef node = PythonNodeRef::of(statement);
  const CommentList dangling = comments_of(f).dangling(node);
  size_t split = 0;
  if (!statement.items.empty()) {
    const TextSize first_item = statement.items[0].range.start();
    // The search relies on the dangling comments being in source order. In `with (  # a` followed
    // by the items and `):  # b`, comment a starts before the first item and goes inside the
    // brackets, while b falls in the second half and goes to the clause. With no items the split
    // stays 0 and the clause gets them all.
    split = partition_point(dangling, [first_item](const SourceComment& c) { return c.slice.start() < first_item; });
  }
  const CommentList parenthesized = dangling.subspan(0, split);
  const auto header = [&statement, parenthesized](BufferRef& g) {
    return format_with_header(g, statement, parenthesized);
  };
  const ClauseSpec spec{ClauseKind::With, node, {}, std::nullopt, header, dangling.subspan(split), statement.body,
                        SuiteKind::OtherLast};
  return format_clause(f, spec);
}

}  // namespace vesk::python_formatter
