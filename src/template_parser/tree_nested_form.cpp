// The nested form of the template-tree records.
//
// The records without a body are written directly. Templates, nodes and
// elements go through one work stack of writing steps: a step writes what it
// can and pushes the steps for the rest, latest first, so a `WithBody` node
// pushes the tail of its fields, then its body; an element list pushes one
// step for its remaining items at a time. The stack holds a few steps per
// level of open bodies, and the output is linear in the tree's size.
#include "template_parser/tree_nested_form.hpp"

#include <fmt/format.h>

#include "support/quoted_text.hpp"

namespace zarvo::template_parser {

namespace {

// Spells the value out in lowercase; this matches the text inside `Some(...)` in the
// `std::optional<bool>` overload below.
void append_bool(std::string& out, bool value) {
  out += value ? "true" : "false";
}

// The items, none once the text has passed `stop` bytes (see the header).
template <class Items>
void append_list(std::string& out, const Items& items, size_t stop = kNoStop) {
  // The opening bracket is written before any bound is checked, so a list reached after the text
  // has passed `stop` still adds `[`, and an empty list gives `[]` whatever the bound.
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    // Measures all of `out`, including what stood there before this call, so the bound applies to
    // the whole text and not to this list. Returning leaves the bracket open. With `kWriteStop`
    // that does no harm: more than 4,000,000 bytes, at up to four per character, hold more than
    // 1,000,000 characters, so `cut_repr` drops the unfinished end.
    if (out.size() > stop) return;
    if (!first) out += ", ";
    first = false;
    // No `stop` is handed on, so an item once begun is written whole. For items made of standard
    // types, such as a `std::vector<std::string>` group, argument-dependent lookup searches only
    // `std`; their overload must therefore be declared ahead of this template, as the header does.
    append_nested(out, item);
  }
  out += ']';
}

// The payload picks its own `append_nested` overload and gets no `stop`, so a present value is
// written whole.
template <class Value>
void append_optional(std::string& out, const std::optional<Value>& value) {
  if (!value.has_value()) {
    out += "None";
    return;
  }
  out += "Some(";
  append_nested(out, *value);
  out += ')';
}

// Gives the same text as the `std::optional` form for a box, whose presence is read from its
// conversion to bool. It must be tested before the dereference below.
template <class Value>
void append_optional(std::string& out, const OptionalBox<Value>& value) {
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  append_nested(out, *value);
  out += ')';
}

// The fields every node variant starts with, after its name and ` { `.
void append_node_head(std::string& out, const HtmlStartTag& start_tag) {
  out += "start_tag: ";
  append_nested(out, start_tag);
}

// The fields every node variant ends with, closing brace included.
template <class Variant>
void append_node_tail(std::string& out, const Variant& node, size_t stop) {
  // Past `stop`, each of these lists adds only its opening bracket, or `[]` when empty, while the
  // field names and the closing brace are still written. The overshoot from a tail thus stays
  // small however long its lists are.
  out += ", used_variables: ";
  append_nested(out, node.used_variables, stop);
  out += ", introduced_variables: ";
  append_list(out, node.introduced_variables, stop);
  out += ", comments: ";
  append_nested(out, node.comments, stop);
  out += ", contains_fills: ";
  append_bool(out, node.contains_fills);
  out += " }";
}

// One pending writing step: what to write and the value it writes.
struct Step {
  enum class Kind : uint8_t {
    Template,      // the whole `Template { ... }`
    TemplateTail,  // `, comments: ..., slots: [...] }` of a `Template`
    Elements,      // items `index`.. of an element list, then `]`
    Element,       // a `TemplateElement` in full
    Node,          // a `Node` in full
    NodeTail,      // the fields after the body of a `NodeWithBody`
    CloseParen,    // `)`
  };
  // Decides what type `subject` really points to and whether `index` counts. A new kind needs a
  // matching case in `TreeWriter::perform`.
  Kind kind;
  // Borrowed and untyped: the tree must stay alive and unchanged until the run ends. It is null
  // for `CloseParen`, which must not call `as`.
  const void* subject = nullptr;
  size_t index = 0;

  template <class Value>
  const Value& as() const {
    // The cast is unchecked, so `Value` has to be the type the step was built from: `Template` for
    // `Template` and `TemplateTail`, the element vector for `Elements`, and `NodeWithBody`, not
    // `Node`, for `NodeTail`.
    return *static_cast<const Value*>(subject);
  }
};

// These overloads keep the address of their argument, so they must be given a value inside the
// tree and not a temporary.
Step step_for(const Template& value) {
  return Step{Step::Kind::Template, &value};
}

Step step_for(const TemplateElement& value) {
  return Step{Step::Kind::Element, &value};
}

Step step_for(const Node& value) {
  return Step{Step::Kind::Node, &value};
}

// Turns nesting into entries on `steps_` instead of nested calls, so a deep tree can't exhaust the
// call stack. The `write_` methods and `perform` never call back into `run`; whatever has to
// follow a body is pushed before the body.
class TreeWriter {
 public:
  TreeWriter(std::string& out, size_t stop) : out_(out), stop_(stop) {}

  void run(Step first) {
    steps_.push_back(first);
    // When the bound ends the loop, the steps still waiting are dropped and their brackets stay
    // unclosed. The test comes before each step, so a step that starts below the bound may end
    // beyond it.
    while (!steps_.empty() && out_.size() <= stop_) {
      // Copied before the pop because `perform` pushes onto the same vector, which may reallocate;
      // a reference into it would dangle.
      const Step step = steps_.back();
      steps_.pop_back();
      perform(step);
    }
  }

  void run_elements(const std::vector<TemplateElement>& elements) {
    // An `Elements` step writes the items and the closing bracket only, so whoever starts one
    // writes the opening bracket. The `Template` case does so within its `elements: [` text.
    out_ += '[';
    run(elements_step(elements, 0));
  }

 private:
  static Step elements_step(const std::vector<TemplateElement>& elements, size_t index) {
    return Step{Step::Kind::Elements, &elements, index};
  }

  void perform(const Step& step) {
    switch (step.kind) {
      case Step::Kind::Template: {
        const auto& value = step.as<Template>();
        out_ += "Template { elements: [";
        // Pushed first so that it is popped last. For a template without elements the stack holds
        // the tail and `Elements` at index 0; the latter writes `]` at once and the tail then
        // continues with `, comments: `.
        steps_.push_back(Step{Step::Kind::TemplateTail, &value});
        steps_.push_back(elements_step(value.elements, 0));
        return;
      }
      case Step::Kind::TemplateTail: {
        const auto& value = step.as<Template>();
        out_ += ", comments: ";
        append_nested(out_, value.comments, stop_);
        out_ += ", used_variables: ";
        append_nested(out_, value.used_variables, stop_);
        out_ += ", slots: ";
        append_nested(out_, value.slots, stop_);
        out_ += " }";
        return;
      }
      case Step::Kind::Elements: {
        const auto& elements = step.as<std::vector<TemplateElement>>();
        // The index one past the last item closes the list. An empty list meets this at index 0,
        // before any separator is written.
        if (step.index == elements.size()) {
          out_ += ']';
          return;
        }
        if (step.index > 0) {
          out_ += ", ";
        }
        // The continuation lies beneath the item, so everything the item pushes is finished before
        // the next one starts. With two elements, index 0 pushes index 1 and element 0, index 1
        // writes `, ` and pushes index 2 and element 1, and index 2 writes `]`. Stack use
        // therefore doesn't grow with the length of a list.
        steps_.push_back(elements_step(elements, step.index + 1));
        steps_.push_back(step_for(elements[step.index]));
        return;
      }
      case Step::Kind::Element:
        write_element(step.as<TemplateElement>());
        return;
      case Step::Kind::Node:
        write_node(step.as<Node>());
        return;
      case Step::Kind::NodeTail:
        append_node_tail(out_, step.as<NodeWithBody>(), stop_);
        return;
      case Step::Kind::CloseParen:
        out_ += ')';
        return;
    }
  }

  void write_element(const TemplateElement& element) {
    if (const auto* node = element_node(element)) {
      out_ += "Node(";
      // Must be pushed before `write_node`: a `WithBody` node leaves its tail and body on the
      // stack, and the parenthesis has to lie below both to come out after them. After a
      // self-closing node it is simply the next step.
      steps_.push_back(Step{Step::Kind::CloseParen, nullptr});
      write_node(*node);
      return;
    }
    if (const Expr* expr = element_expr(element)) {
      out_ += "Expr(";
      append_nested(out_, *expr);
    } else {
      out_ += "Text(";
      // Reached when the element is neither a node nor an expression; `std::get` throws
      // `std::bad_variant_access` should it not hold a `Text` either.
      append_nested(out_, std::get<Text>(element.value));
    }
    out_ += ')';
  }

  void write_node(const Node& node) {
    // Without a body there is nothing to defer, so this variant is written in one go, tail
    // included.
    if (const auto* self_closing = std::get_if<NodeSelfClosing>(&node.value)) {
      out_ += "SelfClosing { ";
      append_node_head(out_, self_closing->start_tag);
      append_node_tail(out_, *self_closing, stop_);
      return;
    }
    const auto& with_body = std::get<NodeWithBody>(node.value);
    out_ += "WithBody { ";
    append_node_head(out_, with_body.start_tag);
    out_ += ", end_tag: ";
    append_nested(out_, with_body.end_tag);
    out_ += ", body: ";
    // The tail holds the closing ` }`, so it has to wait under the body. The body's own steps all
    // land above it and are used up first.
    steps_.push_back(Step{Step::Kind::NodeTail, &with_body});
    steps_.push_back(step_for(with_body.body));
  }

  std::string& out_;
  size_t stop_;
  // The back is the next step to perform.
  std::vector<Step> steps_;
};

}  // namespace

void cut_repr(std::string& text) {
  if (text.size() <= kReprLimit) return;  // bytes: at least as many as characters
  size_t characters = 0;
  size_t kept = 0;  // the bytes of the first kReprLimit - 3 characters
  // A text can exceed the limit in bytes but not in characters: 600,000 two-byte characters take
  // 1,200,000 bytes, and the loop then ends with the text unchanged.
  for (size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;  // a continuation byte
    // `characters` still counts those before this one, so `kept` becomes the offset at which
    // 999,997 characters are complete. Cutting there never splits a character.
    if (characters == kReprLimit - 3) kept = at;
    // Only the start of character 1,000,001 triggers the cut, so a text of exactly 1,000,000 stays
    // whole. A cut text has 999,997 characters plus three dots, again 1,000,000.
    if (++characters > kReprLimit) {
      text.resize(kept);
      text += "...";
      return;
    }
  }
}

void append_nested(std::string& out, const Token& token) {
  out += "Token { content: ";
  support::append_quoted_text(out, token.content);
  // The doubled brace is fmt's escape for a single `}`.
  fmt::format_to(std::back_inserter(out), ", start_index: {}, end_index: {}, line_col: ({}, {}) }}",
                 token.start_index(), token.end_index(), token.line(), token.column());
}

void append_nested(std::string& out, const Comment& comment) {
  out += "Comment { token: ";
  append_nested(out, comment.token);
  out += ", value: ";
  append_nested(out, comment.value);
  out += " }";
}

void append_nested(std::string& out, const Expr& expr) {
  out += "Expr { token: ";
  append_nested(out, expr.token);
  out += ", value: ";
  append_nested(out, expr.value);
  out += ", used_variables: ";
  append_nested(out, expr.used_variables);
  out += ", comments: ";
  append_nested(out, expr.comments);
  out += " }";
}

void append_nested(std::string& out, const Text& text) {
  out += "Text { token: ";
  append_nested(out, text.token);
  out += " }";
}

void append_nested(std::string& out, HtmlAttrKind kind) {
  out += html_attr_kind_name(kind);
}

void append_nested(std::string& out, const FillDataField& field) {
  out += "FillDataField { source: ";
  append_nested(out, field.source);
  out += ", target: ";
  append_nested(out, field.target);
  out += " }";
}

void append_nested(std::string& out, const FillDataPattern& pattern) {
  out += "FillDataPattern { token: ";
  append_nested(out, pattern.token);
  out += ", whole: ";
  append_optional(out, pattern.whole);
  out += ", fields: ";
  append_nested(out, pattern.fields);
  out += ", rest: ";
  append_optional(out, pattern.rest);
  out += " }";
}

void append_nested(std::string& out, const HtmlAttr& attr) {
  out += "HtmlAttr { token: ";
  append_nested(out, attr.token);
  out += ", key: ";
  append_nested(out, attr.key);
  out += ", value: ";
  append_optional(out, attr.value);
  out += ", inner_value: ";
  append_optional(out, attr.inner_value);
  out += ", quote_char: ";
  append_nested(out, attr.quote_char);
  out += ", kind: ";
  append_nested(out, attr.kind);
  out += ", comments: ";
  append_nested(out, attr.comments);
  out += ", used_variables: ";
  append_nested(out, attr.used_variables);
  out += ", fill_data_pattern: ";
  append_optional(out, attr.fill_data_pattern);
  out += " }";
}

// Takes no `stop`: a tag's attributes and comments are written in full, and the tree writer looks
// at the bound again only afterwards.
void append_nested(std::string& out, const HtmlStartTag& tag) {
  out += "HtmlStartTag { token: ";
  append_nested(out, tag.token);
  out += ", name: ";
  append_nested(out, tag.name);
  out += ", attrs: ";
  append_nested(out, tag.attrs);
  out += ", is_self_closing: ";
  append_bool(out, tag.is_self_closing);
  out += ", comments: ";
  append_nested(out, tag.comments);
  out += " }";
}

void append_nested(std::string& out, const HtmlEndTag& tag) {
  out += "HtmlEndTag { token: ";
  append_nested(out, tag.token);
  out += ", name: ";
  append_nested(out, tag.name);
  out += ", comments: ";
  append_nested(out, tag.comments);
  out += " }";
}

void append_nested(std::string& out, const StaticNamedSlot& slot) {
  out += "StaticNamedSlot { token: ";
  append_nested(out, slot.token);
  out += ", required: ";
  append_nested(out, slot.required);
  out += " }";
}

// The writer lives for this one statement, so each call starts with an empty stack.
void append_nested(std::string& out, const Template& template_value, size_t stop) {
  TreeWriter(out, stop).run(step_for(template_value));
}

void append_nested(std::string& out, const Node& node, size_t stop) {
  TreeWriter(out, stop).run(step_for(node));
}

void append_nested(std::string& out, const TemplateElement& element, size_t stop) {
  TreeWriter(out, stop).run(step_for(element));
}

void append_nested(std::string& out, const std::vector<Token>& tokens, size_t stop) {
  append_list(out, tokens, stop);
}

void append_nested(std::string& out, const TreeList<Token>& tokens, size_t stop) { append_list(out, tokens, stop); }
void append_nested(std::string& out, const NameList& tokens, size_t stop) { append_list(out, tokens, stop); }
void append_nested(std::string& out, const TreeList<Comment>& comments, size_t stop) {
  append_list(out, comments, stop);
}
void append_nested(std::string& out, const TreeList<StaticNamedSlot>& slots, size_t stop) {
  append_list(out, slots, stop);
}

void append_nested(std::string& out, const std::vector<Comment>& comments, size_t stop) {
  append_list(out, comments, stop);
}

void append_nested(std::string& out, const std::vector<FillDataField>& fields) {
  append_list(out, fields);
}

void append_nested(std::string& out, const std::vector<HtmlAttr>& attrs) {
  append_list(out, attrs);
}

void append_nested(std::string& out, const std::vector<StaticNamedSlot>& slots) {
  append_list(out, slots);
}

void append_nested(std::string& out, const std::vector<TemplateElement>& elements, size_t stop) {
  TreeWriter(out, stop).run_elements(elements);
}

void append_nested(std::string& out, const std::optional<bool>& value) {
  if (!value.has_value()) {
    out += "None";
    return;
  }
  out += *value ? "Some(true)" : "Some(false)";
}

void append_nested(std::string& out, const std::optional<char32_t>& value) {
  if (!value.has_value()) {
    out += "None";
    return;
  }
  out += "Some(";
  support::append_quoted_char(out, *value);
  out += ')';
}

// The items are plain strings and go straight to the quoting function, so this overload runs its
// own loop instead of `append_list`.
void append_nested(std::string& out, const std::vector<std::string>& names) {
  out += '[';
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      out += ", ";
    }
    support::append_quoted_text(out, names[i]);
  }
  out += ']';
}

void append_nested(std::string& out, const std::vector<std::vector<std::string>>& groups) {
  append_list(out, groups);
}

void append_nested(std::string& out, const std::optional<std::vector<std::string>>& names) {
  append_optional(out, names);
}

void append_nested(std::string& out, const std::optional<std::vector<std::vector<std::string>>>& groups) {
  append_optional(out, groups);
}

// `std::map` iterates by key, so equal maps give equal text whatever the order of insertion.
void append_nested(std::string& out, const std::map<std::string, std::vector<std::string>>& fields) {
  out += '{';
  bool first = true;
  for (const auto& [slot, names] : fields) {
    if (!first) {
      out += ", ";
    }
    first = false;
    support::append_quoted_text(out, slot);
    out += ": ";
    append_nested(out, names);
  }
  out += '}';
}

}  // namespace zarvo::template_parser
