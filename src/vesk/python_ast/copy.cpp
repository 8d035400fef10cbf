// The deep-copy walker.
//
// A node is first copied shallowly into the arena (a plain struct copy, whose
// pointers still lead into the source tree); a fix-up task on the copy then
// replaces each of its references by a fresh shallow copy and queues a
// fix-up for that copy in turn. The tasks sit on an explicit stack, so no
// C++ recursion follows the tree's depth.
#include "python_ast/copy.hpp"

#include <vector>

namespace vesk::python_ast {
namespace {

// Drives the copy through type-erased tasks: `run` pops one, its thunk restores the node's type,
// and overload resolution picks the matching `fix`. A `fix` patches one copied node in place, with
// `dup` for what lies behind a pointer or list, `queue` for a record held inline and `text` for
// string views. The stack holds bare pointers, so arena objects must keep their address during the
// walk. Tasks pop last in, first out, but the order does not matter, since each one patches only
// its own node.
class CopyWalker {
 public:
  explicit CopyWalker(Arena& arena) : arena_(arena) {}

  PythonExpr* run(const PythonExpr& source) {
    PythonExpr* root = arena_.make(PythonExpr(source));
    queue(*root);
    while (!stack_.empty()) {
      // Copied out before the pop, because the call may queue more tasks and make the vector
      // reallocate.
      Task task = stack_.back();
      stack_.pop_back();
      task.fn(*this, task.node);
    }
    return root;
  }

 private:
  // `fn` must be the thunk instantiated for the real type of `node`; `queue` is what keeps the two
  // matched.
  struct Task {
    void (*fn)(CopyWalker&, void*);
    void* node;
  };

  template <class T>
  static void thunk(CopyWalker& w, void* node) {
    w.fix(*static_cast<T*>(node));
  }
  template <class T>
  void queue(T& node) {
    // Only the address is kept, so `node` must live in the arena, directly or inside an arena
    // object, and not be a local.
    stack_.push_back({&thunk<T>, &node});
  }
  // Replaces `pointer` (when not null) by a fixed-up copy of its target.
  template <class T>
  void dup(T*& pointer) {
    if (pointer == nullptr) return;
    // The right side still reads the source's target; after the assignment the pointer leads to
    // the copy, which is the one queued.
    pointer = arena_.make(T(*pointer));
    queue(*pointer);
  }
  template <class T>
  void dup(NodeList<T>& list) {
    NodeList<T> copy = arena_.make_list(std::span<const T>(list.data, list.size()));
    // Must precede the loop: the queued addresses have to be those of the new elements, or the
    // fix-ups would patch the source's list.
    list = copy;
    for (T& element : list) queue(element);
  }
  template <class T>
  void dup(std::optional<T>& value) {
    // The value sits inside the struct that was already copied, so it needs a fix-up but no
    // allocation of its own.
    if (value) queue(*value);
  }
  void text(std::string_view& value) { value = arena_.copy_text(value); }

  // Leaves.
  void fix(Identifier& n) { text(n.id.text); }
  // Nothing to patch, yet the overload is needed: `dup(n.ops)` of a comparison queues each
  // operator, and its thunk calls `fix`.
  void fix(CompareOperator&) {}
  void fix(DebugText& n) { text(n.text); }
  void fix(Number& n) {
    // Only a big integer refers to text outside the record; the other numbers are complete after
    // the plain copy.
    if (auto* i = std::get_if<Int>(&n); i != nullptr && i->is_big()) text(i->big_text);
  }

  // String records.
  void fix(StringLiteral& n) { text(n.value); }
  void fix(BytesLiteral& n) { n.value = arena_.copy_bytes(n.value); }
  void fix(InterpolatedStringLiteralElement& n) { text(n.value); }
  void fix(InterpolatedElement& n) {
    dup(n.expression);
    dup(n.debug_text);
    dup(n.format_spec);
  }
  void fix(InterpolatedStringFormatSpec& n) { dup(n.elements); }
  void fix(InterpolatedStringElement& n) {
    std::visit([this](auto& element) { queue(element); }, n);
  }
  void fix(FString& n) { dup(n.elements); }
  void fix(TString& n) { dup(n.elements); }
  void fix(FStringPart& n) {
    std::visit([this](auto& part) { queue(part); }, n);
  }
  void fix(ConcatenatedStringLiteral& n) {
    dup(n.strings);
    // The plain copy still points to the source's cell, so the cell is duplicated first and only
    // the duplicate is rebound. `n.value` must not be null.
    n.value = arena_.make(JoinedTextCell(*n.value));
    n.value->rebind(arena_);
  }
  template <class Single, class Concatenated>
  void fix_value(std::variant<Single, Concatenated>& inner) {
    if (auto* single = std::get_if<Single>(&inner)) {
      queue(*single);
    } else {
      auto& parts = std::get<Concatenated>(inner);
      // The concatenated form is either one inline record, which is queued, or a node list, which
      // is duplicated. The choice is made at compile time because neither call would compile for
      // the other type.
      if constexpr (std::is_same_v<Concatenated, ConcatenatedStringLiteral>) {
        queue(parts);
      } else {
        dup(parts);
      }
    }
  }

  // Records held by expressions.
  void fix(Arguments& n) {
    dup(n.args);
    dup(n.keywords);
  }
  void fix(Keyword& n) {
    dup(n.arg);
    // `value` is held inline, not by pointer, so it was copied along with the keyword and only
    // needs its own fix-up.
    queue(n.value);
  }
  void fix(Comprehension& n) {
    queue(n.target);
    queue(n.iter);
    dup(n.ifs);
  }
  void fix(DictItem& n) {
    dup(n.key);
    queue(n.value);
  }
  void fix(Parameters& n) {
    dup(n.posonlyargs);
    dup(n.args);
    dup(n.vararg);
    dup(n.kwonlyargs);
    dup(n.kwarg);
  }
  void fix(Parameter& n) {
    // A direct call is fine here, since an identifier is a leaf and the nesting stays fixed
    // whatever the tree's depth.
    fix(n.name);
    dup(n.annotation);
  }
  void fix(ParameterWithDefault& n) {
    fix(n.parameter);
    dup(n.default_);
  }

  // Expressions.
  void fix(PythonExpr& e) {
    // `fix_expr` runs at once on the record inside `e`, but it only queues child expressions, so
    // the call depth stays constant.
    std::visit([this](auto& record) { fix_expr(record); }, e.node);
  }
  void fix_expr(ExprBoolOp& n) { dup(n.values); }
  void fix_expr(ExprNamed& n) { dup(n.target), dup(n.value); }
  void fix_expr(ExprBinOp& n) { dup(n.left), dup(n.right); }
  void fix_expr(ExprUnaryOp& n) { dup(n.operand); }
  void fix_expr(ExprLambda& n) { dup(n.parameters), dup(n.body); }
  void fix_expr(ExprIf& n) { dup(n.test), dup(n.body), dup(n.orelse); }
  void fix_expr(ExprDict& n) { dup(n.items); }
  void fix_expr(ExprSet& n) { dup(n.elts); }
  void fix_expr(ExprListComp& n) { dup(n.elt), dup(n.generators); }
  void fix_expr(ExprSetComp& n) { dup(n.elt), dup(n.generators); }
  void fix_expr(ExprDictComp& n) { dup(n.key), dup(n.value), dup(n.generators); }
  void fix_expr(ExprGenerator& n) { dup(n.elt), dup(n.generators); }
  void fix_expr(ExprAwait& n) { dup(n.value); }
  void fix_expr(ExprYield& n) { dup(n.value); }
  void fix_expr(ExprYieldFrom& n) { dup(n.value); }
  void fix_expr(ExprCompare& n) { dup(n.left), dup(n.ops), dup(n.comparators); }
  // The arguments are part of the call record, so they are patched directly; their elements still
  // go through the stack.
  void fix_expr(ExprCall& n) { dup(n.func), fix(n.arguments); }
  void fix_expr(ExprFString& n) { fix_value(n.value.inner); }
  void fix_expr(ExprTString& n) { fix_value(n.value.inner); }
  void fix_expr(ExprStringLiteral& n) { fix_value(n.value.inner); }
  void fix_expr(ExprBytesLiteral& n) { fix_value(n.value.inner); }
  void fix_expr(ExprNumberLiteral& n) { fix(n.value); }
  void fix_expr(ExprBooleanLiteral&) {}
  void fix_expr(ExprNoneLiteral&) {}
  void fix_expr(ExprEllipsisLiteral&) {}
  void fix_expr(ExprAttribute& n) { dup(n.value), fix(n.attr); }
  void fix_expr(ExprSubscript& n) { dup(n.value), dup(n.slice); }
  void fix_expr(ExprStarred& n) { dup(n.value); }
  void fix_expr(ExprName& n) { text(n.id.text); }
  void fix_expr(ExprList& n) { dup(n.elts); }
  void fix_expr(ExprTuple& n) { dup(n.elts); }
  void fix_expr(ExprSlice& n) { dup(n.lower), dup(n.upper), dup(n.step); }
  void fix_expr(ExprIpyEscapeCommand& n) { text(n.value); }

  Arena& arena_;
  std::vector<Task> stack_;
};

}  // namespace

// The walker is a temporary that ends with this statement; the returned tree lives in `arena` and
// is valid as long as that is.
PythonExpr* copy_expr(const PythonExpr& source, Arena& arena) { return CopyWalker(arena).run(source); }

}  // namespace vesk::python_ast
