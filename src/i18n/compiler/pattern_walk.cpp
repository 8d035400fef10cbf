/*
 * Gathers variables and references from patterns, and keeps the stack of frames being expanded.
 * The collectors share one traversal and differ in what their visitor keeps; a visitor returning
 * true lets the walk go on. Names returned as views are not copies, so the tree's text must
 * outlive them. ReferencePath pairs a list, which holds the order, with a hash multiset used only
 * on longer paths, and push and pop must keep the two in step.
 */
#include "i18n/compiler/pattern_walk.hpp"
#include "support/seeded_hash.hpp"

#include <algorithm>

namespace zarvo::i18n {

namespace {

using Kind = fluent::InlineExpression::Kind;

}  // namespace

bool walk_pattern(const fluent::Pattern& pattern, const ExpressionVisitor& visit) {
  return walk_pattern_with(pattern, visit);
}

void append_variables(const fluent::Pattern& pattern, std::vector<std::string_view>& names) {
  walk_pattern(pattern, [&](const fluent::InlineExpression& expression) {
    if (expression.kind == Kind::kVariableReference) names.push_back(expression.value.text());
    return true;
  });
}

std::vector<std::string_view> collect_variable_set(const fluent::Pattern& pattern) {
  std::vector<std::string_view> names;
  append_variables(pattern, names);
  // unique removes only neighbouring repeats, so the names have to be sorted first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<MessageReference> collect_message_references(const fluent::Pattern& pattern) {
  std::vector<MessageReference> references;
  walk_pattern(pattern, [&](const fluent::InlineExpression& expression) {
    if (expression.kind == Kind::kMessageReference) {
      // Kept in walk order with repeats. A reference such as "msg.attr" fills both fields, while a
      // plain "msg" leaves the attribute unset.
      MessageReference reference{std::string(expression.value.text()), std::nullopt};
      if (expression.attribute) reference.attribute = std::string(expression.attribute->name.text());
      references.push_back(std::move(reference));
    }
    return true;
  });
  return references;
}

std::vector<std::string> collect_term_references(const fluent::Pattern& pattern) {
  std::vector<std::string> references;
  walk_pattern(pattern, [&](const fluent::InlineExpression& expression) {
    if (expression.kind == Kind::kTermReference) references.emplace_back(expression.value.text());
    return true;
  });
  return references;
}

const fluent::InlineExpression* find_first_variable(const fluent::Pattern& pattern, std::string_view name) {
  const fluent::InlineExpression* found = nullptr;
  walk_pattern(pattern, [&](const fluent::InlineExpression& expression) {
    if (expression.kind == Kind::kVariableReference && expression.value.text() == name) {
      found = &expression;
      // Stops the walk, so a later reference cannot replace the first one.
      return false;
    }
    return true;
  });
  return found;
}

std::optional<Span> first_variable_span(const fluent::Pattern& pattern, std::string_view name) {
  const fluent::InlineExpression* found = find_first_variable(pattern, name);
  if (found == nullptr) return std::nullopt;
  return Span{found->value.start(), found->value.end()};
}

FirstVariableSpans first_variable_spans(const fluent::Message& message) {
  FirstVariableSpans spans;
  auto note = [&](const fluent::InlineExpression& expression) {
    if (expression.kind == Kind::kVariableReference) {
      // try_emplace leaves an existing span alone. As the value is walked before the attributes,
      // the span kept is the message's first.
      spans.try_emplace(expression.value.text(), Span{expression.value.start(), expression.value.end()});
    }
    return true;
  };
  if (message.value) walk_pattern_with(*message.value, note);
  for (const auto& attribute : message.attributes) walk_pattern_with(attribute.value, note);
  return spans;
}

size_t OutputFrameHash::operator()(const OutputFrame& output) const {
  size_t hash = support::seeded_hash(output.message);
  if (output.attribute) hash = hash * 31 + support::seeded_hash(*output.attribute) + 1;
  return hash;
}

size_t ReferenceFrameHash::operator()(const ReferenceFrame& frame) const {
  if (const auto* output = std::get_if<OutputFrame>(&frame)) return OutputFrameHash{}(*output);
  const auto& term = std::get<TermFrame>(frame);
  // The complement sets a term's hash apart from that of an output with similar text. A collision
  // would cost only time, since equality also compares which kind of frame it is.
  return ~(support::seeded_hash(term.term) * 31 + term.definition);
}

ReferencePath::ReferencePath(std::initializer_list<ReferenceFrame> frames) {
  for (const auto& frame : frames) push(frame);
}

void ReferencePath::push(ReferenceFrame frame) {
  if (frames_.empty()) frames_.reserve(4);
  frames_.push_back(std::move(frame));
  if (frames_.size() <= kShortPath) return;
  // The ninth push finds the set empty and copies all nine frames into it; the tenth and later
  // ones add just themselves.
  if (members_.empty()) {
    members_.insert(frames_.begin(), frames_.end());
  } else {
    members_.insert(frames_.back());
  }
}

void ReferencePath::pop() {
  if (frames_.empty()) return;
  // Erases through an iterator to drop a single copy; erasing by key would also remove an equal
  // frame further down the path. It reads the last frame, so it must run before pop_back.
  if (frames_.size() > kShortPath) members_.erase(members_.find(frames_.back()));
  frames_.pop_back();
  // Going from nine frames to eight empties the set, so that the next push beyond eight copies the
  // whole path again. Entries left behind would make that push add only its own frame and miss
  // others replaced in the meantime.
  if (frames_.size() <= kShortPath) members_.clear();
}

bool ReferencePath::contains(const ReferenceFrame& frame) const {
  // At this length the set is empty, so the list itself has to be searched.
  if (frames_.size() <= kShortPath) return std::find(frames_.begin(), frames_.end(), frame) != frames_.end();
  return members_.contains(frame);
}

bool reference_path_contains(const ReferencePath& path, const ReferenceFrame& frame) {
  return path.contains(frame);
}

}  // namespace zarvo::i18n
