// The debug-text walker.
//
// Rendering is driven by an explicit stack of items, each a function and the
// address of the value it renders (a field of the tree, which never moves,
// or a static text). A leaf value (range, name, enum, number, flags, text)
// writes itself at once when its item is popped. A record or union does not
// write: it lists its pieces in order (texts, fields, list elements) into a
// scratch sequence, which the loop then pushes onto the stack in reverse so
// that they pop in order. No C++ recursion follows the tree's depth.
#include "python_ast/debug_text.hpp"

#include <vector>

namespace vesk::python_ast {
namespace {

// Turns a tree into text by expanding items until only direct writes remain. `run` pops an item,
// its thunk restores the type and calls the matching `render`, which either appends to `out_` or
// lists pieces in `seq_` through `t`, `v`, `opt` and `list`. One `render` should not mix the two
// ways, because listed pieces come out only after it has returned. Items hold addresses, so the
// tree and the texts must stay in place until the run ends.
class DebugWriter {
 public:
  explicit DebugWriter(std::string& out) : out_(out) {}

  template <class T>
  void run(const T& root) {
    // The root goes straight onto the stack, so any type with a `render` overload can start a run.
    stack_.push_back({&thunk<T>, &root});
    while (!stack_.empty()) {
      // Taken by value, because pushing the new pieces below may reallocate the stack.
      Item item = stack_.back();
      stack_.pop_back();
      item.fn(*this, item.value);
      // With pieces a, b, c the pushes are c, b, a, so a pops next and all three finish before
      // anything already waiting below. Counting down from `size()` with `i - 1` also handles an
      // empty sequence, which is what a leaf leaves.
      for (size_t i = seq_.size(); i > 0; --i) stack_.push_back(seq_[i - 1]);
      // Each `render` must start from an empty sequence, or the pieces of the previous record
      // would be printed again.
      seq_.clear();
    }
  }

 private:
  // What `value` points to depends on `fn`: a tree value for `thunk`, a C string for `text_thunk`,
  // a concatenated literal for `joined_thunk`.
  struct Item {
    void (*fn)(DebugWriter&, const void*);
    const void* value;
  };

  template <class T>
  static void thunk(DebugWriter& w, const void* value) {
    w.render(*static_cast<const T*>(value));
  }
  // Reads up to the terminating null, so the text must be null-terminated and must still exist
  // when the item pops.
  static void text_thunk(DebugWriter& w, const void* value) { w.out_ += static_cast<const char*>(value); }
  // The joined text comes from a call, not from a field whose address could be listed, so the item
  // carries the whole record and asks for the text when it pops.
  static void joined_thunk(DebugWriter& w, const void* value) {
    debug_quoted_text(static_cast<const ConcatenatedStringLiteral*>(value)->joined(), w.out_);
  }

  // Building the piece sequence of a record or union.
  void t(const char* text) { seq_.push_back({&text_thunk, text}); }
  template <class T>
  void v(const T& value) {
    // Stores an address that is read after the calling `render` has returned, so `value` must not
    // be a temporary or a local. The static type of the argument decides which overload runs
    // later.
    seq_.push_back({&thunk<T>, &value});
  }
  template <class T>
  void opt(const T* value) {
    // Null is a normal value here and prints as "None"; fields that must be present are
    // dereferenced by the callers instead.
    if (value == nullptr) {
      t("None");
    } else {
      t("Some(");
      v(*value);
      t(")");
    }
  }
  template <class T>
  void opt(const std::optional<T>& value) {
    // Passes the address of the value inside the optional, which stays valid because the optional
    // itself is part of the tree.
    opt(value ? &*value : nullptr);
  }
  template <class T>
  void list(const NodeList<T>& items) {
    t("[");
    // Two elements give the pieces "[", a, ", ", b, "]"; an empty list gives "[]".
    for (uint32_t i = 0; i < items.size(); ++i) {
      if (i != 0) t(", ");
      v(items[i]);
    }
    t("]");
  }
  // "Record { node_index: …, range: …" of the 33 expression records.
  template <class T>
  void expr_head(const char* open, const T& n) {
    // Leaves the brace open: the caller adds its own fields, each starting with ", ", and then the
    // closing " }".
    t(open);
    t(" { node_index: ");
    v(n.node_index);
    t(", range: ");
    v(n.range);
  }
  // "Record { range: …, node_index: …" of the other node records.
  template <class T>
  void node_head(const char* open, const T& n) {
    // Same contract as `expr_head` but with the range first; the two are not interchangeable,
    // since field order is part of the output.
    t(open);
    t(" { range: ");
    v(n.range);
    t(", node_index: ");
    v(n.node_index);
  }

  // Leaves: written at once.
  void render(const TextRange& r) { r.debug(out_); }
  void render(const NodeIndex& i) {
    uint32_t raw = i.load();
    // `kNone` is the reserved raw value for an index that is not set; other values print as the
    // plain number, so 7 gives "NodeIndex(7)".
    if (raw == NodeIndex::kNone) {
      out_ += "NodeIndex(None)";
    } else {
      out_ += "NodeIndex(";
      out_ += std::to_string(raw);
      out_ += ')';
    }
  }
  // A bare `const char*` passed to `render` would convert to bool and land here, so literal text
  // has to go through `t` or straight to `out_`.
  void render(const bool& b) { out_ += b ? "true" : "false"; }
  void render(const std::string_view& text) { debug_quoted_text(text, out_); }
  void render(const Name& name) {
    out_ += "Name(";
    debug_quoted_text(name.text, out_);
    out_ += ')';
  }
  // Written at once although it has fields, since those are all leaves. Using `v` for them would
  // print them after the closing brace.
  void render(const Identifier& id) {
    out_ += "Identifier { id: ";
    render(id.id);
    out_ += ", range: ";
    render(id.range);
    out_ += ", node_index: ";
    render(id.node_index);
    out_ += " }";
  }
  void render(const std::span<const uint8_t>& bytes) {
    out_ += '[';
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i != 0) out_ += ", ";
      // The byte is promoted to an integer and prints as a number: 0x41 and 0x00 give "[65, 0]".
      out_ += std::to_string(bytes[i]);
    }
    out_ += ']';
  }
  void render(const BoolOperator& op) { out_ += variant_name(op); }
  void render(const Operator& op) { out_ += variant_name(op); }
  void render(const UnaryOperator& op) { out_ += variant_name(op); }
  void render(const CompareOperator& op) { out_ += variant_name(op); }
  void render(const ExprContext& ctx) { out_ += variant_name(ctx); }
  void render(const IpyEscapeKind& kind) { out_ += variant_name(kind); }
  void render(const ConversionFlag& flag) { out_ += variant_name(flag); }
  void render(const Number& number) { debug_number(number, out_); }
  void render(const DebugText& d) {
    out_ += "DebugText { leading: ";
    debug_quoted_text(d.leading(), out_);
    out_ += ", expression: ";
    debug_quoted_text(d.expression(), out_);
    out_ += ", trailing: ";
    debug_quoted_text(d.trailing(), out_);
    out_ += " }";
  }

  // Closes the record that `flags_head` opened.
  void flags_tail(bool triple, bool unclosed) {
    out_ += ", triple_quoted: ";
    render(triple);
    out_ += ", unclosed: ";
    render(unclosed);
    out_ += " }";
  }
  // Stops right after "prefix: ", so the caller must write the prefix next and then call
  // `flags_tail`.
  void flags_head(const char* name, Quote quote) {
    out_ += name;
    out_ += " { quote_style: ";
    out_ += quote == Quote::Double ? "Double" : "Single";
    out_ += ", prefix: ";
  }
  // `uppercase_r` counts only when `raw` is set; otherwise it is ignored and "Regular" is printed.
  void render_raw_prefix(RawPrefix prefix) {
    if (!prefix.raw) {
      out_ += "Regular";
    } else {
      out_ += prefix.uppercase_r ? "Raw { uppercase_r: true }" : "Raw { uppercase_r: false }";
    }
  }
  void render(const StringLiteralFlags& f) {
    flags_head("StringLiteralFlags", f.quote_style());
    StringLiteralPrefix prefix = f.prefix();
    // There is no default case, so a new prefix kind needs its own line here or nothing is printed
    // after "prefix: ".
    switch (prefix.kind) {
      case StringLiteralPrefix::Kind::Empty: out_ += "Empty"; break;
      case StringLiteralPrefix::Kind::Unicode: out_ += "Unicode"; break;
      case StringLiteralPrefix::Kind::Raw:
        out_ += prefix.uppercase ? "Raw { uppercase: true }" : "Raw { uppercase: false }";
        break;
    }
    flags_tail(f.triple_quoted(), f.unclosed());
  }
  void render(const BytesLiteralFlags& f) {
    flags_head("BytesLiteralFlags", f.quote_style());
    render_raw_prefix(f.prefix());
    flags_tail(f.triple_quoted(), f.unclosed());
  }
  void render(const FStringFlags& f) {
    flags_head("FStringFlags", f.quote_style());
    render_raw_prefix(f.prefix());
    flags_tail(f.triple_quoted(), f.unclosed());
  }
  void render(const TStringFlags& f) {
    flags_head("TStringFlags", f.quote_style());
    render_raw_prefix(f.prefix());
    flags_tail(f.triple_quoted(), f.unclosed());
  }

  // Unions.
  void render(const PythonExpr& e) {
    // The view is handed on as a C string and read later, so the variant names must be
    // null-terminated and have static lifetime.
    t(expr_variant_name(e.tag()).data());
    t("(");
    // The visit only lists the active record; its type selects the thunk, and the record is
    // rendered when that item pops.
    std::visit([this](const auto& record) { v(record); }, e.node);
    t(")");
  }
  // The `else` branch takes the only other alternative; a third one would make `std::get` throw.
  void render(const InterpolatedStringElement& e) {
    if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&e)) {
      t("Literal(");
      v(*literal);
    } else {
      t("Interpolation(");
      v(std::get<InterpolatedElement>(e));
    }
    t(")");
  }
  void render(const FStringPart& part) {
    if (const auto* literal = std::get_if<StringLiteral>(&part)) {
      t("Literal(");
      v(*literal);
    } else {
      t("FString(");
      v(std::get<FString>(part));
    }
    t(")");
  }

  // String records.
  void render(const StringLiteral& n) {
    node_head("StringLiteral", n);
    t(", value: "), v(n.value), t(", flags: "), v(n.flags), t(" }");
  }
  void render(const BytesLiteral& n) {
    node_head("BytesLiteral", n);
    t(", value: "), v(n.value), t(", flags: "), v(n.flags), t(" }");
  }
  void render(const InterpolatedStringLiteralElement& n) {
    node_head("InterpolatedStringLiteralElement", n);
    t(", value: "), v(n.value), t(" }");
  }
  void render(const InterpolatedElement& n) {
    node_head("InterpolatedElement", n);
    // The expression is required and dereferenced, while the debug text and format spec may be
    // absent and go through `opt`.
    t(", expression: "), v(*n.expression);
    t(", debug_text: "), opt(n.debug_text);
    t(", conversion: "), v(n.conversion);
    t(", format_spec: "), opt(n.format_spec), t(" }");
  }
  void render(const InterpolatedStringFormatSpec& n) {
    node_head("InterpolatedStringFormatSpec", n);
    t(", elements: "), list(n.elements), t(" }");
  }
  void render(const FString& n) {
    node_head("FString", n);
    t(", elements: "), list(n.elements), t(", flags: "), v(n.flags), t(" }");
  }
  void render(const TString& n) {
    node_head("TString", n);
    t(", elements: "), list(n.elements), t(", flags: "), v(n.flags), t(" }");
  }
  void render(const ConcatenatedStringLiteral& n) {
    // This record prints neither range nor node index, so it uses no head helper.
    t("ConcatenatedStringLiteral { strings: "), list(n.strings), t(", value: ");
    // Pushed directly because `v` would pick a thunk by type, and this one has to print the joined
    // text, not the record again.
    seq_.push_back({&joined_thunk, &n});
    t(" }");
  }
  void render(const StringLiteralValue& n) {
    t("StringLiteralValue { inner: ");
    if (const auto* single = std::get_if<StringLiteral>(&n.inner)) {
      t("Single("), v(*single);
    } else {
      t("Concatenated("), v(std::get<ConcatenatedStringLiteral>(n.inner));
    }
    // Closes both the variant's parenthesis and the record's brace, whichever branch ran.
    t(") }");
  }
  void render(const BytesLiteralValue& n) {
    t("BytesLiteralValue { inner: ");
    if (const auto* single = std::get_if<BytesLiteral>(&n.inner)) {
      t("Single("), v(*single);
    } else {
      // The parts are a bare list, so this prints "Concatenated([...])", whereas a string value
      // prints a whole record there.
      t("Concatenated("), list(std::get<NodeList<BytesLiteral>>(n.inner));
    }
    t(") }");
  }
  void render(const FStringValue& n) {
    t("FStringValue { inner: ");
    if (const auto* single = std::get_if<FStringPart>(&n.inner)) {
      // The single form holds a part, not an f-string, so the part's own variant name appears too:
      // "Single(FString(FString { ... }))".
      t("Single("), v(*single);
    } else {
      t("Concatenated("), list(std::get<NodeList<FStringPart>>(n.inner));
    }
    t(") }");
  }
  void render(const TStringValue& n) {
    t("TStringValue { inner: ");
    if (const auto* single = std::get_if<TString>(&n.inner)) {
      t("Single("), v(*single);
    } else {
      t("Concatenated("), list(std::get<NodeList<TString>>(n.inner));
    }
    t(") }");
  }

  // Records held by expressions.
  void render(const Arguments& n) {
    node_head("Arguments", n);
    t(", args: "), list(n.args), t(", keywords: "), list(n.keywords), t(" }");
  }
  void render(const Keyword& n) {
    node_head("Keyword", n);
    t(", arg: "), opt(n.arg), t(", value: "), v(n.value), t(" }");
  }
  void render(const Comprehension& n) {
    node_head("Comprehension", n);
    t(", target: "), v(n.target), t(", iter: "), v(n.iter), t(", ifs: "), list(n.ifs);
    t(", is_async: "), v(n.is_async), t(" }");
  }
  // A missing key prints as "None"; the item itself has no range or node index in the output.
  void render(const DictItem& n) { t("DictItem { key: "), opt(n.key), t(", value: "), v(n.value), t(" }"); }
  void render(const Parameters& n) {
    node_head("Parameters", n);
    t(", posonlyargs: "), list(n.posonlyargs), t(", args: "), list(n.args), t(", vararg: "), opt(n.vararg);
    t(", kwonlyargs: "), list(n.kwonlyargs), t(", kwarg: "), opt(n.kwarg), t(" }");
  }
  void render(const Parameter& n) {
    node_head("Parameter", n);
    t(", name: "), v(n.name), t(", annotation: "), opt(n.annotation), t(" }");
  }
  void render(const ParameterWithDefault& n) {
    node_head("ParameterWithDefault", n);
    // The field is printed as "default"; the member has a trailing underscore because that word is
    // a C++ keyword.
    t(", parameter: "), v(n.parameter), t(", default: "), opt(n.default_), t(" }");
  }

  // The 33 expression records.
  void render(const ExprBoolOp& n) {
    expr_head("ExprBoolOp", n);
    t(", op: "), v(n.op), t(", values: "), list(n.values), t(" }");
  }
  void render(const ExprNamed& n) {
    expr_head("ExprNamed", n);
    t(", target: "), v(*n.target), t(", value: "), v(*n.value), t(" }");
  }
  void render(const ExprBinOp& n) {
    expr_head("ExprBinOp", n);
    t(", left: "), v(*n.left), t(", op: "), v(n.op), t(", right: "), v(*n.right), t(" }");
  }
  void render(const ExprUnaryOp& n) {
    expr_head("ExprUnaryOp", n);
    t(", op: "), v(n.op), t(", operand: "), v(*n.operand), t(" }");
  }
  void render(const ExprLambda& n) {
    expr_head("ExprLambda", n);
    // A lambda without parameters may hold null here, while the body is required.
    t(", parameters: "), opt(n.parameters), t(", body: "), v(*n.body), t(" }");
  }
  void render(const ExprIf& n) {
    expr_head("ExprIf", n);
    t(", test: "), v(*n.test), t(", body: "), v(*n.body), t(", orelse: "), v(*n.orelse), t(" }");
  }
  void render(const ExprDict& n) {
    expr_head("ExprDict", n);
    t(", items: "), list(n.items), t(" }");
  }
  void render(const ExprSet& n) {
    expr_head("ExprSet", n);
    t(", elts: "), list(n.elts), t(" }");
  }
  void render(const ExprListComp& n) {
    expr_head("ExprListComp", n);
    t(", elt: "), v(*n.elt), t(", generators: "), list(n.generators), t(" }");
  }
  void render(const ExprSetComp& n) {
    expr_head("ExprSetComp", n);
    t(", elt: "), v(*n.elt), t(", generators: "), list(n.generators), t(" }");
  }
  void render(const ExprDictComp& n) {
    expr_head("ExprDictComp", n);
    // The key goes through `opt`, so a present one is wrapped in "Some(...)", unlike the value,
    // which is printed bare.
    t(", key: "), opt(n.key), t(", value: "), v(*n.value), t(", generators: "), list(n.generators), t(" }");
  }
  void render(const ExprGenerator& n) {
    expr_head("ExprGenerator", n);
    t(", elt: "), v(*n.elt), t(", generators: "), list(n.generators);
    t(", parenthesized: "), v(n.parenthesized), t(" }");
  }
  void render(const ExprAwait& n) {
    expr_head("ExprAwait", n);
    t(", value: "), v(*n.value), t(" }");
  }
  void render(const ExprYield& n) {
    expr_head("ExprYield", n);
    // The value may be missing, as in a bare `yield`; `await` and `yield from` require theirs and
    // dereference it.
    t(", value: "), opt(n.value), t(" }");
  }
  void render(const ExprYieldFrom& n) {
    expr_head("ExprYieldFrom", n);
    t(", value: "), v(*n.value), t(" }");
  }
  void render(const ExprCompare& n) {
    expr_head("ExprCompare", n);
    // The operators and comparators print as two separate lists, and their lengths are not
    // compared.
    t(", left: "), v(*n.left), t(", ops: "), list(n.ops), t(", comparators: "), list(n.comparators), t(" }");
  }
  void render(const ExprCall& n) {
    expr_head("ExprCall", n);
    t(", func: "), v(*n.func), t(", arguments: "), v(n.arguments), t(" }");
  }
  void render(const ExprFString& n) {
    expr_head("ExprFString", n);
    t(", value: "), v(n.value), t(" }");
  }
  void render(const ExprTString& n) {
    expr_head("ExprTString", n);
    t(", value: "), v(n.value), t(" }");
  }
  void render(const ExprStringLiteral& n) {
    expr_head("ExprStringLiteral", n);
    t(", value: "), v(n.value), t(" }");
  }
  void render(const ExprBytesLiteral& n) {
    expr_head("ExprBytesLiteral", n);
    t(", value: "), v(n.value), t(" }");
  }
  void render(const ExprNumberLiteral& n) {
    expr_head("ExprNumberLiteral", n);
    t(", value: "), v(n.value), t(" }");
  }
  void render(const ExprBooleanLiteral& n) {
    expr_head("ExprBooleanLiteral", n);
    t(", value: "), v(n.value), t(" }");
  }
  // With no fields of its own, the record is just the shared head and the closing brace.
  void render(const ExprNoneLiteral& n) { expr_head("ExprNoneLiteral", n), t(" }"); }
  void render(const ExprEllipsisLiteral& n) { expr_head("ExprEllipsisLiteral", n), t(" }"); }
  void render(const ExprAttribute& n) {
    expr_head("ExprAttribute", n);
    t(", value: "), v(*n.value), t(", attr: "), v(n.attr), t(", ctx: "), v(n.ctx), t(" }");
  }
  void render(const ExprSubscript& n) {
    expr_head("ExprSubscript", n);
    t(", value: "), v(*n.value), t(", slice: "), v(*n.slice), t(", ctx: "), v(n.ctx), t(" }");
  }
  void render(const ExprStarred& n) {
    expr_head("ExprStarred", n);
    t(", value: "), v(*n.value), t(", ctx: "), v(n.ctx), t(" }");
  }
  void render(const ExprName& n) {
    expr_head("ExprName", n);
    // `id` is a `Name` and prints as `Name("x")`, while an attribute's `attr` is an `Identifier`
    // with its own range and node index.
    t(", id: "), v(n.id), t(", ctx: "), v(n.ctx), t(" }");
  }
  void render(const ExprList& n) {
    expr_head("ExprList", n);
    t(", elts: "), list(n.elts), t(", ctx: "), v(n.ctx), t(" }");
  }
  void render(const ExprTuple& n) {
    expr_head("ExprTuple", n);
    t(", elts: "), list(n.elts), t(", ctx: "), v(n.ctx), t(", parenthesized: "), v(n.parenthesized), t(" }");
  }
  void render(const ExprSlice& n) {
    expr_head("ExprSlice", n);
    // Each bound is independent, so a slice with none of them prints "None" three times.
    t(", lower: "), opt(n.lower), t(", upper: "), opt(n.upper), t(", step: "), opt(n.step), t(" }");
  }
  void render(const ExprIpyEscapeCommand& n) {
    expr_head("ExprIpyEscapeCommand", n);
    t(", kind: "), v(n.kind), t(", value: "), v(n.value), t(" }");
  }

  // Belongs to the caller; text is appended after whatever it already holds.
  std::string& out_;
  std::vector<Item> stack_;
  // Scratch for the pieces of the item being rendered; empty between two items.
  std::vector<Item> seq_;
};

}  // namespace

void debug_expr(const PythonExpr& expr, std::string& out) { DebugWriter(out).run(expr); }

// Starts from an empty string and returns it, for callers that have no buffer to append to.
std::string debug_expr(const PythonExpr& expr) {
  std::string out;
  debug_expr(expr, out);
  return out;
}

}  // namespace vesk::python_ast
