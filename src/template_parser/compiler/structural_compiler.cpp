// Slot, fill and chain calls (see the header for their arguments).
//
// A slot or fill has at most one body; a chain asks for one body per member
// with a body, in order, and finishes each member's branch as its list is
// done. A member's attributes are written before its body, so an attribute
// error comes before any error of the body.
#include "template_parser/compiler/structural_compiler.hpp"

#include <fmt/format.h>

#include <string>

#include "template_parser/builder/text_rules.hpp"
#include "template_parser/compiler/attribute_compiler.hpp"
#include "template_parser/compiler/node_parts.hpp"

namespace zarvo::template_parser {

namespace {

// An empty body list, for a self-closing node.
void write_empty_list(SourceWriter& writer) {
  writer.open_list();
  writer.close();
}

// Writes member `index`'s branch up to its body list; returns its body, or
// null when it has none (its branch is then complete).
CompileResult<const Template*> open_branch(const Node& member, CompileMachine& machine) {
  SourceWriter& writer = machine.value();
  writer.open_tuple();
  write_node_span(member, writer);
  COMPILE_RETURN_IF_ERROR(write_attribute_tuple(node_start_tag(member).attrs, machine.names(), writer));
  if (const Template* body = machine.body_of(member)) return body;
  write_empty_list(writer);
  return static_cast<const Template*>(nullptr);
}

void close_branch(const Node& member, CompileMachine& machine) {
  SourceWriter& writer = machine.value();
  machine.names().write_normalized(node_introduced_variables(member), writer);
  writer.close();
}

}  // namespace

CompileStatus compile_slot_or_fill(const Node& node, std::string_view class_name, CompileMachine& machine) {
  SourceWriter& writer = machine.value();
  writer.open_call(class_name);
  writer.source();
  write_node_span(node, writer);
  const AttributeOwner owner = class_name == "FillNode" ? AttributeOwner::Fill : AttributeOwner::Ordinary;
  COMPILE_RETURN_IF_ERROR(write_attribute_tuple(node_start_tag(node).attrs, machine.names(), writer, owner));
  return machine.start_node_body(Continuation::Kind::SlotOrFill, node, class_name);
}

CompileResult<const Template*> continue_slot_or_fill(Continuation& continuation, CompileMachine& machine) {
  if (const Template* body = machine.body_list_step(continuation)) return body;
  const Node& node = *continuation.node;
  SourceWriter& writer = machine.value();
  machine.write_used_names(node);
  machine.names().write_normalized(node_introduced_variables(node), writer);
  writer.close();
  return static_cast<const Template*>(nullptr);
}

void collect_chain_followers(const std::vector<const TemplateElement*>& elements, size_t& next,
                             std::span<const std::string_view> follower_names, std::vector<const Node*>& followers,
                             std::vector<const Token*>& trailing_whitespace) {
  const size_t whitespace_begin = trailing_whitespace.size();
  while (next < elements.size()) {
    while (next < elements.size()) {
      const auto* text = std::get_if<Text>(&elements[next]->value);
      if (text == nullptr || !is_html_blank_text(text->token.content)) break;
      trailing_whitespace.push_back(&text->token);
      ++next;
    }
    if (next == elements.size()) break;
    const auto* node = element_node(*elements[next]);
    if (node == nullptr) break;
    const std::string_view name = node_start_tag(*node).name.content;
    bool follows = false;
    for (const std::string_view follower : follower_names) follows = follows || name == follower;
    if (!follows) break;
    followers.push_back(node);
    trailing_whitespace.resize(whitespace_begin);
    ++next;
  }
}

CompileStatus compile_control_flow(size_t members_begin, size_t whitespace_begin, std::string_view class_name,
                                   std::string_view first_tag, CompileMachine& machine) {
  const std::vector<const Node*>& members = machine.chain_members();
  if (members.size() == members_begin) {
    return compile_value_error(fmt::format("{} requires at least one node ({})", class_name, first_tag));
  }
  if (node_start_tag(*members[members_begin]).name.content != first_tag) {
    return compile_value_error(fmt::format("First node in {} group must be {}", class_name, first_tag));
  }
  SourceWriter& writer = machine.value();
  writer.open_call(class_name);
  writer.source();
  writer.open_tuple();
  Continuation continuation;
  continuation.kind = Continuation::Kind::Chain;
  continuation.name = class_name;
  continuation.members_begin = members_begin;
  continuation.members_end = members.size();
  continuation.next_member = members_begin;
  continuation.whitespace_begin = whitespace_begin;
  continuation.whitespace_end = machine.chain_whitespace().size();
  return machine.start(continuation);
}

// `next_member` is the member whose branch comes next; the one before it,
// if its body was asked for, has its list just written.
CompileResult<const Template*> continue_chain(Continuation& continuation, CompileMachine& machine) {
  if (continuation.in_body) {
    continuation.in_body = false;
    close_branch(*machine.chain_members()[continuation.next_member - 1], machine);
  }
  while (continuation.next_member < continuation.members_end) {
    const Node& member = *machine.chain_members()[continuation.next_member++];
    COMPILE_ASSIGN_OR_RETURN(const Template* body, open_branch(member, machine));
    if (body != nullptr) {
      continuation.in_body = true;
      return body;
    }
    close_branch(member, machine);
  }
  SourceWriter& writer = machine.value();
  writer.close();  // the branches
  const std::span<const Node* const> members(machine.chain_members().data() + continuation.members_begin,
                                             continuation.members_end - continuation.members_begin);
  machine.write_used_names(members);
  writer.close();  // the call
  std::vector<const Token*>& whitespace = machine.chain_whitespace();
  for (size_t index = continuation.whitespace_begin; index < continuation.whitespace_end; ++index) {
    machine.emit_text(whitespace[index]->content);
  }
  whitespace.resize(continuation.whitespace_begin);
  machine.chain_members().resize(continuation.members_begin);
  return static_cast<const Template*>(nullptr);
}

}  // namespace zarvo::template_parser
