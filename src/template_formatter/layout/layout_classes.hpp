// Layout classes of tag names and the edge descriptors of body elements.
//
// `layout_node` describes how each element of a body behaves at its leading
// and trailing edge, and joins c-if/c-elif/c-else and c-for/c-empty chains
// into one unit. A control tag's edges come from its own body; those are
// computed once per tag (`ControlEdgeCache`), bottom-up with an explicit
// stack, so nested control tags cost linear work at any depth.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "template_formatter/work_counter.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_formatter {

enum class ControlKind : uint8_t { If = 0, Elif = 1, Else = 2, For = 3, Empty = 4, NoControl = 5 };
enum class ElementClass : uint8_t { Root = 0, Block = 1, Inline = 2, Verbatim = 3 };
enum class EdgeClass : uint8_t { Block = 0, Inline = 1, Closed = 2, Transparent = 3 };

struct LayoutDescriptor {
  bool is_control_tag = false;
  EdgeClass leading = EdgeClass::Inline;
  EdgeClass trailing = EdgeClass::Inline;
  ControlKind control_kind = ControlKind::NoControl;

  friend bool operator==(const LayoutDescriptor&, const LayoutDescriptor&) = default;
};

// Exact, case-sensitive control tag names.
ControlKind control_tag_kind(std::string_view name);
ElementClass element_layout_class(std::string_view name);
// A text that is one markup comment, "<!--" through "-->".
bool is_html_comment_text(std::string_view text);
bool is_block_element_name(std::string_view name);
// Inline: tag and attribute names are compared with it everywhere, most of
// them failing on their length.
inline bool ascii_equals_ignoring_case(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < left.size(); ++i) {
    if (lower(left[i]) != lower(right[i])) return false;
  }
  return true;
}

// The (leading, trailing) edges of control tags with a body, per node.
class ControlEdgeCache {
 public:
  std::pair<EdgeClass, EdgeClass> edges(const template_parser::Node& node);

  WorkCounter* work = nullptr;

 private:
  // The edges found so far, open-addressed by node (no allocation per tag;
  // at most half the slots are taken).
  struct Slot {
    const template_parser::Node* node = nullptr;
    std::pair<EdgeClass, EdgeClass> edges;
  };
  const Slot* find(const template_parser::Node* node) const;
  void insert(const template_parser::Node* node, std::pair<EdgeClass, EdgeClass> edges);

  std::vector<Slot> slots_;
  size_t taken_ = 0;
  // Working lists of `edges`, kept from call to call.
  std::vector<const template_parser::Node*> stack_;
  std::vector<LayoutDescriptor> children_;
};

// One descriptor per element of `body`, chains applied. `parent` is the
// enclosing element's name; absent at a document or nested-template root.
std::vector<LayoutDescriptor> layout_node(const template_parser::Template& body, std::optional<std::string_view> parent,
                                          ControlEdgeCache& cache);
// The same into `out` (replaced).
void layout_node(const template_parser::Template& body, std::optional<std::string_view> parent,
                 ControlEdgeCache& cache, std::vector<LayoutDescriptor>& out);

// `layout_node` in two steps, for a walk that reads each element of a body
// once: every element's descriptor in order, then the chains over them.
// The work counted is `layout_node`'s when the first step is counted as
// one step per element, plus one.
LayoutDescriptor describe_layout_element(const template_parser::TemplateElement& element,
                                         std::optional<std::string_view> parent, ControlEdgeCache& cache);
void apply_layout_chains(std::vector<LayoutDescriptor>& descriptors);

}  // namespace zarvo::template_formatter
