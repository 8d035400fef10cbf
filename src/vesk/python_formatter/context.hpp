// The context of one Python formatting run and how a rule reaches it.
//
// `PythonFormatContext` holds what every rule reads: the source, the
// options, a counted reference to the comments map, the comment ranges and
// parenthesized ranges and the tokens of the parse (borrowed), and the
// three values rules change while they format (the node level, the indent
// level, the interpolated-string state), always as save, change, restore.
// Two records belong to the end-of-run check: the ranges that were copied
// from the source as they stand (the `written` bits of the comments are the
// other half), and a work counter that the linearity tests read.
//
// `PythonFormatState` is the printer framework's FormatState (source, indent
// width, GroupId counter) with the context beside it; every rule receives a
// `formatter::BufferRef` and reaches the context with `context_of(f)`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formatter/buffer.hpp"
#include "formatter/format_state.hpp"
#include "python_formatter/comments/comments_map.hpp"
#include "python_formatter/options.hpp"
#include "python_parser/token.hpp"
#include "python_trivia/comment_ranges.hpp"
#include "text_size/text_size.hpp"

namespace vesk::python_ast {
struct PythonModule;
}  // namespace vesk::python_ast

namespace vesk::python_formatter {

using formatter::BufferRef;
using formatter::FormatResult;

enum class NodeLevelTag : uint8_t { TopLevel = 0, CompoundStatement = 1, Expression = 2, ParenthesizedExpression = 3 };
enum class TopLevelStatementPosition : uint8_t { Last = 0, Other = 1 };

// A tag with a payload: the statement position for TopLevel, the GroupId
// of the enclosing optional parentheses (0: none) for Expression. A
// ParenthesizedExpression keeps the payload it had.
struct NodeLevel {
  NodeLevelTag tag = NodeLevelTag::TopLevel;
  uint32_t payload = static_cast<uint32_t>(TopLevelStatementPosition::Other);

  static NodeLevel top_level(TopLevelStatementPosition position) {
    return {NodeLevelTag::TopLevel, static_cast<uint32_t>(position)};
  }
  static NodeLevel compound_statement() { return {NodeLevelTag::CompoundStatement, 0}; }
  static NodeLevel expression(std::optional<formatter::GroupId> id) {
    return {NodeLevelTag::Expression, formatter::GroupId::raw(id)};
  }
  NodeLevel parenthesized() const { return {NodeLevelTag::ParenthesizedExpression, payload}; }

  bool is_top_level() const { return tag == NodeLevelTag::TopLevel; }
  bool is_last_top_level_statement() const {
    return tag == NodeLevelTag::TopLevel && payload == static_cast<uint32_t>(TopLevelStatementPosition::Last);
  }
  // Inside an expression, with or without brackets.
  bool is_expression() const {
    return tag == NodeLevelTag::Expression || tag == NodeLevelTag::ParenthesizedExpression;
  }
  std::optional<formatter::GroupId> expression_group() const {
    return tag == NodeLevelTag::Expression ? formatter::GroupId::from_raw(payload) : std::nullopt;
  }
  friend bool operator==(NodeLevel, NodeLevel) = default;
};

// Marker 2: outside any replacement field; 0 inside one; 1 inside a
// replacement field nested in another.
struct InterpolatedStringState {
  uint16_t marker = 2;
  uint16_t flags = 0;
  uint16_t layout = 0;
  bool is_outside() const { return marker == 2; }
  friend bool operator==(InterpolatedStringState, InterpolatedStringState) = default;
};

// Steps of the work done by collection, placement and formatting, for the
// linearity tests: tokens read by the trivia scans, nodes entered by the
// collection walk, and the expression walks of formatting (links of call
// chains, nodes of the optional-parentheses decisions, chain operands).
struct WorkCounter {
  uint64_t trivia_tokens = 0;
  uint64_t nodes_visited = 0;
  uint64_t expression_steps = 0;
};

// Replacement fields formatted once and shared (string/interpolated.cpp).
struct InterpolatedFieldCache;
// Depths of the parts that may get added parentheses
// (expression/nesting_room.hpp).
struct NestingRoom;

struct PythonFormatContext {
  std::string_view source;
  PythonFormatOptions options;
  SharedCommentsMap comments;
  // Every comment of the root is one of these ranges (none: no comments).
  const python_trivia::CommentRangesAndParentheses* comment_ranges = nullptr;
  std::span<const python_parser::PythonToken> tokens;
  NodeLevel node_level = NodeLevel::top_level(TopLevelStatementPosition::Other);
  uint16_t indent_level = 0;
  InterpolatedStringState interpolated_string_state;
  uint8_t docstring_quote = 2;  // 0 single, 1 double, 2 none

  // Ranges written as the source text stands (a comment inside one counts
  // as written), in the order they were copied.
  std::vector<TextRange> copied_ranges;
  WorkCounter* work = nullptr;
  // Set while both forms of a joinable concatenation are written.
  uint32_t shared_fields_depth = 0;
  std::shared_ptr<InterpolatedFieldCache> field_cache;
  // The root being written, and the parentheses added by the layout around
  // the part being written where the source had none, which the nesting
  // room weighs against the parser's budget. The room is measured on first
  // use, from rules that only read the context.
  const python_ast::PythonModule* root = nullptr;
  uint32_t added_parentheses = 0;
  mutable std::shared_ptr<const NestingRoom> nesting_room;

  void count_expression_step() const {
    if (work != nullptr) ++work->expression_steps;
  }
  std::span<const TextRange> comment_range_list() const {
    return comment_ranges != nullptr ? std::span<const TextRange>(comment_ranges->comment_ranges)
                                     : std::span<const TextRange>();
  }
  bool is_parenthesized_in_source(TextRange range) const {
    return comment_ranges != nullptr && comment_ranges->parenthesized.contains(range);
  }
};

class PythonFormatState final : public formatter::FormatState {
 public:
  explicit PythonFormatState(PythonFormatContext context)
      : formatter::FormatState(context.source, context.options.indent_width), context_(std::move(context)) {}
  PythonFormatContext& context() { return context_; }
  const PythonFormatContext& context() const { return context_; }

 private:
  PythonFormatContext context_;
};

// The context of the run a rule writes into. Every buffer of a Python run
// carries a PythonFormatState.
inline PythonFormatContext& context_of(BufferRef& f) {
  return static_cast<PythonFormatState&>(f.state_mut()).context();
}
inline const CommentsMap& comments_of(BufferRef& f) { return context_of(f).comments.map(); }

// Saves the node level and restores it on every exit.
class NodeLevelScope {
 public:
  NodeLevelScope(BufferRef& f, NodeLevel level) : context_(&context_of(f)), saved_(context_->node_level) {
    context_->node_level = level;
  }
  NodeLevelScope(const NodeLevelScope&) = delete;
  NodeLevelScope& operator=(const NodeLevelScope&) = delete;
  ~NodeLevelScope() { context_->node_level = saved_; }
  NodeLevel saved() const { return saved_; }

 private:
  PythonFormatContext* context_;
  NodeLevel saved_;
};

}  // namespace vesk::python_formatter
