// The template grammar as data: one expression tree per rule.
//
// Every rule's definition is a tree of `ExprNode`s in one flat array; a
// composite node lists its children as a run of ids in `children`. The
// matcher interprets these trees (and, in fast mode, replaces a few rule
// bodies by scans with the same results); `rule_definition_text` prints a
// definition back in the grammar's notation for review. The table is built
// once, on first use, and only read afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/grammar/template_rule.hpp"

namespace zarvo::template_parser {

enum class ExprOp : uint8_t {
  Literal,      // the bytes of `literal`, exactly
  LiteralFold,  // the bytes of `literal`, A-Z and a-z matching each other
  Any,          // one character (one UTF-8 scalar value; a malformed byte is one)
  StartOfInput,
  EndOfInput,   // the body of rule EOI
  AsciiAlpha,
  XidStart,
  XidContinue,
  Rule,         // invokes `rule`
  Sequence,
  Choice,
  ZeroOrMore,
  OneOrMore,
  Optional,
  Not,
  And,
};

using ExprId = uint16_t;

struct ExprNode {
  ExprOp op = ExprOp::Any;
  TemplateRule rule = TemplateRule::EOI;  // for Rule
  uint16_t first = 0;                     // literal index, or the first child's slot in `children`
  uint16_t count = 0;                     // number of children
};

struct GrammarTable {
  std::vector<ExprNode> nodes;
  std::vector<ExprId> children;
  std::vector<std::string> literals;
  std::array<ExprId, kTemplateRuleCount> definitions{};
  std::array<RuleMarker, kTemplateRuleCount> markers{};

  const ExprNode& node(ExprId id) const { return nodes[id]; }
  ExprId child(const ExprNode& n, size_t i) const { return children[n.first + i]; }
  std::span<const ExprId> child_ids(const ExprNode& n) const { return {children.data() + n.first, n.count}; }
  std::string_view literal(const ExprNode& n) const { return literals[n.first]; }
  ExprId definition(TemplateRule rule) const { return definitions[rule_index(rule)]; }
  RuleMarker marker(TemplateRule rule) const { return markers[rule_index(rule)]; }
};

// The grammar, built on first use.
const GrammarTable& grammar_table();

// The definition of `rule` in the grammar's notation, for example
// `"{#" template_comment_content "#}"`.
std::string rule_definition_text(TemplateRule rule);

// Every rule as "name (marker): definition", one per line, in id order.
std::string grammar_text();

}  // namespace zarvo::template_parser
