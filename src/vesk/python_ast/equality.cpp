// The structural-equality walker.
//
// Comparing a pair of records checks their leaf fields at once and pushes
// the pairs of child nodes onto an explicit stack; the loop pops pairs until
// one differs or the stack is empty. Since the result is the conjunction of
// all field comparisons, the visiting order does not matter, and trees of
// any depth need no C++ recursion.
#include "python_ast/equality.hpp"

#include <vector>

namespace vesk::python_ast {
namespace {

// Answers whether two trees match by running an eq overload on the root pair and then on whatever
// pairs that call queued. A record's eq tests its plain fields with && and hands its children to
// req, opt, list, child or alternatives, which store a Task in stack_. The Task's thunk later
// restores the static type and calls eq again, so control returns to the loop in run between
// levels of the tree. A true from eq therefore means only that no difference has been found yet;
// the verdict is final once stack_ is empty. A walker serves one run, because a false result
// leaves unvisited pairs behind.
class EqualityWalker {
 public:
  // Both trees must stay alive and unchanged until this returns, since the queued tasks point into
  // them. T may be a type that is compared on the spot, such as Identifier, in which case the loop
  // finds nothing to do.
  template <class T>
  bool run(const T& a, const T& b) {
    // The root is compared directly rather than queued. Its eq fills the stack for the loop below.
    if (!eq(a, b)) return false;
    while (!stack_.empty()) {
      // The task is copied out and popped before it runs: task.fn pushes onto this same vector, so
      // a reference to back() could dangle after a reallocation, and a later pop_back would remove
      // a new child instead of this task.
      Task task = stack_.back();
      stack_.pop_back();
      if (!task.fn(*this, task.a, task.b)) return false;
    }
    return true;
  }

 private:
  // One postponed comparison with its type erased. Both pointers refer to objects of the type for
  // which fn was instantiated, and neither owns what it points to.
  struct Task {
    // A plain function pointer cannot carry an object, so the walker is passed in; the call needs
    // it to queue further children.
    bool (*fn)(EqualityWalker&, const void*, const void*);
    const void* a;
    const void* b;
  };

  // The casts are valid only because child stores &thunk<T> together with two addresses of that
  // same T. Overload resolution on T then picks the eq to run, so a type that gets queued needs an
  // eq overload or the template fails to compile.
  template <class T>
  static bool thunk(EqualityWalker& w, const void* a, const void* b) {
    return w.eq(*static_cast<const T*>(a), *static_cast<const T*>(b));
  }

  // Defers the comparison of two children.
  template <class T>
  bool child(const T& a, const T& b) {
    // Only addresses are kept, so the arguments must be objects inside the trees, never
    // temporaries. The constant true lets callers put this in an && chain, where it says nothing
    // about whether the children match.
    stack_.push_back({&thunk<T>, &a, &b});
    return true;
  }
  // For child pointers that must be set: both are dereferenced without a null test. A field where
  // null means absent has to go through opt instead.
  template <class T>
  bool req(const T* a, const T* b) {
    return child(*a, *b);
  }
  template <class T>
  bool opt(const T* a, const T* b) {
    // Two absent children match and queue nothing; one absent and one present is a difference at
    // once. Two equal non-null pointers are still walked, because a shared node is not always
    // equal to itself: a NaN inside it differs from itself.
    if (a == nullptr || b == nullptr) return a == b;
    return child(*a, *b);
  }
  // Reduces an optional held by value to the pointer form above. The pointers lead into the
  // optionals themselves, so nothing is copied and they stay valid for a queued task.
  template <class T>
  bool opt(const std::optional<T>& a, const std::optional<T>& b) {
    return opt(a ? &*a : nullptr, b ? &*b : nullptr);
  }
  template <class T>
  bool list(const NodeList<T>& a, const NodeList<T>& b) {
    // The length test comes first so that b[i] stays in range below, and so that lists of
    // different length fail before anything is queued. Two empty lists match.
    if (a.size() != b.size()) return false;
    // The result of child is ignored because it is always true. The stack is last in, first out:
    // for three elements, the pair at index 2 is compared first.
    for (uint32_t i = 0; i < a.size(); ++i) child(a[i], b[i]);
    return true;
  }
  template <class... Ts>
  bool alternatives(const std::variant<Ts...>& a, const std::variant<Ts...>& b) {
    // Different alternatives differ whatever they hold: a call (index 16 in ExprVariant) against a
    // name (index 28) stops here. Equal indices are also what makes the std::get below valid.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          // The held record is queued, not compared here. Calling eq directly would nest one C++
          // frame chain per tree level, since wrappers such as PythonExpr pass through here at
          // each level.
          return child(x, std::get<X>(b));
        },
        a);
  }
  // node_index and range, in either declaration order.
  template <class T>
  static bool head(const T& a, const T& b) {
    // Position is part of equality: the same name at offsets 0..1 and 4..5 does not match. The
    // index is compared before the range, so the failure that equality.hpp describes for an index
    // of 0 does not depend on the ranges.
    return NodeIndex::eq(a.node_index, b.node_index) && a.range == b.range;
  }

  // Leaves.
  bool eq(const Identifier& a, const Identifier& b) { return head(a, b) && a.id == b.id; }
  // Compares no index or range of its own, only the text and the two expression offsets.
  bool eq(const DebugText& a, const DebugText& b) {
    return a.text == b.text && a.expression_start == b.expression_start && a.expression_end == b.expression_end;
  }
  // Needed because ExprCompare queues its operators through list, and the thunk for an element
  // looks for an eq overload.
  bool eq(const CompareOperator& a, const CompareOperator& b) { return a == b; }
  // Being a plain function, this wins over the variant template below, so numbers are settled on
  // the spot instead of being queued.
  bool eq(const Number& a, const Number& b) {
    // An Int and a Float never match, so 1 and 1.0 are different.
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<Int>(&a)) {
      const auto& y = std::get<Int>(b);
      // Decides which representation to read: once both sides agree, only the field in use is
      // compared. Big values are compared by their stored text, not as numbers.
      if (x->is_big() != y.is_big()) return false;
      return x->is_big() ? x->big_text == y.big_text : x->small == y.small;
    }
    if (const auto* x = std::get_if<Float>(&a)) return x->value == std::get<Float>(b).value;
    // Whatever is neither Int nor Float is taken to be Complex. A further alternative in Number
    // would need its own branch above, or std::get would throw here.
    const auto& x = std::get<Complex>(a);
    const auto& y = std::get<Complex>(b);
    return x.real == y.real && x.imag == y.imag;
  }
  // Lets a whole list be a root, as nodes_equal does with StmtList.
  template <class T>
  bool eq(const NodeList<T>& a, const NodeList<T>& b) {
    return list(a, b);
  }
  // Catches variants without an overload of their own, such as InterpolatedStringElement and
  // FStringPart.
  template <class... Ts>
  bool eq(const std::variant<Ts...>& a, const std::variant<Ts...>& b) {
    return alternatives(a, b);
  }

  // String records.
  bool eq(const StringLiteral& a, const StringLiteral& b) { return head(a, b) && a.value == b.value && a.flags == b.flags; }
  // The sizes must be tested before std::equal, whose three-iterator form reads as many bytes from
  // b as a has.
  bool eq(const BytesLiteral& a, const BytesLiteral& b) {
    return head(a, b) && a.flags == b.flags && a.value.size() == b.value.size() &&
           std::equal(a.value.begin(), a.value.end(), b.value.begin());
  }
  bool eq(const InterpolatedStringLiteralElement& a, const InterpolatedStringLiteralElement& b) {
    return head(a, b) && a.value == b.value;
  }
  // The conversion is settled before any child is queued. The debug text and the format spec may
  // be absent; the expression may not.
  bool eq(const InterpolatedElement& a, const InterpolatedElement& b) {
    return head(a, b) && a.conversion == b.conversion && opt(a.debug_text, b.debug_text) &&
           req(a.expression, b.expression) && opt(a.format_spec, b.format_spec);
  }
  bool eq(const InterpolatedStringFormatSpec& a, const InterpolatedStringFormatSpec& b) {
    return head(a, b) && list(a.elements, b.elements);
  }
  bool eq(const FString& a, const FString& b) { return head(a, b) && a.flags == b.flags && list(a.elements, b.elements); }
  bool eq(const TString& a, const TString& b) { return head(a, b) && a.flags == b.flags && list(a.elements, b.elements); }
  // The joined text is deliberately not compared (nor computed).
  bool eq(const ConcatenatedStringLiteral& a, const ConcatenatedStringLiteral& b) { return list(a.strings, b.strings); }
  // Values whose inner holds different alternatives are unequal even if their text would read the
  // same.
  bool eq(const StringLiteralValue& a, const StringLiteralValue& b) { return alternatives(a.inner, b.inner); }
  bool eq(const BytesLiteralValue& a, const BytesLiteralValue& b) { return alternatives(a.inner, b.inner); }
  bool eq(const FStringValue& a, const FStringValue& b) { return alternatives(a.inner, b.inner); }
  bool eq(const TStringValue& a, const TStringValue& b) { return alternatives(a.inner, b.inner); }

  // Records held by expressions.
  bool eq(const Arguments& a, const Arguments& b) { return head(a, b) && list(a.args, b.args) && list(a.keywords, b.keywords); }
  // The value is stored in the record, hence child rather than req. A missing arg stands for
  // `**value`, so it never matches a named keyword.
  bool eq(const Keyword& a, const Keyword& b) { return head(a, b) && opt(a.arg, b.arg) && child(a.value, b.value); }
  bool eq(const Comprehension& a, const Comprehension& b) {
    return head(a, b) && a.is_async == b.is_async && child(a.target, b.target) && child(a.iter, b.iter) &&
           list(a.ifs, b.ifs);
  }
  // There is no head check because a DictItem has neither an index nor a range; positions are
  // compared through its key and value.
  bool eq(const DictItem& a, const DictItem& b) { return opt(a.key, b.key) && child(a.value, b.value); }
  // Each parameter group is compared separately, so `a, b` (two in args) differs from `a, *, b`
  // (one in args, one in kwonlyargs).
  bool eq(const Parameters& a, const Parameters& b) {
    return head(a, b) && list(a.posonlyargs, b.posonlyargs) && list(a.args, b.args) && opt(a.vararg, b.vararg) &&
           list(a.kwonlyargs, b.kwonlyargs) && opt(a.kwarg, b.kwarg);
  }
  // The name is compared by a direct eq call. That is fine for records of fixed depth like
  // Identifier; anything that can contain expressions has to be queued.
  bool eq(const Parameter& a, const Parameter& b) {
    return head(a, b) && eq(a.name, b.name) && opt(a.annotation, b.annotation);
  }
  // Nests to a fixed depth, through Parameter to Identifier, while the annotation and the default
  // are queued.
  bool eq(const ParameterWithDefault& a, const ParameterWithDefault& b) {
    return head(a, b) && eq(a.parameter, b.parameter) && opt(a.default_, b.default_);
  }

  // Expressions.
  bool eq(const PythonExpr& a, const PythonExpr& b) { return alternatives(a.node, b.node); }
  bool eq(const ExprBoolOp& a, const ExprBoolOp& b) { return head(a, b) && a.op == b.op && list(a.values, b.values); }
  bool eq(const ExprNamed& a, const ExprNamed& b) { return head(a, b) && req(a.target, b.target) && req(a.value, b.value); }
  // Operands go through req, not ==. The operator== of equality.hpp calls nodes_equal, which would
  // start a walker inside this one and bring back recursion on long chains such as a + b + c.
  bool eq(const ExprBinOp& a, const ExprBinOp& b) {
    return head(a, b) && a.op == b.op && req(a.left, b.left) && req(a.right, b.right);
  }
  bool eq(const ExprUnaryOp& a, const ExprUnaryOp& b) { return head(a, b) && a.op == b.op && req(a.operand, b.operand); }
  // Null parameters match only null ones, so a lambda without a parameter list differs from one
  // that has a Parameters record, even an empty one.
  bool eq(const ExprLambda& a, const ExprLambda& b) {
    return head(a, b) && opt(a.parameters, b.parameters) && req(a.body, b.body);
  }
  bool eq(const ExprIf& a, const ExprIf& b) {
    return head(a, b) && req(a.test, b.test) && req(a.body, b.body) && req(a.orelse, b.orelse);
  }
  bool eq(const ExprDict& a, const ExprDict& b) { return head(a, b) && list(a.items, b.items); }
  bool eq(const ExprSet& a, const ExprSet& b) { return head(a, b) && list(a.elts, b.elts); }
  bool eq(const ExprListComp& a, const ExprListComp& b) {
    return head(a, b) && req(a.elt, b.elt) && list(a.generators, b.generators);
  }
  bool eq(const ExprSetComp& a, const ExprSetComp& b) {
    return head(a, b) && req(a.elt, b.elt) && list(a.generators, b.generators);
  }
  // The key is null for a `**value` element, hence opt; the value is present in both forms.
  bool eq(const ExprDictComp& a, const ExprDictComp& b) {
    return head(a, b) && opt(a.key, b.key) && req(a.value, b.value) && list(a.generators, b.generators);
  }
  bool eq(const ExprGenerator& a, const ExprGenerator& b) {
    return head(a, b) && a.parenthesized == b.parenthesized && req(a.elt, b.elt) && list(a.generators, b.generators);
  }
  bool eq(const ExprAwait& a, const ExprAwait& b) { return head(a, b) && req(a.value, b.value); }
  bool eq(const ExprYield& a, const ExprYield& b) { return head(a, b) && opt(a.value, b.value); }
  bool eq(const ExprYieldFrom& a, const ExprYieldFrom& b) { return head(a, b) && req(a.value, b.value); }
  // For `a < b < c` on both sides this queues five pairs: two operators, the left operand and two
  // comparators. Both list lengths are checked before the loop sees any of them.
  bool eq(const ExprCompare& a, const ExprCompare& b) {
    return head(a, b) && list(a.ops, b.ops) && req(a.left, b.left) && list(a.comparators, b.comparators);
  }
  // The arguments are part of the record, so they are compared directly. This adds one fixed
  // level, since eq on Arguments only queues its two lists.
  bool eq(const ExprCall& a, const ExprCall& b) { return head(a, b) && req(a.func, b.func) && eq(a.arguments, b.arguments); }
  bool eq(const ExprFString& a, const ExprFString& b) { return head(a, b) && eq(a.value, b.value); }
  bool eq(const ExprTString& a, const ExprTString& b) { return head(a, b) && eq(a.value, b.value); }
  bool eq(const ExprStringLiteral& a, const ExprStringLiteral& b) { return head(a, b) && eq(a.value, b.value); }
  bool eq(const ExprBytesLiteral& a, const ExprBytesLiteral& b) { return head(a, b) && eq(a.value, b.value); }
  bool eq(const ExprNumberLiteral& a, const ExprNumberLiteral& b) { return head(a, b) && eq(a.value, b.value); }
  bool eq(const ExprBooleanLiteral& a, const ExprBooleanLiteral& b) { return head(a, b) && a.value == b.value; }
  // The kind was already matched by alternatives, so only index and range remain; the same holds
  // for the ellipsis, pass, break and continue.
  bool eq(const ExprNoneLiteral& a, const ExprNoneLiteral& b) { return head(a, b); }
  bool eq(const ExprEllipsisLiteral& a, const ExprEllipsisLiteral& b) { return head(a, b); }
  bool eq(const ExprAttribute& a, const ExprAttribute& b) {
    return head(a, b) && a.ctx == b.ctx && eq(a.attr, b.attr) && req(a.value, b.value);
  }
  bool eq(const ExprSubscript& a, const ExprSubscript& b) {
    return head(a, b) && a.ctx == b.ctx && req(a.value, b.value) && req(a.slice, b.slice);
  }
  bool eq(const ExprStarred& a, const ExprStarred& b) { return head(a, b) && a.ctx == b.ctx && req(a.value, b.value); }
  bool eq(const ExprName& a, const ExprName& b) { return head(a, b) && a.ctx == b.ctx && a.id == b.id; }
  bool eq(const ExprList& a, const ExprList& b) { return head(a, b) && a.ctx == b.ctx && list(a.elts, b.elts); }
  // Parentheses count: `1, 2` and `(1, 2)` differ by this flag, apart from their ranges.
  bool eq(const ExprTuple& a, const ExprTuple& b) {
    return head(a, b) && a.ctx == b.ctx && a.parenthesized == b.parenthesized && list(a.elts, b.elts);
  }
  // `1:` against `:1` fails at lower, where one side is null, before upper is looked at.
  bool eq(const ExprSlice& a, const ExprSlice& b) {
    return head(a, b) && opt(a.lower, b.lower) && opt(a.upper, b.upper) && opt(a.step, b.step);
  }
  bool eq(const ExprIpyEscapeCommand& a, const ExprIpyEscapeCommand& b) {
    return head(a, b) && a.kind == b.kind && a.value == b.value;
  }

  // Patterns and type parameters.
  bool eq(const PythonPattern& a, const PythonPattern& b) { return alternatives(a.node, b.node); }
  bool eq(const PatternMatchValue& a, const PatternMatchValue& b) { return head(a, b) && req(a.value, b.value); }
  bool eq(const PatternMatchSingleton& a, const PatternMatchSingleton& b) { return head(a, b) && a.value == b.value; }
  bool eq(const PatternMatchSequence& a, const PatternMatchSequence& b) {
    return head(a, b) && list(a.patterns, b.patterns);
  }
  // Keys and patterns are separate lists, each with its own length check; rest may be absent.
  bool eq(const PatternMatchMapping& a, const PatternMatchMapping& b) {
    return head(a, b) && list(a.keys, b.keys) && list(a.patterns, b.patterns) && opt(a.rest, b.rest);
  }
  bool eq(const PatternMatchClass& a, const PatternMatchClass& b) {
    return head(a, b) && req(a.cls, b.cls) && eq(a.arguments, b.arguments);
  }
  bool eq(const PatternMatchStar& a, const PatternMatchStar& b) { return head(a, b) && opt(a.name, b.name); }
  // Both parts are optional, and each must be present on both sides or on neither.
  bool eq(const PatternMatchAs& a, const PatternMatchAs& b) {
    return head(a, b) && opt(a.pattern, b.pattern) && opt(a.name, b.name);
  }
  bool eq(const PatternMatchOr& a, const PatternMatchOr& b) { return head(a, b) && list(a.patterns, b.patterns); }
  bool eq(const PatternArguments& a, const PatternArguments& b) {
    return head(a, b) && list(a.patterns, b.patterns) && list(a.keywords, b.keywords);
  }
  bool eq(const PatternKeyword& a, const PatternKeyword& b) {
    return head(a, b) && eq(a.attr, b.attr) && child(a.pattern, b.pattern);
  }
  bool eq(const TypeParam& a, const TypeParam& b) { return alternatives(a.node, b.node); }
  // The name is settled at once, while the bound and the default are queued if both sides have
  // them.
  bool eq(const TypeParamTypeVar& a, const TypeParamTypeVar& b) {
    return head(a, b) && eq(a.name, b.name) && opt(a.bound, b.bound) && opt(a.default_, b.default_);
  }
  bool eq(const TypeParamTypeVarTuple& a, const TypeParamTypeVarTuple& b) {
    return head(a, b) && eq(a.name, b.name) && opt(a.default_, b.default_);
  }
  bool eq(const TypeParamParamSpec& a, const TypeParamParamSpec& b) {
    return head(a, b) && eq(a.name, b.name) && opt(a.default_, b.default_);
  }
  bool eq(const TypeParams& a, const TypeParams& b) { return head(a, b) && list(a.type_params, b.type_params); }

  // Statements and clauses.
  bool eq(const PythonStmt& a, const PythonStmt& b) { return alternatives(a.node, b.node); }
  // The flag and the name come first because they can reject a pair without queuing anything. The
  // body is queued last, so its final statement is the next pair the loop takes.
  bool eq(const StmtFunctionDef& a, const StmtFunctionDef& b) {
    return head(a, b) && a.is_async == b.is_async && eq(a.name, b.name) && list(a.decorator_list, b.decorator_list) &&
           opt(a.type_params, b.type_params) && req(a.parameters, b.parameters) && opt(a.returns, b.returns) &&
           list(a.body, b.body);
  }
  // Unlike in a call, the arguments are a pointer here: null and an empty Arguments record are not
  // equal.
  bool eq(const StmtClassDef& a, const StmtClassDef& b) {
    return head(a, b) && eq(a.name, b.name) && list(a.decorator_list, b.decorator_list) &&
           opt(a.type_params, b.type_params) && opt(a.arguments, b.arguments) && list(a.body, b.body);
  }
  bool eq(const StmtReturn& a, const StmtReturn& b) { return head(a, b) && opt(a.value, b.value); }
  bool eq(const StmtDelete& a, const StmtDelete& b) { return head(a, b) && list(a.targets, b.targets); }
  // The name is a required node behind a pointer, not an Identifier held in the record, so it is
  // queued.
  bool eq(const StmtTypeAlias& a, const StmtTypeAlias& b) {
    return head(a, b) && req(a.name, b.name) && opt(a.type_params, b.type_params) && req(a.value, b.value);
  }
  // `a = b = 1` has two targets and `a = 1` has one, so the list sizes already tell them apart.
  bool eq(const StmtAssign& a, const StmtAssign& b) { return head(a, b) && list(a.targets, b.targets) && req(a.value, b.value); }
  bool eq(const StmtAugAssign& a, const StmtAugAssign& b) {
    return head(a, b) && a.op == b.op && req(a.target, b.target) && req(a.value, b.value);
  }
  // The value is optional: `x: int` and `x: int = 1` differ because only one side has it.
  bool eq(const StmtAnnAssign& a, const StmtAnnAssign& b) {
    return head(a, b) && a.simple == b.simple && req(a.target, b.target) && req(a.annotation, b.annotation) &&
           opt(a.value, b.value);
  }
  bool eq(const StmtFor& a, const StmtFor& b) {
    return head(a, b) && a.is_async == b.is_async && req(a.target, b.target) && req(a.iter, b.iter) &&
           list(a.body, b.body) && list(a.orelse, b.orelse);
  }
  bool eq(const StmtWhile& a, const StmtWhile& b) {
    return head(a, b) && req(a.test, b.test) && list(a.body, b.body) && list(a.orelse, b.orelse);
  }
  // The elif and else branches form one flat list, so a long elif chain adds list entries rather
  // than depth.
  bool eq(const StmtIf& a, const StmtIf& b) {
    return head(a, b) && req(a.test, b.test) && list(a.body, b.body) && list(a.elif_else_clauses, b.elif_else_clauses);
  }
  bool eq(const StmtWith& a, const StmtWith& b) {
    return head(a, b) && a.is_async == b.is_async && list(a.items, b.items) && list(a.body, b.body);
  }
  bool eq(const StmtMatch& a, const StmtMatch& b) { return head(a, b) && req(a.subject, b.subject) && list(a.cases, b.cases); }
  bool eq(const StmtRaise& a, const StmtRaise& b) { return head(a, b) && opt(a.exc, b.exc) && opt(a.cause, b.cause); }
  bool eq(const StmtTry& a, const StmtTry& b) {
    return head(a, b) && a.is_star == b.is_star && list(a.body, b.body) && list(a.handlers, b.handlers) &&
           list(a.orelse, b.orelse) && list(a.finalbody, b.finalbody);
  }
  bool eq(const StmtAssert& a, const StmtAssert& b) { return head(a, b) && req(a.test, b.test) && opt(a.msg, b.msg); }
  bool eq(const StmtImport& a, const StmtImport& b) { return head(a, b) && a.is_lazy == b.is_lazy && list(a.names, b.names); }
  // The level is compared as well as the module, which may be absent, so `from . import x` and
  // `from .. import x` differ.
  bool eq(const StmtImportFrom& a, const StmtImportFrom& b) {
    return head(a, b) && a.level == b.level && a.is_lazy == b.is_lazy && opt(a.module, b.module) &&
           list(a.names, b.names);
  }
  bool eq(const StmtGlobal& a, const StmtGlobal& b) { return head(a, b) && list(a.names, b.names); }
  bool eq(const StmtNonlocal& a, const StmtNonlocal& b) { return head(a, b) && list(a.names, b.names); }
  bool eq(const StmtExpr& a, const StmtExpr& b) { return head(a, b) && req(a.value, b.value); }
  bool eq(const StmtPass& a, const StmtPass& b) { return head(a, b); }
  bool eq(const StmtBreak& a, const StmtBreak& b) { return head(a, b); }
  bool eq(const StmtContinue& a, const StmtContinue& b) { return head(a, b); }
  bool eq(const StmtIpyEscapeCommand& a, const StmtIpyEscapeCommand& b) {
    return head(a, b) && a.kind == b.kind && a.value == b.value;
  }
  bool eq(const Decorator& a, const Decorator& b) { return head(a, b) && child(a.expression, b.expression); }
  bool eq(const ExceptHandler& a, const ExceptHandler& b) {
    return head(a, b) && opt(a.type, b.type) && opt(a.name, b.name) && list(a.body, b.body);
  }
  // The test is absent for an else branch, so `elif x:` never matches `else:`.
  bool eq(const ElifElseClause& a, const ElifElseClause& b) {
    return head(a, b) && opt(a.test, b.test) && list(a.body, b.body);
  }
  bool eq(const WithItem& a, const WithItem& b) {
    return head(a, b) && child(a.context_expr, b.context_expr) && opt(a.optional_vars, b.optional_vars);
  }
  // The pattern is stored in the record and always queued; a guard on one side only is a
  // difference.
  bool eq(const MatchCase& a, const MatchCase& b) {
    return head(a, b) && child(a.pattern, b.pattern) && opt(a.guard, b.guard) && list(a.body, b.body);
  }
  // `import a` and `import a as a` differ, because asname is present on one side only.
  bool eq(const Alias& a, const Alias& b) { return head(a, b) && eq(a.name, b.name) && opt(a.asname, b.asname); }

  // Pairs still to be compared, empty when run starts. Siblings wait here together, so its size
  // depends on the width of the nodes as well as on the depth of the tree.
  std::vector<Task> stack_;
};

}  // namespace

// Each call builds its own walker, so pairs left over from an unequal result disappear with it.
// The definition is visible only in this source file, which is why the instantiations below are
// needed.
template <EqualityComparableNode T>
bool nodes_equal(const T& a, const T& b) {
  return EqualityWalker().run(a, b);
}

// This list has to match EqualityComparableNode in equality.hpp. A type added only to the concept
// compiles at the caller but fails at link time.
template bool nodes_equal(const PythonExpr&, const PythonExpr&);
template bool nodes_equal(const PythonStmt&, const PythonStmt&);
template bool nodes_equal(const PythonPattern&, const PythonPattern&);
// No overload names StmtList; the NodeList template handles it.
template bool nodes_equal(const StmtList&, const StmtList&);
template bool nodes_equal(const ElifElseClause&, const ElifElseClause&);
template bool nodes_equal(const MatchCase&, const MatchCase&);
template bool nodes_equal(const ExceptHandler&, const ExceptHandler&);
template bool nodes_equal(const WithItem&, const WithItem&);
template bool nodes_equal(const Decorator&, const Decorator&);
template bool nodes_equal(const Alias&, const Alias&);
template bool nodes_equal(const TypeParams&, const TypeParams&);
template bool nodes_equal(const TypeParam&, const TypeParam&);
template bool nodes_equal(const PatternArguments&, const PatternArguments&);
template bool nodes_equal(const PatternKeyword&, const PatternKeyword&);
template bool nodes_equal(const Arguments&, const Arguments&);
template bool nodes_equal(const Keyword&, const Keyword&);
template bool nodes_equal(const Comprehension&, const Comprehension&);
template bool nodes_equal(const Parameters&, const Parameters&);
template bool nodes_equal(const Parameter&, const Parameter&);
template bool nodes_equal(const ParameterWithDefault&, const ParameterWithDefault&);
template bool nodes_equal(const Identifier&, const Identifier&);
template bool nodes_equal(const DictItem&, const DictItem&);
template bool nodes_equal(const Number&, const Number&);
template bool nodes_equal(const DebugText&, const DebugText&);
template bool nodes_equal(const StringLiteral&, const StringLiteral&);
template bool nodes_equal(const BytesLiteral&, const BytesLiteral&);
template bool nodes_equal(const FString&, const FString&);
template bool nodes_equal(const TString&, const TString&);
// Resolved by the variant template of eq, as is FStringPart below.
template bool nodes_equal(const InterpolatedStringElement&, const InterpolatedStringElement&);
template bool nodes_equal(const InterpolatedElement&, const InterpolatedElement&);
template bool nodes_equal(const InterpolatedStringLiteralElement&, const InterpolatedStringLiteralElement&);
template bool nodes_equal(const InterpolatedStringFormatSpec&, const InterpolatedStringFormatSpec&);
template bool nodes_equal(const FStringPart&, const FStringPart&);
template bool nodes_equal(const StringLiteralValue&, const StringLiteralValue&);
template bool nodes_equal(const BytesLiteralValue&, const BytesLiteralValue&);
template bool nodes_equal(const FStringValue&, const FStringValue&);
template bool nodes_equal(const TStringValue&, const TStringValue&);
template bool nodes_equal(const ConcatenatedStringLiteral&, const ConcatenatedStringLiteral&);

}  // namespace vesk::python_ast
