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
//
// Each call is written up to its first body; `continue_slot_or_fill` and
// `continue_chain` are then called by the machine once per finished body
// list (see `compile_machine.hpp`).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "template_parser/compiler/compile_machine.hpp"

namespace zarvo::template_parser {

// `class_name` is "SlotNode" or "FillNode" (static text). The node must
// stay valid until the compile ends.
CompileStatus compile_slot_or_fill(const Node& node, std::string_view class_name, CompileMachine& machine);

// Pushes the followers of a chain head in `elements`, starting at `next`
// (left on the first element that does not belong to the chain), onto
// `followers`, and the whitespace after the last of them onto
// `trailing_whitespace`.
void collect_chain_followers(const std::vector<const TemplateElement*>& elements, size_t& next,
                             std::span<const std::string_view> follower_names, std::vector<const Node*>& followers,
                             std::vector<const Token*>& trailing_whitespace);

// The chain is the machine's chain members from `members_begin` on (the
// head, then its followers) and its trailing whitespace from
// `whitespace_begin` on; the nodes and tokens must stay valid until the
// compile ends. `class_name` and `first_tag` are static text.
CompileStatus compile_control_flow(size_t members_begin, size_t whitespace_begin, std::string_view class_name,
                                   std::string_view first_tag, CompileMachine& machine);

CompileResult<const Template*> continue_slot_or_fill(Continuation& continuation, CompileMachine& machine);
CompileResult<const Template*> continue_chain(Continuation& continuation, CompileMachine& machine);

}  // namespace zarvo::template_parser
