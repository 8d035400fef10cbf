// IPython escape commands: the kind and value of an escape token, and the
// help-end escape (`expr?` / `expr??`).
//
// The value is the token's text after its escape prefix with backslash line
// continuations removed; it ends at the first line break. In statement
// position a help, magic or cell-magic command that ends in one or two `?`
// becomes a help request (`%matplotlib?` asks for help on `%matplotlib`).
// The text of a help-end escape is rebuilt from its expression (names,
// attributes, integer subscripts) by walking the chain down to its base and
// writing it back out, so a chain of any length costs no recursion.
#include <algorithm>

#include "python_parser/parser.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;
using ast::IpyEscapeKind;

namespace {

bool help_end_allowed(IpyEscapeKind kind) {
  return kind == IpyEscapeKind::Help || kind == IpyEscapeKind::Help2 || kind == IpyEscapeKind::Magic ||
         kind == IpyEscapeKind::Magic2;
}

}  // namespace

std::pair<IpyEscapeKind, std::string_view> Parser::read_ipython_escape_command(bool statement_position) {
  const std::string_view text = source_text(current_range());
  zarvo::support::check_invariant(!text.empty(), "empty IPython escape command token");
  IpyEscapeKind kind = IpyEscapeKind::Shell;
  size_t prefix = 1;
  if (statement_position && text.size() >= 2 && text[0] == text[1] &&
      (text[0] == '?' || text[0] == '%' || text[0] == '!')) {
    prefix = 2;
    kind = text[0] == '?' ? IpyEscapeKind::Help2 : text[0] == '%' ? IpyEscapeKind::Magic2 : IpyEscapeKind::ShCap;
  } else {
    switch (text[0]) {
      case '!': kind = IpyEscapeKind::Shell; break;
      case '%': kind = IpyEscapeKind::Magic; break;
      case ',': kind = IpyEscapeKind::Quote; break;
      case ';': kind = IpyEscapeKind::Quote2; break;
      case '/': kind = IpyEscapeKind::Paren; break;
      case '?': kind = IpyEscapeKind::Help; break;
      default: zarvo::support::check_invariant(false, "unknown IPython escape character");
    }
  }
  const IpyEscapeKind prefix_kind = kind;
  std::string& value = text_buffer_;
  const size_t mark = value.size();
  size_t i = prefix;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      const char next = i + 1 < text.size() ? text[i + 1] : '\0';
      if (next == '\n') {
        i += 2;
        continue;
      }
      if (next == '\r') {
        i += 2;
        if (i < text.size() && text[i] == '\n') ++i;
        continue;
      }
      value += c;
      ++i;
      continue;
    }
    if (c == '\n' || c == '\r') break;
    if (c == '?' && statement_position && help_end_allowed(prefix_kind)) {
      size_t run = 0;
      while (i + run < text.size() && text[i + run] == '?') ++run;
      const size_t after = i + run;
      const bool at_end = after == text.size() || text[after] == '\n' || text[after] == '\r';
      const bool blank_before = value.size() == mark || value.back() == ' ' || value.back() == '\t' ||
                                value.back() == '\f';
      if (run <= 2 && !blank_before && at_end) {
        kind = run == 1 ? IpyEscapeKind::Help : IpyEscapeKind::Help2;
        if (prefix_kind == IpyEscapeKind::Help || prefix_kind == IpyEscapeKind::Help2) {
          size_t skip = mark;
          while (skip < value.size() && (value[skip] == ' ' || value[skip] == '?')) ++skip;
          value.erase(mark, skip - mark);
        } else {
          value.insert(mark, prefix_kind == IpyEscapeKind::Magic ? "%" : "%%");
        }
        break;
      }
      value.append(run, '?');
      i = after;
      continue;
    }
    value += c;
    ++i;
  }
  bump(K::IpyEscapeCommand);
  const std::string_view result = arena().copy_text(std::string_view(value).substr(mark));
  value.resize(mark);
  return {kind, result};
}

ast::PythonStmt Parser::parse_help_end_escape(ExprOutcome expression, TextSize /*start*/) {
  const TextSize question_start = current_start();
  bump(K::Question);
  IpyEscapeKind kind = IpyEscapeKind::Help;
  if (eat(K::Question)) kind = IpyEscapeKind::Help2;
  if (expression.in_parens) {
    add_message("Help end escape command cannot be applied on a parenthesized expression",
                TextRange(question_start, prev_token_end_));
  }
  if (at(K::Question)) {
    add_message("Maximum of 2 `?` tokens are allowed in help end escape command", current_range());
  }

  // Down the chain to its base, then back out writing each link.
  std::vector<const ast::PythonExpr*> chain;
  const ast::PythonExpr* base = &expression.expr;
  for (;;) {
    if (const auto* attribute = base->as<ast::ExprAttribute>()) {
      chain.push_back(base);
      base = attribute->value;
    } else if (const auto* subscript = base->as<ast::ExprSubscript>()) {
      chain.push_back(base);
      base = subscript->value;
    } else {
      break;
    }
  }
  std::string& text = text_buffer_;
  const size_t mark = text.size();
  if (const auto* name = base->as<ast::ExprName>()) {
    text += name->id.text;
  } else {
    add_message("Expected name, subscript or attribute expression in help end escape command", base->range());
  }
  for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
    if (const auto* attribute = (*link)->as<ast::ExprAttribute>()) {
      text += '.';
      text += attribute->attr.id.text;
      continue;
    }
    const auto* subscript = (*link)->as<ast::ExprSubscript>();
    text += '[';
    const auto* number = subscript->slice->as<ast::ExprNumberLiteral>();
    const auto* integer = number != nullptr ? std::get_if<ast::Int>(&number->value) : nullptr;
    if (integer != nullptr) {
      text += integer->is_big() ? std::string(integer->big_text) : std::to_string(integer->small);
    } else {
      add_message("Only integer literals are allowed in subscript expressions in help end escape command",
                  subscript->slice->range());
      text += source_text(subscript->slice->range());
    }
    text += ']';
  }
  const std::string_view value = arena().copy_text(std::string_view(text).substr(mark));
  text.resize(mark);
  const TextSize expression_start = expression.expr.range().start();
  const TextRange range(std::min(expression_start, prev_token_end_), prev_token_end_);
  return ast::PythonStmt{ast::StmtIpyEscapeCommand{{}, range, kind, value}};
}

}  // namespace vesk::python_parser
