// The match statement's subject, its `case` blocks and the patterns.
//
// Patterns come in three layers: `parse_or_pattern` (alternatives joined by
// `|` and an optional `as` name), `parse_match_pattern` (one closed pattern
// with its class-call and complex-literal continuations) and
// `parse_sequence_pattern_rest` (the elements after a sequence's first).
// Every or-pattern spends one unit of the nesting budget while it runs, and
// so does the right operand of a complex literal, whose rule recurses
// through `parse_match_pattern` directly (`1+1+1...`, `- - - ...`); deep
// patterns therefore end in "Source is too deeply nested". Where a pattern
// stands in a place that needs an expression and is not one, the error is
// recorded and `pattern_to_expression` keeps the tree well formed.
#include <fmt/format.h>

#include "python_parser/parser.hpp"
#include "python_parser/pattern_to_expression.hpp"
#include "python_parser/progress.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

namespace {

// Kinds that may begin a class-pattern argument. `*` is in the set although no argument may be a
// star pattern: the element is then parsed with stars forbidden, which gives the precise
// misplaced-star error.
constexpr TokenSet kPatternStart =
    TokenSet{K::Name, K::Int,   K::Float, K::Complex, K::String, K::Lpar, K::Lsqb,
             K::Minus, K::Star, K::Lbrace, K::None,   K::True,   K::False}
        .united(token_sets::kSoftKeyword);
// Adds `+`, which no valid pattern starts with, so that an element such as the `+1` in `[a, +1]`
// reaches `parse_match_pattern` and gets the message about unary `+`.
constexpr TokenSet kSequenceElementStart = kPatternStart.united(TokenSet{K::Plus});
// Kinds that may begin a mapping key. The opening brackets are left out, so a key cannot begin
// with a nested sequence, group or mapping; `**` is added where the list is parsed.
constexpr TokenSet kMappingKeyStart =
    TokenSet{K::Name, K::Int, K::Float, K::Complex, K::String, K::Minus, K::Star, K::None, K::True, K::False}
        .united(token_sets::kSoftKeyword);

// The three sequence forms.
constexpr uint8_t kOpenSequence = 0;
// The form decides the closing token, the recovery flag and the terminators in
// `parse_sequence_pattern_rest`. The two bracketed forms end at their own closing token, the open
// form at `if` or `:`.
constexpr uint8_t kBracketSequence = 1;
constexpr uint8_t kParenSequence = 2;

// True for a bare name such as `x`. The wildcard `_` is the same node without a name and `p as x`
// has an inner pattern, so both answer false.
bool is_capture(const ast::PythonPattern& p) {
  const auto* as = p.as<ast::PatternMatchAs>();
  return as != nullptr && as->pattern == nullptr && as->name.has_value();
}

// A real number, possibly under unary `+`/`-`: the left operand of a complex
// literal.
bool is_real_number(const ast::PythonExpr& value) {
  const ast::PythonExpr* e = &value;
  // Signs are stripped in a loop, so any depth of `+` and `-` is accepted, while another unary
  // operator such as `~` makes the operand invalid.
  while (const auto* unary = e->as<ast::ExprUnaryOp>()) {
    if (unary->op != ast::UnaryOperator::UAdd && unary->op != ast::UnaryOperator::USub) return false;
    e = unary->operand;
  }
  const auto* number = e->as<ast::ExprNumberLiteral>();
  return number != nullptr && !std::holds_alternative<ast::Complex>(number->value);
}

// Unlike the real operand, no sign is stripped here: in `1 + -2j` the right side is a unary
// operation, not a number, and is refused.
bool is_imaginary_number(const ast::PythonExpr& value) {
  const auto* number = value.as<ast::ExprNumberLiteral>();
  return number != nullptr && std::holds_alternative<ast::Complex>(number->value);
}

}  // namespace

// Parses the expression after `match`. A comma turns the subject into an unparenthesized tuple,
// even with one element (`match x,:`). `*a` is parsed either way, because only the token after it
// tells whether it was a tuple element.
ast::PythonExpr Parser::parse_match_subject() {
  const TextSize start = current_start();
  constexpr ExprFlags kSubjectFlags = kStarredAllowed | kStarredBitOr;
  ExprOutcome first = parse_named_expression(kSubjectFlags);
  if (!at(K::Comma)) {
    if (first.expr.is<ast::ExprStarred>() && !first.in_parens) {
      add_error_at(ParseErrorKind::MisplacedStarred, first.expr);
    }
    return std::move(first.expr);
  }
  bump(K::Comma);
  // The mark must be taken before the first element is pushed: `take_exprs(mark)` removes what
  // lies above it and leaves the elements of enclosing rules on the shared stack.
  const size_t mark = expr_mark();
  push_expr(std::move(first.expr));
  parse_comma_separated_list(RecoveryFlag::TupleElementsUnparenthesized, token_sets::kExpressionStart, kSequenceEnd,
                             [&] { push_expr(parse_named_expression(kSubjectFlags).expr); });
  return ast::PythonExpr{ast::ExprTuple{{}, node_range(start), take_exprs(mark), ast::ExprContext::Load, false}};
}

// Reads the newline, the indent, the `case` blocks and the dedent, and goes on after each failure.
// If an unindented statement follows the header, the indent, `case` and dedent checks all fail at
// the same token, and `add_error` keeps only the first of their errors.
ast::NodeList<ast::MatchCase> Parser::parse_match_body() {
  expect(K::Newline);
  if (!eat(K::Indent)) add_message("Expected an indented block after `match` statement", current_range());
  std::vector<ast::MatchCase> cases;
  if (!at(K::Case)) {
    add_message("Expected `case` block", current_range());
  } else {
    ParserProgress progress;
    while (at(K::Case)) {
      progress.check(*this);
      const TextSize start = current_start();
      bump(K::Case);
      const TextSize pattern_start = current_start();
      ast::PythonPattern pattern = parse_or_pattern(false);
      // A star pattern is allowed through `parse_or_pattern(false)` because its validity depends
      // on this token: `case *x, y:` is a sequence, `case *x:` is an error. The sequence starts at
      // `pattern_start`, so its range leaves out the `case` keyword.
      if (at(K::Comma)) {
        pattern = parse_sequence_pattern_rest(std::move(pattern), pattern_start, kOpenSequence);
      } else if (pattern.as<ast::PatternMatchStar>() != nullptr) {
        add_error(ParseErrorKind::MisplacedStarPattern, pattern.range());
      }
      ast::PythonExpr* guard = nullptr;
      if (eat(K::If)) {
        // For `case x if:` the error is recorded at the colon and nothing is consumed, so the
        // colon is still there for the `expect` below and the guard stays null.
        if (is_expression_start(current_kind())) {
          guard = box(parse_named_expression(0).expr);
        } else {
          add_error(ParseErrorKind::ExpectedExpression, current_range());
        }
      }
      expect(K::Colon);
      const ast::StmtList body = parse_block(Clause::Case);
      // The range is computed after the body is parsed, so it reaches from `case` to the last
      // token the block consumed.
      cases.push_back(ast::MatchCase{node_range(start), {}, std::move(pattern), guard, body});
    }
  }
  if (!eat(K::Dedent)) add_error(PythonParseError::expected_token(K::Dedent, current_kind(), current_range()));
  return arena().make_list(cases);
}

// Reads the name after `as` or `**`, where `_` is refused. The identifier is returned even then,
// so the node is built with the name `_`; a plain `_` pattern instead gets no name at all.
ast::Identifier Parser::parse_capture_name() {
  const ast::Identifier id = parse_identifier(0);
  if (id.id.text == "_") add_error(ParseErrorKind::UnderscoreTarget, id.range);
  return id;
}

// Entry point for each nested pattern. In `case [[x]]:` the outer list, the inner list and `x`
// each hold one unit at the deepest point. Alternatives share their rule's unit, so a long `a | b
// | c` costs one.
ast::PythonPattern Parser::parse_or_pattern(bool star_forbidden) {
  if (budget_left_ == 0) {
    // The abort consumes everything up to the end of the input, so callers find `EndOfFile` and
    // stop their loops. The placeholder is built afterwards and therefore sits at the end of the
    // last consumed token. No unit was spent, so none is given back.
    abort_too_deeply_nested(current_range());
    const ast::PythonExpr value = placeholder();
    return ast::PythonPattern{ast::PatternMatchValue{{}, value.range(), box(value)}};
  }
  // Paired with the increment before the final return. A return added between the two would lose a
  // unit for the rest of the parse.
  --budget_left_;
  const TextSize start = current_start();
  ast::PythonPattern p = parse_match_pattern(star_forbidden);
  if (at(K::Vbar)) {
    // Only the first alternative needs this check, since the later ones are parsed with stars
    // forbidden. If the first was already reported there, this error has the same start offset and
    // is dropped when that one is still the last recorded.
    if (p.as<ast::PatternMatchStar>() != nullptr) add_error(ParseErrorKind::MisplacedStarPattern, p.range());
    std::vector<ast::PythonPattern> alternatives{std::move(p)};
    ParserProgress progress;
    while (at(K::Vbar)) {
      progress.check(*this);
      bump(K::Vbar);
      alternatives.push_back(parse_match_pattern(true));
    }
    p = ast::PythonPattern{ast::PatternMatchOr{{}, node_range(start), arena().make_list(alternatives)}};
  }
  // `as` is read after all alternatives, so `1 | 2 as x` binds `x` to the whole or-pattern. It is
  // read once: in `a as b as c` the second `as` is left to the caller.
  if (eat(K::As)) {
    if (p.as<ast::PatternMatchStar>() != nullptr) add_error(ParseErrorKind::MisplacedStarPattern, p.range());
    const ast::Identifier name = parse_capture_name();
    ast::PythonPattern* inner = arena().make(std::move(p));
    p = ast::PythonPattern{ast::PatternMatchAs{{}, node_range(start), inner, name}};
  }
  ++budget_left_;
  return p;
}

// Picks the rule from the current token, then applies at most one class call and one
// complex-literal continuation to the result. It spends no budget itself, so a caller that can
// recurse through it must spend a unit, as `parse_or_pattern` does.
ast::PythonPattern Parser::parse_match_pattern(bool star_forbidden) {
  const TextSize start = current_start();
  const K kind = current_kind();
  ast::PythonPattern p;
  auto value_pattern = [&](ast::PythonExpr e) {
    const TextRange range = e.range();
    return ast::PythonPattern{ast::PatternMatchValue{{}, range, box(std::move(e))}};
  };
  if (kind == K::Star) {
    bump(K::Star);
    const ast::Identifier id = parse_identifier(0);
    std::optional<ast::Identifier> name;
    if (id.id.text != "_") name = id;
    p = ast::PythonPattern{ast::PatternMatchStar{{}, node_range(start), name}};
    // The star node is built and returned even when it is forbidden; callers recognise it by its
    // type.
    if (star_forbidden) add_error(ParseErrorKind::MisplacedStarPattern, p.range());
  } else if (kind == K::Lbrace) {
    p = parse_mapping_pattern();
  } else if (kind == K::Lpar || kind == K::Lsqb) {
    const bool bracket = kind == K::Lsqb;
    const K closing = bracket ? K::Rsqb : K::Rpar;
    bump(kind);
    // For `case [:` this message comes first, and the "Expected a pattern" error that follows at
    // the same colon is dropped as a duplicate.
    if (at(K::Colon) || at(K::Newline)) add_message(fmt::format("Missing '{}'", bracket ? "]" : ")"), current_range());
    if (eat(closing)) {
      p = ast::PythonPattern{ast::PatternMatchSequence{{}, node_range(start), {}}};
    } else {
      ast::PythonPattern first = parse_or_pattern(false);
      // Square brackets make a sequence even around one element, while parentheses need a comma:
      // `[x]` and `(x,)` are sequences, `(x)` is a group.
      if (bracket) {
        p = parse_sequence_pattern_rest(std::move(first), start, kBracketSequence);
      } else if (at(K::Comma)) {
        p = parse_sequence_pattern_rest(std::move(first), start, kParenSequence);
      } else {
        // A group holds one pattern, and a star pattern stands only as an
        // element of a sequence: `case [(*x)]:` is refused, as CPython does.
        if (first.as<ast::PatternMatchStar>() != nullptr) {
          add_error(ParseErrorKind::MisplacedStarPattern, first.range());
        }
        expect(K::Rpar);
        // A group leaves no node of its own: the inner pattern is returned with its own range,
        // without the parentheses. `parse_class_pattern` relies on this to detect a parenthesized
        // keyword name.
        p = std::move(first);
      }
    }
  } else if (kind == K::Int || kind == K::Float || kind == K::Complex) {
    p = value_pattern(parse_number().expr);
  } else if (kind == K::String || kind == K::FStringStart || kind == K::TStringStart) {
    p = value_pattern(parse_strings().expr);
  } else if ((kind == K::Plus || kind == K::Minus) &&
             (peek() == K::Int || peek() == K::Float || peek() == K::Complex)) {
    ast::PythonExpr unary =
        parse_unary_expression(kind == K::Plus ? ast::UnaryOperator::UAdd : ast::UnaryOperator::USub, 0).expr;
    if (kind == K::Plus) add_message("Unary '+' is not allowed as a literal pattern", unary.range());
    p = value_pattern(std::move(unary));
  } else if (kind == K::None || kind == K::True || kind == K::False) {
    const TextRange range = current_range();
    bump(kind);
    const ast::PatternSingleton value = kind == K::None   ? ast::PatternSingleton::None
                                        : kind == K::True ? ast::PatternSingleton::True
                                                          : ast::PatternSingleton::False;
    p = ast::PythonPattern{ast::PatternMatchSingleton{{}, range, value}};
  } else if (kind == K::Name || is_keyword(kind)) {
    // The dot decides the meaning: `a.b` is a value to compare with, a bare `a` is a name to bind.
    // Each turn of the loop wraps the expression so far, so `a.b.c` becomes the attribute `c` of
    // `a.b`.
    if (peek() == K::Dot) {
      const ast::Identifier id = parse_identifier(0);
      ast::PythonExpr e{ast::ExprName{{}, id.range, id.id,
                                      id.id.text.empty() ? ast::ExprContext::Invalid : ast::ExprContext::Load}};
      ParserProgress progress;
      while (at(K::Dot)) {
        progress.check(*this);
        bump(K::Dot);
        const ast::Identifier attr = parse_identifier(0);
        e = ast::PythonExpr{ast::ExprAttribute{{}, node_range(start), box(std::move(e)), attr, ast::ExprContext::Load}};
      }
      p = ast::PythonPattern{ast::PatternMatchValue{{}, node_range(start), box(std::move(e))}};
    } else {
      const ast::Identifier id = parse_identifier(0);
      std::optional<ast::Identifier> name;
      // `_` gives a node with neither pattern nor name, which is the wildcard.
      if (id.id.text != "_") name = id;
      p = ast::PythonPattern{ast::PatternMatchAs{{}, node_range(start), nullptr, name}};
    }
  } else {
    // The token is not consumed here. If it is a sign with no number after it, as the first one in
    // `- - 1`, the placeholder becomes the left operand of the complex-literal rule below, which
    // consumes the sign.
    add_message("Expected a pattern", current_range());
    p = value_pattern(placeholder());
  }
  // The call is tried before the sign, so in `C(x) + 1j` the whole class pattern becomes the left
  // operand and is reported as not being a real number.
  if (at(K::Lpar)) p = parse_class_pattern(std::move(p), start);
  if (at(K::Plus) || at(K::Minus)) p = parse_complex_literal_pattern(std::move(p), start);
  return p;
}

// Runs after the class name was already parsed as a pattern, so a capture is turned back into a
// name expression and a dotted value is used as it is. Other patterns, including `_` and literals,
// are reported and converted to keep the tree complete.
[[gnu::noinline]] ast::PythonPattern Parser::parse_class_pattern(ast::PythonPattern cls_pattern, TextSize start) {
  ast::PythonExpr cls;
  const auto* value = cls_pattern.as<ast::PatternMatchValue>();
  if (is_capture(cls_pattern)) {
    const ast::Identifier& name = *cls_pattern.as<ast::PatternMatchAs>()->name;
    cls = ast::PythonExpr{ast::ExprName{{}, name.range, name.id,
                                        name.id.text.empty() ? ast::ExprContext::Invalid : ast::ExprContext::Load}};
  } else if (value != nullptr && value->value->is<ast::ExprAttribute>()) {
    cls = *value->value;
  } else {
    add_message("Invalid value for a class pattern", cls_pattern.range());
    cls = pattern_to_expression(arena(), cls_pattern);
  }
  const TextSize arguments_start = current_start();
  bump(K::Lpar);
  std::vector<ast::PythonPattern> positional;
  std::vector<ast::PatternKeyword> keywords;
  parse_comma_separated_list(RecoveryFlag::MatchPatternClassArguments, kPatternStart, TokenSet{K::Rpar}, [&] {
    const TextSize argument_start = current_start();
    // Whether an argument is positional or a keyword is known only after its first part, so that
    // part is parsed as a pattern: in `C(x=1)`, `x` is first a capture and becomes the keyword
    // name once `=` is seen.
    ast::PythonPattern argument = parse_or_pattern(true);
    if (!at(K::Equal)) {
      if (!keywords.empty()) {
        add_message("Positional patterns cannot follow keyword patterns", node_range(argument_start));
      }
      // A positional pattern after a keyword is still kept. The two lists do not record their
      // relative order, so the error is the only trace of it.
      positional.push_back(std::move(argument));
      return;
    }
    // Must be computed before `=` is consumed, because `prev_token_end_` then moves past it.
    const TextRange target_range(argument_start, prev_token_end_);
    bump(K::Equal);
    ast::Identifier attr;
    if (is_capture(argument)) {
      attr = *argument.as<ast::PatternMatchAs>()->name;
      // The keyword is a bare name: `C((a)=1)` is refused.
      if (attr.range.start() != argument_start) {
        add_message("Expected an identifier for the keyword pattern", target_range);
      }
    } else {
      add_message("Expected an identifier for the keyword pattern", argument.range());
      // For `C(1=2)` the error covers the `1`, and the keyword gets an empty name at offset 4,
      // just after the `=`. The value is still parsed and stored.
      attr = ast::Identifier{{}, TextRange::empty_at(prev_token_end_), {}};
    }
    ast::PythonPattern keyword_value = parse_or_pattern(true);
    keywords.push_back(ast::PatternKeyword{node_range(argument_start), {}, attr, std::move(keyword_value)});
  });
  expect(K::Rpar);
  ast::PatternArguments arguments{node_range(arguments_start), {}, arena().make_list(positional),
                                  arena().make_list(keywords)};
  return ast::PythonPattern{ast::PatternMatchClass{{}, node_range(start), box(std::move(cls)), arguments}};
}

[[gnu::noinline]] ast::PythonPattern Parser::parse_complex_literal_pattern(ast::PythonPattern left_pattern,
                                                                           TextSize start) {
  // The operator must be read from the current token before `bump_any` consumes it.
  const ast::Operator op = at(K::Plus) ? ast::Operator::Add : ast::Operator::Sub;
  bump_any();
  ast::PythonExpr left;
  if (const auto* value = left_pattern.as<ast::PatternMatchValue>()) {
    left = *value->value;
    if (!is_real_number(left)) add_error_at(ParseErrorKind::ExpectedRealNumber, left);
  } else {
    add_error(ParseErrorKind::ExpectedRealNumber, left_pattern.range());
    left = pattern_to_expression(arena(), left_pattern);
  }
  // The right operand recurses through the closed-pattern rule; it spends a
  // unit of the budget like an or-pattern does.
  ast::PythonExpr right;
  if (!enter_nested()) {
    right = placeholder();
  } else {
    // The operand takes any further signs with it: in `1+2+3j` the right side comes back as the
    // sum `2+3j`, which is not an imaginary number and is reported. A `|` or `as` after the
    // operand is left to the enclosing or-pattern.
    const ast::PythonPattern right_pattern = parse_match_pattern(true);
    leave_nested();
    if (const auto* value = right_pattern.as<ast::PatternMatchValue>()) {
      right = *value->value;
      if (!is_imaginary_number(right)) add_error_at(ParseErrorKind::ExpectedImaginaryNumber, right);
    } else {
      add_error(ParseErrorKind::ExpectedImaginaryNumber, right_pattern.range());
      right = pattern_to_expression(arena(), right_pattern);
    }
  }
  const TextRange range = node_range(start);
  ast::PythonExpr binary{ast::ExprBinOp{{}, range, box(std::move(left)), op, box(std::move(right))}};
  return ast::PythonPattern{ast::PatternMatchValue{{}, range, box(std::move(binary))}};
}

// Takes over after the first element, with the separator still unread. `start` is the opening
// bracket, or the first pattern in the open form. For `[x]` no comma is needed and the list below
// finds the closing bracket at once.
ast::PythonPattern Parser::parse_sequence_pattern_rest(ast::PythonPattern first, TextSize start, uint8_t form) {
  const K closing = form == kParenSequence ? K::Rpar : K::Rsqb;
  if (form == kOpenSequence) {
    expect(K::Comma);
  } else if (!at(closing)) {
    // A trailing comma before the closing bracket ends the list here. Any
    // other token is a missing separator, as in every other comma list:
    // `[a b]` must not read `b` as the second element without an error.
    if (!(peek() == closing && eat(K::Comma))) expect(K::Comma);
  }
  std::vector<ast::PythonPattern> elements{std::move(first)};
  const RecoveryFlag flag = form == kOpenSequence     ? RecoveryFlag::SequenceMatchPattern
                            : form == kBracketSequence ? RecoveryFlag::SequenceMatchPatternList
                                                       : RecoveryFlag::SequenceMatchPatternTuple;
  // The open form stops before the guard or the colon, and leaves that token for
  // `parse_match_body`.
  const TokenSet terminators = form == kOpenSequence ? TokenSet{K::If, K::Colon} : TokenSet{closing};
  parse_comma_separated_list(flag, kSequenceElementStart, terminators,
                             [&] { elements.push_back(parse_or_pattern(false)); });
  if (form != kOpenSequence) expect(closing);
  return ast::PythonPattern{ast::PatternMatchSequence{{}, node_range(start), arena().make_list(elements)}};
}

// Keys and patterns are parallel lists, pushed together once per entry, so they stay equal in
// length. `{1: x, **r}` gives keys `[1]`, patterns `[x]` and rest `r`; the `**` entry returns
// early and adds to neither list.
[[gnu::noinline]] ast::PythonPattern Parser::parse_mapping_pattern() {
  const TextSize start = current_start();
  bump(K::Lbrace);
  std::vector<ast::PythonExpr> keys;
  std::vector<ast::PythonPattern> patterns;
  std::optional<ast::Identifier> rest;
  parse_comma_separated_list(
      RecoveryFlag::MatchPatternMapping, kMappingKeyStart.united(TokenSet{K::DoubleStar}), TokenSet{K::Rbrace}, [&] {
        const TextSize entry_start = current_start();
        if (eat(K::DoubleStar)) {
          const ast::Identifier name = parse_capture_name();
          if (rest) add_message("Only one double star pattern is allowed", node_range(entry_start));
          // With a second `**` the later name replaces the earlier one, after the error is
          // recorded.
          rest = name;
          return;
        }
        // A key is a closed pattern, so `|` and `as` are not read as part of it: in `{1 | 2: x}`
        // the `|` is met where the colon is expected.
        const ast::PythonPattern key_pattern = parse_match_pattern(true);
        ast::PythonExpr key;
        if (const auto* value = key_pattern.as<ast::PatternMatchValue>()) {
          key = *value->value;
        } else if (const auto* singleton = key_pattern.as<ast::PatternMatchSingleton>()) {
          if (singleton->value == ast::PatternSingleton::None) {
            key = ast::PythonExpr{ast::ExprNoneLiteral{{}, key_pattern.range()}};
          } else {
            key = ast::PythonExpr{
                ast::ExprBooleanLiteral{{}, key_pattern.range(), singleton->value == ast::PatternSingleton::True}};
          }
        } else {
          // Reached by a bare name, for instance: `{x: 1}` is refused because a key must be a
          // value, while `{a.x: 1}` passes as one.
          add_message("Invalid mapping pattern key", key_pattern.range());
          key = pattern_to_expression(arena(), key_pattern);
        }
        expect(K::Colon);
        ast::PythonPattern value = parse_or_pattern(true);
        keys.push_back(std::move(key));
        patterns.push_back(std::move(value));
        // Checked after the value is parsed, so the error covers the whole entry. The entry is
        // kept in both lists.
        if (rest) add_message("Pattern cannot follow a double star pattern", node_range(entry_start));
      });
  expect(K::Rbrace);
  return ast::PythonPattern{
      ast::PatternMatchMapping{{}, node_range(start), arena().make_list(keys), arena().make_list(patterns), rest}};
}

}  // namespace vesk::python_parser
