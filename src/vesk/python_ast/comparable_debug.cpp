// The comparison form's text writer.
//
// Same scheme as the tree's debug text: an explicit stack of (function,
// value) items. Leaves write themselves when popped; records list their
// pieces (fixed texts, fields, list entries) into a scratch sequence that is
// pushed back in reverse, so pieces come out in order without recursion.
// Texts are escaped by the tree's own `debug_quoted_text`.
#include "python_ast/comparable_debug.hpp"

#include <fmt/format.h>

#include <vector>

#include "python_ast/debug_text.hpp"

namespace vesk::python_ast {

namespace comparable {
namespace {

// Writes a comparison form as one line of text without recursing, however deep the form nests.
// `run` pops an item and calls its function; the `render` behind it either appends to `out_` at
// once or queues pieces in `seq_` through `t`, `v`, `opt` and `list`, which `run` then moves to
// the stack. Text appended directly comes out ahead of pieces queued by the same `render`, so a
// method should keep to one of the two ways. Queued pieces are bare addresses, so the form must
// stay alive and unchanged until `run` returns.
class FormWriter {
 public:
  explicit FormWriter(std::string& out) : out_(out) {}

  void run(const Form& root) {
    stack_.push_back({&thunk<Form>, &root});
    while (!stack_.empty()) {
      // Copied rather than referenced, because `pop_back` ends the life of the stack's own entry
      // before the function is called.
      Item item = stack_.back();
      stack_.pop_back();
      item.fn(*this, item.value);
      // Goes from last to first so that the first piece ends on top. Pieces a, b, c are pushed as
      // c, b, a, and whatever a expands to is written in full before b is popped.
      for (size_t i = seq_.size(); i > 0; --i) stack_.push_back(seq_[i - 1]);
      // Without this, the next item would push the same pieces a second time.
      seq_.clear();
    }
  }

 private:
  struct Item {
    // The function casts `value` back to the type it was queued with, so the two must be set as a
    // pair: `text_thunk` expects a C string, `name_thunk` a form, `thunk<T>` a T.
    void (*fn)(FormWriter&, const void*);
    const void* value;
  };

  // The static type T picks the `render` overload, so whatever is queued with `v` needs a `render`
  // of its own.
  template <class T>
  static void thunk(FormWriter& w, const void* value) {
    w.render(*static_cast<const T*>(value));
  }
  static void text_thunk(FormWriter& w, const void* value) { w.out_ += static_cast<const char*>(value); }
  // Writes the variant name alone. Queuing the form with `thunk<Form>` instead would expand it
  // again each time it was popped, and the loop would not end.
  static void name_thunk(FormWriter& w, const void* value) {
    w.out_ += form_variant_name(static_cast<const Form*>(value)->tag());
  }

  // Keeps the pointer, not the characters. The callers here pass string literals, which live as
  // long as the program.
  void t(const char* text) { seq_.push_back({&text_thunk, text}); }
  // Stores the address of `value`, which is read after the calling `render` has returned. Pass a
  // field or a dereferenced child of the form, never a temporary.
  template <class T>
  void v(const T& value) {
    seq_.push_back({&thunk<T>, &value});
  }
  template <class T>
  void opt(const T* value) {
    if (value == nullptr) {
      t("None");
    } else {
      // The comma operator runs its operands from left to right, so pieces are queued in the order
      // in which they are written here. The record methods below rely on the same guarantee.
      t("Some("), v(*value), t(")");
    }
  }
  template <class T>
  void opt(const std::optional<T>& value) {
    // Points into the optional's own storage, so nothing is copied and the address stays good
    // while the form lives.
    opt(value ? &*value : nullptr);
  }
  // Queues all brackets, entries and separators in one go: three entries give seven pieces, and an
  // empty list gives `[]`.
  template <class T>
  void list(const NodeList<T>& items) {
    t("[");
    for (uint32_t i = 0; i < items.size(); ++i) {
      if (i != 0) t(", ");
      v(items[i]);
    }
    t("]");
  }

  // Leaves.
  void render(const std::string_view& text) { debug_comparable_text(text, out_); }
  void render(const bool& b) { out_ += b ? "true" : "false"; }
  void render(const BoolOperator& op) { out_ += variant_name(op); }
  void render(const Operator& op) { out_ += variant_name(op); }
  void render(const UnaryOperator& op) { out_ += variant_name(op); }
  void render(const CompareOperator& op) { out_ += variant_name(op); }
  void render(const IpyEscapeKind& kind) { out_ += variant_name(kind); }
  void render(const ConversionFlag& flag) { out_ += variant_name(flag); }
  void render(const ComparableDebugText& d) {
    out_ += "ComparableDebugText { text: ";
    debug_comparable_text(d.text, out_);
    out_ += " }";
  }
  // A leaf: it tests the alternatives in turn and writes straight to `out_`. What remains after
  // the integer and float tests is taken as complex.
  void render(const ComparableNumber& number) {
    if (const auto* i = std::get_if<ComparableInt>(&number)) {
      out_ += "Int(";
      // Big values are kept as text and copied as they stand; the others come from the `small`
      // field.
      if (i->value.is_big()) {
        out_ += i->value.big_text;
      } else {
        out_ += std::to_string(i->value.small);
      }
      out_ += ')';
    } else if (const auto* f = std::get_if<ComparableFloat>(&number)) {
      // Writes the bit pattern, not the decimal value, so 1.5 comes out as
      // `Float(4609434218613702656)`. No digits are lost to rounding.
      fmt::format_to(std::back_inserter(out_), "Float({})", f->bits);
    } else {
      const auto& c = std::get<ComparableComplex>(number);
      // Doubled braces are how fmt writes a literal brace, so the text has single ones.
      fmt::format_to(std::back_inserter(out_), "Complex {{ real: {}, imag: {} }}", c.real, c.imag);
    }
  }
  void render(const ComparableBytesLiteral& b) {
    out_ += "ComparableBytesLiteral { value: [";
    for (size_t i = 0; i < b.value.size(); ++i) {
      if (i != 0) out_ += ", ";
      // `to_string` gives the number of the byte, not its character: the bytes of `ab` read as
      // `[97, 98]`.
      out_ += std::to_string(b.value[i]);
    }
    out_ += "] }";
  }
  void render(const ComparableStringLiteral& s) {
    out_ += "ComparableStringLiteral { value: ";
    debug_comparable_text(s.value, out_);
    out_ += " }";
  }

  // The form: variant name, then the record (none for the two literals
  // without one).
  void render(const Form& form) {
    seq_.push_back({&name_thunk, &form});
    if (form.tag() == FormTag::NoneLiteral || form.tag() == FormTag::EllipsisLiteral) return;
    t("(");
    // The visit only queues the address of the active record. Its fields are expanded when that
    // item is popped, which keeps the call depth constant for nested forms.
    std::visit([this](const auto& record) { v(record); }, form.node);
    t(")");
  }
  // These two empty methods exist because `std::visit` above must compile for every alternative.
  // At run time the early return in `render(const Form&)` comes first.
  void render(const NoneLiteral&) {}
  void render(const EllipsisLiteral&) {}

  // Companion records.
  void render(const ComparableParameter& n) {
    t("ComparableParameter { arg: "), v(n.arg), t(", annotation: "), opt(n.annotation), t(" }");
  }
  void render(const ComparableParameterWithDefault& n) {
    t("ComparableParameterWithDefault { def: "), v(n.def), t(", default: "), opt(n.default_), t(" }");
  }
  void render(const ComparableParameters& n) {
    t("ComparableParameters { posonlyargs: "), list(n.posonlyargs), t(", args: "), list(n.args);
    t(", vararg: "), opt(n.vararg), t(", kwonlyargs: "), list(n.kwonlyargs), t(", kwarg: "), opt(n.kwarg), t(" }");
  }
  void render(const ComparableKeyword& n) {
    t("ComparableKeyword { arg: "), opt(n.arg), t(", value: "), v(*n.value), t(" }");
  }
  void render(const ComparableArguments& n) {
    t("ComparableArguments { args: "), list(n.args), t(", keywords: "), list(n.keywords), t(" }");
  }
  void render(const ComparableComprehension& n) {
    t("ComparableComprehension { target: "), v(*n.target), t(", iter: "), v(*n.iter);
    t(", ifs: "), list(n.ifs), t(", is_async: "), v(n.is_async), t(" }");
  }
  void render(const ComparableDictItem& n) {
    t("ComparableDictItem { key: "), opt(n.key), t(", value: "), v(*n.value), t(" }");
  }
  // The second case carries the name twice, as `InterpolatedElement(InterpolatedElement { ... })`:
  // once for the variant here and once for the record that the element's own `render` writes.
  void render(const ComparableInterpolatedStringElement& n) {
    if (n.is_literal()) {
      t("Literal("), v(std::get<0>(n.value)), t(")");
    } else {
      t("InterpolatedElement("), v(*std::get<1>(n.value)), t(")");
    }
  }
  void render(const ComparableInterpolatedElement& n) {
    t("InterpolatedElement { expression: "), v(*n.expression), t(", debug_text: "), opt(n.debug_text);
    t(", conversion: "), v(n.conversion), t(", format_spec: ");
    // Written out by hand because `opt` would queue the whole list with `v`, and lists have no
    // `render`. An absent specification gives `None`, an empty one `Some([])`.
    if (n.format_spec) {
      t("Some("), list(*n.format_spec), t(")");
    } else {
      t("None");
    }
    t(" }");
  }
  void render(const ComparableFString& n) { t("ComparableFString { elements: "), list(n.elements), t(" }"); }
  void render(const ComparableTString& n) {
    t("ComparableTString { strings: "), list(n.strings), t(", interpolations: "), list(n.interpolations), t(" }");
  }

  // The records of the variants.
  void render(const ExprBoolOp& n) {
    t("ExprBoolOp { op: "), v(n.op), t(", values: "), list(n.values), t(" }");
  }
  void render(const ExprNamed& n) { t("ExprNamed { target: "), v(*n.target), t(", value: "), v(*n.value), t(" }"); }
  void render(const ExprBinOp& n) {
    t("ExprBinOp { left: "), v(*n.left), t(", op: "), v(n.op), t(", right: "), v(*n.right);
    t(" }");
  }
  void render(const ExprUnaryOp& n) {
    t("ExprUnaryOp { op: "), v(n.op), t(", operand: "), v(*n.operand), t(" }");
  }
  void render(const ExprLambda& n) {
    t("ExprLambda { parameters: "), opt(n.parameters), t(", body: "), v(*n.body), t(" }");
  }
  void render(const ExprIf& n) {
    t("ExprIf { test: "), v(*n.test), t(", body: "), v(*n.body), t(", orelse: "), v(*n.orelse), t(" }");
  }
  void render(const ExprDict& n) { t("ExprDict { items: "), list(n.items), t(" }"); }
  void render(const ExprSet& n) { t("ExprSet { elts: "), list(n.elts), t(" }"); }
  void render(const ExprListComp& n) {
    t("ExprListComp { elt: "), v(*n.elt), t(", generators: "), list(n.generators), t(" }");
  }
  void render(const ExprSetComp& n) {
    t("ExprSetComp { elt: "), v(*n.elt), t(", generators: "), list(n.generators), t(" }");
  }
  // The key may be null and then reads `None`, while the value must be present because it is
  // dereferenced.
  void render(const ExprDictComp& n) {
    t("ExprDictComp { key: "), opt(n.key), t(", value: "), v(*n.value), t(", generators: "), list(n.generators);
    t(" }");
  }
  void render(const ExprGenerator& n) {
    t("ExprGenerator { elt: "), v(*n.elt), t(", generators: "), list(n.generators), t(" }");
  }
  void render(const ExprAwait& n) { t("ExprAwait { value: "), v(*n.value), t(" }"); }
  void render(const ExprYield& n) { t("ExprYield { value: "), opt(n.value), t(" }"); }
  void render(const ExprYieldFrom& n) { t("ExprYieldFrom { value: "), v(*n.value), t(" }"); }
  // Operators and right-hand operands are two separate lists: `a < b < c` has one `left`, two
  // `ops` and two `comparators`.
  void render(const ExprCompare& n) {
    t("ExprCompare { left: "), v(*n.left), t(", ops: "), list(n.ops), t(", comparators: "), list(n.comparators);
    t(" }");
  }
  void render(const ExprCall& n) { t("ExprCall { func: "), v(*n.func), t(", arguments: "), v(n.arguments), t(" }"); }
  // Unlike `ComparableInterpolatedElement`, this record holds its format specification as a plain
  // list, so no `None` or `Some` appears around it.
  void render(const ExprInterpolatedElement& n) {
    t("ExprInterpolatedElement { value: "), v(*n.value), t(", debug_text: "), opt(n.debug_text);
    t(", conversion: "), v(n.conversion), t(", format_spec: "), list(n.format_spec), t(" }");
  }
  void render(const ExprFString& n) { t("ExprFString { value: "), v(n.value), t(" }"); }
  void render(const ExprTString& n) { t("ExprTString { value: "), v(n.value), t(" }"); }
  void render(const ExprStringLiteral& n) { t("ExprStringLiteral { value: "), v(n.value), t(" }"); }
  void render(const ExprBytesLiteral& n) { t("ExprBytesLiteral { value: "), v(n.value), t(" }"); }
  void render(const ExprNumberLiteral& n) { t("ExprNumberLiteral { value: "), v(n.value), t(" }"); }
  void render(const ExprBoolLiteral& n) { t("ExprBoolLiteral { value: "), v(n.value), t(" }"); }
  void render(const ExprAttribute& n) {
    t("ExprAttribute { value: "), v(*n.value), t(", attr: "), v(n.attr), t(" }");
  }
  void render(const ExprSubscript& n) {
    t("ExprSubscript { value: "), v(*n.value), t(", slice: "), v(*n.slice), t(" }");
  }
  void render(const ExprStarred& n) { t("ExprStarred { value: "), v(*n.value), t(" }"); }
  void render(const ExprName& n) { t("ExprName { id: "), v(n.id), t(" }"); }
  void render(const ExprList& n) { t("ExprList { elts: "), list(n.elts), t(" }"); }
  void render(const ExprTuple& n) { t("ExprTuple { elts: "), list(n.elts), t(" }"); }
  void render(const ExprSlice& n) {
    t("ExprSlice { lower: "), opt(n.lower), t(", upper: "), opt(n.upper), t(", step: "), opt(n.step), t(" }");
  }
  void render(const ExprIpyEscapeCommand& n) {
    t("ExprIpyEscapeCommand { kind: "), v(n.kind), t(", value: "), v(n.value), t(" }");
  }

  // Borrowed from the caller and appended to; text already in it is kept.
  std::string& out_;
  std::vector<Item> stack_;
  // Holds the pieces of the item being expanded and is empty between items. It is a member so that
  // its storage is reused from one item to the next.
  std::vector<Item> seq_;
};

}  // namespace
}  // namespace comparable

// The comparison form writes texts exactly as the tree's debug text does.
void debug_comparable_text(std::string_view text, std::string& out) { debug_quoted_text(text, out); }

// The writer lives for this one call, so it starts with an empty stack.
void debug_comparable_expr(const comparable::Form& form, std::string& out) { comparable::FormWriter(out).run(form); }

void debug_comparable_expr(const ComparableExpr& form, std::string& out) { debug_comparable_expr(form.root(), out); }

std::string debug_comparable_expr(const ComparableExpr& form) {
  std::string out;
  debug_comparable_expr(form, out);
  return out;
}

}  // namespace vesk::python_ast
