// Comprehension clauses, the rest of a dict display, dict comprehensions
// and the assignment-target check of comprehension targets.
#include <optional>
#include <span>
#include <vector>

#include "python_parser/parser.hpp"
#include "python_parser/progress.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

// Reads `for` clauses while the current token is `for` or `async`, each with its target, iterable
// and conditions. With no clause at all it returns an empty list and reports nothing itself.
ast::NodeList<ast::Comprehension> Parser::parse_generators() {
  // Nearly every comprehension has one clause: it goes straight into the
  // arena, and only a second clause starts a list.
  std::optional<ast::Comprehension> first;
  std::vector<ast::Comprehension> clauses;
  ParserProgress progress;
  while (at(K::For) || at(K::Async)) {
    progress.check(*this);
    // On reaching the second clause, the first moves into the vector ahead of it, so source order
    // holds. Later rounds find the vector filled and skip this.
    if (first.has_value() && clauses.empty()) clauses.push_back(*first);
    const TextSize start = current_start();
    bool is_async = false;
    if (eat(K::Async)) {
      is_async = true;
      expect(K::For);
    } else {
      bump(K::For);
    }
    // `kNoIn` stops the target before `in`; without it `x in xs` would be read as one comparison
    // and the `in` expected below would be gone.
    ast::PythonExpr target = parse_expression_list(kNoIn | kStarredAllowed).expr;
    set_expr_context(target, ast::ExprContext::Store);
    validate_assignment_target(target);
    expect(K::In);
    // The iterable is read below the conditional-expression rule, so in `for x in xs if x` the
    // `if` is left to start a condition instead of a ternary.
    ast::PythonExpr iter = parse_expression_at(0, 0).expr;
    // Conditions collect on the parser's expression stack above this mark, and `take_exprs`
    // removes them down to it, so entries pushed earlier by an enclosing rule stay put.
    const size_t mark = expr_mark();
    ParserProgress conditions;
    while (at(K::If)) {
      conditions.check(*this);
      bump(K::If);
      push_expr(parse_expression_at(0, 0).expr);
    }
    ast::NodeList<ast::PythonExpr> ifs = take_exprs(mark);
    ast::Comprehension clause{node_range(start), {}, std::move(target), std::move(iter), ifs, is_async};
    if (first.has_value()) {
      clauses.push_back(clause);
    } else {
      first = clause;
    }
  }
  if (clauses.empty()) {
    if (!first.has_value()) return arena().make_list(clauses);
    return arena().make_list(std::span<const ast::Comprehension>(&*first, 1));
  }
  return arena().make_list(clauses);
}

// Walks through stars, lists and tuples with an explicit stack and reports each leaf that cannot
// be assigned to, so `(a, 1, f())` gives two errors rather than stopping at the first.
void Parser::validate_assignment_target(const ast::PythonExpr& expr) {
  if (expr.is<ast::ExprName>() || expr.is<ast::ExprAttribute>() || expr.is<ast::ExprSubscript>()) return;
  std::vector<const ast::PythonExpr*> work{&expr};
  while (!work.empty()) {
    const ast::PythonExpr* e = work.back();
    work.pop_back();
    if (e->is<ast::ExprName>() || e->is<ast::ExprAttribute>() || e->is<ast::ExprSubscript>()) continue;
    if (const auto* starred = e->as<ast::ExprStarred>()) {
      work.push_back(starred->value);
      continue;
    }
    const ast::NodeList<ast::PythonExpr>* elts = nullptr;
    if (const auto* list = e->as<ast::ExprList>()) elts = &list->elts;
    if (const auto* tuple = e->as<ast::ExprTuple>()) elts = &tuple->elts;
    if (elts != nullptr) {
      // Reverse, so elements are checked in source order.
      for (uint32_t i = elts->size(); i > 0; --i) work.push_back(&(*elts)[i - 1]);
      continue;
    }
    add_error_at(ParseErrorKind::InvalidAssignmentTarget, *e);
  }
}

// Continues a dict display whose first item the caller has already read; `start` is where the
// node's range begins. An item without a key stands for `**mapping`.
ast::PythonExpr Parser::parse_dict_display_rest(std::optional<ast::PythonExpr> key, ast::PythonExpr value,
                                                TextSize start) {
  std::vector<ast::DictItem> items;
  items.push_back(ast::DictItem{std::move(key), std::move(value)});
  if (!eat(K::Comma) && !kSequenceEnd.contains(current_kind())) expect_comma();
  parse_comma_separated_list(RecoveryFlag::DictElements, token_sets::kExpressionStart, TokenSet{K::Rbrace}, [&] {
    if (eat(K::DoubleStar)) {
      // The mapping of a later `**` item is a bitwise-or operand.
      items.push_back(ast::DictItem{std::nullopt, parse_expression_at(9, 0).expr});
      return;
    }
    ast::PythonExpr item_key = parse_conditional_expression(0).expr;
    expect(K::Colon);
    ast::PythonExpr item_value = parse_conditional_expression(0).expr;
    items.push_back(ast::DictItem{std::move(item_key), std::move(item_value)});
  });
  expect(K::Rbrace);
  return ast::PythonExpr{ast::ExprDict{{}, node_range(start), arena().make_list(items)}};
}

// Finishes a dict comprehension after its key and value; an absent key becomes a null pointer in
// the node.
ast::PythonExpr Parser::parse_dict_comprehension(std::optional<ast::PythonExpr> key, ast::PythonExpr value,
                                                 TextSize start) {
  ast::NodeList<ast::Comprehension> generators = parse_generators();
  expect(K::Rbrace);
  ast::PythonExpr* boxed_key = key ? box(std::move(*key)) : nullptr;
  return ast::PythonExpr{ast::ExprDictComp{{}, node_range(start), boxed_key, box(std::move(value)), generators}};
}

}  // namespace vesk::python_parser
