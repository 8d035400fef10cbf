// The `with` statement and its items.
//
// A `(` right after `with` may open a parenthesized item list
// (`with (a as b, c):`) or begin the first item's expression
// (`with (a, b) as c:`, `with (yield x):`, `with (a).b():`). The list reading
// is tried first from a checkpoint. It stands when an item has a target, or
// when the `)` is followed by `:` or a newline and no item holds, outside
// parentheses, an expression that only a parenthesized expression can hold
// (assignment, yield, starred). Otherwise the parser rewinds to the `(` and
// reads the items again as plain items, so the attempt costs at most one
// re-parse per statement.
#include <algorithm>

#include "python_parser/parser.hpp"
#include "python_parser/statement_list.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

namespace {

// Expressions that a parenthesized with-item list accepts only when they
// were written in their own parentheses.
bool needs_parentheses(const ast::PythonExpr& e) {
  return e.is<ast::ExprNamed>() || e.is<ast::ExprYield>() || e.is<ast::ExprYieldFrom>() || e.is<ast::ExprStarred>();
}

}  // namespace

std::pair<ast::WithItem, bool> Parser::parse_with_item(bool parenthesized_form) {
  const TextSize start = current_start();
  ExprOutcome context = parenthesized_form ? parse_named_expression(kStarredAllowed | kStarredBitOr | kYieldAllowed)
                                           : parse_conditional_expression(0);
  ast::PythonExpr* target = nullptr;
  if (eat(K::As)) {
    ast::PythonExpr vars = parse_conditional_expression(kStarredAllowed).expr;
    validate_assignment_target(vars);
    set_expr_context(vars, ast::ExprContext::Store);
    target = box(std::move(vars));
  }
  return {ast::WithItem{node_range(start), {}, std::move(context.expr), target}, context.in_parens};
}

ast::StmtWith Parser::parse_with_statement(TextSize start) {
  bump(K::With);
  std::vector<ast::WithItem> items;
  std::vector<bool> in_parens;
  // Parses one list form into `items`; answers whether it ended right after
  // a comma.
  auto parse_items = [&](RecoveryFlag flag, TokenSet terminators, bool parenthesized_form) {
    return parse_list_keeping_comma(*this, flag, token_sets::kExpressionStart, terminators, [&] {
      auto [item, parens] = parse_with_item(parenthesized_form);
      items.push_back(std::move(item));
      in_parens.push_back(parens);
    });
  };
  auto refuse_trailing_comma = [&](const std::optional<TextRange>& comma) {
    if (comma) add_message("Trailing comma not allowed", *comma);
  };

  if (!is_expression_start(current_kind())) {
    add_message("Expected the start of an expression after `with` keyword", current_range());
  } else if (!at(K::Lpar)) {
    refuse_trailing_comma(parse_items(RecoveryFlag::WithItemsUnparenthesized, TokenSet{K::Newline, K::Colon}, false));
  } else {
    const TextRange lpar_range = current_range();
    const ParserCheckpoint saved = checkpoint();
    bump(K::Lpar);
    const bool ended_with_comma = parse_items(RecoveryFlag::WithItemsParenthesized, TokenSet{K::Rpar}, true).has_value();
    const bool has_target =
        std::any_of(items.begin(), items.end(), [](const ast::WithItem& item) { return item.optional_vars != nullptr; });
    bool stands = has_target;
    if (has_target) {
      for (size_t i = 0; i < items.size(); ++i) {
        if (in_parens[i]) continue;
        const ast::PythonExpr& context = items[i].context_expr;
        if (context.is<ast::ExprYield>() || context.is<ast::ExprYieldFrom>()) {
          add_error_at(ParseErrorKind::MisplacedYield, context);
        } else if (context.is<ast::ExprNamed>()) {
          add_error_at(ParseErrorKind::UnparenthesizedNamedExpr, context);
        } else if (context.is<ast::ExprStarred>()) {
          add_error_at(ParseErrorKind::MisplacedStarred, context);
        }
      }
    } else if (at(K::Rpar) && !items.empty()) {
      const K after = peek();
      stands = after == K::Colon || after == K::Newline;
      for (size_t i = 0; stands && i < items.size(); ++i) {
        if (!in_parens[i] && needs_parentheses(items[i].context_expr)) stands = false;
      }
    }
    if (stands) {
      if ((items.size() >= 2 || ended_with_comma) && note_due(13)) add_note(13, 0, lpar_range);
      expect(K::Rpar);
    } else {
      rewind(saved);
      items.clear();
      in_parens.clear();
      refuse_trailing_comma(parse_items(RecoveryFlag::WithItemsParenthesizedExpression, TokenSet{K::Colon}, false));
    }
  }
  expect(K::Colon);
  ast::StmtWith node;
  node.items = arena().make_list(items);
  node.body = parse_block(Clause::With);
  node.range = node_range(start);
  return node;
}

}  // namespace vesk::python_parser
