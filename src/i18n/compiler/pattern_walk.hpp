// Walks over one Fluent pattern in the compiler's one order: elements in
// order; a placeable's expression; a select's selector, then each variant's
// pattern; an inline expression itself, then a nested placeable's
// expression, or a call's positional arguments and then its named values
// (function and term calls alike). References are not followed.
//
// The walk recurses over the pattern's nesting only, which the parser
// bounds (fluent::kMaxNesting) and link units bound by the JSON depth.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "i18n/compiler/positions.hpp"
#include "i18n/fluent/syntax_tree.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::i18n {

// Calls `visit` on every inline expression in walk order until it returns
// false; the result is false when the walk was stopped.
using ExpressionVisitor = std::function<bool(const fluent::InlineExpression&)>;
bool walk_pattern(const fluent::Pattern& pattern, const ExpressionVisitor& visit);

// The same walk with the visitor called directly (no std::function), for
// the walks that run once per linked output.
template <typename Visit>
bool walk_pattern_with(const fluent::Pattern& pattern, Visit& visit);

// The names of the variables referenced, sorted bytewise, without repeats.
std::vector<std::string_view> collect_variable_set(const fluent::Pattern& pattern);
// Adds the pattern's variables to `names` (unsorted, repeats kept).
void append_variables(const fluent::Pattern& pattern, std::vector<std::string_view>& names);

struct MessageReference {
  std::string message;
  std::optional<std::string> attribute;
  bool operator==(const MessageReference&) const = default;
};
std::vector<MessageReference> collect_message_references(const fluent::Pattern& pattern);
// Term ids without the hyphen, repeats included.
std::vector<std::string> collect_term_references(const fluent::Pattern& pattern);

// The first reference to variable `name`: the expression, or none.
const fluent::InlineExpression* find_first_variable(const fluent::Pattern& pattern, std::string_view name);
// The span of that reference's name (after the "$").
std::optional<Span> first_variable_span(const fluent::Pattern& pattern, std::string_view name);

// The first reference to each variable of a message (its value, then each
// attribute in order): the span of its name; one walk for every name.
using FirstVariableSpans = support::TextViewMap<Span>;
FirstVariableSpans first_variable_spans(const fluent::Message& message);

// One thing being expanded: a public output (message and optional
// attribute; ordered by message, then no attribute first, then attribute)
// or a private term (id without hyphen, definition index).
struct OutputFrame {
  std::string message;
  std::optional<std::string> attribute;
  bool operator==(const OutputFrame&) const = default;
  auto operator<=>(const OutputFrame&) const = default;
};
struct TermFrame {
  std::string term;
  size_t definition = 0;
  bool operator==(const TermFrame&) const = default;
};
using ReferenceFrame = std::variant<OutputFrame, TermFrame>;

struct OutputFrameHash {
  size_t operator()(const OutputFrame& output) const;
};

struct ReferenceFrameHash {
  size_t operator()(const ReferenceFrame& frame) const;
};

// The frames being expanded, innermost last. A short path is searched in
// place; past kShortPath frames a hash set beside them holds every frame, so
// that a membership test costs the same at any depth.
class ReferencePath {
 public:
  ReferencePath() = default;
  // The frames' list takes its memory from `memory`, which must outlive it.
  explicit ReferencePath(std::pmr::memory_resource* memory) : frames_(memory) {}
  ReferencePath(std::initializer_list<ReferenceFrame> frames);

  void push(ReferenceFrame frame);
  void pop();
  bool contains(const ReferenceFrame& frame) const;
  const std::pmr::vector<ReferenceFrame>& frames() const { return frames_; }
  size_t size() const { return frames_.size(); }
  bool empty() const { return frames_.empty(); }

 private:
  static constexpr size_t kShortPath = 8;
  std::pmr::vector<ReferenceFrame> frames_;
  std::unordered_multiset<ReferenceFrame, ReferenceFrameHash> members_;  // empty while the path is short
};

bool reference_path_contains(const ReferencePath& path, const ReferenceFrame& frame);

namespace pattern_walk_detail {

template <typename Visit>
bool walk_inline(const fluent::InlineExpression& expression, Visit& visit);

template <typename Visit>
bool walk_expression(const fluent::Expression& expression, Visit& visit) {
  if (!walk_inline(expression.inline_expression, visit)) return false;
  for (const auto& variant : expression.variants) {
    if (!walk_pattern_with(variant.value, visit)) return false;
  }
  return true;
}

template <typename Visit>
bool walk_inline(const fluent::InlineExpression& expression, Visit& visit) {
  if (!visit(expression)) return false;
  if (expression.kind == fluent::InlineExpression::Kind::kPlaceable && expression.expression != nullptr) {
    return walk_expression(*expression.expression, visit);
  }
  if (expression.arguments != nullptr) {
    for (const auto& argument : expression.arguments->positional) {
      if (!walk_inline(argument, visit)) return false;
    }
    for (const auto& argument : expression.arguments->named) {
      if (!walk_inline(argument.value, visit)) return false;
    }
  }
  return true;
}

}  // namespace pattern_walk_detail

template <typename Visit>
bool walk_pattern_with(const fluent::Pattern& pattern, Visit& visit) {
  for (const auto& element : pattern.elements) {
    if (element.is_text || element.expression == nullptr) continue;
    if (!pattern_walk_detail::walk_expression(*element.expression, visit)) return false;
  }
  return true;
}

}  // namespace zarvo::i18n
