// Call chains: the layout states handed from link to link, and the
// decision whether a chain takes the fluent layout.
//
// A call chain is a run of calls, attribute accesses and subscripts such as
// `a.b(c).d[e].f(g)`. Inside brackets (source parentheses, brackets that
// are always written, or optional parentheses) a chain with at least two
// attributes that follow a call, a subscript or a parenthesized value is
// fluent: when it does not fit, each such attribute starts a new line.
//
// `call_chain_layout` walks from the outermost link leftwards once, in a
// loop. It counts A, the attributes that follow a call, a subscript or a
// parenthesized value, and C, the maximal runs of calls and subscripts;
// the chain is fluent with count C when A >= 2. A only shrinks towards the
// chain's start, so every link left of a link that is not fluent is not
// fluent either: the writers compute the layout once per chain.
#pragma once

#include <cstdint>
#include <string_view>

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

enum class ChainLayoutState : uint32_t {
  FluentCounting = 0,         // count: the call-or-subscript runs from here leftwards
  FluentAtFirstCall = 1,      // the attribute called by the leftmost run
  FluentBeforeFirstCall = 2,  // that attribute's value
  Default = 3,                // not decided yet
  NonFluent = 5,
};

struct ChainLayout {
  ChainLayoutState state = ChainLayoutState::Default;
  uint32_t count = 0;

  static ChainLayout default_layout() { return {ChainLayoutState::Default, 0}; }
  static ChainLayout non_fluent(uint32_t count = 0) { return {ChainLayoutState::NonFluent, count}; }
  static ChainLayout fluent_counting(uint32_t count) { return {ChainLayoutState::FluentCounting, count}; }

  bool is_default() const { return state == ChainLayoutState::Default; }
  bool is_fluent() const {
    return state == ChainLayoutState::FluentCounting || state == ChainLayoutState::FluentAtFirstCall ||
           state == ChainLayoutState::FluentBeforeFirstCall;
  }
  // Stepping left past an attribute (the callee of a call, the value of a
  // subscript): FluentCounting n becomes FluentAtFirstCall when n < 2, the
  // count n - 1 either way; other states pass unchanged.
  ChainLayout past_attribute() const;
  // What an attribute hands its value: FluentAtFirstCall becomes
  // FluentBeforeFirstCall, other states pass unchanged.
  ChainLayout for_attribute_value() const;

  friend bool operator==(ChainLayout, ChainLayout) = default;
};

// Call, Attribute or Subscript: the chain's outermost link.
bool is_chain_link(const python_ast::PythonExpr& expr);

bool is_parenthesized_in_source(const python_ast::PythonExpr& expr, const PythonFormatContext& context);

// A number literal that needs parentheses before `.name`: a float, or an
// integer other than a 0b, 0o or 0x one.
bool is_decimal_number_literal(const python_ast::PythonExpr& expr, std::string_view source);

// Whether an attribute's value is written in parentheses: those of the
// source, or those a decimal number gets (`1 .real` becomes `(1).real`).
// The chain and parentheses decisions count the added pair as if the
// source had it, so that a second pass, which finds it there, decides the
// same.
bool attribute_value_parenthesized(const python_ast::PythonExpr& value, const PythonFormatContext& context);

// FluentCounting or NonFluent, with the count C.
ChainLayout call_chain_layout(const python_ast::PythonExpr& link, const PythonFormatContext& context);

// A given Default resolved at the chain's outermost link: the chain's
// layout inside brackets or optional parentheses, NonFluent elsewhere.
ChainLayout resolve_chain_layout(ChainLayout given, const python_ast::PythonExpr& link,
                                 const PythonFormatContext& context);

}  // namespace vesk::python_formatter
