// The expression transformer: rewrites one parsed expression in place into
// sandbox calls and records the names it reads and assigns.
//
// The walk visits children before it replaces their parent, in the order a
// recursive walk would: it runs on an explicit stack of tasks (visit a node,
// finish a node once its children are done, open or close a scope), so a
// 100,000-term operator chain or attribute chain needs no C stack. Only the
// format-spec nesting of one replacement field is followed recursively; the
// parser's nesting budget bounds it.
//
// Scopes. Comprehension targets and lambda parameters bind Python names, and
// a read of such a name stays a bare name. A comprehension's first iterable
// is evaluated in the enclosing scope, so it is rewritten there; its
// conditions, its later iterables and its element see all of its targets.
// Lambda defaults are rewritten in the enclosing scope, the body in a scope
// that adds every parameter and every name the body binds with `:=`
// (lambda_locals.hpp): such a `:=` stays a `:=` and binds the lambda's own
// local, as in Python, where only a `:=` outside every lambda becomes an
// `assign` into the evaluation's scope. As in CPython, a `:=` may not rebind
// an iteration variable of a comprehension in the same lambda (or outside
// every lambda), nor (a refusal of ours) a parameter of the lambda it is
// in, and none stands in a comprehension's iterable. Bindings are counted in one table with an undo
// list per open scope, so a lookup costs the same at any depth.
//
// Refusals do not stop the walk: the refused node stays as it is (its
// children as far as they were rewritten, a refused comprehension or lambda
// body unvisited) and a later refusal replaces an earlier one. The one
// exception is nesting: CPython's compiler recurses once per level of the
// rewritten expression and once per comprehension clause, unchecked in
// places, and its tokenizer stops at 200 open brackets. So every node and
// every clause is given its depth in the rewritten expression (each child
// one level below its parent, a node that becomes a sandbox call two more
// for its range tuple, a replacement field two to five below its string,
// every `for` and `if` clause of a comprehension one below the previous
// clause, the element below the last), and the first one past
// `kMaxNestingDepth` ends the walk with "Validation Error: Expression is
// nested too deeply at byte range S..E" over it (caller's offsets). The
// depth bounds the brackets of the rewritten source, since no child sits
// more than one bracket below its parent, so whatever passes compiles.
// Flat lists (arguments, elements, `and`/`or` values, comparators) cost one
// level whatever their length; left-nested chains (`a+a+…`, `a.b.c…`,
// `a[0][0]…`, `f()()…`) cost one level per operand or step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "python_ast/nodes.hpp"
#include "python_safe_eval/safe_eval.hpp"
#include "python_safe_eval/sandbox_nodes.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::python_safe_eval {

// A name read or assigned, with its wrapped-text range.
struct NameRecord {
  std::string_view name;
  vesk::TextRange range;
};

// The deepest level a node of the rewritten expression may sit at (the
// root is level 0). CPython's tokenizer refuses 200 nested brackets and its
// compiler's own recursion gives out in the thousands.
inline constexpr uint32_t kMaxNestingDepth = 180;

class SafeEvalTransformer {
 public:
  // With `rewrite` false the walk only checks and records: it refuses and
  // records exactly as the rewriting walk does (every refusal is decided on
  // a subtree not yet rewritten), but leaves the tree as parsed.
  // With `written_out` (the tree is only written out as source afterwards)
  // the calls of names and plain replacement fields are made as their source
  // text (see NodeFactory).
  // `user_length` bounds the user ranges (see NodeFactory).
  SafeEvalTransformer(vesk::python_ast::Arena& arena, uint32_t wrap_prefix_len, bool rewrite = true,
                      bool written_out = false, uint32_t user_length = UINT32_MAX)
      : nodes_(arena, wrap_prefix_len, written_out, user_length), rewrite_(rewrite) {}

  // Rewrites `expr` (and everything below it) in place. Never fails; a
  // refusal is left in `error()`.
  void visit_expr(vesk::python_ast::PythonExpr& expr);

  // Checks a loop clause as the comprehension the host runs it in: starred
  // targets are names (CPython's own refusals of them apply), and only the
  // refusals CPython itself makes count (messages that begin "SyntaxError: "),
  // the first one; the others were made of the clause's parts one by one.
  void check_as_loop_clause() { loop_clause_ = true; }

  void set_error(std::string message) {
    if (!loop_clause_) {
      error_ = std::move(message);
      error_range_.reset();
    } else if (!error_ && message.starts_with("SyntaxError: ")) {
      error_ = std::move(message);
    }
  }
  const std::optional<std::string>& error() const { return error_; }
  // The caller's range of the construct the error names, when it names one.
  const std::optional<RefusedRange>& error_range() const { return error_range_; }
  const std::vector<NameRecord>& used() const { return used_; }
  const std::vector<NameRecord>& assigned() const { return assigned_; }
  std::vector<NameRecord> take_used() { return std::move(used_); }
  std::vector<NameRecord> take_assigned() { return std::move(assigned_); }
  // About the length of the source the rewrite adds (see NodeFactory).
  size_t written_bytes() const { return nodes_.written_bytes(); }

 private:
  enum class TaskKind : uint8_t { Visit, Finish, LambdaBody, PushScope, PopScope, TooDeep };
  enum class BindingKind : uint8_t { Comprehension, LambdaParameter };
  struct Task {
    TaskKind kind;
    vesk::python_ast::PythonExpr* expr;  // Visit, Finish, LambdaBody
    uint32_t scope = 0;                  // PushScope: index into pending_scopes_
    uint32_t depth = 0;                  // Visit, LambdaBody: level in the rewritten expression
    bool in_iterable = false;            // Visit, LambdaBody: inside a comprehension's iterable
  };
  // How many open scopes bind a name, of each kind, and the lambda level
  // (open lambda scopes, see `lambda_level_`) of the innermost comprehension
  // and parameter binding.
  struct Binding {
    uint32_t comprehension = 0;
    uint32_t lambda_parameter = 0;
    uint32_t lambda_local = 0;
    uint32_t comprehension_level = 0;
    uint32_t parameter_level = 0;
  };
  struct PendingScope {
    BindingKind kind;
    std::vector<std::string_view> names;
    std::vector<std::string_view> locals;  // a lambda's `:=` targets
    std::vector<uint32_t> saved_levels;    // the levels `names` replaced while open
  };

  void visit(vesk::python_ast::PythonExpr& expr, uint32_t depth);
  void finish(vesk::python_ast::PythonExpr& expr);
  void visit_comprehension(vesk::python_ast::PythonExpr& expr, vesk::python_ast::NodeList<vesk::python_ast::Comprehension> generators,
                           uint32_t depth);
  void visit_lambda_body(vesk::python_ast::PythonExpr& expr, uint32_t depth);
  void visit_interpolated(vesk::python_ast::PythonExpr& expr, uint32_t depth);
  void finish_named(vesk::python_ast::PythonExpr& expr);
  // Refuses the construct at `range` (wrapped-text offsets) as nested too
  // deeply and ends the walk.
  void refuse_construct(std::string_view what, const vesk::python_ast::PythonExpr& construct);
  void refuse_too_deep(vesk::TextRange range);
  // Refuses with `message` followed by " at byte range S..E", the caller's
  // range of `range` (wrapped-text offsets), which the error carries too.
  void refuse_at(std::string_view message, vesk::TextRange range);

  void push_visit(vesk::python_ast::PythonExpr* expr, uint32_t depth) {
    tasks_.push_back({TaskKind::Visit, expr, 0, depth, in_iterable_});
  }
  // A check-only walk finishes nothing but assignment expressions (their
  // refusals are decided when they finish).
  void push_finish(vesk::python_ast::PythonExpr* expr) {
    if (rewrite_ || expr->is<vesk::python_ast::ExprNamed>()) tasks_.push_back({TaskKind::Finish, expr});
  }
  uint32_t add_pending_scope(BindingKind kind, std::vector<std::string_view> names,
                             std::vector<std::string_view> locals = {});
  void open_scope(uint32_t pending);
  void close_scope();

  bool is_bound(std::string_view name) const;
  const Binding* binding(std::string_view name) const;

  NodeFactory nodes_;
  bool rewrite_;
  bool loop_clause_ = false;
  std::optional<std::string> error_;
  std::optional<RefusedRange> error_range_;
  std::vector<vesk::TextRange> too_deep_ranges_;  // TooDeep tasks: the clause refused
  std::vector<NameRecord> used_;
  std::vector<NameRecord> assigned_;
  // The task stack starts in a buffer of the transformer's own (a template
  // expression needs a few dozen tasks); a deeper walk grows it on the heap.
  static constexpr size_t kInlineTasks = 32;
  alignas(std::max_align_t) std::array<std::byte, kInlineTasks * sizeof(Task)> task_buffer_;
  std::pmr::monotonic_buffer_resource task_memory_{task_buffer_.data(), task_buffer_.size()};
  std::pmr::vector<Task> tasks_{&task_memory_};
  std::vector<PendingScope> pending_scopes_;
  std::vector<uint32_t> open_scopes_;  // indices into pending_scopes_
  support::TextViewMap<Binding> bindings_;
  uint32_t lambda_level_ = 0;  // lambda scopes open
  bool in_iterable_ = false;   // the task being run is inside a comprehension's iterable
};

}  // namespace zarvo::python_safe_eval
