// Call chain layouts; see chain_layout.hpp.
#include "python_formatter/expression/chain_layout.hpp"

namespace vesk::python_formatter {

using namespace python_ast;  // NOLINT: node records

namespace {

bool is_call_or_subscript(const PythonExpr& expr) {
  return expr.tag() == ExprTag::Call || expr.tag() == ExprTag::Subscript;
}

}  // namespace

// Counts 3 and 2 stay FluentCounting with 2 and 1, and count 1 becomes FluentAtFirstCall with 0.
// Count 0 is held at 0, since the unsigned subtraction would wrap.
ChainLayout ChainLayout::past_attribute() const {
  if (state != ChainLayoutState::FluentCounting) return *this;
  return {count < 2 ? ChainLayoutState::FluentAtFirstCall : ChainLayoutState::FluentCounting,
          count == 0 ? 0 : count - 1};
}

ChainLayout ChainLayout::for_attribute_value() const {
  if (state != ChainLayoutState::FluentAtFirstCall) return *this;
  return {ChainLayoutState::FluentBeforeFirstCall, count};
}

bool is_chain_link(const PythonExpr& expr) {
  return expr.tag() == ExprTag::Call || expr.tag() == ExprTag::Attribute || expr.tag() == ExprTag::Subscript;
}

bool is_parenthesized_in_source(const PythonExpr& expr, const PythonFormatContext& context) {
  return context.is_parenthesized_in_source(expr.range());
}

// The result depends on the order of the alternatives in the number's variant. Alternative 0 is
// the integer, judged by its source text: `0` and `10` give true, `0x1F` gives false by its second
// character.
bool is_decimal_number_literal(const PythonExpr& expr, std::string_view source) {
  const auto* number = expr.as<ExprNumberLiteral>();
  if (number == nullptr) return false;
  switch (number->value.index()) {
    case 0: {
      const std::string_view text = number->range.slice(source);
      if (text.size() < 2 || text[0] != '0') return true;
      const char prefix = text[1];
      return !(prefix == 'b' || prefix == 'B' || prefix == 'o' || prefix == 'O' || prefix == 'x' || prefix == 'X');
    }
    case 1: return true;
    default: return false;
  }
}

bool attribute_value_parenthesized(const PythonExpr& value, const PythonFormatContext& context) {
  return is_parenthesized_in_source(value, context) || is_decimal_number_literal(value, context.source);
}

// For `a.b().c().d()` the walk counts the attributes `.d` and `.c` and the runs `d()`, `c()` and
// `b()`, which gives FluentCounting 3. `.b` follows a plain name and adds no attribute;
// `a.b().c()` has only one and is NonFluent.
ChainLayout call_chain_layout(const PythonExpr& link, const PythonFormatContext& context) {
  uint32_t attributes = 0;
  uint32_t runs = 0;
  const PythonExpr* x = &link;
  while (true) {
    context.count_expression_step();
    const PythonExpr* inner = nullptr;
    if (const auto* attribute = x->as<ExprAttribute>()) {
      const PythonExpr& value = *attribute->value;
      // A parenthesized value counts as a run too, though the walk does not enter it.
      // `(x).a().b()` thus gets 3, and the writer reaches `.a` with FluentCounting 1 instead of
      // FluentAtFirstCall.
      if (attribute_value_parenthesized(value, context)) {
        ++attributes;
        ++runs;
        break;
      }
      if (is_call_or_subscript(value)) ++attributes;
      x = &value;
      continue;
    }
    if (const auto* call = x->as<ExprCall>()) {
      inner = call->func;
    } else if (const auto* subscript = x->as<ExprSubscript>()) {
      inner = subscript->value;
    } else {
      break;
    }
    if (is_parenthesized_in_source(*inner, context)) break;
    // A run is counted at its leftmost member, so `f(x)[0](y)` adds one, not three.
    if (!is_call_or_subscript(*inner)) ++runs;
    x = inner;
  }
  return attributes >= 2 ? ChainLayout::fluent_counting(runs) : ChainLayout::non_fluent(runs);
}

ChainLayout resolve_chain_layout(ChainLayout given, const PythonExpr& link, const PythonFormatContext& context) {
  if (!given.is_default()) return given;
  const NodeLevel level = context.node_level;
  // At other levels the walk is skipped and the count stays 0, which only a fluent layout would
  // read.
  if (level.tag == NodeLevelTag::ParenthesizedExpression || level.expression_group()) {
    return call_chain_layout(link, context);
  }
  return ChainLayout::non_fluent();
}

}  // namespace vesk::python_formatter
