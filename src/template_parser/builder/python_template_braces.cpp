// The refusal of `{{ … }}` read as Python; see python_template_braces.hpp.
#include "template_parser/builder/python_template_braces.hpp"

#include <fmt/format.h>

#include "support/text_excerpt.hpp"

#include "template_parser/builder/text_rules.hpp"

namespace zarvo::template_parser {

namespace ast = vesk::python_ast;

namespace {

bool is_unhashable_display(const ast::PythonExpr& expr) {
  // Only values written with braces count. A list is unhashable too, but `{[a]}` does not look
  // like template braces and passes.
  return expr.is<ast::ExprSet>() || expr.is<ast::ExprDict>() || expr.is<ast::ExprSetComp>() ||
         expr.is<ast::ExprDictComp>();
}

// The text at a node's range, or nothing when the range lies outside it.
std::optional<std::string_view> text_at(vesk::TextRange range, std::string_view text, uint32_t prefix) {
  const uint32_t start = range.start().raw;
  const uint32_t end = range.end().raw;
  // The tests run in this order so that neither unsigned subtraction can wrap. With a prefix of
  // 10, the range 15..20 reads five bytes from offset 5.
  if (start < prefix || end < start || end - prefix > text.size()) return std::nullopt;
  return text.substr(start - prefix, end - start);
}

}  // namespace

std::optional<std::string> template_braces_refusal(const ast::PythonExpr& expr, std::string_view text,
                                                   uint32_t prefix) {
  const ast::ExprSet* outer = expr.as<ast::ExprSet>();
  // The outer set must hold exactly one item, so `{{a}, {b}}` is not refused here.
  if (outer == nullptr || outer->elts.size() != 1 || !is_unhashable_display(outer->elts.front())) return std::nullopt;
  const std::optional<std::string_view> written = text_at(expr.range(), text, prefix);
  const std::optional<std::string_view> inner = text_at(outer->elts.front().range(), text, prefix);
  // The size test makes room for removing the inner pair of braces. For `{{ t }}` the inner text
  // is `{ t }`, which loses its braces and blanks and is suggested as `t`.
  if (!written || !inner || inner->size() < 2) return std::nullopt;
  return fmt::format("'{}' is a set holding a set or a dict, which never evaluates: this value is Python already, not "
                     "template text. Write the expression without '{{{{ }}}}': '{}'.",
                     support::excerpt(*written), support::excerpt(trim_white_space(inner->substr(1, inner->size() - 2))));
}

}  // namespace zarvo::template_parser
