// Placement by enclosing node, for the module, statements, clauses,
// parameters, aliases and patterns, and the rules several kinds share
// (open bracket, dict unpacking, key-value, implicit concatenation,
// operator). Expressions are in placement_rules_expressions.cpp.
//
// Every rule keeps a comment next to the token it follows in the source
// (a bracket, a keyword, a separator) or declines (none), and the default
// rule of the chain decides.
#include "python_ast/nodes.hpp"
#include "python_formatter/comments/placement.hpp"
#include "python_formatter/node_ref.hpp"
#include "python_formatter/other/parameter_separators.hpp"
#include "python_formatter/pattern/sequence_brackets.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using namespace python_ast;  // NOLINT: node records
using K = PythonNodeKind;

namespace {

// The value of an assignment-like statement (none for an annotation alone).
const PythonExpr* assigned_value(PythonNodeRef statement) {
  // At most one of these casts succeeds, since a statement has one kind. A bare `x: int` reaches
  // the annotated case with a null value, so callers must test the result before using it.
  if (const auto* node = statement.get<StmtAssign>()) return node->value;
  if (const auto* node = statement.get<StmtAugAssign>()) return node->value;
  if (const auto* node = statement.get<StmtAnnAssign>()) return node->value;
  if (const auto* node = statement.get<StmtTypeAlias>()) return node->value;
  return nullptr;
}

// The last two parts of an implicitly concatenated string-like expression,
// as part nodes; none for one part or another kind.
std::optional<std::pair<PythonNodeRef, PythonNodeRef>> last_two_parts(PythonNodeRef expr) {
  // The size test comes first so that `parts.size() - 2` cannot wrap around for zero or one part.
  // `part_ref` turns an element into a node, because the containers hold different element types.
  auto pair_of = [](auto parts, auto part_ref) -> std::optional<std::pair<PythonNodeRef, PythonNodeRef>> {
    if (parts.size() < 2) return std::nullopt;
    return std::make_pair(part_ref(parts[parts.size() - 2]), part_ref(parts[parts.size() - 1]));
  };
  auto record_ref = [](const auto& part) { return PythonNodeRef::of(part); };
  switch (expr.kind) {
    case K::ExprStringLiteral: {
      const auto& value = expr.get<ExprStringLiteral>()->value;
      // `std::get<1>` reads the concatenated form, so the test has to come before it, here and in
      // the cases below.
      if (!value.is_concatenated()) return std::nullopt;
      return pair_of(std::get<1>(value.inner).strings, record_ref);
    }
    case K::ExprBytesLiteral: {
      const auto& value = expr.get<ExprBytesLiteral>()->value;
      if (!value.is_concatenated()) return std::nullopt;
      return pair_of(std::get<1>(value.inner), record_ref);
    }
    case K::ExprFString: {
      const auto& value = expr.get<ExprFString>()->value;
      if (!value.is_concatenated()) return std::nullopt;
      // An f-string part is itself a variant, so the node is built from the alternative it holds
      // rather than by `record_ref`.
      return pair_of(std::get<1>(value.inner), [](const FStringPart& part) {
        return std::visit([](const auto& p) { return PythonNodeRef::of(p); }, part);
      });
    }
    case K::ExprTString: {
      const auto& value = expr.get<ExprTString>()->value;
      if (!value.is_concatenated()) return std::nullopt;
      return pair_of(std::get<1>(value.inner), record_ref);
    }
    default: return std::nullopt;
  }
}

}  // namespace

// Dispatch goes from the module to statements, then to two ranges of kinds, and `clause_rule`
// takes what is left. The range tests depend on the order of the enumerators: an expression or
// pattern kind placed outside its range would land in `clause_rule` and most likely be declined
// there.
MaybePlacement CommentPlacer::by_enclosing_node(const CommentContext& c, uint32_t index) {
  const auto kind = static_cast<unsigned>(c.enclosing.kind);
  if (c.enclosing.kind == K::ModModule) return module_rule(c, index);
  if (is_statement_kind(c.enclosing.kind)) return statement_rule(c);
  if (kind >= static_cast<unsigned>(K::ExprBoolOp) && kind <= static_cast<unsigned>(K::ExprIpyEscapeCommand)) {
    return expression_rule(c);
  }
  if (kind >= static_cast<unsigned>(K::PatternMatchValue) && kind <= static_cast<unsigned>(K::PatternMatchOr)) {
    return pattern_rule(c);
  }
  return clause_rule(c);
}

MaybePlacement CommentPlacer::module_rule(const CommentContext& c, uint32_t index) {
  const auto* module = c.enclosing.get<ModModule>();
  // With no neighbours there is nothing for the default rule to choose between. An empty module
  // takes the comment itself; otherwise it goes after the last statement, and the emptiness test
  // also protects `back()`.
  if (c.preceding.is_none() && c.following.is_none()) {
    if (module->body.empty()) return Placement::leading(c.enclosing);
    return Placement::trailing(PythonNodeRef::from_stmt(module->body.back()));
  }
  // A comment above a function or class belongs to it only when no blank line separates them. For
  // `x = 1`, `# note`, then directly `def f()`, the run is 1 and the comment leads `f`; with one
  // blank line before `def` the run is 2 and it trails `x = 1`. The largest run counts, so in a
  // block of comments a gap further down also detaches the comments above it.
  if (c.is_own_line() && !c.preceding.is_none() &&
      (c.following.kind == K::StmtFunctionDef || c.following.kind == K::StmtClassDef)) {
    if (newline_run_after_comment(index, c.following.range().start()) >= 2) return Placement::trailing(c.preceding);
    return Placement::leading(c.following);
  }
  return std::nullopt;
}

MaybePlacement CommentPlacer::statement_rule(const CommentContext& c) {
  const TextSize start = c.slice.start();
  switch (c.enclosing.kind) {
    case K::StmtFunctionDef:
      // The function's name is not a neighbour here, so a comment between the last decorator and
      // the header shows up as lying between a decorator and the parameters or type parameters.
      if (c.is_own_line() && c.preceding.kind == K::Decorator &&
          (c.following.kind == K::Parameters || c.following.kind == K::TypeParams)) {
        return Placement::dangling(c.enclosing);
      }
      return std::nullopt;
    case K::StmtClassDef: {
      const auto* node = c.enclosing.get<StmtClassDef>();
      // Positions are compared instead of neighbour kinds, because `class A:` has neither type
      // parameters nor arguments that could follow the comment. It must start at or after the end
      // of the last decorator and before the class name; the emptiness test guards `back()`.
      if (c.is_own_line() && start < node->name.range.start() && !node->decorator_list.empty() &&
          node->decorator_list.back().range.end() <= start) {
        return Placement::dangling(c.enclosing);
      }
      return std::nullopt;
    }
    case K::StmtReturn: return implicit_concatenation_rule(c);
    case K::StmtAssign:
    case K::StmtAugAssign:
    case K::StmtAnnAssign:
    case K::StmtTypeAlias: {
      const PythonExpr* value = assigned_value(c.enclosing);
      // Only a comment after the value qualifies. One that follows a target or an annotation is
      // declined, even if the value is a concatenated string. The null test must come before the
      // dereference.
      if (value != nullptr && c.preceding == ref(*value)) return implicit_concatenation_rule(c);
      return std::nullopt;
    }
    case K::StmtWith: {
      const auto* node = c.enclosing.get<StmtWith>();
      // Catches the comment in `with (  # note` that stands before the first item. It stays with
      // the statement instead of becoming a leading comment of that item.
      if (c.is_end_of_line() && !node->items.empty() && node->range.start() < start &&
          start < node->items.front().range.start()) {
        return Placement::dangling(c.enclosing);
      }
      return std::nullopt;
    }
    case K::StmtImportFrom: return import_from_rule(c);
    default: return std::nullopt;
  }
}

MaybePlacement CommentPlacer::import_from_rule(const CommentContext& c) {
  const auto* node = c.enclosing.get<StmtImportFrom>();
  const TextSize start = c.slice.start();
  // Same idea as for `with`: in `from a import (  # note` the comment stands before the first name
  // and is kept on the statement. The emptiness test guards `front()`.
  if (c.is_end_of_line() && !node->names.empty() && node->range.start() < start &&
      start < node->names.front().range.start()) {
    return Placement::dangling(c.enclosing);
  }
  // The scan may begin at the comment itself, since comments are trivia and get skipped. For `b  #
  // note` with the comma on the next line, the next token is that comma and the comment dangles on
  // the alias `b`. For `b,  # note` the comma is already past, so the rule declines.
  TriviaScan scan = TriviaScan::to_end(trivia_, start);
  const std::optional<SimpleToken> next = scan.next_non_trivia();
  if (next && next->kind == SimpleTokenKind::Comma && c.preceding.kind == K::Alias) {
    return Placement::dangling(c.preceding);
  }
  return std::nullopt;
}

MaybePlacement CommentPlacer::clause_rule(const CommentContext& c) {
  const TextSize start = c.slice.start();
  switch (c.enclosing.kind) {
    case K::Arguments:
    case K::TypeParams:
    case K::PatternArguments: return open_bracket_rule(c);
    case K::Keyword: {
      const auto* node = c.enclosing.get<Keyword>();
      // The scan runs from the argument name, or from the start of the node for `**kwargs`, up to
      // the comment. In `f(a=(  # note` it meets a `(`, so the comment is inside the value's own
      // parentheses and is left to the default rule. In `f(a=  # note` it leads the whole keyword.
      // `from <= start` keeps the range from being reversed.
      const TextSize from = node->arg ? node->arg->range.start() : node->range.start();
      if (from <= start && range_has_token(trivia_, TextRange(from, start), SimpleTokenKind::LParen)) {
        return std::nullopt;
      }
      return Placement::leading(c.enclosing);
    }
    case K::PatternKeyword:
      // The same test as for call keywords: an opening parenthesis before the comment means it
      // belongs inside the parenthesized pattern.
      if (range_has_token(trivia_, TextRange(c.enclosing.range().start(), start), SimpleTokenKind::LParen)) {
        return std::nullopt;
      }
      return Placement::leading(c.enclosing);
    case K::Comprehension: return comprehension_rule(c);
    case K::Parameters: return parameters_rule(c);
    case K::Parameter: return parameter_rule(c);
    case K::Alias: return alias_rule(c);
    case K::WithItem: return with_item_rule(c);
    case K::InterpolatedElement: {
      const auto* node = c.enclosing.get<InterpolatedElement>();
      // With a format spec, an own-line comment between two children is tied to the expression
      // before it. Other comments get only the test for standing right after the opening brace.
      if (!c.preceding.is_none() && c.is_own_line() && node->format_spec != nullptr && !c.following.is_none()) {
        return Placement::trailing(c.preceding);
      }
      return open_bracket_rule(c);
    }
    case K::FString:
    case K::TString: return Placement::dangling(c.enclosing);
    default: return std::nullopt;
  }
}

MaybePlacement CommentPlacer::parameters_rule(const CommentContext& c) {
  const auto* parameters = c.enclosing.get<Parameters>();
  const ParameterSeparators separators = find_parameter_separators(trivia_, *parameters);
  const TextSize start = c.slice.start();
  // Neither `/` nor a bare `*` is a node, so comments beside them are kept on the parameter list.
  // Own-line comments count when they stand before the marker, end-of-line comments when they
  // stand after it and before the next parameter. In `/,  # note` followed by `b` on the next
  // line, the comment dangles instead of leading `b`.
  for (const std::optional<ParameterMarker>& marker : {separators.slash, separators.star}) {
    if (!marker) continue;
    if (c.is_own_line() && start > marker->preceding_end && start < marker->marker.start()) {
      return Placement::dangling(c.enclosing);
    }
    if (c.is_end_of_line() && start > marker->marker.end() && start < marker->following_start) {
      return Placement::dangling(c.enclosing);
    }
  }
  const TextSize node_start = parameters->range.start();
  // Lambda parameters have no parentheses. Their first token would be a parameter or a star, which
  // `open_bracket_rule` would take for the bracket, so the character is checked first. The size
  // test guards the read.
  if (node_start.to_size() < source_.size() && source_[node_start.to_size()] == '(') return open_bracket_rule(c);
  return std::nullopt;
}

MaybePlacement CommentPlacer::parameter_rule(const CommentContext& c) {
  const auto* parameter = c.enclosing.get<Parameter>();
  const TextSize start = c.slice.start();
  if (parameter->annotation != nullptr) {
    // The colon divides the two cases: a comment before it leads the parameter, and one after it
    // is left to the default rule. A missing colon contradicts the parsed annotation, so it raises
    // an internal failure instead of declining.
    TriviaScan scan = TriviaScan::to_end(trivia_, parameter->name.range.end());
    const std::optional<SimpleToken> colon = scan.next_non_trivia();
    if (!colon || colon->kind != SimpleTokenKind::Colon) {
      std::string message = "A annotated parameter should have a colon following its name when it is valid syntax.";
      if (colon) message += std::string(" Found ") + std::string(python_trivia::simple_token_kind_name(colon->kind));
      throw zarvo::support::InternalFailure(message);
    }
    if (start < colon->range.start()) return Placement::leading(c.enclosing);
    return std::nullopt;
  }
  // The comment stands between the star and the name, as in `*  # note` followed by `args`. In a
  // lambda the list can start at the same offset as its first parameter, and then the comment
  // leads the whole list. In a `def` the list starts at `(`, so the offsets differ and the
  // parameter takes it.
  if (start < parameter->name.range.start()) {
    if (c.parent.kind == K::Parameters && c.parent.range().start() == parameter->range.start()) {
      return Placement::leading(c.parent);
    }
    return Placement::leading(c.enclosing);
  }
  return std::nullopt;
}

MaybePlacement CommentPlacer::alias_rule(const CommentContext& c) {
  const auto* alias = c.enclosing.get<Alias>();
  if (!alias->asname) return std::nullopt;
  // The `as` token is not a node and has to be found by scanning from the end of the name. In `a
  // # one`, `as  # two`, `b`, spread over three lines, the first comment trails `a` and the second
  // leads `b`.
  TriviaScan scan = TriviaScan::to_end(trivia_, alias->name.range.end());
  const std::optional<SimpleToken> as = scan.next_non_trivia();
  if (!as || as->kind != SimpleTokenKind::As) return std::nullopt;
  if (c.slice.start() < as->range.start()) return Placement::trailing(PythonNodeRef::of(alias->name));
  return Placement::leading(PythonNodeRef::of(*alias->asname));
}

MaybePlacement CommentPlacer::with_item_rule(const CommentContext& c) {
  // Both neighbours are needed, because the search for `as` runs over the gap between the context
  // expression and its target.
  if (c.preceding.is_none() || c.following.is_none()) return std::nullopt;
  const SimpleToken as =
      first_token_after_closing_parens(trivia_, TextRange(c.preceding.range().end(), c.following.range().start()));
  // Closing parentheses are skipped on the way to `as`, so in `(open(p))  # note` the comment
  // still trails the expression. After `as`, an end-of-line comment stays on the item and an
  // own-line comment leads the target.
  if (c.slice.end() <= as.range.start()) return Placement::trailing(c.preceding);
  if (c.is_end_of_line()) return Placement::dangling(c.enclosing);
  return Placement::leading(c.following);
}

MaybePlacement CommentPlacer::pattern_rule(const CommentContext& c) {
  const TextSize start = c.slice.start();
  switch (c.enclosing.kind) {
    case K::PatternMatchSequence:
      // An unbracketed sequence starts with its first element. `open_bracket_rule` counts tokens
      // without looking at their kind and would mistake that element for a bracket.
      if (sequence_pattern_parentheses(trivia_, *c.enclosing.get<PatternMatchSequence>()) !=
          SequenceBrackets::Unbracketed) {
        return open_bracket_rule(c);
      }
      return std::nullopt;
    case K::PatternMatchMapping: return mapping_pattern_rule(c);
    case K::PatternMatchClass: {
      const auto* node = c.enclosing.get<PatternMatchClass>();
      // Covers the gap between the class name and its argument list. Both ends of the comment are
      // tested, so comments inside the arguments are left out.
      if (start >= node->cls->range().end() && c.slice.end() <= node->arguments.range.start()) {
        return Placement::dangling(c.enclosing);
      }
      return std::nullopt;
    }
    case K::PatternMatchStar: return Placement::dangling(c.enclosing);
    case K::PatternMatchAs: return as_pattern_rule(c);
    default: return std::nullopt;
  }
}

MaybePlacement CommentPlacer::mapping_pattern_rule(const CommentContext& c) {
  if (MaybePlacement placed = open_bracket_rule(c)) return placed;
  const auto* node = c.enclosing.get<PatternMatchMapping>();
  // Only `**rest` needs more care, and only when no child node follows the comment. `rest` is a
  // plain identifier, so a comment next to it has no node of its own to attach to.
  if (!c.following.is_none() || !node->rest) return std::nullopt;
  if (c.slice.start() >= node->rest->range.end()) return Placement::dangling(c.enclosing);
  // Looks for `**` between the previous child, or the start of the pattern, and the comment. In
  // `{"a": 1, **  # note` it is found and the comment stays on the mapping; a comment before the
  // `**` is declined.
  const TextSize from = c.preceding.is_none() ? node->range.start() : c.preceding.range().end();
  if (range_has_token(trivia_, TextRange(from, c.slice.start()), SimpleTokenKind::DoubleStar)) {
    return Placement::dangling(c.enclosing);
  }
  return std::nullopt;
}

MaybePlacement CommentPlacer::as_pattern_rule(const CommentContext& c) {
  if (c.preceding.is_none()) return std::nullopt;
  TriviaScan scan = TriviaScan::to_end(trivia_, c.preceding.range().end());
  // Skipping closing parentheses lets `(a | b) as c` reach its `as`. A comment that ends before
  // that token trails the inner pattern; a later one stays on the whole pattern. If the next token
  // is something else, the rule declines.
  const std::optional<SimpleToken> as = scan.next_after_closing_parens();
  if (!as || as->kind != SimpleTokenKind::As) return std::nullopt;
  if (c.slice.end() <= as->range.start()) return Placement::trailing(c.preceding);
  return Placement::dangling(c.enclosing);
}

MaybePlacement CommentPlacer::open_bracket_rule(const CommentContext& c) {
  if (!c.is_end_of_line()) return std::nullopt;
  TriviaScan scan(trivia_, TextRange(c.enclosing.range().start(), c.slice.start()));
  // Exactly one token may lie between the start of the node and the comment. The first call
  // consumes the bracket and the second must find nothing: `[  # note` passes, `[a,  # note` fails
  // on `a`. The kind of the token is not checked, so callers must pass nodes that begin with their
  // bracket.
  if (scan.next_non_trivia() && !scan.next_non_trivia()) return Placement::dangling(c.enclosing);
  return std::nullopt;
}

MaybePlacement CommentPlacer::dict_unpacking_rule(const CommentContext& c) {
  if (c.following.is_none()) return std::nullopt;
  const TextSize from = c.preceding.is_none() ? c.enclosing.range().start() : c.preceding.range().end();
  TriviaScan scan(trivia_, TextRange(from, c.slice.start()));
  // The first step skips parentheses that close the previous value. In `{"a": (1), **  # note` the
  // scan starts after `1`, passes `)` and `,` and reaches `**`, so the comment leads the unpacked
  // expression. Scanning stops at the comment, so one placed before the `**` is declined.
  for (std::optional<SimpleToken> token = scan.next_after_closing_parens(); token; token = scan.next_non_trivia()) {
    if (token->kind == SimpleTokenKind::DoubleStar) return Placement::leading(c.following);
  }
  return std::nullopt;
}

MaybePlacement CommentPlacer::key_value_rule(const CommentContext& c) {
  if (c.preceding.is_none() || c.following.is_none()) return std::nullopt;
  // The whole gap between the neighbours is searched, so the comment may stand on either side of
  // the colon. Between a value and the next key there is a comma and no colon, and the rule
  // declines.
  if (range_has_token(trivia_, TextRange(c.preceding.range().end(), c.following.range().start()),
                      SimpleTokenKind::Colon)) {
    return Placement::dangling(c.enclosing);
  }
  return std::nullopt;
}

MaybePlacement CommentPlacer::implicit_concatenation_rule(const CommentContext& c) {
  if (!c.is_end_of_line() || c.preceding.is_none()) return std::nullopt;
  const auto parts = last_two_parts(c.preceding);
  if (!parts) return std::nullopt;
  const auto& [second_last, last] = *parts;
  // Three conditions must hold: the last two parts are on different lines, the whole string is
  // parenthesized, and no `)` comes before the comment. With `"a"` and `"b"  # note` on separate
  // lines inside parentheses, the comment trails `"b"` alone. For `"a" "b"  # note`, or a comment
  // after the closing parenthesis, the rule declines.
  if (contains_line_break(source_, TextRange(second_last.range().end(), last.range().start())) &&
      ranges_->parenthesized.contains(c.preceding.range()) &&
      !range_has_token(trivia_, TextRange(last.range().end(), c.slice.start()), SimpleTokenKind::RParen)) {
    return Placement::trailing(last);
  }
  return std::nullopt;
}

MaybePlacement CommentPlacer::operator_rule(const CommentContext& c) {
  if (c.preceding.is_none() || c.following.is_none()) return std::nullopt;
  TriviaScan scan(trivia_, TextRange(c.preceding.range().end(), c.following.range().start()));
  // The operator is the first token after the left operand and its closing parentheses. In `(a)  #
  // note` followed by `+ b`, the scan passes `)` and finds `+`, so the comment trails `a`. A
  // comment after the operator is declined. Two operands with no token between them break the
  // rule's precondition, hence the internal failure.
  const std::optional<SimpleToken> op = scan.next_after_closing_parens();
  if (!op) throw zarvo::support::InternalFailure("Expected a token for the operator");
  if (c.slice.end() <= op->range.start()) return Placement::trailing(c.preceding);
  return std::nullopt;
}

}  // namespace vesk::python_formatter
