// Slots, fills and control-flow chains.
//
// A `<c-slot>` or `<c-fill>` becomes one six-argument call: source, span,
// attributes, body list, used names and introduced names (both NFKC).
//
// A chain is a `c-if` node with the `c-elif` and `c-else` nodes that follow
// it, or a `c-for` node with the `c-empty` node that follows it; followers
// are matched byte for byte, and only whitespace-only text may stand
// between members. A chain becomes one `IfNode` or `ForNode` call: source,
// a tuple of branches (span, attributes, body list, introduced names in
// NFKC, per member), and the chain's used names as written, each name once
// at its first occurrence. The whitespace between members is dropped; the
// whitespace after the last member follows the call as text.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "template_parser/compiler/compile_machine.hpp"

namespace zarvo::template_parser {

// `class_name` is "SlotNode" or "FillNode".
// `class_name` is static text. The node must stay valid until the compile ends.
CompileStatus compile_slot_or_fill(const Node& node, std::string_view class_name, CompileMachine& machine);

struct ChainFollowers {
  std::vector<const Node*> followers;
  std::vector<const Token*> trailing_whitespace;
};

// The followers of a chain head in `elements`, starting at `next`, which is
// left on the first element that does not belong to the chain.
ChainFollowers collect_chain_followers(const std::vector<const TemplateElement*>& elements, size_t& next,
                                       std::span<const std::string_view> follower_names);

// `chain` holds the head, then its followers; they and the trailing
// whitespace, emitted after the call, must stay valid until the compile
// ends.
CompileStatus compile_control_flow(std::vector<const Node*> chain, std::string_view class_name,
                                   std::string_view first_tag, std::vector<const Token*> trailing_whitespace, CompileMachine& machine);

}  // namespace zarvo::template_parser
