// Nesting room; see nesting_room.hpp.
//
// One walk on an explicit stack: entering a node adds its cost (units and
// brackets) to the path above it, leaving it folds the deepest paths below
// it into its parent's; a part that may get a pair records the path above
// it plus the deepest path from it down.
#include "python_formatter/expression/nesting_room.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <vector>

#include "formatter/remove_soft_lines_buffer.hpp"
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

// What entering a node may cost the printed text: units of the parser's
// budget, and brackets, which the parser also counts (a call or subscript
// is refused once more than the budget less 2 brackets are open).
struct Cost {
  uint32_t units = 0;
  uint32_t brackets = 0;
};

Cost cost_of(PythonNodeRef node, PythonNodeRef parent, const PythonFormatContext& context) {
  const K kind = node.kind;
  const K parent_kind = parent.kind;
  if (is_statement(kind)) return {parent_kind == K::ModModule || parent.is_none() ? 0u : 1u, 0};
  if (is_pattern(kind) || kind == K::MatchCase) return {1, 1};
  // A field is a brace; the fields of its format spec are its children.
  if (kind == K::InterpolatedElement) {
    const uint32_t spec = node.get<python_ast::InterpolatedElement>()->format_spec != nullptr ? 1 : 0;
    return {spec, 1 + spec};
  }
  if (kind == K::FString || kind == K::TString) return {1, 1};
  if (kind == K::Parameters) return {parent_kind == K::ExprLambda ? 1u : 0u, parent_kind == K::ExprLambda ? 0u : 1u};
  if (kind == K::Arguments || kind == K::TypeParams || kind == K::PatternArguments) return {1, 1};
  if (!is_expression(kind)) return {};
  Cost cost;
  if (context.is_parenthesized_in_source(node.range()) || is_statement_level(parent_kind)) cost = {1, 1};
  switch (kind) {
    case K::ExprList:
    case K::ExprSet:
    case K::ExprDict:
    case K::ExprListComp:
    case K::ExprSetComp:
    case K::ExprDictComp:
    case K::ExprGenerator:
    case K::ExprTuple: ++cost.brackets; [[fallthrough]];
    case K::ExprUnaryOp:
    case K::ExprStarred:
    case K::ExprAwait:
    case K::ExprYield:
    case K::ExprYieldFrom:
    case K::ExprFString:
    case K::ExprTString: ++cost.units; break;
    // A lambda starts an operand, except as a lambda body or an `else`
    // branch, which read it directly.
    case K::ExprLambda: cost.units += parent_kind == K::ExprLambda || parent_kind == K::ExprIf ? 0 : 1; break;
    default: break;
  }
  switch (parent_kind) {
    case K::ExprLambda: ++cost.units; break;  // the body
    case K::ExprIf: cost.units += is_child(parent.get<python_ast::ExprIf>()->orelse, node) ? 1 : 0; break;
    case K::ExprSubscript:
      if (is_child(parent.get<python_ast::ExprSubscript>()->slice, node)) {
        ++cost.units;
        ++cost.brackets;
      }
      break;
    case K::ExprBinOp: {
      const auto* op = parent.get<python_ast::ExprBinOp>();
      cost.units += op->op == python_ast::Operator::Pow && is_child(op->right, node) ? 1 : 0;
      break;
    }
    default: break;
  }
  return cost;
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
  enum Action : uint8_t { kNone, kOpen, kClose, kOperand, kLambda, kNewline, kIndent, kDedent };
  static constexpr auto kActions = [] {
    std::array<uint8_t, python_parser::kPythonTokenKindCount> actions{};
    for (const T kind : {T::Lpar, T::Lsqb, T::Lbrace, T::FStringStart, T::TStringStart}) actions[to_underlying(kind)] = kOpen;
    for (const T kind : {T::Rpar, T::Rsqb, T::Rbrace, T::FStringEnd, T::TStringEnd}) actions[to_underlying(kind)] = kClose;
    for (const T kind : {T::Plus, T::Minus, T::Tilde, T::Not, T::Star, T::DoubleStar, T::Await, T::Yield, T::Else,
                         T::Vbar, T::As}) {
      actions[to_underlying(kind)] = kOperand;
    }
    actions[to_underlying(T::Lambda)] = kLambda;
    actions[to_underlying(T::Newline)] = kNewline;
    actions[to_underlying(T::Indent)] = kIndent;
    actions[to_underlying(T::Dedent)] = kDedent;
    return actions;
  }();
  struct Level {
    uint32_t outer = 0;
    uint32_t open = 0;
  };
  std::vector<Level> levels;
  Level level;
  uint32_t blocks = 0;
  uint32_t bound = 0;
  // A level's depth only grows until it closes (or its line ends), so the
  // bound is taken there, and at the end.
  const auto take = [&] { bound = std::max(bound, 2 * blocks + level.outer + level.open + 4); };
  for (const python_parser::PythonToken& token : tokens) {
    switch (kActions[to_underlying(token.kind)]) {
      case kNone: break;
      case kOpen:
        levels.push_back(level);
        level = Level{level.outer + 4 + level.open, 0};
        break;
      case kClose:
        take();
        if (!levels.empty()) {
          level = levels.back();
          levels.pop_back();
        }
        break;
      case kOperand: level.open += 2; break;
      case kLambda: level.open += 3; break;
      case kNewline:
        take();
        level.open = 0;
        break;
      case kIndent: ++blocks; break;
      case kDedent:
        take();
        blocks -= blocks > 0 ? 1 : 0;
        break;
      default: break;
    }
  }
  take();
  return bound;
}

struct Step {
  PythonNodeRef node;
  PythonNodeRef parent;
  Cost above;  // the path above the node
  Cost own;    // set on entry
  bool leave = false;
};

Cost deeper(Cost a, Cost b) { return {std::max(a.units, b.units), std::max(a.brackets, b.brackets)}; }

}  // namespace

NestingRoom measure_nesting_room(const python_ast::PythonModule& root, const PythonFormatContext& context) {
  // Brackets count against the budget less 2; as units they count against
  // the whole budget.
  constexpr uint32_t kBracketShift = 2;
  NestingRoom room;
  std::vector<Step> stack{{PythonNodeRef::from_module(root), PythonNodeRef::none(), {}, {}, false}};
  std::vector<Cost> deepest_below;  // one per entered node: its deepest child paths
  std::vector<WalkItem> children;
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    if (step.leave) {
      const Cost below = deepest_below.back();
      const Cost down{step.own.units + below.units, step.own.brackets + below.brackets};
      deepest_below.pop_back();
      if (!deepest_below.empty()) deepest_below.back() = deeper(deepest_below.back(), down);
      const bool part = step.parent.kind == K::ExprLambda || step.parent.kind == K::ExprUnaryOp ||
                        step.node.kind == K::ExprFString || step.node.kind == K::ExprTString ||
                        is_statement_level(step.parent.kind);
      if (part && is_expression(step.node.kind)) {
        room.deepest_through[step.node.node] = std::max(step.above.units + down.units,
                                                        step.above.brackets + down.brackets + kBracketShift);
      }
      continue;
    }
    step.own = cost_of(step.node, step.parent, context);
    step.leave = true;
    stack.push_back(step);
    deepest_below.push_back({});
    children.clear();
    append_walk_children(step.node, children);
    const Cost above{step.above.units + step.own.units, step.above.brackets + step.own.brackets};
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (it->op == WalkItem::Op::Visit) {
        stack.push_back({it->node, step.node, above, {}, false});
      } else if (it->op == WalkItem::Op::Body) {
        for (const python_ast::PythonStmt& statement : it->body) {
          stack.push_back({PythonNodeRef::from_stmt(statement), step.node, above, {}, false});
        }
      }
    }
  }
  return room;
}

bool has_room(const PythonFormatContext& context, const python_ast::PythonExpr& part, uint32_t extra) {
  return has_room(context, PythonNodeRef::from_expr(part), extra);
}

bool has_room(const PythonFormatContext& context, PythonNodeRef part, uint32_t extra) {
  constexpr uint32_t kBudget = python_parser::kModuleOptions.nesting_budget();
  if (context.root == nullptr) return true;
  if (context.nesting_room == nullptr) {
    context.nesting_room = !context.tokens.empty() && token_depth_bound(context.tokens) <= kBudget
                               ? std::make_shared<const NestingRoom>(NestingRoom{true, {}})
                               : std::make_shared<const NestingRoom>(measure_nesting_room(*context.root, context));
  }
  if (context.nesting_room->everywhere) return true;
  const auto found = context.nesting_room->deepest_through.find(part.node);
  if (found == context.nesting_room->deepest_through.end()) return true;
  return found->second + context.added_parentheses + extra <= kBudget;
}

bool has_room_at_statement_level(const PythonFormatContext& context, PythonNodeRef part) {
  // Every unit and bracket inside the expression has a byte of its own,
  // but for the tuple without brackets and the pair around it; the blocks
  // around the statement are its indent levels; a case clause and slack
  // make the rest.
  constexpr uint32_t kBrackets = python_parser::kModuleOptions.nesting_budget() - 2;
  constexpr uint32_t kSlack = 8;
  if (uint64_t{context.indent_level} + part.range().len().raw + kSlack <= kBrackets) return true;
  return has_room(context, part, 0);
}

FormatResult write_on_one_line(BufferRef& f, formatter::FormatArgument content) {
  formatter::RemoveSoftLinesBuffer flat(f);
  BufferRef g(flat);
  return g.write({content});
}

}  // namespace vesk::python_formatter
