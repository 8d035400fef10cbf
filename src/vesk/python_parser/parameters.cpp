// Parameter lists of lambdas and function definitions.
//
// Parameters are read in source order onto the parser's parameter stack,
// each tagged with its group; the first `/` turns the ones read so far into
// positional-only parameters, and a bare `*` or `*args` sends the rest to
// the keyword-only group. Every ordering rule is a recorded error; the node
// is always built.
#include "python_parser/parser.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

namespace {

// The values index `lists` at the end of `parse_parameters`, so their order must match the order
// in which the lists are handed to the node.
enum class Group : uint8_t { PositionalOnly, Args, KeywordOnly };

// `start` lies before any `*` or `**`, so the range covers the stars as well. A lambda never reads
// an annotation, because there the colon ends the parameter list.
ast::Parameter parse_parameter(Parser& p, TextSize start, ParameterListKind kind, bool starred_annotation) {
  ast::Identifier name = p.parse_identifier(0);
  ast::PythonExpr* annotation = nullptr;
  if (kind == ParameterListKind::Function && p.eat(K::Colon)) {
    if (is_expression_start(p.current_kind())) {
      ExprOutcome value = p.parse_conditional_expression(starred_annotation ? kStarredAllowed | kStarredBitOr : 0);
      if (starred_annotation && value.expr.is<ast::ExprStarred>() && p.note_due(15)) {
        p.add_note(15, 0, value.expr.range());
      }
      annotation = p.box(std::move(value.expr));
    } else {
      // Nothing is consumed here: the annotation stays null and the token after the colon is left
      // for the caller.
      p.add_error(ParseErrorKind::ExpectedExpression, p.current_range());
    }
  }
  return ast::Parameter{p.node_range(start), {}, name, annotation};
}

}  // namespace

ast::Parameters Parser::parse_parameters(ParameterListKind kind) {
  const TextSize start = current_start();
  const bool function = kind == ParameterListKind::Function;
  if (function) expect(K::Lpar);

  // A default value may hold a lambda, whose own call pushes onto this same stack. Each call cuts
  // the stack back to its mark, so the entries from `mark` on are this list's, in step with
  // `groups`.
  const size_t mark = parameter_stack_.size();
  std::vector<Group> groups;
  bool seen_default = false;
  bool seen_slash = false;
  bool seen_bare_star = false;
  bool named_after_star = false;
  // Range of a bare `*` that no later element has followed yet.
  std::optional<TextRange> pending_separator;
  ast::Parameter* vararg = nullptr;
  ast::Parameter* kwarg = nullptr;

  auto element = [&] {
    const TextSize element_start = current_start();
    // Parsing goes on after the error, so a second `**` parameter records this error and its own
    // message below.
    if (kwarg != nullptr) add_error(ParseErrorKind::ParameterAfterVarKeyword, current_range());
    if (at(K::Slash)) {
      const TextRange range = current_range();
      bump(K::Slash);
      if (groups.empty() && vararg == nullptr && kwarg == nullptr) {
        add_message("Position-only parameter separator not allowed as first parameter", range);
      }
      if (seen_slash) add_message("Only one '/' separator allowed", range);
      if (seen_bare_star || vararg != nullptr) add_message("'/' parameter must appear before '*' parameter", range);
      // Only the first slash regroups: in `a, /, b, /` the second one is reported and `b` stays an
      // ordinary argument. Keyword-only entries keep their group.
      if (!seen_slash) {
        for (Group& group : groups) {
          if (group == Group::Args) group = Group::PositionalOnly;
        }
      }
      seen_slash = true;
      pending_separator.reset();
      return;
    }
    if (eat(K::DoubleStar)) {
      ast::Parameter parameter = parse_parameter(*this, element_start, kind, false);
      if (kwarg != nullptr) add_message("Only one '**' parameter allowed", parameter.range);
      if (at(K::Equal)) add_error(ParseErrorKind::VarParameterWithDefault, current_range());
      // In `*, **kw` the error falls on `**kw`. The separator is then reset, so the check after
      // the list does not report it again.
      if (seen_bare_star && !named_after_star) add_error(ParseErrorKind::ExpectedKeywordParameter, parameter.range);
      kwarg = arena().make(parameter);
      pending_separator.reset();
      return;
    }
    if (at(K::Star)) {
      // One token of lookahead tells `*args` from a bare `*`. Soft keywords count because they are
      // also valid names.
      const K next = peek();
      if (next == K::Name || is_soft_keyword(next)) {
        bump(K::Star);
        ast::Parameter parameter = parse_parameter(*this, element_start, kind, true);
        if (at(K::Equal)) add_error(ParseErrorKind::VarParameterWithDefault, current_range());
        if (seen_bare_star || vararg != nullptr) add_message("Only one '*' parameter allowed", parameter.range);
        // The first `*` parameter is kept; later ones are parsed and reported but do not reach the
        // node.
        if (vararg == nullptr) vararg = arena().make(parameter);
      } else {
        const TextRange range = current_range();
        bump(K::Star);
        if (seen_bare_star) add_message("Only one '*' separator allowed", range);
        if (vararg != nullptr) add_message("Keyword-only parameter separator not allowed after '*' parameter", range);
        seen_bare_star = true;
        pending_separator = range;
        return;
      }
      pending_separator.reset();
      return;
    }
    ast::Parameter parameter = parse_parameter(*this, element_start, kind, false);
    ast::PythonExpr* default_value = nullptr;
    if (eat(K::Equal)) {
      if (is_expression_start(current_kind())) {
        default_value = box(parse_conditional_expression(0).expr);
      } else {
        add_error(ParseErrorKind::ExpectedExpression, current_range());
      }
    }
    ast::ParameterWithDefault with_default{node_range(element_start), {}, parameter, default_value};
    // `a=1, b` is an error on `b`, while `a=1, *, b` is not, since keyword-only parameters may
    // come in any order. A slash does not clear `seen_default`, so `a=1, /, b` is an error too.
    if (default_value == nullptr && seen_default && !seen_bare_star && vararg == nullptr) {
      add_error(ParseErrorKind::NonDefaultAfterDefault, with_default.range);
    }
    if (default_value != nullptr) seen_default = true;
    const bool keyword_only = seen_bare_star || vararg != nullptr;
    if (seen_bare_star) named_after_star = true;
    parameter_stack_.push_back(with_default);
    groups.push_back(keyword_only ? Group::KeywordOnly : Group::Args);
    pending_separator.reset();
  };

  const TokenSet starts = TokenSet{K::Name, K::Star, K::DoubleStar, K::Slash}.united(token_sets::kSoftKeyword);
  parse_comma_separated_list(function ? RecoveryFlag::FunctionParameters : RecoveryFlag::LambdaParameters, starts,
                             TokenSet{function ? K::Rpar : K::Colon}, element);
  // Reached with a value when the bare `*` was the last element, as in `def f(a, *)`.
  if (pending_separator) add_error(ParseErrorKind::ExpectedKeywordParameter, *pending_separator);
  if (function) expect(K::Rpar);

  // Splitting keeps source order within each group: `a, /, b, *, c` puts one entry in each list.
  std::vector<ast::ParameterWithDefault> lists[3];
  for (size_t i = 0; i < groups.size(); ++i) {
    lists[static_cast<size_t>(groups[i])].push_back(parameter_stack_[mark + i]);
  }
  // The entries must be copied out before this cut, which restores the stack for an enclosing
  // list.
  parameter_stack_.resize(mark);
  ast::Parameters parameters;
  parameters.range = node_range(start);
  parameters.posonlyargs = arena().make_list(lists[0]);
  parameters.args = arena().make_list(lists[1]);
  parameters.kwonlyargs = arena().make_list(lists[2]);
  parameters.vararg = vararg;
  parameters.kwarg = kwarg;
  return parameters;
}

}  // namespace vesk::python_parser
