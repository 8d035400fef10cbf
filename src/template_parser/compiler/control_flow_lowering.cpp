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
#include <tuple>
#include <unordered_set>
#include <vector>

#include "template_parser/compiler/node_parts.hpp"
#include "template_parser/tag_tables.hpp"

namespace zarvo::template_parser {

namespace {

bool token_before(const Token* left, const Token* right) {
  return std::tie(left->start_index, left->end_index) < std::tie(right->start_index, right->end_index);
}

// Whether `token` is one of `removed`: a few are compared directly, a longer
// list through a sorted index by range, which keeps a lowering
// linear-logarithmic.
class RemovedTokens {
 public:
  explicit RemovedTokens(const std::vector<Token>& removed) : removed_(removed) {
    if (removed.size() <= kCompared) return;
    index_.reserve(removed.size());
    for (const Token& token : removed) index_.push_back(&token);
    std::sort(index_.begin(), index_.end(), token_before);
  }

  bool contains(const Token& token) const {
    if (removed_.size() <= kCompared) return std::find(removed_.begin(), removed_.end(), token) != removed_.end();
    const auto [first, last] = std::equal_range(index_.begin(), index_.end(), &token, token_before);
    return std::any_of(first, last, [&](const Token* candidate) { return *candidate == token; });
  }

 private:
  static constexpr size_t kCompared = 8;
  const std::vector<Token>& removed_;
  std::vector<const Token*> index_;
};

// What the compiler reads of a node's used names is the first use of each
// distinct name, in order: call arguments list each once. So a lowered node
// and its wrapper hold only that much of `names` without `removed` (the
// lowered attribute's tokens), followed by `appended`, instead of whole
// lists, which for nested lowered elements would repeat everything beneath
// every level. Tokens of `kept` (the attributes still on the node, which a
// later lowering may remove) are all kept, so that removing some of them
// later leaves the same first uses as removing them from the whole list.
template <class Names>
std::vector<Token> first_uses(const Names& names, const RemovedTokens& removed, const RemovedTokens& kept,
                              const std::vector<Token>& appended) {
  std::vector<Token> out;
  // The texts of the first uses taken: a few are searched, more go into a
  // set.
  constexpr size_t kSearched = 16;
  std::vector<std::string_view> taken;
  std::unordered_set<std::string_view> seen;
  const auto first_use = [&](const Token& token) {
    const std::string_view text = token.content;
    if (taken.size() < kSearched) {
      if (std::find(taken.begin(), taken.end(), text) != taken.end()) return false;
      taken.push_back(text);
      if (taken.size() == kSearched) seen.insert(taken.begin(), taken.end());
      return true;
    }
    return seen.insert(text).second;
  };
  for (const Token& token : names) {
    if (removed.contains(token)) continue;
    if (kept.contains(token) || first_use(token)) out.push_back(token);
  }
  for (const Token& token : appended) {
    if (first_use(token)) out.push_back(token);
  }
  return out;
}

// The tokens of the attributes of `tag`.
std::vector<Token> attribute_tokens(const HtmlStartTag& tag) {
  std::vector<Token> tokens;
  for (const HtmlAttr& attr : tag.attrs) tokens.insert(tokens.end(), attr.used_variables.begin(), attr.used_variables.end());
  return tokens;
}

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
  const RemovedTokens removed(attr.used_variables);
  const std::vector<Token> none;
  NodeWithBody wrapper;
  wrapper.used_variables = first_uses(node_used_variables(original), removed, RemovedTokens(none), attr.used_variables);
  // Only a node with another control-flow attribute is lowered again.
  const std::vector<Token> kept_tokens =
      lowered_attribute(start_tag.attrs) ? attribute_tokens(start_tag) : std::vector<Token>();
  set_used_variables(node, first_uses(node_used_variables(original), removed, RemovedTokens(kept_tokens), none));

  wrapper.start_tag.token = start_tag.token;
  wrapper.start_tag.name = start_tag.name;
  wrapper.start_tag.name.content = name;
  if (renamed) {
    HtmlAttr& kept = wrapper.start_tag.attrs.emplace_back(attr);
    kept.key.content = *renamed;
    kept.key.end_index = kept.key.start_index + renamed->size();
  }

  const auto* with_body = std::get_if<NodeWithBody>(&node.value);
  wrapper.end_tag.token = with_body != nullptr ? with_body->end_tag.token : start_tag.token;
  wrapper.end_tag.token.content = "</" + name + ">";
  wrapper.end_tag.name = wrapper.start_tag.name;

  if (name == "c-for") {
    wrapper.introduced_variables = std::move(introduced_variables_of(node));
    introduced_variables_of(node).clear();
  }
  return &changed.keep_wrapper(std::move(wrapper), std::move(node), original);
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
