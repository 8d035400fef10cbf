// Imports, the name list of `global`/`nonlocal`, the `del` target check and
// type parameter lists.
//
// Aliases are gathered on the parser's alias stack and dotted names in its
// text buffer; each statement takes its run off the stack and cuts the
// buffer back, so no list is allocated per statement while it is parsed.
// The `del` target check walks nested lists and tuples on an explicit stack.
#include "python_parser/parser.hpp"
#include "python_parser/progress.hpp"
#include "python_parser/statement_list.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

namespace {

// Soft keywords are included so that names such as `match` and `type` can be imported, used as
// aliases or listed after `global`.
constexpr TokenSet kNameStart = TokenSet{K::Name}.united(token_sets::kSoftKeyword);

bool at_name(const Parser& p) { return kNameStart.contains(p.current_kind()); }

// Copies the aliases from mark upwards into the arena, then drops them from the stack. The copy
// has to come first, because the span points into the vector that is being cut. The mark must be a
// stack size taken before the list was parsed.
ast::NodeList<ast::Alias> take_aliases(Parser& p, size_t mark) {
  std::vector<ast::Alias>& stack = p.alias_stack();
  const std::span<const ast::Alias> items(stack.data() + mark, stack.size() - mark);
  const ast::NodeList<ast::Alias> list = p.arena().make_list(items);
  stack.resize(mark);
  return list;
}

}  // namespace

ast::StmtImport Parser::parse_import(TextSize start, bool lazy) {
  bump(K::Import);
  const size_t mark = alias_stack_.size();
  const std::optional<TextRange> comma = parse_list_keeping_comma(
      *this, RecoveryFlag::ImportNames, kNameStart, TokenSet{K::Newline, K::Semi},
      [&] { alias_stack_.push_back(parse_alias(false)); });
  // The comma is still remembered only when no element followed it: `import a,` is reported, while
  // in `import a, b` parsing `b` forgets it.
  if (comma) add_message("Trailing comma not allowed", *comma);
  if (alias_stack_.size() == mark) add_error(ParseErrorKind::ImportWithoutNames, current_range());
  const ast::NodeList<ast::Alias> names = take_aliases(*this, mark);
  return ast::StmtImport{{}, node_range(start), names, lazy};
}

ast::StmtImportFrom Parser::parse_from_import(TextSize start, bool lazy) {
  bump(K::From);
  uint32_t level = 0;
  ParserProgress progress;
  while (at(K::Dot) || at(K::Ellipsis)) {
    progress.check(*this);
    // Three adjacent dots arrive as one Ellipsis token. `from ....a` is thus an Ellipsis and a
    // Dot, giving level 4.
    level += at(K::Dot) ? 1 : 3;
    bump_any();
  }
  std::optional<ast::Identifier> module;
  if (at_name(*this)) {
    module = parse_dotted_name();
  } else if (level == 0) {
    add_message("Expected a module name", current_range());
  }
  expect(K::Import);
  // Taken before the parenthesis, so names_range includes `(`. It is computed before `)` is
  // expected and does not reach that far.
  const TextSize names_start = current_start();
  const bool parenthesized = eat(K::Lpar);
  const size_t mark = alias_stack_.size();
  bool star = false;
  const std::optional<TextRange> comma = parse_list_keeping_comma(
      *this,
      parenthesized ? RecoveryFlag::ImportFromAsNamesParenthesized : RecoveryFlag::ImportFromAsNamesUnparenthesized,
      kNameStart.united(TokenSet{K::Star}), TokenSet{K::Newline, K::Semi, K::Rpar}, [&] {
        ast::Alias alias = parse_alias(true);
        // parse_alias names a star import with the source text of its token, which is how it is
        // recognised here.
        if (alias.name.id.text == "*") star = true;
        alias_stack_.push_back(alias);
      });
  // Inside parentheses a trailing comma is legal, so the remembered one is ignored there.
  if (!parenthesized && comma) add_message("Trailing comma not allowed", *comma);
  const size_t count = alias_stack_.size() - mark;
  if (count == 0) add_error(ParseErrorKind::ImportWithoutNames, current_range());
  const TextRange names_range = node_range(names_start);
  if (parenthesized && star) add_message("Star import cannot be parenthesized", names_range);
  // Checked separately from the parentheses: `(*)` gives only the message above, `*, b` only this
  // one, and `(*, b)` both.
  if (star && count > 1) add_message("Star import must be the only import", names_range);
  if (parenthesized) expect(K::Rpar);
  const ast::NodeList<ast::Alias> names = take_aliases(*this, mark);
  return ast::StmtImportFrom{{}, node_range(start), module, names, level, lazy};
}

// With from_import a name is a single identifier; otherwise it may be dotted. The star branch does
// not test the flag, because parse_import leaves Star out of its element starts and so never gets
// here on one.
ast::Alias Parser::parse_alias(bool from_import) {
  const TextSize start = current_start();
  if (at(K::Star)) {
    const TextRange range = current_range();
    bump(K::Star);
    return ast::Alias{range, {}, ast::Identifier{ast::Name{source_text(range)}, range, {}}, std::nullopt};
  }
  const ast::Identifier name = from_import ? parse_identifier(0) : parse_dotted_name();
  std::optional<ast::Identifier> asname;
  if (eat(K::As)) {
    if (at_name(*this)) {
      asname = parse_identifier(0);
    } else {
      add_message("Expected symbol after `as`", current_range());
    }
  }
  return ast::Alias{node_range(start), {}, name, asname};
}

ast::Identifier Parser::parse_dotted_name() {
  const ast::Identifier first = parse_identifier(0);
  // A name without dots is returned as it is, with no use of the buffer and no copy into the
  // arena.
  if (!at(K::Dot)) return first;
  const size_t mark = text_buffer_.size();
  text_buffer_ += first.id.text;
  TextSize end = first.range.end();
  ParserProgress progress;
  while (at(K::Dot)) {
    progress.check(*this);
    bump(K::Dot);
    const ast::Identifier part = parse_identifier(0);
    text_buffer_ += '.';
    text_buffer_ += part.id.text;
    end = part.range.end();
  }
  // The text is copied out before the buffer is cut back to mark, since the view points into it.
  // It is joined from the parts alone, so `a . b` yields the text `a.b` while the range still
  // spans the spaces.
  const std::string_view text = arena().copy_text(std::string_view(text_buffer_).substr(mark));
  text_buffer_.resize(mark);
  return ast::Identifier{ast::Name{text}, TextRange(first.range.start(), std::max(first.range.start(), end)), {}};
}

ast::NodeList<ast::Identifier> Parser::parse_name_list() {
  std::vector<ast::Identifier> names;
  const std::optional<TextRange> comma =
      parse_list_keeping_comma(*this, RecoveryFlag::Identifiers, kNameStart, TokenSet{K::Newline, K::Semi},
                               [&] { names.push_back(parse_identifier(0)); });
  if (comma) add_message("Trailing comma not allowed", *comma);
  return arena().make_list(names);
}

// Lists and tuples are only opened up, never reported themselves, so an error lands on the
// innermost wrong element. For `del (a, [b, 1])` the names `a` and `b` pass and only `1` is
// reported; an empty tuple or list adds no work and passes.
void Parser::validate_delete_target(const ast::PythonExpr& target) {
  std::vector<const ast::PythonExpr*> work{&target};
  while (!work.empty()) {
    const ast::PythonExpr* e = work.back();
    work.pop_back();
    if (e->is<ast::ExprName>() || e->is<ast::ExprAttribute>() || e->is<ast::ExprSubscript>()) continue;
    const ast::NodeList<ast::PythonExpr>* elts = nullptr;
    if (const auto* list = e->as<ast::ExprList>()) elts = &list->elts;
    if (const auto* tuple = e->as<ast::ExprTuple>()) elts = &tuple->elts;
    if (elts != nullptr) {
      // Reverse, so elements are checked in source order.
      for (uint32_t i = elts->size(); i > 0; --i) work.push_back(&(*elts)[i - 1]);
      continue;
    }
    add_error_at(ParseErrorKind::InvalidDeleteTarget, *e);
  }
}

// Null means that there was no `[`. An empty `[]` is reported but still returns a node, so callers
// can test the pointer to learn whether brackets were written.
ast::TypeParams* Parser::parse_type_params() {
  if (!at(K::Lsqb)) return nullptr;
  const TextSize start = current_start();
  bump(K::Lsqb);
  std::vector<ast::TypeParam> params;
  // A bound or default: an expression, or ExpectedExpression at the token.
  auto optional_expression = [this](ExprFlags flags) -> ast::PythonExpr* {
    if (is_expression_start(current_kind())) return box(parse_conditional_expression(flags).expr);
    add_error(ParseErrorKind::ExpectedExpression, current_range());
    return nullptr;
  };
  auto parse_default = [&](ExprFlags flags) -> ast::PythonExpr* {
    if (!at(K::Equal)) return nullptr;
    const TextSize equal_start = current_start();
    bump(K::Equal);
    ast::PythonExpr* value = optional_expression(flags);
    // Placed after the value has been parsed, so the note's range runs from `=` to the end of the
    // default.
    if (note_due(11)) add_note(11, 0, node_range(equal_start));
    return value;
  };
  // Keywords count as starts so that one written in a name's place goes to parse_identifier
  // instead of being skipped by the list as a stray token.
  const TokenSet starts = TokenSet{K::Name, K::Star, K::DoubleStar}.united(token_sets::kKeyword);
  parse_comma_separated_list(RecoveryFlag::TypeParams, starts, TokenSet{K::Rsqb}, [&] {
    const TextSize param_start = current_start();
    if (eat(K::DoubleStar)) {
      const ast::Identifier name = parse_identifier(0);
      ast::PythonExpr* default_value = parse_default(0);
      params.push_back(ast::TypeParam{ast::TypeParamParamSpec{{}, node_range(param_start), name, default_value}});
    } else if (eat(K::Star)) {
      const ast::Identifier name = parse_identifier(0);
      // Only the default of a `*` parameter may itself be starred, as in `*Ts = *tuple[int]`; the
      // other two kinds pass no such flags.
      ast::PythonExpr* default_value = parse_default(kStarredAllowed | kStarredBitOr);
      params.push_back(ast::TypeParam{ast::TypeParamTypeVarTuple{{}, node_range(param_start), name, default_value}});
    } else {
      const ast::Identifier name = parse_identifier(0);
      ast::PythonExpr* bound = nullptr;
      // A bound is read only for a plain name and must come before the default: `T: int = str`
      // gives the bound `int` and the default `str`.
      if (eat(K::Colon)) bound = optional_expression(0);
      ast::PythonExpr* default_value = parse_default(0);
      params.push_back(ast::TypeParam{ast::TypeParamTypeVar{{}, node_range(param_start), name, bound, default_value}});
    }
  });
  if (params.empty()) add_error(ParseErrorKind::EmptyTypeParameterList, current_range());
  expect(K::Rsqb);
  return arena().make(ast::TypeParams{node_range(start), {}, arena().make_list(params)});
}

}  // namespace vesk::python_parser
