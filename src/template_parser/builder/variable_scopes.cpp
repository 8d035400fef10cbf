// The used-variable pass, the scope check and the nested-binding table.
//
// The tree walks are explicit stacks of (template, next element) frames.
// The used-variable pass finishes a node when its body's frame is popped,
// so every list is built once per level. The scope check keeps the enclosing
// bindings as a stack of NFKC names with a count per name, so a membership
// test is one lookup, and pops a site's names when the next site lies
// outside it; it reads a site's node only to report a failure or to check
// its template-valued attributes.
#include "template_parser/builder/quoted_input.hpp"
#include "template_parser/builder/variable_scopes.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "template_parser/builder/element_walk.hpp"
#include "template_parser/builder/pair_tokens.hpp"
#include "template_parser/builder/text_rules.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::template_parser {

bool is_control_flow_key(std::string_view key) {
  return key == "c-if" || key == "c-for" || key == "c-elif" || key == "c-else" || key == "c-empty";
}

bool is_loop_element(const Node& node) {
  const HtmlStartTag& tag = node_start_tag(node);
  if (node_introduced_variables(node).empty() || tag.name.content == "c-for" || tag.name.content == "c-fill") {
    return false;
  }
  for (const HtmlAttr& attr : tag.attrs) {
    if (attr.key.content == "c-for") return true;
  }
  return false;
}

namespace {

void append_copies(std::vector<Token>& to, std::span<const Token> from) { to.insert(to.end(), from.begin(), from.end()); }

// The NFKC forms of a node's bindings, asked whether a name is one of them.
// An ASCII name is its own NFKC form, so it is looked up as it is.
class BoundNames {
 public:
  explicit BoundNames(const std::vector<Token>& bindings) : empty_(bindings.empty()) {
    for (const Token& binding : bindings) forms_.insert(nfkc_form(binding.content));
  }

  bool empty() const { return empty_; }

  bool contains(const Token& name) const {
    if (empty_) return false;
    const std::string_view text = name.content;
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
    return ascii ? forms_.contains(text) : forms_.contains(nfkc_form(text));
  }

 private:
  bool empty_;
  NameSet forms_;
};

// Appends the names of `from` that are not bound.
void append_unbound(std::vector<Token>& to, std::span<const Token> from, const BoundNames& bound) {
  if (bound.empty()) {
    append_copies(to, from);
    return;
  }
  for (const Token& name : from) {
    if (!bound.contains(name)) to.push_back(name);
  }
}

// The node's list from its body's names (`body_names`), made at its final
// size at once.
std::vector<Token> node_names(const Node& node, std::span<const Token> body_names) {
  const BoundNames bound(node_introduced_variables(node));
  const std::vector<HtmlAttr>& attrs = node_start_tag(node).attrs;
  size_t attribute_names = 0;
  for (const HtmlAttr& attr : attrs) attribute_names += attr.used_variables.size();
  std::vector<Token> names;
  names.reserve(body_names.size() + attribute_names);
  append_unbound(names, body_names, bound);
  const bool loop_element = is_loop_element(node);
  for (const HtmlAttr& attr : attrs) {
    if (loop_element && !is_control_flow_key(attr.key.content)) {
      append_unbound(names, attr.used_variables, bound);
    } else {
      append_copies(names, attr.used_variables);
    }
  }
  return names;
}

void set_node_names(Node& node, std::vector<Token> names) {
  std::visit([&](auto& variant) { variant.used_variables = std::move(names); }, node.value);
}

// Sets the node's list from its body's names and appends it to the
// enclosing template's list.
void finish_node_names(Node& node, std::span<const Token> body_names, std::vector<Token>& enclosing) {
  std::vector<Token> names = node_names(node, body_names);
  append_copies(enclosing, names);
  set_node_names(node, std::move(names));
}

// The names the template reads from outside, in NFKC form; the set is made
// on the first question (most trees bind nothing and never ask).
class OutsideNames {
 public:
  explicit OutsideNames(const TreeList<Token>& used) : used_(used) {}

  bool contains(const std::string& name) {
    if (!built_) {
      for (const Token& token : used_) names_.insert(nfkc_form(token.content));
      built_ = true;
    }
    return names_.contains(name);
  }

 private:
  const TreeList<Token>& used_;
  support::TextSet names_;
  bool built_ = false;
};

std::string tag_owner(std::string_view tag_name) { return fmt::format("tag '<{}>'", quoted(tag_name)); }

std::string shadowing_message(std::string_view name, std::string_view owner) {
  return fmt::format(
      "Cannot define variable '{}' in {} - variable name is already taken. Variable shadowing is not allowed, use a "
      "different name.",
      quoted(name), owner);
}

// The condition on a loop element that reads `name`, one of the loop's own
// variables: `c-if` (or `c-elif`) wraps the loop, so it is tested before any
// row is bound.
const HtmlAttr* condition_reading_loop_variable(const Node& node, const std::string& name) {
  if (!is_loop_element(node)) return nullptr;
  for (const HtmlAttr& attr : node_start_tag(node).attrs) {
    if (attr.key.content != "c-if" && attr.key.content != "c-elif") continue;
    for (const Token& used : attr.used_variables) {
      if (nfkc_form(used.content) == name) return &attr;
    }
  }
  return nullptr;
}

std::string condition_before_loop_message(std::string_view name, std::string_view tag, std::string_view key) {
  return fmt::format(
      "Cannot define variable '{0}' in tag '<{1}>': its '{2}' reads '{0}', but on one element '{2}' is tested once, "
      "before the loop, not for each row. To keep only some rows, put the condition in the loop clause: "
      "c-for=\"... if ...\", as each=\"... if ...\" takes it on '<c-for>'.",
      quoted(name), tag, quoted(key));
}

// The enclosing bindings: NFKC names pushed per level, counted per name.
class ScopeStack {
 public:
  bool contains(const std::string& name) const {
    const auto found = counts_.find(name);
    return found != counts_.end() && found->second > 0;
  }
  void push(std::string name) {
    ++counts_[name];
    names_.push_back(std::move(name));
  }
  void pop(size_t count) {
    for (; count > 0; --count) {
      --counts_[names_.back()];
      names_.pop_back();
    }
  }

 private:
  support::TextMap<size_t> counts_;
  std::vector<std::string> names_;
};

// A site's own bindings against each other, the outside names and the
// enclosing scope. The node is read only to report a failure.
BuildStatus check_site_names(const BindingSite& site, OutsideNames& visible, const ScopeStack& scope,
                             const TemplateParseContext& context) {
  const std::vector<std::string>& names = site.names;
  // A node binds a few names: they are searched; a set indexes a long list.
  constexpr size_t kSearched = 8;
  support::TextViewSet seen;
  const auto repeated = [&](size_t k) {
    if (names.size() <= kSearched) return std::find(names.begin(), names.begin() + k, names[k]) != names.begin() + k;
    return !seen.insert(names[k]).second;
  };
  for (size_t k = 0; k < names.size(); ++k) {
    const bool twice = repeated(k);
    if (!twice && !visible.contains(names[k]) && !scope.contains(names[k])) continue;
    const Token& binding = node_introduced_variables(*site.node)[k];
    const std::string owner = tag_owner(node_start_tag(*site.node).name.content);
    if (twice) {
      return token_error(context, binding,
                         fmt::format("Cannot define variable '{}' more than once in {}. Use a distinct name for "
                                     "each binding.",
                                     quoted(binding.content), owner));
    }
    if (!scope.contains(names[k])) {
      if (const HtmlAttr* condition = condition_reading_loop_variable(*site.node, names[k])) {
        return token_error(context, binding,
                           condition_before_loop_message(binding.content, node_start_tag(*site.node).name.content,
                                                         condition->key.content));
      }
    }
    return token_error(context, binding, shadowing_message(binding.content, owner));
  }
  return build_ok();
}

// The bindings recorded for the node's template-valued attributes against
// the names visible at each attribute. `own` are the node's bindings, which
// `scope` already holds.
BuildStatus check_attribute_bindings(const Node& node, const std::vector<std::string>& own, OutsideNames& visible,
                                     const ScopeStack& scope, const TemplateParseContext& context) {
  const NestedBindingTable& table = *context.nested_bindings;
  if (table.empty()) return build_ok();
  const bool loop_element = is_loop_element(node);
  const support::TextSet own_names(own.begin(), own.end());
  for (const HtmlAttr& attr : node_start_tag(node).attrs) {
    const auto entry = table.find({attr.token.start_index(), attr.token.end_index()});
    if (entry == table.end()) continue;
    const bool sees_own = loop_element && !is_control_flow_key(attr.key.content);
    for (const Token& binding : entry->second) {
      const std::string name = nfkc_form(binding.content);
      bool taken = visible.contains(name);
      // The scope holds the node's own bindings once each (they were
      // refused if already enclosing), so a name that is one of them is in
      // the enclosing scope only for attributes that see them.
      if (!taken && scope.contains(name)) taken = sees_own || !own_names.contains(name);
      if (taken) return token_error(context, binding, shadowing_message(binding.content, "nested template attribute"));
    }
  }
  return build_ok();
}

}  // namespace

std::vector<Token> remove_introduced_variables(std::vector<Token> names, const std::vector<Token>& bindings) {
  if (bindings.empty() || names.empty()) return names;
  const BoundNames bound(bindings);
  std::erase_if(names, [&](const Token& name) { return bound.contains(name); });
  return names;
}

const std::vector<Token>& collect_used_variables(Template& tree) {
  struct Frame {
    Template* body;
    size_t next;
    std::vector<Token> names;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&tree, 0, {}});
  while (true) {
    Frame& frame = stack.back();
    if (frame.next == frame.body->elements.size()) {
      if (stack.size() == 1) {
        tree.used_variables = std::move(frame.names);
        return tree.used_variables.owned();
      }
      frame.body->used_variables = frame.names;
      std::vector<Token> names = std::move(frame.names);
      stack.pop_back();
      Frame& parent = stack.back();
      Node& node = as_node(parent.body->elements[parent.next++]);
      finish_node_names(node, std::move(names), parent.names);
      continue;
    }
    TemplateElement& element = frame.body->elements[frame.next];
    if (const Expr* expr = element_expr(element)) {
      append_copies(frame.names, expr->used_variables);
    } else if (Node* node = element_node(element)) {
      if (NodeWithBody* with_body = std::get_if<NodeWithBody>(&node->value)) {
        stack.push_back(Frame{&with_body->body, 0, {}});  // `frame` is stale from here
        continue;
      }
      finish_node_names(*node, {}, frame.names);
    }
    ++frame.next;
  }
}

bool has_nested_bindings(const HtmlStartTag& tag, const TemplateParseContext& context) {
  const NestedBindingTable& table = *context.nested_bindings;
  if (table.empty()) return false;
  for (const HtmlAttr& attr : tag.attrs) {
    if (table.contains({attr.token.start_index(), attr.token.end_index()})) return true;
  }
  return false;
}

std::optional<BindingSite> binding_site(const HtmlStartTag& tag, const std::vector<Token>& bindings,
                                        std::optional<size_t> parent, const TemplateParseContext& context) {
  const bool nested = has_nested_bindings(tag, context);
  if (bindings.empty() && !nested) return std::nullopt;
  BindingSite site;
  site.parent = parent;
  site.has_nested_bindings = nested;
  site.names.reserve(bindings.size());
  for (const Token& binding : bindings) site.names.push_back(nfkc_form(binding.content));
  return site;
}

std::vector<BindingSite> binding_sites(const Template& tree, const TemplateParseContext& context) {
  std::vector<BindingSite> sites;
  struct Frame {
    const Template* body;
    size_t next;
    std::optional<size_t> enclosing;  // the nearest site whose body holds this one
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&tree, 0, std::nullopt});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.body->elements.size()) {
      stack.pop_back();
      continue;
    }
    const Node* node = element_node(frame.body->elements[frame.next++]);
    if (node == nullptr) continue;
    std::optional<size_t> enclosing = frame.enclosing;
    if (std::optional<BindingSite> site =
            binding_site(node_start_tag(*node), node_introduced_variables(*node), enclosing, context)) {
      site->node = node;
      site->has_body = std::holds_alternative<NodeWithBody>(node->value);
      enclosing = sites.size();
      sites.push_back(std::move(*site));
    }
    if (const NodeWithBody* with_body = std::get_if<NodeWithBody>(&node->value)) {
      stack.push_back(Frame{&with_body->body, 0, enclosing});  // `frame` is stale from here
    }
  }
  return sites;
}

BuildStatus check_binding_sites(const std::vector<BindingSite>& sites, const TreeList<Token>& used,
                                const TemplateParseContext& context) {
  OutsideNames visible(used);
  ScopeStack scope;
  std::vector<size_t> open;  // sites whose names are in scope, innermost last
  for (size_t i = 0; i < sites.size(); ++i) {
    const BindingSite& site = sites[i];
    support::check_invariant(site.node != nullptr, "a binding site without its node");
    // The sites between a site and its parent all lie inside the parent, so
    // the parent is still open here.
    while (!open.empty() && open.back() != site.parent) {
      scope.pop(sites[open.back()].names.size());
      open.pop_back();
    }
    TEMPLATE_RETURN_IF_ERROR(check_site_names(site, visible, scope, context));
    for (const std::string& name : site.names) scope.push(name);
    if (site.has_nested_bindings) {
      TEMPLATE_RETURN_IF_ERROR(check_attribute_bindings(*site.node, site.names, visible, scope, context));
    }
    if (site.has_body) {
      open.push_back(i);
    } else {
      scope.pop(site.names.size());
    }
  }
  return build_ok();
}

BuildStatus check_variable_scopes(const Template& tree, const TemplateParseContext& context) {
  return check_binding_sites(binding_sites(tree, context), tree.used_variables, context);
}

std::vector<Token> collect_nested_bindings(const std::vector<TemplateElement>& elements,
                                           const TemplateParseContext& context) {
  const NestedBindingTable& table = *context.nested_bindings;
  std::vector<Token> out;
  ElementWalk walk(elements);
  while (const TemplateElement* element = walk.next()) {
    const Node* node = element_node(*element);
    if (node == nullptr) continue;
    append_copies(out, node_introduced_variables(*node));
    if (!table.empty()) {
      for (const HtmlAttr& attr : node_start_tag(*node).attrs) {
        const auto entry = table.find({attr.token.start_index(), attr.token.end_index()});
        if (entry != table.end()) append_copies(out, entry->second);
      }
    }
    if (const NodeWithBody* with_body = std::get_if<NodeWithBody>(&node->value)) walk.enter(with_body->body);
  }
  return out;
}

void record_nested_bindings(const TemplateParseContext& context, uint64_t start, uint64_t end,
                            std::vector<Token> bindings) {
  (*context.nested_bindings)[{start, end}] = std::move(bindings);
}

}  // namespace zarvo::template_parser
