// Nesting room; see nesting_room.hpp.
//
// One walk on an explicit stack: entering a node adds its units to the
// depth above it, leaving it folds the deepest path below it into its
// parent's; a lambda body or unary operand records the depth above it
// plus the deepest path from it down.
#include "python_formatter/expression/nesting_room.hpp"

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "python_ast/node_kind.hpp"
#include "python_formatter/comments/walk_children.hpp"
#include "python_parser/parse_options.hpp"

namespace vesk::python_formatter {

using python_ast::PythonNodeKind;
using python_ast::PythonNodeRef;
using K = PythonNodeKind;

namespace {

bool is_statement(K kind) { return kind >= K::StmtFunctionDef && kind <= K::StmtIpyEscapeCommand; }
bool is_expression(K kind) { return kind >= K::ExprBoolOp && kind <= K::ExprIpyEscapeCommand; }
bool is_pattern(K kind) { return kind >= K::PatternMatchValue && kind <= K::PatternMatchOr; }

// Holders of expressions written at a statement's level, where optional
// parentheses may be added around them.
bool is_statement_level(K kind) {
  return is_statement(kind) || kind == K::WithItem || kind == K::ElifElseClause || kind == K::ExceptHandler ||
         kind == K::MatchCase || kind == K::Decorator;
}

bool is_child(const python_ast::PythonExpr* field, PythonNodeRef child) {
  return field != nullptr && PythonNodeRef::from_expr(*field).node == child.node;
}

// Units the printed text may spend on entering `node` from `parent`.
uint32_t units_of(PythonNodeRef node, PythonNodeRef parent, const PythonFormatContext& context) {
  const K kind = node.kind;
  const K parent_kind = parent.kind;
  if (is_statement(kind)) return parent_kind == K::ModModule || parent.is_none() ? 0 : 1;
  if (is_pattern(kind) || kind == K::MatchCase) return 1;
  // The fields of a format spec are children of the field that holds it.
  if (kind == K::InterpolatedElement) return node.get<python_ast::InterpolatedElement>()->format_spec != nullptr ? 1 : 0;
  if (kind == K::FString || kind == K::TString) return 1;
  if (kind == K::Parameters) return parent_kind == K::ExprLambda ? 1 : 0;
  if (kind == K::Arguments) return parent_kind == K::ExprCall ? 1 : 0;
  if (!is_expression(kind)) return 0;
  uint32_t units = context.is_parenthesized_in_source(node.range()) || is_statement_level(parent_kind) ? 1 : 0;
  switch (kind) {
    case K::ExprUnaryOp:
    case K::ExprStarred:
    case K::ExprAwait:
    case K::ExprYield:
    case K::ExprYieldFrom:
    case K::ExprList:
    case K::ExprSet:
    case K::ExprDict:
    case K::ExprListComp:
    case K::ExprSetComp:
    case K::ExprDictComp:
    case K::ExprGenerator:
    case K::ExprTuple:
    case K::ExprFString:
    case K::ExprTString: ++units; break;
    default: break;
  }
  switch (parent_kind) {
    case K::ExprLambda: ++units; break;  // the body
    case K::ExprIf: units += is_child(parent.get<python_ast::ExprIf>()->orelse, node) ? 1 : 0; break;
    case K::ExprSubscript: units += is_child(parent.get<python_ast::ExprSubscript>()->slice, node) ? 1 : 0; break;
    case K::ExprBinOp: {
      const auto* op = parent.get<python_ast::ExprBinOp>();
      units += op->op == python_ast::Operator::Pow && is_child(op->right, node) ? 1 : 0;
      break;
    }
    default: break;
  }
  return units;
}

// An upper bound, from the tokens alone, of the units that any path of the
// printed text spends with every added pair written: the open brackets and
// f- and t-strings around a token, 4 each (a display or call, an element
// that is a tuple or a pattern, a format spec), the tokens before it in
// the same bracket level whose operand runs to the level's end (prefix
// operators, `*`, `**`, `await`, `yield`, `else`, `|`, `as`: 2 each, which
// holds a pair added around the operand; `lambda`: 3, for its parameters,
// body and a pair around the body), 2 for every block around it and 4
// for the statement. One pass over the tokens, much cheaper than the walk;
// everyday code stays far below the budget and needs no walk.
uint32_t token_depth_bound(std::span<const python_parser::PythonToken> tokens) {
  using T = python_parser::PythonTokenKind;
  struct Level {
    uint32_t outer = 0;
    uint32_t open = 0;
  };
  std::vector<Level> levels;
  Level level;
  uint32_t blocks = 0;
  uint32_t bound = 0;
  for (const python_parser::PythonToken& token : tokens) {
    switch (token.kind) {
      case T::Lpar:
      case T::Lsqb:
      case T::Lbrace:
      case T::FStringStart:
      case T::TStringStart:
        levels.push_back(level);
        level = Level{level.outer + 4 + level.open, 0};
        break;
      case T::Rpar:
      case T::Rsqb:
      case T::Rbrace:
      case T::FStringEnd:
      case T::TStringEnd:
        if (!levels.empty()) {
          level = levels.back();
          levels.pop_back();
        }
        break;
      case T::Plus:
      case T::Minus:
      case T::Tilde:
      case T::Not:
      case T::Star:
      case T::DoubleStar:
      case T::Await:
      case T::Yield:
      case T::Else:
      case T::Vbar:
      case T::As: level.open += 2; break;
      case T::Lambda: level.open += 3; break;
      case T::Newline: level.open = 0; break;
      case T::Indent: ++blocks; break;
      case T::Dedent: blocks -= blocks > 0 ? 1 : 0; break;
      default: break;
    }
    bound = std::max(bound, 2 * blocks + level.outer + level.open + 4);
  }
  return bound;
}

struct Step {
  PythonNodeRef node;
  PythonNodeRef parent;
  uint32_t above = 0;  // units of the path above the node
  uint32_t units = 0;  // the node's own, set on entry
  bool leave = false;
};

}  // namespace

NestingRoom measure_nesting_room(const python_ast::PythonModule& root, const PythonFormatContext& context) {
  NestingRoom room;
  std::vector<Step> stack{{PythonNodeRef::from_module(root), PythonNodeRef::none(), 0, 0, false}};
  std::vector<uint32_t> deepest_below;  // one per entered node: its deepest child path
  std::vector<WalkItem> children;
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    if (step.leave) {
      const uint32_t down = step.units + deepest_below.back();
      deepest_below.pop_back();
      if (!deepest_below.empty()) deepest_below.back() = std::max(deepest_below.back(), down);
      const bool part = step.parent.kind == K::ExprLambda || step.parent.kind == K::ExprUnaryOp ||
                        step.node.kind == K::ExprFString || step.node.kind == K::ExprTString;
      if (part && is_expression(step.node.kind)) room.deepest_through[step.node.node] = step.above + down;
      continue;
    }
    step.units = units_of(step.node, step.parent, context);
    step.leave = true;
    stack.push_back(step);
    deepest_below.push_back(0);
    children.clear();
    append_walk_children(step.node, children);
    const uint32_t above = step.above + step.units;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (it->op == WalkItem::Op::Visit) {
        stack.push_back({it->node, step.node, above, 0, false});
      } else if (it->op == WalkItem::Op::Body) {
        for (const python_ast::PythonStmt& statement : it->body) {
          stack.push_back({PythonNodeRef::from_stmt(statement), step.node, above, 0, false});
        }
      }
    }
  }
  return room;
}

bool has_room(const PythonFormatContext& context, const python_ast::PythonExpr& part, uint32_t extra) {
  constexpr uint32_t kBudget = python_parser::kModuleOptions.nesting_budget();
  if (context.root == nullptr) return true;
  if (context.nesting_room == nullptr) {
    context.nesting_room = !context.tokens.empty() && token_depth_bound(context.tokens) <= kBudget
                               ? std::make_shared<const NestingRoom>(NestingRoom{true, {}})
                               : std::make_shared<const NestingRoom>(measure_nesting_room(*context.root, context));
  }
  if (context.nesting_room->everywhere) return true;
  const auto found = context.nesting_room->deepest_through.find(PythonNodeRef::from_expr(part).node);
  if (found == context.nesting_room->deepest_through.end()) return true;
  return found->second + context.added_parentheses + extra <= kBudget;
}

}  // namespace vesk::python_formatter
