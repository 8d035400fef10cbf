// Comment placement: which node a comment belongs to, and on which side.
//
// The collection walk hands every comment over with its `CommentContext`
// (enclosing, preceding, following and parent node, range, line
// position). `CommentPlacer::place_comment` runs the chain: parenthesized
// comments, end-of-line comments around a body, own-line comments around a
// body (rules A and B), the rules chosen by the enclosing node's kind, and
// the default rule. The first link that decides wins.
//
// The placer keeps the per-root state that makes placement linear in runs
// of comments: the trivia index with its comment runs, the last "comment
// indentation after P" scan (carried on while the same P is asked again),
// and the newline runs found between comments and the node that follows
// them (each gap is counted once).
//
// The rules by enclosing kind live in placement_rules.cpp and
// placement_rules_expressions.cpp; the chain in placement.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "python_ast/node_kind.hpp"
#include "python_formatter/comments/source_comment.hpp"
#include "python_formatter/comments/trivia_scan.hpp"
#include "python_formatter/context.hpp"
#include "python_trivia/comment_ranges.hpp"

namespace vesk::python_formatter {

using python_ast::PythonNodeKind;
using python_ast::PythonNodeRef;

struct CommentContext {
  PythonNodeRef enclosing;
  PythonNodeRef preceding;
  PythonNodeRef following;
  PythonNodeRef parent;
  TextRange slice;
  CommentLinePosition line_position = CommentLinePosition::OwnLine;

  bool is_own_line() const { return line_position == CommentLinePosition::OwnLine; }
  bool is_end_of_line() const { return line_position == CommentLinePosition::EndOfLine; }
};

enum class CommentSide : uint8_t { Leading = 0, Dangling = 1, Trailing = 2 };

std::string_view comment_side_name(CommentSide side);

struct Placement {
  CommentSide side = CommentSide::Leading;
  PythonNodeRef node;

  static Placement leading(PythonNodeRef node) { return {CommentSide::Leading, node}; }
  static Placement dangling(PythonNodeRef node) { return {CommentSide::Dangling, node}; }
  static Placement trailing(PythonNodeRef node) { return {CommentSide::Trailing, node}; }
  friend bool operator==(const Placement&, const Placement&) = default;
};

// None: the next link of the chain decides.
using MaybePlacement = std::optional<Placement>;

class CommentPlacer {
 public:
  CommentPlacer(std::string_view source, const python_trivia::CommentRangesAndParentheses& ranges, WorkCounter* work);

  // Decides where comment number `index` (of the source's comment ranges)
  // goes.
  Placement place_comment(const CommentContext& context, uint32_t index);

  TriviaIndex& trivia() { return trivia_; }

  // The smallest indentation of a comment standing alone on its line
  // between the end of the line that holds `node_end` and `offset` (0 when
  // there is none); repeated questions about the same node continue the
  // previous scan.
  uint32_t comment_indentation_after(TextSize node_end, TextSize offset);
  // The largest run of line breaks between the end of comment `index` and
  // `to` (a comment starts a new run, any other token ends the scan).
  uint32_t newline_run_after_comment(uint32_t index, TextSize to);

 private:
  // The chain (placement.cpp).
  MaybePlacement parenthesized_comment(const CommentContext& c);
  MaybePlacement end_of_line_around_body(const CommentContext& c);
  MaybePlacement own_line_around_body(const CommentContext& c, uint32_t index);
  MaybePlacement rule_a(const CommentContext& c, PythonNodeRef start_child, uint32_t index);
  MaybePlacement rule_b(const CommentContext& c, uint32_t index);
  static Placement default_rule(const CommentContext& c);

  // Rules by enclosing kind (placement_rules*.cpp).
  MaybePlacement by_enclosing_node(const CommentContext& c, uint32_t index);
  MaybePlacement module_rule(const CommentContext& c, uint32_t index);
  MaybePlacement statement_rule(const CommentContext& c);
  MaybePlacement expression_rule(const CommentContext& c);
  MaybePlacement clause_rule(const CommentContext& c);
  MaybePlacement pattern_rule(const CommentContext& c);
  MaybePlacement open_bracket_rule(const CommentContext& c);
  MaybePlacement dict_unpacking_rule(const CommentContext& c);
  MaybePlacement key_value_rule(const CommentContext& c);
  MaybePlacement implicit_concatenation_rule(const CommentContext& c);
  MaybePlacement operator_rule(const CommentContext& c);
  MaybePlacement binary_rule(const CommentContext& c);
  MaybePlacement unary_rule(const CommentContext& c);
  MaybePlacement lambda_rule(const CommentContext& c);
  MaybePlacement if_expression_rule(const CommentContext& c);
  MaybePlacement attribute_rule(const CommentContext& c);
  MaybePlacement subscript_rule(const CommentContext& c);
  MaybePlacement slice_rule(const CommentContext& c, PythonNodeRef slice);
  MaybePlacement comprehension_rule(const CommentContext& c);
  MaybePlacement parameters_rule(const CommentContext& c);
  MaybePlacement parameter_rule(const CommentContext& c);
  MaybePlacement alias_rule(const CommentContext& c);
  MaybePlacement import_from_rule(const CommentContext& c);
  MaybePlacement with_item_rule(const CommentContext& c);
  MaybePlacement mapping_pattern_rule(const CommentContext& c);
  MaybePlacement as_pattern_rule(const CommentContext& c);

  std::string_view source_;
  const python_trivia::CommentRangesAndParentheses* ranges_;
  TriviaIndex trivia_;

  // The last comment-indentation scan: its start, how far it got, the
  // smallest indentation so far, and whether the scan gave up (a token the
  // trivia tokenizer cannot read).
  struct IndentationScan {
    TextSize node_end{UINT32_MAX};
    TextSize line_end;
    TextSize scanned_to;
    std::optional<uint32_t> smallest;
    bool gave_up = false;
  } indentation_scan_;
  // Per comment: the offset its newline run was counted to (+1; 0 none)
  // and the run.
  std::vector<std::pair<uint32_t, uint32_t>> newline_runs_;
};

// Node tests shared by placement and the statement rules.
bool is_statement_kind(PythonNodeKind kind);
// Whether `node` is the first statement of a body of `owner` (for a
// `match`, its first case).
bool is_first_statement_in_body(PythonNodeRef node, PythonNodeRef owner);
// Whether `node` opens an alternate branch of `owner`: the first statement
// of a loop's else body, the first elif/else clause, the first handler or
// the first statement of a `try`'s else or finally body.
bool is_first_statement_in_alternate_body(PythonNodeRef node, PythonNodeRef owner);
// The last node reached by following `last_body_child` from `node`.
PythonNodeRef innermost_last_child(PythonNodeRef node);

}  // namespace vesk::python_formatter
