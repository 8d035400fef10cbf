// Lowering of control-flow attributes into wrapper nodes (see the header).
//
// One pass over the level's elements; each lowered node is copied without
// its body into its wrapper's body. The three rule checks guard the
// built-in rows, none of which fails them.
#include "template_parser/compiler/control_flow_lowering.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "template_parser/compiler/node_parts.hpp"
#include "template_parser/tag_tables.hpp"

namespace zarvo::template_parser {

namespace {

// The index of the attribute that becomes the outermost wrapper, or none:
// the first attribute of the lowest group, found in one pass over the keys
// (every control-flow name starts with "c-", so other keys are passed over
// at once).
std::optional<size_t> lowered_attribute(const std::vector<HtmlAttr>& attrs) {
  std::optional<size_t> found;
  size_t found_group = kControlFlowGroups.size();
  for (size_t index = 0; index < attrs.size(); ++index) {
    const std::string_view key = attrs[index].key.content;
    if (!key.starts_with("c-")) continue;
    const std::optional<size_t> group = control_flow_group(key);
    if (!group || *group >= found_group) continue;
    found = index;
    found_group = *group;
    if (found_group == 0) break;
  }
  return found;
}

// The key the attribute takes on the wrapper named `name`, or none when the
// wrapper's rules take no attribute (the attribute is then dropped).
CompileResult<std::optional<std::string_view>> wrapper_attribute_key(const std::string& name) {
  const TagRules* rules = find_builtin_tag_rules(name);
  if (rules == nullptr) {
    return compile_value_error(fmt::format("Unexpected TagRules for control flow tag '{}': not found in rules", name));
  }
  if (!rules->allowed_attrs) {
    return compile_value_error(fmt::format("Unexpected TagRules for control flow tag '{}': allows any attributes", name));
  }
  const auto& groups = *rules->allowed_attrs;
  if (groups.empty()) return std::optional<std::string_view>();
  if (groups.size() > 1 || groups.front().size() != 1) {
    return compile_value_error(fmt::format(
        "Unexpected TagRules for control flow tag '{}': tag allows multiple attributes, expected at most one", name));
  }
  return std::optional<std::string_view>(groups.front().front());
}

// The wrapper is built in place, and the attribute copied once, straight
// into it.
CompileResult<const TemplateElement*> lower(const Node& original, size_t attr_index, ChangedNodes& changed) {
  const HtmlAttr& attr = node_start_tag(original).attrs[attr_index];
  const std::string name = attr.key.content;
  COMPILE_ASSIGN_OR_RETURN(std::optional<std::string_view> renamed, wrapper_attribute_key(name));

  Node node = copy_without_body(original, attr_index);
  const HtmlStartTag& start_tag = start_tag_of(node);
  // The names of both are read through `changed` (see `used_names.hpp`).
  NodeWithBody wrapper;

  wrapper.start_tag.token = start_tag.token;
  wrapper.start_tag.name = start_tag.name;
  wrapper.start_tag.name.content = name;
  if (renamed) {
    HtmlAttr& kept = wrapper.start_tag.attrs.emplace_back(attr);
    kept.key.content = *renamed;
    kept.key.set_end_index(kept.key.start_index() + renamed->size());
  }

  const auto* with_body = std::get_if<NodeWithBody>(&node.value);
  wrapper.end_tag.token = with_body != nullptr ? with_body->end_tag.token : start_tag.token;
  wrapper.end_tag.token.content = "</" + name + ">";
  wrapper.end_tag.name = wrapper.start_tag.name;

  if (name == "c-for") {
    wrapper.introduced_variables = std::move(introduced_variables_of(node));
    introduced_variables_of(node).clear();
  }
  return &changed.keep_wrapper(std::move(wrapper), std::move(node), original, attr);
}

}  // namespace

CompileStatus lower_control_flow_attributes(const std::vector<TemplateElement>& elements, ChangedNodes& changed,
                                            std::vector<const TemplateElement*>& level) {
  level.clear();
  level.reserve(elements.size());
  for (const TemplateElement& element : elements) {
    level.push_back(&element);
    const Node* node = element_node(element);
    if (node == nullptr || is_control_flow_tag(node_start_tag(*node).name.content)) continue;
    const std::optional<size_t> index = lowered_attribute(node_start_tag(*node).attrs);
    if (!index) continue;
    COMPILE_ASSIGN_OR_RETURN(level.back(), lower(*node, *index, changed));
  }
  return compile_ok();
}

CompileResult<std::vector<const TemplateElement*>> lower_control_flow_attributes(
    const std::vector<TemplateElement>& elements, ChangedNodes& changed) {
  std::vector<const TemplateElement*> level;
  COMPILE_RETURN_IF_ERROR(lower_control_flow_attributes(elements, changed, level));
  return level;
}

}  // namespace zarvo::template_parser
