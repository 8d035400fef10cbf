// The work loop behind `compile_nodes`, as the per-node compilers see it.
//
// `compile_nodes` compiles a template without recursing per nesting level,
// writing each value as its events (`source_writer.hpp`) in output order.
// It keeps a stack of levels: element sequences being dispatched, each with
// a cursor. A plain element's body is a level that continues the list of
// its parent, followed by the element's closing tag; the body of a
// component, slot, fill or chain member is a level written as a list of its
// own, after which the node's continuation writes the rest of its call (or
// the next member's branch).
// Neighbouring texts of a list are written as one literal: the machine
// keeps it open while texts come and closes it before any other value.
//
// The tree is only read; a node's body is reached through `body_of` (see
// `changed_nodes.hpp`).
#pragma once

#include <span>
#include <string_view>

#include "template_parser/compiler/changed_nodes.hpp"
#include "template_parser/compiler/codegen_value.hpp"
#include "template_parser/compiler/name_lists.hpp"
#include "template_parser/compiler/source_writer.hpp"
#include "template_parser/compiler/used_names.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

// What a node written around its body lists needs once a list is done:
// the continuations of the per-node compilers (`element_compiler.hpp`,
// `structural_compiler.hpp`) are values of this one type, kept on the
// machine's stack, so a node costs no allocation of its own.
struct Continuation {
  enum class Kind : uint8_t { Component, SlotOrFill, Chain };
  Kind kind = Kind::Component;
  const Node* node = nullptr;   // the component, slot or fill
  std::string_view name;        // the component's mode, or the call's class
  // A chain: its members and trailing whitespace are ranges of the
  // machine's chain stacks (see `CompileMachine::chain_members`).
  size_t members_begin = 0;
  size_t members_end = 0;
  size_t next_member = 0;
  size_t whitespace_begin = 0;
  size_t whitespace_end = 0;
  // A chain member's body list is being written.
  bool in_body = false;
};

class CompileMachine {
 public:
  virtual ~CompileMachine() = default;
  // The writer, placed for the next value of the current list (an open
  // text is closed first).
  virtual SourceWriter& value() = 0;
  // Appends to the current list's text (a literal is opened if none is).
  virtual void emit_text(std::string_view text) = 0;
  // The body's elements continue the current list, then "</", `closing`
  // and ">" follow. `closing` must stay valid until the body is done.
  virtual CompileStatus open_inline_body(const Template& body, std::string_view closing) = 0;
  // Runs `continuation` (pushed on the machine's stack) until it has
  // written its value, compiling the bodies it asks for in between.
  virtual CompileStatus start(const Continuation& continuation) = 0;
  // Starts the continuation of a component, slot or fill whose call is
  // open: its body list is written next, then the rest of its call.
  CompileStatus start_node_body(Continuation::Kind kind, const Node& node, std::string_view name) {
    Continuation continuation;
    continuation.kind = kind;
    continuation.node = &node;
    continuation.name = name;
    return start(continuation);
  }
  // The first step of such a continuation: the node's body to compile, or
  // null once the body list is written (a node without a body gets an
  // empty list).
  const Template* body_list_step(Continuation& continuation) {
    if (continuation.next_member != 0) return nullptr;
    continuation.next_member = 1;
    if (const Template* body = body_of(*continuation.node)) return body;
    value().open_list();
    value().close();
    return nullptr;
  }
  // The changed nodes of this compile, and the bodies nodes compile.
  virtual ChangedNodes& changed() = 0;
  const Template* body_of(const Node& node) { return changed().body_of(node); }
  // Scratch for the name tuples, reused by every node.
  virtual NameLists& names() = 0;
  // A node's used names, as its list (changed or not) holds them.
  virtual UsedNames& used_names() = 0;
  // A node's used names, the NFKC tuple of its list; a chain's, each text
  // once as written. Once the writer keeps nothing (the output already nests
  // deeper than Python accepts, so the compile is refused whatever follows),
  // an empty tuple stands in: its bracket counts as the names' would, and no
  // name is read, so a deep nest is refused in time linear in the template
  // rather than in its depth times its names.
  void write_used_names(const Node& node) {
    SourceWriter& writer = value();
    if (!writer.keeps_values()) return write_no_names(writer);
    names().write_normalized(used_names().of(node, changed()), writer);
  }
  void write_used_names(std::span<const Node* const> members) {
    SourceWriter& writer = value();
    if (!writer.keeps_values()) return write_no_names(writer);
    names().write_distinct(used_names().of_all(members, changed()), writer);
  }
  // The chain stacks: the members of open chains, and the whitespace after
  // their last members. A chain pushes its own at the top and they are cut
  // back when it is done.
  virtual std::vector<const Node*>& chain_members() = 0;
  virtual std::vector<const Token*>& chain_whitespace() = 0;

 private:
  static void write_no_names(SourceWriter& writer) {
    writer.open_tuple();
    writer.close();
  }
};

}  // namespace zarvo::template_parser
