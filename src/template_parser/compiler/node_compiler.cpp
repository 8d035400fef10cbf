// The work loop of `compile_nodes` and the dispatch of one element.
//
// The loop takes the next element of the innermost level and dispatches
// it. A finished level emits its closing text, if any; a finished level
// that opened a list closes it (and the text open in it) and resumes the
// continuation on top of the stack, which writes the rest of the node's
// call or names the next body to write as a list.
#include "template_parser/compiler/node_compiler.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "template_parser/compiler/compile_machine.hpp"
#include "template_parser/compiler/control_flow_lowering.hpp"
#include "template_parser/compiler/element_compiler.hpp"
#include "template_parser/compiler/node_parts.hpp"
#include "template_parser/compiler/structural_compiler.hpp"
#include "template_parser/tag_tables.hpp"

namespace zarvo::template_parser {

namespace {

constexpr std::array<std::string_view, 2> kIfFollowers = {"c-elif", "c-else"};
constexpr std::array<std::string_view, 1> kForFollowers = {"c-empty"};

void write_expression_call(const Expr& expr, SourceWriter& writer) {
  writer.open_call("ExprNode");
  writer.source();
  writer.span(expr.token.start_index(), expr.token.end_index());
  writer.text(expr.value.content);
  NameLists::write_as_written(expr.used_variables, writer);
  writer.close();
}

// Starts loading the first `count` objects at `data` (at most 1 KB) into
// the cache.
template <class T>
void prefetch_objects(const T* data, size_t count) {
  constexpr size_t kLine = 64;
  constexpr size_t kMaxBytes = 1024;
  const char* bytes = reinterpret_cast<const char*>(data);
  const size_t size = std::min(count * sizeof(T), kMaxBytes);
  for (size_t offset = 0; offset < size; offset += kLine) __builtin_prefetch(bytes + offset);
}

// What the compiler reads of an element first: a node's or an
// expression's fields (asked for by the element's own pointer, so that
// asking waits for nothing), or the text of a text.
void prefetch_element(const TemplateElement& element) {
  if (const Node* node = element_node(element)) {
    prefetch_objects(node, 1);
  } else if (const Expr* expr = element_expr(element)) {
    prefetch_objects(expr, 1);
  } else if (const auto* text = std::get_if<Text>(&element.value)) {
    __builtin_prefetch(text->token.content.data());
  }
}

// Starts loading `lines` cache lines from `distance` bytes after `record`.
// A parse makes a tree's nodes and expressions one after the other in its
// arena, and their element and attribute lists one after the other from the
// allocator, in document order, which is the order the compile reads them
// in: what it reads next mostly lies a little after what it reads now. Only
// a hint (an address past the end of anything is never read).
void prefetch_ahead(const void* record, size_t distance, size_t lines) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(record) + distance;
  for (size_t line = 0; line < lines; ++line) __builtin_prefetch(reinterpret_cast<const void*>(at + line * 64));
}

// How far ahead, and how much, at each node written and each body list
// entered: on the card page a node written and what comes with it (its
// expressions, the members of a chain it heads) take about 600 bytes of the
// arena, and a body's lists about 150 bytes of the allocator's, so both
// reach a few nodes ahead. (For a node the compile made itself, a wrapper
// or a copy, the lines asked for are merely of no use.)
constexpr size_t kArenaAhead = 2048;
constexpr size_t kArenaLines = 8;
constexpr size_t kListsAhead = 1024;
constexpr size_t kListsLines = 8;

// How many elements of a level are asked for at a time (see
// `prefetch_elements`).
constexpr size_t kPrefetchWindow = 64;

// Starts loading what `elements` will be compiled from, before any of it is
// read. A large tree does not stay in the cache from one compile to the
// next, and its nodes are reached through pointers: read one after the
// other, each node, attribute list and body would wait for memory in turn.
// Asked for a window of a level at a time (the nodes, expressions and
// texts, then the attribute lists and bodies of the nodes), the loads
// overlap. What lies further down is asked for earlier, not here (reading
// a body list just asked for would wait for it): the next sibling's body
// while an element is compiled (`prefetch_body`), and what follows in
// memory (`prefetch_ahead`). Only a hint: nothing depends on it.
void prefetch_elements(std::span<const TemplateElement> elements) {
  for (const TemplateElement& element : elements) prefetch_element(element);
  for (const TemplateElement& element : elements) {
    const Node* node = element_node(element);
    if (node == nullptr) continue;
    const HtmlStartTag& start_tag = node_start_tag(*node);
    prefetch_objects(start_tag.attrs.data(), start_tag.attrs.size());
    if (const auto* with_body = std::get_if<NodeWithBody>(&node->value)) {
      prefetch_objects(with_body->body.elements.data(), with_body->body.elements.size());
    }
  }
}

// The window of `elements` from `start`: the first when a level starts, each
// next one as the compile enters the one before it.
void prefetch_window(const std::vector<TemplateElement>& elements, size_t start) {
  if (start >= elements.size()) return;
  prefetch_elements(std::span(elements).subspan(start, std::min(kPrefetchWindow, elements.size() - start)));
}

// The first window of the body of `element`, if it is a node with one:
// asked for while the element before it is compiled, so that the start of
// every body is on its way well before the body is entered, wherever the
// tree lies.
void prefetch_body(const TemplateElement& element) {
  const Node* node = element_node(element);
  if (node == nullptr) return;
  if (const auto* with_body = std::get_if<NodeWithBody>(&node->value)) prefetch_window(with_body->body.elements, 0);
}

class NodeCompiler final : public CompileMachine {
 public:
  explicit NodeCompiler(SourceWriter& writer) : writer_(writer) {}

  // Writes the template's values as the items of the current container.
  CompileStatus run(const Template& template_value) {
    COMPILE_RETURN_IF_ERROR(push_level(template_value, std::string_view(), false, false));
    while (!levels_.empty()) {
      const size_t at = levels_.size() - 1;
      Level& level = levels_[at];
      if (level.next < level.elements.size()) {
        const size_t index = level.next++;
        if (index % kPrefetchWindow == 0) prefetch_window(*level.source, index + kPrefetchWindow);
        const TemplateElement& element = *level.elements[index];
        if (index + 1 < level.elements.size()) prefetch_body(*level.elements[index + 1]);
        COMPILE_RETURN_IF_ERROR(dispatch(element, at));
        continue;
      }
      COMPILE_RETURN_IF_ERROR(finish_level());
    }
    close_text();
    return compile_ok();
  }

  SourceWriter& value() override {
    close_text();
    return writer_;
  }

  void emit_text(std::string_view text) override {
    if (!text_open_) {
      writer_.open_text();
      text_open_ = true;
    }
    writer_.text_piece(text);
  }

  CompileStatus open_inline_body(const Template& body, std::string_view closing) override {
    return push_level(body, closing, true, false);
  }

  CompileStatus start(const Continuation& continuation) override {
    continuations_.push_back(continuation);
    return resume();
  }

  ChangedNodes& changed() override { return changed_; }
  NameLists& names() override { return names_; }
  UsedNames& used_names() override { return used_names_; }
  std::vector<const Node*>& chain_members() override { return chain_members_; }
  std::vector<const Token*>& chain_whitespace() override { return chain_whitespace_; }

 private:
  struct Level {
    std::vector<const TemplateElement*> elements;
    // The body's own elements, whose order `elements` keeps.
    const std::vector<TemplateElement>* source = nullptr;
    size_t next = 0;
    // The name of the element whose closing tag follows an inline body.
    std::string_view closing;
    bool has_closing = false;
    // The body is a list of its own, whose continuation is on top of the
    // stack when the level is done.
    bool owns_list = false;
    // The kept changed nodes when the level started: those kept since,
    // for its elements or below, are freed when it is done.
    size_t kept_mark = 0;
  };

  void close_text() {
    if (!text_open_) return;
    writer_.close_text();
    text_open_ = false;
  }

  // Only the elements are compiled; the template's comments, names and
  // slots are not read.
  // A level's element list reuses the storage of a finished one: a tree
  // needs as many lists as it is deep, not one per body.
  CompileStatus push_level(const Template& body, std::string_view closing, bool has_closing, bool owns_list) {
    std::vector<const TemplateElement*> elements;
    if (!spare_lists_.empty()) {
      elements = std::move(spare_lists_.back());
      spare_lists_.pop_back();
    }
    const size_t kept_mark = changed_.kept_count();
    prefetch_ahead(body.elements.data(), kListsAhead, kListsLines);
    prefetch_window(body.elements, 0);
    COMPILE_RETURN_IF_ERROR(lower_control_flow_attributes(body.elements, changed_, elements));
    levels_.push_back(Level{std::move(elements), &body.elements, 0, closing, has_closing, owns_list, kept_mark});
    return compile_ok();
  }

  CompileStatus finish_level() {
    Level& level = levels_.back();
    const std::string_view closing = level.closing;
    const bool has_closing = level.has_closing;
    const bool owns_list = level.owns_list;
    changed_.release_to(level.kept_mark);
    spare_lists_.push_back(std::move(level.elements));
    levels_.pop_back();
    if (has_closing) {
      emit_text("</");
      emit_text(closing);
      emit_text(">");
    }
    if (!owns_list) return compile_ok();
    close_text();
    writer_.close();
    return resume();
  }

  // Runs the continuation on top of the stack until it asks for a body
  // (written as a list of its own) or is done (and popped).
  CompileStatus resume() {
    CompileResult<const Template*> next = continue_top();
    if (!next.ok()) return next.take_error();
    const Template* body = next.value();
    if (body == nullptr) {
      continuations_.pop_back();
      // Only components, slots, fills and chains read names, each as its
      // continuation ends: with none open, no summary left will be read.
      if (continuations_.empty()) used_names_.drop_summaries();
      return compile_ok();
    }
    value().open_list();
    return push_level(*body, std::string_view(), false, true);
  }

  CompileResult<const Template*> continue_top() {
    Continuation& top = continuations_.back();
    switch (top.kind) {
      case Continuation::Kind::Component:
        return continue_component(top, *this);
      case Continuation::Kind::SlotOrFill:
        return continue_slot_or_fill(top, *this);
      case Continuation::Kind::Chain:
        break;
    }
    return continue_chain(top, *this);
  }

  CompileStatus dispatch(const TemplateElement& element, size_t level_index) {
    if (const auto* text = std::get_if<Text>(&element.value)) {
      emit_text(text->token.content);
      return compile_ok();
    }
    if (const Expr* expr = element_expr(element)) {
      write_expression_call(*expr, value());
      return compile_ok();
    }
    const Node& node = as_node(element);
    prefetch_ahead(&node, kArenaAhead, kArenaLines);
    const std::string_view name = node_start_tag(node).name.content;
    if (name == "c-if") return compile_chain(node, level_index, kIfFollowers, "IfNode", "c-if");
    if (name == "c-for") return compile_chain(node, level_index, kForFollowers, "ForNode", "c-for");
    if (name == "c-slot") return compile_slot_or_fill(node, "SlotNode", *this);
    if (name == "c-fill") return compile_slot_or_fill(node, "FillNode", *this);
    if (name == "c-raw") {
      if (const Template* body = body_of(node)) {
        for (const TemplateElement& child : body->elements) {
          if (const auto* text = std::get_if<Text>(&child.value)) emit_text(text->token.content);
        }
      }
      return compile_ok();
    }
    if (is_prefixed_name(name, "component") || is_prefixed_name(name, "element")) {
      return prepare_component_tag(node, *this);
    }
    if (name.starts_with("c-")) return compile_component(node, "range", *this);
    return compile_html_element(node, *this);
  }

  CompileStatus compile_chain(const Node& head, size_t level_index, std::span<const std::string_view> followers,
                              std::string_view class_name, std::string_view first_tag) {
    Level& level = levels_[level_index];
    const size_t members_begin = chain_members_.size();
    const size_t whitespace_begin = chain_whitespace_.size();
    chain_members_.push_back(&head);
    collect_chain_followers(level.elements, level.next, followers, chain_members_, chain_whitespace_);
    return compile_control_flow(members_begin, whitespace_begin, class_name, first_tag, *this);
  }

  SourceWriter& writer_;
  bool text_open_ = false;
  ChangedNodes changed_;
  NameLists names_;
  UsedNames used_names_;
  std::vector<Level> levels_;
  std::vector<std::vector<const TemplateElement*>> spare_lists_;
  std::vector<Continuation> continuations_;
  std::vector<const Node*> chain_members_;
  std::vector<const Token*> chain_whitespace_;
};

}  // namespace

CompileStatus compile_nodes_into(const Template& template_value, SourceWriter& writer) {
  NodeCompiler compiler(writer);
  return compiler.run(template_value);
}

CompileResult<std::vector<CodegenValue>> compile_nodes(const Template& template_value) {
  ValueTreeWriter writer;
  COMPILE_RETURN_IF_ERROR(compile_nodes_into(template_value, writer));
  return writer.take_items();
}

}  // namespace zarvo::template_parser
