// The work loop of `compile_nodes` and the dispatch of one element.
//
// The loop takes the next element of the innermost level and dispatches
// it. A finished level emits its closing text, if any; a finished level
// that opened a list closes it (flushing the merge runs) and hands the
// values to the list's continuation, which emits the node's call into the
// enclosing list or names the next body to compile. The list of the
// template itself has no continuation: each of its values goes to the sink
// as soon as it is complete (a literal run when the next call arrives).
#include "template_parser/compiler/node_compiler.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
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

CodegenValue expression_call(const Expr& expr) {
  std::vector<CodegenValue> arguments;
  arguments.reserve(4);
  arguments.push_back(source_name());
  arguments.push_back(span_value(expr.token.start_index, expr.token.end_index));
  arguments.push_back(CodegenValue::text_value(expr.value.content));
  std::vector<CodegenValue> names;
  names.reserve(expr.used_variables.size());
  for (const Token& token : expr.used_variables) names.push_back(CodegenValue::str(token.content));
  arguments.push_back(CodegenValue::tuple(std::move(names)));
  return CodegenValue::call("ExprNode", std::move(arguments));
}

// A run of neighbouring `Text` or `Str` values, joined as they arrive.
struct LiteralRun {
  std::string text;
  bool open = false;

  void add(std::string_view piece) {
    text.append(piece);
    open = true;
  }
  void add(std::string&& piece) {
    if (open) {
      text.append(piece);
    } else {
      text = std::move(piece);
      open = true;
    }
  }
  // The joined value, once; nothing when no piece came.
  std::optional<CodegenValue> close(CodegenKind kind) {
    if (!open) return std::nullopt;
    CodegenValue value = kind == CodegenKind::Text ? CodegenValue::text_value(std::move(text))
                                                   : CodegenValue::str(std::move(text));
    text.clear();
    open = false;
    return value;
  }
};

// Collects the template's values (the value-list form of `compile_nodes`).
class CollectingSink final : public ValueSink {
 public:
  void take(CodegenValue value) override { values.push_back(std::move(value)); }

  std::vector<CodegenValue> values;
};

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

// What the compiler reads of an element first: a node's fields, or the
// text of an expression or a text.
void prefetch_element(const TemplateElement& element) {
  if (const Node* node = element_node(element)) {
    prefetch_objects(node, 1);
  } else if (const Expr* expr = element_expr(element)) {
    __builtin_prefetch(expr->value.content.data());
    __builtin_prefetch(expr->used_variables.data());
  } else if (const auto* text = std::get_if<Text>(&element.value)) {
    __builtin_prefetch(text->token.content.data());
  }
}

// How many elements of a level are asked for at a time (see
// `prefetch_elements`).
constexpr size_t kPrefetchWindow = 64;

// Starts loading what `elements` will be compiled from, before any of it is
// read. A large tree does not stay in the cache from one compile to the
// next, and its nodes are reached through pointers: read one after the
// other, each node, attribute list and body would wait for memory in turn.
// Asked for a window of a level at a time (the nodes and texts, then the
// attribute lists and bodies of the nodes, then the first elements of those
// bodies), the loads overlap. Only a hint: nothing depends on it.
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
  size_t remaining = kPrefetchWindow;
  for (const TemplateElement& element : elements) {
    const Node* node = element_node(element);
    const auto* with_body = node != nullptr ? std::get_if<NodeWithBody>(&node->value) : nullptr;
    if (with_body == nullptr) continue;
    for (const TemplateElement& child : with_body->body.elements) {
      if (remaining == 0) return;
      --remaining;
      if (const Node* grandchild = element_node(child)) {
        prefetch_objects(grandchild, 1);
      } else if (const Expr* expr = element_expr(child)) {
        __builtin_prefetch(expr->value.content.data());
        __builtin_prefetch(expr->used_variables.data());
      }
    }
  }
}

// The window of `elements` from `start`: the first when a level starts, each
// next one as the compile enters the one before it.
void prefetch_window(const std::vector<TemplateElement>& elements, size_t start) {
  if (start >= elements.size()) return;
  prefetch_elements(std::span(elements).subspan(start, std::min(kPrefetchWindow, elements.size() - start)));
}

class NodeCompiler final : public CompileMachine {
 public:
  CompileStatus run(const Template& template_value, ValueSink& sink) {
    lists_.emplace_back();
    lists_.back().sink = &sink;
    lists_.back().streams_text = sink.takes_text_pieces();
    COMPILE_RETURN_IF_ERROR(push_level(template_value, std::nullopt, true));
    while (!levels_.empty()) {
      const size_t at = levels_.size() - 1;
      Level& level = levels_[at];
      if (level.next < level.elements.size()) {
        const size_t index = level.next++;
        if (index % kPrefetchWindow == 0) prefetch_window(*level.source, index + kPrefetchWindow);
        const TemplateElement& element = *level.elements[index];
        COMPILE_RETURN_IF_ERROR(dispatch(element, at));
        continue;
      }
      COMPILE_RETURN_IF_ERROR(finish_level());
    }
    return compile_ok();
  }

  void emit(CodegenValue value) override {
    List& list = lists_.back();
    if (value.kind == CodegenKind::Text) {
      close_run(list, list.str_run, CodegenKind::Str);
      if (list.streams_text) {
        stream_text(list, value.text);
      } else {
        list.text_run.add(std::move(value.text));
      }
    } else if (value.kind == CodegenKind::Str) {
      close_text_run(list);
      list.str_run.add(std::move(value.text));
    } else {
      close_runs(list);
      deliver(list, std::move(value));
    }
  }

  void emit_text(std::string_view text) override {
    List& list = lists_.back();
    close_run(list, list.str_run, CodegenKind::Str);
    if (list.streams_text) {
      stream_text(list, text);
    } else {
      list.text_run.add(text);
    }
  }

  CompileStatus open_inline_body(const Template& body, std::string closing) override {
    return push_level(body, std::move(closing), false);
  }

  CompileStatus start(std::unique_ptr<BodyContinuation> continuation) override {
    return resume(std::move(continuation), std::nullopt);
  }

  ChangedNodes& changed() override { return changed_; }

 private:
  struct Level {
    std::vector<const TemplateElement*> elements;
    // The body's own elements, whose order `elements` keeps.
    const std::vector<TemplateElement>* source = nullptr;
    size_t next = 0;
    std::optional<std::string> closing;
    bool owns_list = false;
    // The kept changed nodes when the level started: those kept since,
    // for its elements or below, are freed when it is done.
    size_t kept_mark = 0;
  };

  // A list being filled. The template's own list hands its values to the
  // sink as they are complete; a body list keeps them for its continuation.
  struct List {
    std::vector<CodegenValue> values;
    LiteralRun text_run;
    LiteralRun str_run;
    std::unique_ptr<BodyContinuation> continuation;
    ValueSink* sink = nullptr;
    // The sink takes texts piece by piece (instead of `text_run`), and a
    // text is open in it.
    bool streams_text = false;
    bool text_open = false;
  };

  static void deliver(List& list, CodegenValue value) {
    if (list.sink != nullptr) {
      list.sink->take(std::move(value));
    } else {
      list.values.push_back(std::move(value));
    }
  }

  static void close_run(List& list, LiteralRun& run, CodegenKind kind) {
    if (std::optional<CodegenValue> value = run.close(kind)) deliver(list, std::move(*value));
  }

  static void stream_text(List& list, std::string_view text) {
    if (!list.text_open) {
      list.sink->open_text();
      list.text_open = true;
    }
    list.sink->text_piece(text);
  }

  static void close_text_run(List& list) {
    if (list.text_open) {
      list.sink->close_text();
      list.text_open = false;
    }
    close_run(list, list.text_run, CodegenKind::Text);
  }

  static void close_runs(List& list) {
    close_run(list, list.str_run, CodegenKind::Str);
    close_text_run(list);
  }

  // Only the elements are compiled; the template's comments, names and
  // slots are not read.
  // A level's element list reuses the storage of a finished one: a tree
  // needs as many lists as it is deep, not one per body.
  CompileStatus push_level(const Template& body, std::optional<std::string> closing, bool owns_list) {
    std::vector<const TemplateElement*> elements;
    if (!spare_lists_.empty()) {
      elements = std::move(spare_lists_.back());
      spare_lists_.pop_back();
    }
    const size_t kept_mark = changed_.kept_count();
    prefetch_window(body.elements, 0);
    COMPILE_RETURN_IF_ERROR(lower_control_flow_attributes(body.elements, changed_, elements));
    levels_.push_back(Level{std::move(elements), &body.elements, 0, std::move(closing), owns_list, kept_mark});
    return compile_ok();
  }

  CompileStatus finish_level() {
    std::optional<std::string> closing = std::move(levels_.back().closing);
    const bool owns_list = levels_.back().owns_list;
    changed_.release_to(levels_.back().kept_mark);
    spare_lists_.push_back(std::move(levels_.back().elements));
    levels_.pop_back();
    if (closing) emit_text(*closing);
    if (!owns_list) return compile_ok();

    List list = std::move(lists_.back());
    lists_.pop_back();
    close_runs(list);
    if (!list.continuation) return compile_ok();  // the template's own list
    return resume(std::move(list.continuation), std::move(list.values));
  }

  CompileStatus resume(std::unique_ptr<BodyContinuation> continuation,
                       std::optional<std::vector<CodegenValue>> finished) {
    COMPILE_ASSIGN_OR_RETURN(const Template* body, continuation->next(std::move(finished), *this));
    if (body == nullptr) return compile_ok();
    lists_.emplace_back();
    lists_.back().continuation = std::move(continuation);
    // Room for one value per element: merged texts and chains give fewer,
    // the bodies of static elements, compiled inline, may give more.
    lists_.back().values.reserve(body->elements.size());
    return push_level(*body, std::nullopt, true);
  }

  CompileStatus dispatch(const TemplateElement& element, size_t level_index) {
    if (const auto* text = std::get_if<Text>(&element.value)) {
      emit_text(text->token.content);
      return compile_ok();
    }
    if (const Expr* expr = element_expr(element)) {
      emit(expression_call(*expr));
      return compile_ok();
    }
    const Node& node = as_node(element);
    const std::string& name = node_start_tag(node).name.content;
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
    ChainFollowers collected = collect_chain_followers(level.elements, level.next, followers);
    std::vector<const Node*> chain;
    chain.reserve(1 + collected.followers.size());
    chain.push_back(&head);
    chain.insert(chain.end(), collected.followers.begin(), collected.followers.end());
    return compile_control_flow(std::move(chain), class_name, first_tag, std::move(collected.trailing_whitespace),
                                *this);
  }

  ChangedNodes changed_;
  std::vector<Level> levels_;
  std::vector<std::vector<const TemplateElement*>> spare_lists_;
  std::vector<List> lists_;
};

}  // namespace

CompileStatus compile_nodes_into(const Template& template_value, ValueSink& sink) {
  NodeCompiler compiler;
  return compiler.run(template_value, sink);
}

CompileResult<std::vector<CodegenValue>> compile_nodes(const Template& template_value) {
  CollectingSink sink;
  COMPILE_RETURN_IF_ERROR(compile_nodes_into(template_value, sink));
  return std::move(sink.values);
}

}  // namespace zarvo::template_parser
