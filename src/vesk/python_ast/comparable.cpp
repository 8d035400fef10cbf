// Building and comparing comparison forms.
//
// Conversion fills nodes in place: converting a tree node allocates its
// child forms (empty) in the form's arena and queues (tree child, form slot)
// tasks; the loop pops tasks until none are left. Interpolated elements
// inside format specs are queued the same way. Nodes never move once
// allocated, so a queued slot stays valid. Literal texts of interpolated
// strings are merged across parts with a pending-text buffer, so a long run
// of parts is joined once rather than copied again at every part.
//
// Equality pops pairs of values from a stack: leaves compare at once,
// records push their child pairs. The first difference ends the walk.
#include "python_ast/comparable.hpp"

#include <bit>
#include <string>
#include <vector>

namespace vesk::python_ast {
namespace comparable {

// Reduces a Python expression tree to forms that keep only what equality looks at, then compares
// two forms pair by pair. Converter writes forms into an arena; texts and operator lists that need
// no rewriting stay views of the source tree's data, so that data and the arena must outlive a
// form. EqualityWalker reads forms and allocates only its own stack. FormBuilder and FormEquality
// each keep one worker across calls, while ComparableExpr pairs a root form with an arena of its
// own. The by_value flag decides which spellings of one value become the same form.
class Converter {
 public:
  Converter(Arena& arena, bool by_value) : arena_(arena), by_value_(by_value) {}

  // The root form is allocated empty, and its address is fixed before any contents are written.
  // Both queues are empty again when `drain` returns, which lets one converter build many forms in
  // turn.
  const Form* run(const PythonExpr& root) {
    Form* form = arena_.make(Form{});
    tasks_.push_back({&root, form});
    drain();
    return form;
  }

  // Unlike in `run`, the record itself is complete before the loop starts. Only its annotations
  // and defaults are still empty forms, and `drain` has to fill them before the result is used.
  const ComparableParameters* run_parameters(const Parameters& root) {
    const ComparableParameters* result = parameters(&root);
    drain();
    return result;
  }

 private:
  void drain() {
    // Both queues must run dry, since filling a form can queue elements and filling an element can
    // queue forms. For `f"{x:{w}}"` the f-string's form queues `x` and the element `{w}`, and that
    // element then queues `w`.
    while (!tasks_.empty() || !element_tasks_.empty()) {
      if (!element_tasks_.empty()) {
        // Copied out before the pop, because `fill_element` may push onto this same vector and
        // reallocate it, which would leave a reference to the entry dangling.
        ElementTask task = element_tasks_.back();
        element_tasks_.pop_back();
        fill_element(*task.source, *task.target);
        continue;
      }
      Task task = tasks_.back();
      tasks_.pop_back();
      fill(*task.source, *task.target);
    }
  }

  // By the time a task runs, the parent already holds the address of `target`, so filling it needs
  // no step to link the result back.
  struct Task {
    const PythonExpr* source;
    Form* target;
  };
  struct ElementTask {
    const InterpolatedElement* source;
    ComparableInterpolatedElement* target;
  };

  // Literal text being merged across the parts of an interpolated string:
  // a view while it is one piece, a buffer once a second piece joins.
  class PendingLiteral {
   public:
    bool active() const { return active_; }
    // For "a", "b", "c" the view holds "a", then the buffer becomes "ab" and grows to "abc". The
    // first piece of a new run resets `joined_`, so text left in the buffer by an earlier run is
    // replaced by `assign` and not carried over.
    void append(std::string_view text) {
      if (!active_) {
        active_ = true;
        view_ = text;
        joined_ = false;
      } else if (!joined_) {
        buffer_.assign(view_);
        buffer_ += text;
        joined_ = true;
      } else {
        buffer_ += text;
      }
    }
    // A single piece is returned uncopied and still belongs to the source tree; a joined one is
    // copied into the arena because the buffer is reused. An `append` must come between two takes:
    // only `append` resets the view and `joined_`, so a second take in a row would return the old
    // text again.
    std::string_view take(Arena& arena) {
      active_ = false;
      return joined_ ? arena.copy_text(buffer_) : view_;
    }

   private:
    bool active_ = false;
    bool joined_ = false;
    std::string_view view_{};
    std::string buffer_;
  };

  // A null source gives a null form, which keeps an absent part apart from a present one: `yield`
  // has a null value, `yield None` a NoneLiteral form.
  const Form* child(const PythonExpr* source) {
    if (source == nullptr) return nullptr;
    Form* form = arena_.make(Form{});
    tasks_.push_back({source, form});
    return form;
  }
  // Puts sibling forms side by side in one array. A slot is constructed before its task is queued,
  // because `fill` later replaces the variant that already lives there.
  NodeList<Form> children(const NodeList<PythonExpr>& sources) {
    Form* data = arena_.allocate_array<Form>(sources.size());
    for (uint32_t i = 0; i < sources.size(); ++i) {
      ::new (data + i) Form{};
      tasks_.push_back({&sources[i], data + i});
    }
    return NodeList<Form>{data, sources.size()};
  }
  // `convert` runs at once and may itself allocate from the arena while this array is half filled,
  // which works because arena memory never moves. Expressions inside the records are only queued,
  // so a deep tree adds no call depth here.
  template <class T, class S, class F>
  NodeList<T> map(const NodeList<S>& sources, F convert) {
    T* data = arena_.allocate_array<T>(sources.size());
    for (uint32_t i = 0; i < sources.size(); ++i) ::new (data + i) T(convert(sources[i]));
    return NodeList<T>{data, sources.size()};
  }

  // Only the name's text and the annotation are carried over, so where a parameter stands in the
  // source has no effect on equality.
  ComparableParameter parameter(const Parameter& p) { return {p.name.id.text, child(p.annotation)}; }
  ComparableParameterWithDefault parameter_with_default(const ParameterWithDefault& p) {
    return {parameter(p.parameter), child(p.default_)};
  }
  NodeList<ComparableParameterWithDefault> parameter_list(const NodeList<ParameterWithDefault>& list) {
    return map<ComparableParameterWithDefault>(list, [this](const ParameterWithDefault& p) { return parameter_with_default(p); });
  }
  const ComparableParameters* parameters(const Parameters* p) {
    if (p == nullptr) return nullptr;
    // Built on the call stack and copied into the arena at the end. Queued tasks point at forms
    // that already live in the arena and not at fields of `result`, so the copy does not
    // invalidate them.
    ComparableParameters result;
    result.posonlyargs = parameter_list(p->posonlyargs);
    result.args = parameter_list(p->args);
    if (p->vararg != nullptr) result.vararg = parameter(*p->vararg);
    result.kwonlyargs = parameter_list(p->kwonlyargs);
    if (p->kwarg != nullptr) result.kwarg = parameter(*p->kwarg);
    return arena_.make(result);
  }
  NodeList<ComparableComprehension> comprehensions(const NodeList<Comprehension>& list) {
    return map<ComparableComprehension>(list, [this](const Comprehension& c) {
      // Target and iterator are passed as addresses of members, so their forms are never null; the
      // walker relies on this when it dereferences them.
      return ComparableComprehension{child(&c.target), child(&c.iter), children(c.ifs), c.is_async};
    });
  }

  // The debug text with "\r\n" and then "\r" turned into "\n" (a copy only
  // when there is a carriage return).
  std::string_view normalised_debug_text(std::string_view text) {
    if (text.find('\r') == std::string_view::npos) return text;
    std::string normalised;
    normalised.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        normalised += '\n';
        // Skips the line feed of a pair so that the pair gives one newline: "a\r\nb\rc" becomes
        // "a\nb\nc". The bound check covers a carriage return at the very end.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        normalised += text[i];
      }
    }
    return arena_.copy_text(normalised);
  }

  // Expects a freshly constructed target, as parts absent in the source are left untouched. The
  // expression and any nested spec elements are queued, not filled, so `fstring` and `tstring` can
  // call this directly at any nesting depth.
  void fill_element(const InterpolatedElement& source, ComparableInterpolatedElement& target) {
    target.expression = child(source.expression);
    if (source.debug_text) target.debug_text = ComparableDebugText{normalised_debug_text(source.debug_text->text)};
    target.conversion = source.conversion;
    // A spec with no entries gives an empty list, while a null one leaves the field unset, and the
    // walker tells the two apart. Entries map one to one, without the merging of adjacent literals
    // done in `fstring`.
    if (source.format_spec != nullptr) {
      target.format_spec = map<ComparableInterpolatedStringElement>(
          source.format_spec->elements, [this](const InterpolatedStringElement& e) {
            return ComparableInterpolatedStringElement{queue_or_literal(e)};
          });
    }
  }
  // A format-spec entry: a literal's view, or a queued element conversion.
  std::variant<std::string_view, const ComparableInterpolatedElement*> queue_or_literal(
      const InterpolatedStringElement& e) {
    if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&e)) return literal->value;
    auto* element = arena_.make(ComparableInterpolatedElement{});
    // Filling the element here would make `fill_element` call itself once per level of nested
    // specs; the queue turns that into a loop. Its address can be stored in the parent before it
    // has contents.
    element_tasks_.push_back({&std::get<InterpolatedElement>(e), element});
    return element;
  }

  ComparableFString fstring(const FStringValue& value) {
    std::vector<ComparableInterpolatedStringElement> elements;
    PendingLiteral pending;
    auto flush = [&] {
      if (!pending.active()) return;
      const std::string_view text = pending.take(arena_);
      // With `by_value_` off, an empty run is kept as an empty literal, so `"" f"{x}"` has two
      // elements where `f"{x}"` has one. With it on, the run is dropped and both give the
      // interpolation alone.
      if (!text.empty() || !by_value_) elements.push_back({text});
    };
    auto add_elements = [&](const NodeList<InterpolatedStringElement>& list) {
      for (const InterpolatedStringElement& e : list) {
        if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&e)) {
          pending.append(literal->value);
        } else {
          // Closes the literal run first, so that the elements keep source order. `"a" f"b{x}c"`
          // gives "ab", the element for `x`, and then "c" from the final flush.
          flush();
          auto* element = arena_.make(ComparableInterpolatedElement{});
          fill_element(std::get<InterpolatedElement>(e), *element);
          elements.push_back({element});
        }
      }
    };
    auto add_part = [&](const FStringPart& part) {
      if (const auto* literal = std::get_if<StringLiteral>(&part)) {
        pending.append(literal->value);
      } else {
        add_elements(std::get<FString>(part).elements);
      }
    };
    if (const auto* single = std::get_if<FStringPart>(&value.inner)) {
      add_part(*single);
    } else {
      // Nothing is flushed between parts, so a text split over several parts gives the same form
      // as that text written in one.
      for (const FStringPart& part : std::get<NodeList<FStringPart>>(value.inner)) add_part(part);
    }
    flush();
    return ComparableFString{arena_.make_list(elements)};
  }

  // Texts and interpolations go into two arrays, with one text more than there are interpolations:
  // `t"{a}b{c}"` gives "", "b", "" and `a`, `c`. Text i stands before interpolation i, so the
  // order needs no storing. Empty texts hold their place whatever `by_value_` says.
  ComparableTString tstring(const TStringValue& value) {
    std::span<const TString> parts;
    if (const auto* single = std::get_if<TString>(&value.inner)) {
      parts = std::span<const TString>(single, 1);
    } else {
      parts = std::get<NodeList<TString>>(value.inner).span();
    }
    size_t count = 0;
    for (const TString& part : parts) {
      // Counting first lets both arrays be allocated at their final size. This pass counts index
      // 1, while the next treats whatever is not a literal as an interpolation; the two must
      // agree, or the writes below would not match the allocated size.
      for (const InterpolatedStringElement& e : part.elements) count += e.index() == 1 ? 1 : 0;
    }
    auto* interpolations = arena_.allocate_array<ComparableInterpolatedElement>(count);
    auto* strings = arena_.allocate_array<ComparableInterpolatedStringElement>(count + 1);
    size_t next = 0;
    PendingLiteral pending;
    // Opens the first text with an empty piece, so that it comes out as "" when an interpolation
    // or the end follows directly.
    pending.append({});
    for (const TString& part : parts) {
      for (const InterpolatedStringElement& e : part.elements) {
        if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&e)) {
          pending.append(literal->value);
        } else {
          ::new (strings + next) ComparableInterpolatedStringElement{pending.take(arena_)};
          // Starts the next text afresh. Without this, two interpolations in a row would make
          // `take` hand out the preceding text a second time.
          pending.append({});
          ::new (interpolations + next) ComparableInterpolatedElement{};
          fill_element(std::get<InterpolatedElement>(e), interpolations[next]);
          ++next;
        }
      }
    }
    ::new (strings + next) ComparableInterpolatedStringElement{pending.take(arena_)};
    return ComparableTString{{strings, static_cast<uint32_t>(count + 1)}, {interpolations, static_cast<uint32_t>(count)}};
  }

  // A lone literal is passed on as a view. Several are joined, so `b"a" b"b"` and `b"ab"` give
  // equal forms, and the result is copied because `joined` dies on return.
  std::span<const uint8_t> bytes(const BytesLiteralValue& value) {
    if (const auto* single = std::get_if<BytesLiteral>(&value.inner)) return single->value;
    std::string joined;
    for (const BytesLiteral& part : std::get<NodeList<BytesLiteral>>(value.inner)) {
      joined.append(reinterpret_cast<const char*>(part.value.data()), part.value.size());
    }
    return arena_.copy_bytes({reinterpret_cast<const uint8_t*>(joined.data()), joined.size()});
  }

  // Float and complex parts are kept as bit patterns, so they are later compared exactly: `1.0`
  // and `1.00` share one pattern, while 0.0 and -0.0 do not.
  ComparableNumber number(const Number& value) {
    if (const auto* i = std::get_if<Int>(&value)) return ComparableInt{by_value_ ? folded(*i) : *i};
    if (const auto* f = std::get_if<Float>(&value)) return ComparableFloat{std::bit_cast<uint64_t>(f->value)};
    const auto& c = std::get<Complex>(value);
    return ComparableComplex{std::bit_cast<uint64_t>(c.real), std::bit_cast<uint64_t>(c.imag)};
  }

  // A big integer's text without `_` and in lower case: `0XAB_CD` and
  // `0xabcd` hold one value.
  Int folded(const Int& value) {
    // A small integer is held as a number, so its spelling is already gone and there is nothing to
    // fold.
    if (!value.is_big()) return value;
    const std::string_view text = value.big_text;
    // Looks for the underscore, the capital hex digits and the capital prefix letters, where B
    // counts as both digit and prefix. A text with none of them is kept as it is, without a copy.
    if (text.find_first_of("_ABCDEFOX") == std::string_view::npos) return value;
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
      if (c != '_') out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return Int::from_big_text(arena_.copy_text(out));
  }

  // The tag's number serves as the variant index, so FormTag and the alternatives of `node` must
  // stand in the same order. `emplace` destroys the empty form's alternative before it builds the
  // record.
  template <FormTag Tag, class Record>
  static void set(Form& target, Record record) {
    target.node.emplace<static_cast<size_t>(Tag)>(record);
  }

  // Each case copies the plain fields that count for equality and queues the child expressions;
  // what is not taken over here cannot make two forms differ. There is no default case, so a
  // compiler that checks switches over enums can report a tag that lacks one.
  void fill(const PythonExpr& source, Form& target) {
    using T = FormTag;
    switch (source.tag()) {
      case ExprTag::BoolOp: {
        // The qualified name is the tree's node type, while the bare `ExprBoolOp` in the next
        // statement is the form's record. The cases below follow the same split wherever both
        // namespaces use one name.
        const auto& n = *source.as<python_ast::ExprBoolOp>();
        return set<T::BoolOp>(target, ExprBoolOp{n.op, children(n.values)});
      }
      case ExprTag::Named: {
        const auto& n = *source.as<python_ast::ExprNamed>();
        return set<T::NamedExpr>(target, ExprNamed{child(n.target), child(n.value)});
      }
      case ExprTag::BinOp: {
        const auto& n = *source.as<python_ast::ExprBinOp>();
        return set<T::BinOp>(target, ExprBinOp{child(n.left), n.op, child(n.right)});
      }
      case ExprTag::UnaryOp: {
        const auto& n = *source.as<python_ast::ExprUnaryOp>();
        return set<T::UnaryOp>(target, ExprUnaryOp{n.op, child(n.operand)});
      }
      case ExprTag::Lambda: {
        const auto& n = *source.as<python_ast::ExprLambda>();
        // A null parameter list stays null, and then matches only another null one, not a record
        // whose lists are empty.
        return set<T::Lambda>(target, ExprLambda{parameters(n.parameters), child(n.body)});
      }
      case ExprTag::If: {
        const auto& n = *source.as<python_ast::ExprIf>();
        return set<T::IfExp>(target, ExprIf{child(n.test), child(n.body), child(n.orelse)});
      }
      case ExprTag::Dict: {
        const auto& n = *source.as<python_ast::ExprDict>();
        return set<T::Dict>(target, ExprDict{map<ComparableDictItem>(n.items, [this](const DictItem& item) {
                              // A missing key, as in `{**m}`, becomes a null form, which keeps it
                              // apart from an entry whose key is the literal `None`.
                              return ComparableDictItem{item.key ? child(&*item.key) : nullptr, child(&item.value)};
                            })});
      }
      case ExprTag::Set:
        return set<T::Set>(target, ExprSet{children(source.as<python_ast::ExprSet>()->elts)});
      case ExprTag::ListComp: {
        const auto& n = *source.as<python_ast::ExprListComp>();
        return set<T::ListComp>(target, ExprListComp{child(n.elt), comprehensions(n.generators)});
      }
      case ExprTag::SetComp: {
        const auto& n = *source.as<python_ast::ExprSetComp>();
        return set<T::SetComp>(target, ExprSetComp{child(n.elt), comprehensions(n.generators)});
      }
      case ExprTag::DictComp: {
        const auto& n = *source.as<python_ast::ExprDictComp>();
        return set<T::DictComp>(target, ExprDictComp{child(n.key), child(n.value), comprehensions(n.generators)});
      }
      case ExprTag::Generator: {
        const auto& n = *source.as<python_ast::ExprGenerator>();
        return set<T::GeneratorExp>(target, ExprGenerator{child(n.elt), comprehensions(n.generators)});
      }
      case ExprTag::Await:
        return set<T::Await>(target, ExprAwait{child(source.as<python_ast::ExprAwait>()->value)});
      case ExprTag::Yield:
        return set<T::Yield>(target, ExprYield{child(source.as<python_ast::ExprYield>()->value)});
      case ExprTag::YieldFrom:
        return set<T::YieldFrom>(target, ExprYieldFrom{child(source.as<python_ast::ExprYieldFrom>()->value)});
      case ExprTag::Compare: {
        const auto& n = *source.as<python_ast::ExprCompare>();
        // Copying `n.ops` copies only the pointer and the length. The form shares the tree's
        // operator array, while the operands get forms of their own.
        return set<T::Compare>(target, ExprCompare{child(n.left), n.ops, children(n.comparators)});
      }
      case ExprTag::Call: {
        const auto& n = *source.as<python_ast::ExprCall>();
        ComparableArguments arguments{children(n.arguments.args),
                                      map<ComparableKeyword>(n.arguments.keywords, [this](const Keyword& k) {
                                        ComparableKeyword keyword{{}, child(&k.value)};
                                        // The name stays unset for an argument such as `**m`, so
                                        // it cannot match a named one with the same value.
                                        if (k.arg) keyword.arg = k.arg->id.text;
                                        return keyword;
                                      })};
        return set<T::Call>(target, ExprCall{child(n.func), arguments});
      }
      case ExprTag::FString:
        return set<T::FString>(target, ExprFString{fstring(source.as<python_ast::ExprFString>()->value)});
      case ExprTag::TString:
        return set<T::TString>(target, ExprTString{tstring(source.as<python_ast::ExprTString>()->value)});
      case ExprTag::StringLiteral:
        return set<T::StringLiteral>(
            target, ExprStringLiteral{ComparableStringLiteral{source.as<python_ast::ExprStringLiteral>()->value.text()}});
      case ExprTag::BytesLiteral:
        return set<T::BytesLiteral>(
            target, ExprBytesLiteral{ComparableBytesLiteral{bytes(source.as<python_ast::ExprBytesLiteral>()->value)}});
      case ExprTag::NumberLiteral:
        return set<T::NumberLiteral>(target, ExprNumberLiteral{number(source.as<python_ast::ExprNumberLiteral>()->value)});
      case ExprTag::BooleanLiteral:
        return set<T::BoolLiteral>(target, ExprBoolLiteral{source.as<ExprBooleanLiteral>()->value});
      case ExprTag::NoneLiteral:
        return set<T::NoneLiteral>(target, NoneLiteral{});
      case ExprTag::EllipsisLiteral:
        return set<T::EllipsisLiteral>(target, EllipsisLiteral{});
      case ExprTag::Attribute: {
        const auto& n = *source.as<python_ast::ExprAttribute>();
        return set<T::Attribute>(target, ExprAttribute{child(n.value), n.attr.id.text});
      }
      case ExprTag::Subscript: {
        const auto& n = *source.as<python_ast::ExprSubscript>();
        return set<T::Subscript>(target, ExprSubscript{child(n.value), child(n.slice)});
      }
      case ExprTag::Starred:
        return set<T::Starred>(target, ExprStarred{child(source.as<python_ast::ExprStarred>()->value)});
      case ExprTag::Name:
        return set<T::Name>(target, ExprName{source.as<python_ast::ExprName>()->id.text});
      case ExprTag::List:
        return set<T::List>(target, ExprList{children(source.as<python_ast::ExprList>()->elts)});
      case ExprTag::Tuple:
        return set<T::Tuple>(target, ExprTuple{children(source.as<python_ast::ExprTuple>()->elts)});
      case ExprTag::Slice: {
        const auto& n = *source.as<python_ast::ExprSlice>();
        return set<T::Slice>(target, ExprSlice{child(n.lower), child(n.upper), child(n.step)});
      }
      case ExprTag::IpyEscapeCommand: {
        const auto& n = *source.as<python_ast::ExprIpyEscapeCommand>();
        return set<T::IpyEscapeCommand>(target, ExprIpyEscapeCommand{n.kind, n.value});
      }
    }
  }

  // New forms, arrays and rewritten texts all come from here, so the arena has to outlive the
  // finished forms and not merely the converter.
  Arena& arena_;
  // Read in two places: when set, empty text runs of f-strings are dropped and the texts of big
  // integers are folded.
  bool by_value_;
  // The last task queued runs first. The order does not affect the result, because a task writes
  // only to its own slot.
  std::vector<Task> tasks_;
  std::vector<ElementTask> element_tasks_;
};

// An `eq` overload settles what it can see at once and pushes the rest, so its true means no
// difference so far; only an emptied stack proves equality. Companion records nest to a fixed
// depth and may call each other directly, but nested forms go through the stack, so a deep tree
// costs entries and not call depth.
class EqualityWalker {
 public:
  template <class T>
  bool run(const T& a, const T& b) {
    // A run that stopped at a difference leaves its remaining pairs behind. A reused walker would
    // otherwise go on to compare those, possibly through pointers to forms that are gone.
    stack_.clear();
    push(a, b);
    while (!stack_.empty()) {
      Task task = stack_.back();
      stack_.pop_back();
      if (!task.fn(*this, task.a, task.b)) return false;
    }
    return true;
  }

 private:
  // The function pointer is a `thunk<T>` that casts both addresses back to T, which lets pairs of
  // different types share one vector. `push` is what keeps the pointer and the two addresses of
  // one type.
  struct Task {
    bool (*fn)(EqualityWalker&, const void*, const void*);
    const void* a;
    const void* b;
  };

  template <class T>
  static bool thunk(EqualityWalker& w, const void* a, const void* b) {
    return w.eq(*static_cast<const T*>(a), *static_cast<const T*>(b));
  }
  template <class T>
  void push(const T& a, const T& b) {
    // Stores addresses and not copies, so both values must stay in place until the walk ends.
    // Fields of forms do; a temporary would not.
    stack_.push_back({&thunk<T>, &a, &b});
  }
  // Optional children: both absent, or both present (then compared).
  template <class T>
  bool opt(const T* a, const T* b) {
    if (a == nullptr || b == nullptr) return a == b;
    push(*a, *b);
    return true;
  }
  template <class T>
  bool opt(const std::optional<T>& a, const std::optional<T>& b) {
    // The pointers lead into the storage of the optionals themselves, which sit inside the records
    // being compared, so they remain valid after this call returns.
    return opt(a ? &*a : nullptr, b ? &*b : nullptr);
  }
  template <class T>
  bool list(const NodeList<T>& a, const NodeList<T>& b) {
    // Lengths are settled first, so the loop can index both lists with one counter, and a mismatch
    // costs no pushes.
    if (a.size() != b.size()) return false;
    // Pushing from the back makes element 0 the first of the list to be popped: [x, y] pushes y,
    // then x. The answer would be the same either way.
    for (uint32_t i = a.size(); i > 0; --i) push(a[i - 1], b[i - 1]);
    return true;
  }

  bool eq(const Form& a, const Form& b) {
    if (a.node.index() != b.node.index()) return false;
    // Visiting two variants instantiates the lambda for all pairs of alternatives, although only
    // matching ones get here. The `if constexpr` keeps a call to `eq` with two different record
    // types from being compiled.
    return std::visit(
        [this](const auto& ra, const auto& rb) {
          if constexpr (std::is_same_v<decltype(ra), decltype(rb)>) {
            return eq(ra, rb);
          } else {
            return false;  // unreachable: the indices are equal
          }
        },
        a.node, b.node);
  }

  // Leaves.
  bool eq(const std::string_view& a, const std::string_view& b) { return a == b; }
  bool eq(const CompareOperator& a, const CompareOperator& b) { return a == b; }
  bool eq(const ComparableDebugText& a, const ComparableDebugText& b) { return a.text == b.text; }
  bool eq(const ComparableNumber& a, const ComparableNumber& b) {
    // Kinds are compared before values, so `1` and `1.0` differ, and the `std::get` calls on `b`
    // below cannot throw.
    if (a.index() != b.index()) return false;
    if (const auto* ia = std::get_if<ComparableInt>(&a)) {
      const Int& x = ia->value;
      const Int& y = std::get<ComparableInt>(b).value;
      // A big integer is held as text and a small one as a number, so a mixed pair has no common
      // field to compare. Two big ones match by text alone, which is why `folded` has to even out
      // the spelling beforehand.
      if (x.is_big() != y.is_big()) return false;
      return x.is_big() ? x.big_text == y.big_text : x.small == y.small;
    }
    if (const auto* fa = std::get_if<ComparableFloat>(&a)) return fa->bits == std::get<ComparableFloat>(b).bits;
    const auto& ca = std::get<ComparableComplex>(a);
    const auto& cb = std::get<ComparableComplex>(b);
    return ca.real == cb.real && ca.imag == cb.imag;
  }

  // Companion records.
  bool eq(const ComparableParameter& a, const ComparableParameter& b) {
    return a.arg == b.arg && opt(a.annotation, b.annotation);
  }
  bool eq(const ComparableParameterWithDefault& a, const ComparableParameterWithDefault& b) {
    return eq(a.def, b.def) && opt(a.default_, b.default_);
  }
  bool eq(const ComparableParameters& a, const ComparableParameters& b) {
    // Each kind of parameter is matched only against its own kind, so `lambda a, /: a` and `lambda
    // a: a` differ although the names agree.
    return list(a.posonlyargs, b.posonlyargs) && list(a.args, b.args) && opt(a.vararg, b.vararg) &&
           list(a.kwonlyargs, b.kwonlyargs) && opt(a.kwarg, b.kwarg);
  }
  bool eq(const ComparableKeyword& a, const ComparableKeyword& b) {
    if (a.arg != b.arg) return false;
    push(*a.value, *b.value);
    return true;
  }
  bool eq(const ComparableArguments& a, const ComparableArguments& b) {
    // Keywords pair up by position and not by name, so `f(a=1, b=2)` and `f(b=2, a=1)` count as
    // different.
    return list(a.args, b.args) && list(a.keywords, b.keywords);
  }
  bool eq(const ComparableComprehension& a, const ComparableComprehension& b) {
    if (a.is_async != b.is_async) return false;
    push(*a.target, *b.target);
    push(*a.iter, *b.iter);
    return list(a.ifs, b.ifs);
  }
  bool eq(const ComparableDictItem& a, const ComparableDictItem& b) {
    push(*a.value, *b.value);
    return opt(a.key, b.key);
  }
  bool eq(const ComparableInterpolatedStringElement& a, const ComparableInterpolatedStringElement& b) {
    // Has to come first: `std::get` throws when `b` holds the other alternative.
    if (a.value.index() != b.value.index()) return false;
    if (a.is_literal()) return std::get<0>(a.value) == std::get<0>(b.value);
    push(*std::get<1>(a.value), *std::get<1>(b.value));
    return true;
  }
  bool eq(const ComparableInterpolatedElement& a, const ComparableInterpolatedElement& b) {
    if (a.conversion != b.conversion || !opt(a.debug_text, b.debug_text)) return false;
    // Presence is compared apart from content, so an empty spec does not pass for a missing one,
    // and past this line both optionals are set or neither is.
    if (a.format_spec.has_value() != b.format_spec.has_value()) return false;
    if (a.format_spec && !list(*a.format_spec, *b.format_spec)) return false;
    // Pushed last and therefore popped first: the expressions are compared before the debug texts
    // and spec entries queued above. Both pointers must be non-null here.
    push(*a.expression, *b.expression);
    return true;
  }

  // The 35 records.
  bool eq(const ExprBoolOp& a, const ExprBoolOp& b) { return a.op == b.op && list(a.values, b.values); }
  bool eq(const ExprNamed& a, const ExprNamed& b) { return opt(a.target, b.target) && opt(a.value, b.value); }
  bool eq(const ExprBinOp& a, const ExprBinOp& b) {
    return a.op == b.op && opt(a.left, b.left) && opt(a.right, b.right);
  }
  bool eq(const ExprUnaryOp& a, const ExprUnaryOp& b) { return a.op == b.op && opt(a.operand, b.operand); }
  bool eq(const ExprLambda& a, const ExprLambda& b) { return opt(a.parameters, b.parameters) && opt(a.body, b.body); }
  bool eq(const ExprIf& a, const ExprIf& b) {
    return opt(a.test, b.test) && opt(a.body, b.body) && opt(a.orelse, b.orelse);
  }
  bool eq(const ExprDict& a, const ExprDict& b) { return list(a.items, b.items); }
  bool eq(const ExprSet& a, const ExprSet& b) { return list(a.elts, b.elts); }
  bool eq(const ExprListComp& a, const ExprListComp& b) {
    return opt(a.elt, b.elt) && list(a.generators, b.generators);
  }
  bool eq(const ExprSetComp& a, const ExprSetComp& b) {
    return opt(a.elt, b.elt) && list(a.generators, b.generators);
  }
  bool eq(const ExprDictComp& a, const ExprDictComp& b) {
    return opt(a.key, b.key) && opt(a.value, b.value) && list(a.generators, b.generators);
  }
  bool eq(const ExprGenerator& a, const ExprGenerator& b) {
    return opt(a.elt, b.elt) && list(a.generators, b.generators);
  }
  bool eq(const ExprAwait& a, const ExprAwait& b) { return opt(a.value, b.value); }
  bool eq(const ExprYield& a, const ExprYield& b) { return opt(a.value, b.value); }
  bool eq(const ExprYieldFrom& a, const ExprYieldFrom& b) { return opt(a.value, b.value); }
  bool eq(const ExprCompare& a, const ExprCompare& b) {
    // Operators are queued pair by pair like the operands. For `a < b < c` on both sides this
    // pushes two operator pairs, one pair for `a` and two comparator pairs.
    return list(a.ops, b.ops) && opt(a.left, b.left) && list(a.comparators, b.comparators);
  }
  bool eq(const ExprCall& a, const ExprCall& b) { return opt(a.func, b.func) && eq(a.arguments, b.arguments); }
  bool eq(const ExprInterpolatedElement& a, const ExprInterpolatedElement& b) {
    return a.conversion == b.conversion && opt(a.debug_text, b.debug_text) && opt(a.value, b.value) &&
           list(a.format_spec, b.format_spec);
  }
  bool eq(const ExprFString& a, const ExprFString& b) { return list(a.value.elements, b.value.elements); }
  bool eq(const ExprTString& a, const ExprTString& b) {
    // Two separate lists are enough, because the texts and interpolations of a t-string strictly
    // alternate; equal lists therefore imply equal order.
    return list(a.value.strings, b.value.strings) && list(a.value.interpolations, b.value.interpolations);
  }
  bool eq(const ExprStringLiteral& a, const ExprStringLiteral& b) { return a.value.value == b.value.value; }
  bool eq(const ExprBytesLiteral& a, const ExprBytesLiteral& b) {
    // Passing both end iterators makes `std::equal` compare the lengths too, so `b"a"` does not
    // match the start of `b"ab"`.
    return std::equal(a.value.value.begin(), a.value.value.end(), b.value.value.begin(), b.value.value.end());
  }
  bool eq(const ExprNumberLiteral& a, const ExprNumberLiteral& b) { return eq(a.value, b.value); }
  bool eq(const ExprBoolLiteral& a, const ExprBoolLiteral& b) { return a.value == b.value; }
  bool eq(const NoneLiteral&, const NoneLiteral&) { return true; }
  bool eq(const EllipsisLiteral&, const EllipsisLiteral&) { return true; }
  // The name is tested before the value is queued, so a mismatch ends the walk without another
  // push.
  bool eq(const ExprAttribute& a, const ExprAttribute& b) { return a.attr == b.attr && opt(a.value, b.value); }
  bool eq(const ExprSubscript& a, const ExprSubscript& b) { return opt(a.value, b.value) && opt(a.slice, b.slice); }
  bool eq(const ExprStarred& a, const ExprStarred& b) { return opt(a.value, b.value); }
  bool eq(const ExprName& a, const ExprName& b) { return a.id == b.id; }
  bool eq(const ExprList& a, const ExprList& b) { return list(a.elts, b.elts); }
  bool eq(const ExprTuple& a, const ExprTuple& b) { return list(a.elts, b.elts); }
  bool eq(const ExprSlice& a, const ExprSlice& b) {
    return opt(a.lower, b.lower) && opt(a.upper, b.upper) && opt(a.step, b.step);
  }
  bool eq(const ExprIpyEscapeCommand& a, const ExprIpyEscapeCommand& b) {
    return a.kind == b.kind && a.value == b.value;
  }

  std::vector<Task> stack_;
};

std::string_view form_variant_name(FormTag tag) {
  // Indexed by the tag's number, so the entries must follow the order of FormTag. A surplus name
  // fails to compile, but one too few would leave an empty name at the end.
  static constexpr std::string_view kNames[kFormTagCount] = {
      "BoolOp", "NamedExpr", "BinOp", "UnaryOp", "Lambda", "IfExp", "Dict", "Set", "ListComp", "SetComp",
      "DictComp", "GeneratorExp", "Await", "Yield", "YieldFrom", "Compare", "Call", "FStringExpressionElement",
      "FString", "TStringInterpolationElement", "TString", "StringLiteral", "BytesLiteral", "NumberLiteral",
      "BoolLiteral", "NoneLiteral", "EllipsisLiteral", "Attribute", "Subscript", "Starred", "Name", "List",
      "Tuple", "Slice", "IpyEscapeCommand"};
  return kNames[static_cast<size_t>(tag)];
}

// Builds a walker, and with it a new stack, on each call. For many comparisons FormEquality reuses
// the stack's storage.
bool forms_equal(const Form& a, const Form& b) { return EqualityWalker().run(a, b); }

bool parameters_equal(const ComparableParameters& a, const ComparableParameters& b) {
  return EqualityWalker().run(a, b);
}

FormEquality::FormEquality() : walker_(std::make_unique<EqualityWalker>()) {}
// Defined here, where EqualityWalker is a complete type, because the unique_ptr needs that to
// delete it.
FormEquality::~FormEquality() = default;
// Both methods work on the one stack inside `walker_`, so an object must not be used by two
// threads at the same time.
bool FormEquality::forms(const Form& a, const Form& b) { return walker_->run(a, b); }
bool FormEquality::parameters(const ComparableParameters& a, const ComparableParameters& b) {
  return walker_->run(a, b);
}

// The arena is borrowed, so forms from successive calls gather in it and remain valid after the
// builder is gone. The by_value choice holds for all of them.
FormBuilder::FormBuilder(Arena& arena, bool by_value) : converter_(std::make_unique<Converter>(arena, by_value)) {}
FormBuilder::~FormBuilder() = default;

const Form* FormBuilder::expr(const PythonExpr& expr) { return converter_->run(expr); }

const ComparableParameters* FormBuilder::parameters(const Parameters& parameters) {
  return converter_->run_parameters(parameters);
}

}  // namespace comparable

ComparableExpr ComparableExpr::build(const PythonExpr& expr, bool by_value) {
  // The arena sits behind a pointer, so handing it to the result moves only that pointer, and
  // `root` still leads to the same form. The converter can be a temporary because no form refers
  // back to it.
  auto arena = std::make_unique<Arena>();
  const comparable::Form* root = comparable::Converter(*arena, by_value).run(expr);
  return ComparableExpr(std::move(arena), root);
}

// Keeps spelling differences that the other mode removes: big integers written with and without
// underscores stay different here.
ComparableExpr ComparableExpr::from_expr(const PythonExpr& expr) { return build(expr, false); }

ComparableExpr ComparableExpr::from_expr_by_value(const PythonExpr& expr) { return build(expr, true); }

}  // namespace vesk::python_ast
