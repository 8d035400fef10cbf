// Slot, fill and chain calls (see the header for their arguments).
//
// Each call is finished by a continuation once its body lists are done: a
// slot or fill has at most one body; a chain asks for one body per member
// with a body, in order, and builds each member's branch as its list comes
// back. A member's attributes and names are compiled before its body, so
// an attribute error comes before any error of the body.
#include "template_parser/compiler/structural_compiler.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "template_parser/builder/text_rules.hpp"
#include "template_parser/compiler/attribute_compiler.hpp"
#include "template_parser/compiler/node_parts.hpp"

namespace zarvo::template_parser {

namespace {

// Finishes a `SlotNode` or `FillNode` call once its body list is compiled.
class SlotOrFillCall final : public BodyContinuation {
 public:
  SlotOrFillCall(std::string_view class_name, const Template* body, std::vector<CodegenValue> arguments)
      : class_name_(class_name), body_(body), arguments_(std::move(arguments)) {}

  CompileResult<const Template*> next(std::optional<std::vector<CodegenValue>> finished,
                                      CompileMachine& machine) override {
    if (!finished && body_ != nullptr) return body_;
    std::vector<CodegenValue> body = finished ? std::move(*finished) : std::vector<CodegenValue>();
    arguments_.insert(arguments_.begin() + 3, CodegenValue::list(std::move(body)));
    machine.emit(CodegenValue::call(class_name_, std::move(arguments_)));
    return static_cast<const Template*>(nullptr);
  }

 private:
  std::string_view class_name_;
  const Template* body_;
  std::vector<CodegenValue> arguments_;
};

// Builds an `IfNode` or `ForNode` call member by member.
class ChainCall final : public BodyContinuation {
 public:
  ChainCall(std::vector<const Node*> chain, std::string_view class_name,
            std::vector<const Token*> trailing_whitespace)
      : chain_(std::move(chain)), class_name_(class_name), trailing_whitespace_(std::move(trailing_whitespace)) {
    branches_.reserve(chain_.size());
  }

  CompileResult<const Template*> next(std::optional<std::vector<CodegenValue>> finished,
                                      CompileMachine& machine) override {
    if (finished) add_branch(std::move(*finished));
    while (next_member_ < chain_.size()) {
      const Node& member = *chain_[next_member_++];
      COMPILE_ASSIGN_OR_RETURN(std::vector<CodegenValue> attrs,
                               compile_attribute_list(node_start_tag(member).attrs));
      for (const Token& token : node_used_variables(member)) add_used(token.content);
      pending_span_ = node_span(member);
      pending_attrs_ = CodegenValue::tuple(std::move(attrs));
      pending_introduced_ = normalized_name_tuple(node_introduced_variables(member));
      if (const Template* body = machine.body_of(member)) return body;
      add_branch({});
    }
    std::vector<CodegenValue> arguments;
    arguments.reserve(3);
    arguments.push_back(source_name());
    arguments.push_back(CodegenValue::tuple(std::move(branches_)));
    std::vector<CodegenValue> used;
    used.reserve(used_.size());
    for (const std::string_view name : used_) used.push_back(CodegenValue::str(std::string(name)));
    arguments.push_back(CodegenValue::tuple(std::move(used)));
    machine.emit(CodegenValue::call(class_name_, std::move(arguments)));
    for (const Token* whitespace : trailing_whitespace_) machine.emit_text(whitespace->content);
    return static_cast<const Template*>(nullptr);
  }

 private:
  // Keeps the first of equal names. The names are views into the members'
  // tokens, which outlive the compile; a short list is searched, a set
  // indexes a long one.
  void add_used(std::string_view name) {
    constexpr size_t kSearched = 16;
    if (used_.size() < kSearched) {
      if (std::find(used_.begin(), used_.end(), name) == used_.end()) used_.push_back(name);
      return;
    }
    if (seen_used_.empty()) seen_used_.insert(used_.begin(), used_.end());
    if (seen_used_.insert(name).second) used_.push_back(name);
  }

  void add_branch(std::vector<CodegenValue> body) {
    std::vector<CodegenValue> branch;
    branch.reserve(4);
    branch.push_back(std::move(pending_span_));
    branch.push_back(std::move(pending_attrs_));
    branch.push_back(CodegenValue::list(std::move(body)));
    branch.push_back(std::move(pending_introduced_));
    branches_.push_back(CodegenValue::tuple(std::move(branch)));
  }

  std::vector<const Node*> chain_;
  size_t next_member_ = 0;
  std::string_view class_name_;
  std::vector<const Token*> trailing_whitespace_;
  std::vector<CodegenValue> branches_;
  std::vector<std::string_view> used_;
  std::unordered_set<std::string_view> seen_used_;
  CodegenValue pending_span_;
  CodegenValue pending_attrs_;
  CodegenValue pending_introduced_;
};

}  // namespace

CompileStatus compile_slot_or_fill(const Node& node, std::string_view class_name, CompileMachine& machine) {
  COMPILE_ASSIGN_OR_RETURN(std::vector<CodegenValue> attrs, compile_attribute_list(node_start_tag(node).attrs));
  std::vector<CodegenValue> arguments = node_call_arguments(node, std::move(attrs), 6);
  arguments.push_back(normalized_name_tuple(node_used_variables(node)));
  arguments.push_back(normalized_name_tuple(node_introduced_variables(node)));
  return machine.start(std::make_unique<SlotOrFillCall>(class_name, machine.body_of(node), std::move(arguments)));
}

ChainFollowers collect_chain_followers(const std::vector<const TemplateElement*>& elements, size_t& next,
                                       std::span<const std::string_view> follower_names) {
  ChainFollowers result;
  std::vector<const Token*> pending_whitespace;
  while (next < elements.size()) {
    while (next < elements.size()) {
      const auto* text = std::get_if<Text>(&elements[next]->value);
      if (text == nullptr || !is_blank_text(text->token.content)) break;
      pending_whitespace.push_back(&text->token);
      ++next;
    }
    if (next == elements.size()) break;
    const auto* node = element_node(*elements[next]);
    if (node == nullptr) break;
    const std::string& name = node_start_tag(*node).name.content;
    bool follows = false;
    for (const std::string_view follower : follower_names) follows = follows || name == follower;
    if (!follows) break;
    result.followers.push_back(node);
    pending_whitespace.clear();
    ++next;
  }
  result.trailing_whitespace = std::move(pending_whitespace);
  return result;
}

CompileStatus compile_control_flow(std::vector<const Node*> chain, std::string_view class_name,
                                   std::string_view first_tag, std::vector<const Token*> trailing_whitespace,
                                   CompileMachine& machine) {
  if (chain.empty()) return compile_value_error(fmt::format("{} requires at least one node ({})", class_name, first_tag));
  if (node_start_tag(*chain.front()).name.content != first_tag) {
    return compile_value_error(fmt::format("First node in {} group must be {}", class_name, first_tag));
  }
  return machine.start(std::make_unique<ChainCall>(std::move(chain), class_name, std::move(trailing_whitespace)));
}

}  // namespace zarvo::template_parser
