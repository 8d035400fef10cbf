// Hand-built expression trees for the comparison-form and generator tests
// (there is no parser to build them from text here). Every helper allocates
// in the builder's arena; ranges are only set where a test reads them (the
// generator orders call arguments by range start).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "python_ast/nodes.hpp"

namespace vesk::codegen_testing {

using namespace python_ast;

inline TextRange r(uint32_t start, uint32_t end) { return TextRange(TextSize(start), TextSize(end)); }

// Flag bits of the part records, for brevity.
inline constexpr uint8_t kDouble = 0x01;
inline constexpr uint8_t kTriple = 0x02;

class TreeBuilder {
 public:
  Arena arena;

  template <class Record>
  PythonExpr* expr(Record record) {
    return arena.make(PythonExpr{std::move(record)});
  }
  NodeList<PythonExpr> exprs(std::initializer_list<PythonExpr*> items) {
    ListBuilder<PythonExpr> builder(arena);
    for (PythonExpr* e : items) builder.push_back(*e);
    return builder.finish();
  }
  template <class T>
  NodeList<T> list(const std::vector<T>& items) {
    return arena.make_list(items);
  }
  std::string_view text(std::string_view s) { return arena.copy_text(s); }
  Identifier ident(std::string_view s, uint32_t start = 0) {
    return Identifier{Name{text(s)}, r(start, start + static_cast<uint32_t>(s.size())), {}};
  }

  // Atoms.
  PythonExpr* name(std::string_view id, uint32_t start = 0, ExprContext ctx = ExprContext::Load) {
    return expr(ExprName{.range = r(start, start + static_cast<uint32_t>(id.size())), .id = Name{text(id)}, .ctx = ctx});
  }
  PythonExpr* integer(uint64_t value, uint32_t start = 0) {
    return expr(ExprNumberLiteral{.range = r(start, start + 1), .value = Int::from_small(value)});
  }
  PythonExpr* big_int(std::string_view digits) {
    return expr(ExprNumberLiteral{.value = Int::from_big_text(text(digits))});
  }
  PythonExpr* floating(double value) { return expr(ExprNumberLiteral{.value = Float{value}}); }
  PythonExpr* complex(double real, double imag) { return expr(ExprNumberLiteral{.value = Complex{real, imag}}); }
  PythonExpr* boolean(bool value) { return expr(ExprBooleanLiteral{.value = value}); }
  PythonExpr* none() { return expr(ExprNoneLiteral{}); }
  PythonExpr* ellipsis() { return expr(ExprEllipsisLiteral{}); }

  // Strings. `flags` are the part record's own flag bits.
  StringLiteral str_part(std::string_view value, uint8_t flags = 0) {
    return StringLiteral{{}, {}, text(value), StringLiteralFlags{flags}};
  }
  PythonExpr* str(std::string_view value, uint8_t flags = 0) {
    return expr(ExprStringLiteral{.value = {str_part(value, flags)}});
  }
  PythonExpr* strs(std::vector<StringLiteral> parts) {
    return expr(ExprStringLiteral{.value = {ConcatenatedStringLiteral::make(arena, list(parts))}});
  }
  BytesLiteral bytes_part(std::string_view value, uint8_t flags = 0) {
    auto data = arena.copy_bytes({reinterpret_cast<const uint8_t*>(value.data()), value.size()});
    return BytesLiteral{{}, {}, data, BytesLiteralFlags{flags}};
  }
  PythonExpr* bytes(std::string_view value, uint8_t flags = 0) {
    return expr(ExprBytesLiteral{.value = {bytes_part(value, flags)}});
  }
  PythonExpr* bytes_concat(std::vector<BytesLiteral> parts) {
    return expr(ExprBytesLiteral{.value = {list(parts)}});
  }

  // Interpolated strings.
  InterpolatedStringElement lit(std::string_view value) {
    return InterpolatedStringLiteralElement{{}, {}, text(value)};
  }
  InterpolatedStringElement field(PythonExpr* e, ConversionFlag conversion = ConversionFlag::None,
                                  std::optional<std::vector<InterpolatedStringElement>> spec = std::nullopt,
                                  std::optional<DebugText> debug = std::nullopt) {
    InterpolatedElement element{{}, {}, e, debug, conversion, nullptr};
    if (spec) element.format_spec = arena.make(InterpolatedStringFormatSpec{{}, {}, list(*spec)});
    return element;
  }
  DebugText debug(std::string_view leading, std::string_view expression, std::string_view trailing) {
    return DebugText::make(arena, leading, expression, trailing);
  }
  FString fpart(std::vector<InterpolatedStringElement> elements, uint8_t flags = 0) {
    return FString{{}, {}, list(elements), FStringFlags{{flags}}};
  }
  TString tpart(std::vector<InterpolatedStringElement> elements, uint8_t flags = 0) {
    return TString{{}, {}, list(elements), TStringFlags{{flags}}};
  }
  PythonExpr* fstring(std::vector<InterpolatedStringElement> elements, uint8_t flags = 0) {
    return expr(ExprFString{.value = {FStringPart{fpart(std::move(elements), flags)}}});
  }
  PythonExpr* fstrings(std::vector<FStringPart> parts) { return expr(ExprFString{.value = {list(parts)}}); }
  PythonExpr* tstring(std::vector<InterpolatedStringElement> elements, uint8_t flags = 0) {
    return expr(ExprTString{.value = {tpart(std::move(elements), flags)}});
  }
  PythonExpr* tstrings(std::vector<TString> parts) { return expr(ExprTString{.value = {list(parts)}}); }

  // Operators.
  PythonExpr* bin(PythonExpr* left, Operator op, PythonExpr* right) {
    return expr(ExprBinOp{.left = left, .op = op, .right = right});
  }
  PythonExpr* unary(UnaryOperator op, PythonExpr* operand) { return expr(ExprUnaryOp{.op = op, .operand = operand}); }
  PythonExpr* boolop(BoolOperator op, std::initializer_list<PythonExpr*> values) {
    return expr(ExprBoolOp{.op = op, .values = exprs(values)});
  }
  PythonExpr* compare(PythonExpr* left, std::vector<CompareOperator> ops, std::initializer_list<PythonExpr*> comparators) {
    return expr(ExprCompare{.left = left, .ops = list(ops), .comparators = exprs(comparators)});
  }
  PythonExpr* named(PythonExpr* target, PythonExpr* value) { return expr(ExprNamed{.target = target, .value = value}); }
  PythonExpr* if_exp(PythonExpr* body, PythonExpr* test, PythonExpr* orelse) {
    return expr(ExprIf{.test = test, .body = body, .orelse = orelse});
  }
  PythonExpr* lambda(Parameters* parameters, PythonExpr* body) {
    return expr(ExprLambda{.parameters = parameters, .body = body});
  }
  PythonExpr* await_(PythonExpr* value) { return expr(ExprAwait{.value = value}); }
  PythonExpr* yield(PythonExpr* value) { return expr(ExprYield{.value = value}); }
  PythonExpr* yield_from(PythonExpr* value) { return expr(ExprYieldFrom{.value = value}); }

  // Parameters.
  ParameterWithDefault param(std::string_view n, PythonExpr* default_value = nullptr, PythonExpr* annotation = nullptr) {
    return ParameterWithDefault{{}, {}, Parameter{{}, {}, ident(n), annotation}, default_value};
  }
  Parameter* star_param(std::string_view n) { return arena.make(Parameter{{}, {}, ident(n), nullptr}); }
  Parameters* params(std::vector<ParameterWithDefault> posonly, std::vector<ParameterWithDefault> args,
                     Parameter* vararg = nullptr, std::vector<ParameterWithDefault> kwonly = {},
                     Parameter* kwarg = nullptr) {
    return arena.make(Parameters{{}, {}, list(posonly), list(args), vararg, list(kwonly), kwarg});
  }

  // Containers.
  PythonExpr* tuple(std::initializer_list<PythonExpr*> elts, bool parenthesized = true) {
    return expr(ExprTuple{.elts = exprs(elts), .parenthesized = parenthesized});
  }
  PythonExpr* list_of(std::initializer_list<PythonExpr*> elts) { return expr(ExprList{.elts = exprs(elts)}); }
  PythonExpr* set_of(std::initializer_list<PythonExpr*> elts) { return expr(ExprSet{.elts = exprs(elts)}); }
  DictItem item(PythonExpr* key, PythonExpr* value) {
    return DictItem{key ? std::optional<PythonExpr>(*key) : std::nullopt, *value};
  }
  PythonExpr* dict(std::vector<DictItem> items) { return expr(ExprDict{.items = list(items)}); }
  Comprehension comp(PythonExpr* target, PythonExpr* iter, std::initializer_list<PythonExpr*> ifs = {},
                     bool is_async = false) {
    return Comprehension{{}, {}, *target, *iter, exprs(ifs), is_async};
  }
  PythonExpr* generator(PythonExpr* elt, std::vector<Comprehension> comps, bool parenthesized = true) {
    return expr(ExprGenerator{.elt = elt, .generators = list(comps), .parenthesized = parenthesized});
  }
  PythonExpr* list_comp(PythonExpr* elt, std::vector<Comprehension> comps) {
    return expr(ExprListComp{.elt = elt, .generators = list(comps)});
  }
  PythonExpr* dict_comp(PythonExpr* key, PythonExpr* value, std::vector<Comprehension> comps) {
    return expr(ExprDictComp{.key = key, .value = value, .generators = list(comps)});
  }

  // Access and calls.
  PythonExpr* attr(PythonExpr* value, std::string_view a) { return expr(ExprAttribute{.value = value, .attr = ident(a)}); }
  PythonExpr* sub(PythonExpr* value, PythonExpr* slice) { return expr(ExprSubscript{.value = value, .slice = slice}); }
  PythonExpr* slice(PythonExpr* lower, PythonExpr* upper, PythonExpr* step = nullptr) {
    return expr(ExprSlice{.lower = lower, .upper = upper, .step = step});
  }
  // Spans from just before its value (a starred argument is ordered by it).
  PythonExpr* starred(PythonExpr* value) {
    TextRange inner = value->range();
    uint32_t start = inner.start().raw > 0 ? inner.start().raw - 1 : 0;
    return expr(ExprStarred{.range = r(start, inner.end().raw), .value = value});
  }
  // A keyword starting at `start` (its range decides the source order).
  Keyword kw(std::optional<std::string_view> arg, PythonExpr* value, uint32_t start = 0) {
    Keyword k{r(start, start + 1), {}, std::nullopt, *value};
    if (arg) k.arg = ident(*arg, start);
    return k;
  }
  PythonExpr* call(PythonExpr* func, std::initializer_list<PythonExpr*> args = {}, std::vector<Keyword> keywords = {}) {
    return expr(ExprCall{.func = func, .arguments = Arguments{{}, {}, exprs(args), list(keywords)}});
  }
};

}  // namespace vesk::codegen_testing
