/*
 * Counts how often each Slot variable is surely produced by one output of a translation, and
 * reports Slots that stand where they may not. A walk with its own stack enters the output,
 * gathers the message references of its pattern, and enters those without a count first. Once they
 * are settled, a recursive counter goes through the pattern and looks the references up in the
 * shared map of known counts. That map must therefore hold a count for every reference before its
 * user is counted, and the reference path catches cycles on the way in.
 */
#include "i18n/compiler/graph/slot_counts.hpp"

#include <limits>

#include "i18n/compiler/graph/output_lookups.hpp"
#include "i18n/compiler/locating.hpp"
#include "support/internal_failure.hpp"

namespace zarvo::i18n {

namespace {

using Kind = fluent::InlineExpression::Kind;

// Unsigned addition wraps, so a sum smaller than an operand means overflow: the maximum plus 1
// gives 0, which is below `a`, and the maximum is returned instead.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<uint64_t>::max() : sum;
}

// A name new to `into` already has its full count from try_emplace, so only a name that was there
// before is added to. Adding {x: 2} to {x: 1} gives {x: 3}.
void add_counts(SlotCounts& into, const SlotCounts& counts) {
  for (const auto& [name, count] : counts) {
    auto [at, inserted] = into.try_emplace(name, count);
    if (!inserted) at->second = saturating_add(at->second, count);
  }
}

// The message references whose counts a pattern's count uses, in the order
// the count meets them: placeables in order, a select's variants (not its
// selector), nested placeables; not call arguments. The recursion follows
// the pattern's nesting, which the parser bounds.
void counted_references(const fluent::Pattern& pattern, std::vector<PublicOutput>& out);
// This must visit references in the same places and order as PatternCounter::placement. A
// reference counted there but not gathered here would have no entry in the known counts and would
// trip the invariant in SlotWalk::run.
void counted_references(const fluent::Expression& expression, std::vector<PublicOutput>& out) {
  if (expression.is_select()) {
    for (const auto& variant : expression.variants) counted_references(variant.value, out);
    return;
  }
  const fluent::InlineExpression& inline_expression = expression.inline_expression;
  if (inline_expression.kind == Kind::kMessageReference) {
    PublicOutput output{std::string(inline_expression.value.text()), std::nullopt};
    if (inline_expression.attribute) output.attribute = std::string(inline_expression.attribute->name.text());
    out.push_back(std::move(output));
  } else if (inline_expression.kind == Kind::kPlaceable && inline_expression.expression != nullptr) {
    counted_references(*inline_expression.expression, out);
  }
}
void counted_references(const fluent::Pattern& pattern, std::vector<PublicOutput>& out) {
  for (const auto& element : pattern.elements) {
    if (!element.is_text && element.expression != nullptr) counted_references(*element.expression, out);
  }
}

// The count of one pattern, given the counts of the outputs it references;
// `stopped` when it reached the one reference whose count failed.
struct Counted {
  // Meaningful only when ok() holds. An entry may have the count 0, which says that some variant
  // of a select leaves the Slot out.
  SlotCounts counts;
  std::optional<I18nError> error;
  bool stopped = false;
  bool ok() const { return !error && !stopped; }
};

class PatternCounter {
 public:
  PatternCounter(const std::map<PublicOutput, SlotCounts>& known, const Contract& types,
                 const CatalogDefinition& catalog, std::string_view message)
      : known_(known), types_(types), catalog_(catalog), message_(message) {}

  // Elements are all rendered one after the other, so their counts add up. The first part that
  // fails or stops is returned at once and the partial total is dropped, which is what makes the
  // earliest problem in the pattern win.
  Counted pattern(const fluent::Pattern& pattern) const {
    Counted total;
    for (const auto& element : pattern.elements) {
      if (element.is_text || element.expression == nullptr) continue;
      Counted part = placement(*element.expression);
      if (!part.ok()) return part;
      add_counts(total.counts, part.counts);
    }
    return total;
  }

 private:
  bool is_slot_variable(const fluent::InlineExpression& expression) const {
    if (expression.kind != Kind::kVariableReference) return false;
    // A variable the contract does not list is not a Slot, so it counts as nothing here and raises
    // no error.
    auto type = types_.find(expression.value.text());
    return type != types_.end() && type->second == "Slot";
  }

  Counted located(std::string_view code, std::string message, const SpanResult& span) const {
    // When the position itself could not be found, that failure is returned in place of the Slot
    // error.
    if (const auto* error = std::get_if<I18nError>(&span)) return Counted{{}, *error, false};
    Span at = std::get<Span>(span);
    I18nError error = at_source_span(make_i18n_error(code, std::move(message)), catalog_, at.start, at.end);
    return Counted{{}, with_message_id(std::move(error), message_), false};
  }

  // Only one variant of a select is rendered, so a Slot is sure to appear only as often as in the
  // variant that has it least. Variants {a: 2, b: 1} and {a: 1} give {a: 1, b: 0}.
  Counted placement(const fluent::Expression& expression) const {
    if (!expression.is_select()) return inline_placement(expression.inline_expression);
    if (is_slot_variable(expression.inline_expression)) {
      return located("I18N_SLOT_SELECTOR", "Slot values cannot be selectors",
                     locate_operation(expression.inline_expression, catalog_.source));
    }
    std::vector<SlotCounts> variants;
    for (const auto& variant : expression.variants) {
      Counted part = pattern(variant.value);
      if (!part.ok()) return part;
      variants.push_back(std::move(part.counts));
    }
    Counted least;
    // Takes the union of the names first, with whatever count came first. The loop after it lowers
    // each count to the least over all variants, where a variant without the name counts as 0.
    for (const auto& counts : variants) {
      for (const auto& [name, count] : counts) least.counts.try_emplace(name, count);
    }
    for (auto& [name, count] : least.counts) {
      for (const auto& counts : variants) {
        auto found = counts.find(name);
        count = std::min(count, found == counts.end() ? uint64_t{0} : found->second);
      }
    }
    return least;
  }

  Counted inline_placement(const fluent::InlineExpression& expression) const {
    switch (expression.kind) {
      case Kind::kVariableReference: {
        Counted counted;
        if (is_slot_variable(expression)) counted.counts.emplace(std::string(expression.value.text()), 1);
        return counted;
      }
      // The result of a function adds no Slot counts. Positional arguments are checked before
      // named ones, so with a Slot in both, the positional one is reported.
      case Kind::kFunctionReference:
        if (expression.arguments != nullptr) {
          auto check = [&](const fluent::InlineExpression& argument) -> std::optional<Counted> {
            if (!is_slot_variable(argument)) return std::nullopt;
            return located("I18N_SLOT_FUNCTION", "Slot values cannot be passed to authored Fluent functions",
                           locate_operation(argument, catalog_.source));
          };
          for (const auto& argument : expression.arguments->positional) {
            if (auto failed = check(argument)) return std::move(*failed);
          }
          for (const auto& argument : expression.arguments->named) {
            if (auto failed = check(argument.value)) return std::move(*failed);
          }
        }
        return {};
      case Kind::kMessageReference: {
        PublicOutput output{std::string(expression.value.text()), std::nullopt};
        if (expression.attribute) output.attribute = std::string(expression.attribute->name.text());
        auto found = known_.find(output);
        // No count yet means the walk is unwinding after this reference failed. The caller gets
        // `stopped` rather than an error, because the walk already holds the error to report.
        if (found == known_.end()) return Counted{{}, std::nullopt, true};
        return Counted{found->second, std::nullopt, false};
      }
      case Kind::kPlaceable: {
        support::check_invariant(expression.expression != nullptr, "placeable without an expression");
        // The inner expression is counted first, so an error of its own, or a stop at a failed
        // reference, comes before I18N_SLOT_NESTED.
        Counted inner = placement(*expression.expression);
        if (!inner.ok()) return inner;
        for (const auto& [name, count] : inner.counts) {
          if (count > 0) {
            return located("I18N_SLOT_NESTED", "Slot values must be direct standalone placeables",
                           locate_expression(*expression.expression, catalog_.source));
          }
        }
        return {};
      }
      default:
        return {};
    }
  }

  const std::map<PublicOutput, SlotCounts>& known_;
  const Contract& types_;
  const CatalogDefinition& catalog_;
  std::string_view message_;
};

// One output being worked on. `definition` indexes the graph's definitions, `pattern` points into
// that definition's checked catalog and is not owned, and `next` is the index of the first
// reference not yet looked at.
struct SlotFrame {
  PublicOutput output;
  size_t definition = 0;
  const fluent::Pattern* pattern = nullptr;
  std::vector<PublicOutput> references;
  size_t next = 0;
};

// The counts of each output reached, computed once (memoised for this
// walk) on an explicit stack: a frame first settles the outputs its pattern
// references, in the order the count meets them, then counts its pattern.
// When a reference fails, each frame below counts its pattern up to that
// reference, so an error met earlier in the pattern still comes first.
class SlotWalk {
 public:
  // Without a map from the caller, `known_` refers to the walk's own map, so the counts live only
  // as long as this object.
  SlotWalk(const CatalogGraph& graph, const TranslationCandidate& candidate, const Contract& types,
           ReferencePath& path, std::map<PublicOutput, SlotCounts>* known)
      : graph_(graph), candidate_(candidate), types_(types), path_(path), known_(known != nullptr ? *known : own_) {}

  std::variant<SlotCounts, I18nError> run(const PublicOutput& root) {
    if (auto found = known_.find(root); found != known_.end()) return found->second;
    if (auto error = enter(root)) return std::move(*error);
    while (true) {
      SlotFrame& top = stack_.back();
      if (top.next < top.references.size()) {
        // Copied, since enter() pushes a frame and may move the stack's storage, which would leave
        // `top` and anything inside it dangling.
        PublicOutput reference = top.references[top.next++];
        // Covers a reference that stands twice in one pattern: it is walked once, and the
        // pattern's count then adds its counts twice.
        if (known_.contains(reference)) continue;
        if (auto error = enter(reference)) return unwind(std::move(*error));
        continue;
      }
      Counted counted = count(top);
      support::check_invariant(!counted.stopped, "a settled reference has no count");
      // Taken before pop_back destroys the frame, as it becomes the key in the known counts.
      PublicOutput finished = top.output;
      stack_.pop_back();
      if (counted.error) {
        if (stack_.empty()) return std::move(*counted.error);
        return unwind(std::move(*counted.error));
      }
      // Matches the push in enter(), so a finished output may be met again later without looking
      // like a cycle.
      path_.pop();
      if (stack_.empty()) return known_.emplace(std::move(finished), std::move(counted.counts)).first->second;
      known_.emplace(std::move(finished), std::move(counted.counts));
    }
  }

 private:
  Counted count(const SlotFrame& frame) const {
    PatternCounter counter(known_, types_, graph_.definitions[frame.definition], frame.output.message);
    return counter.pattern(*frame.pattern);
  }

  // A reference of the top frame failed with `error`: every frame counts
  // its pattern, which stops at its first reference without a count (the
  // one that failed) unless an error comes before it.
  I18nError unwind(I18nError error) {
    // Goes from the top frame down to the root. In each frame the missing count belongs to the
    // output of the frame above it, or to the one that failed. If a frame's pattern misuses a Slot
    // before that point, its error replaces the one carried so far.
    while (!stack_.empty()) {
      Counted counted = count(stack_.back());
      if (counted.error) error = std::move(*counted.error);
      stack_.pop_back();
    }
    return error;
  }

  std::optional<I18nError> enter(const PublicOutput& output) {
    // An output still on the path is waiting for its own count, so reaching it again is a cycle.
    // The check comes before the push, which would otherwise make each output find itself.
    if (path_.contains(output)) {
      return public_cycle_error(output);
    }
    ++graph_.counters.slot_expansions;
    path_.push(output);
    std::optional<size_t> selected = candidate_selection(candidate_, output);
    support::check_invariant(selected.has_value(), "candidate lacks a reached output");
    const fluent::Pattern* pattern = find_output_pattern(*graph_.definitions[*selected].checked_catalog, output);
    support::check_invariant(pattern != nullptr, "selected catalog lost its output");
    SlotFrame frame{output, *selected, pattern, {}, 0};
    counted_references(*pattern, frame.references);
    stack_.push_back(std::move(frame));
    return std::nullopt;
  }

  const CatalogGraph& graph_;
  const TranslationCandidate& candidate_;
  const Contract& types_;
  ReferencePath& path_;
  std::vector<SlotFrame> stack_;
  std::map<PublicOutput, SlotCounts> own_;
  std::map<PublicOutput, SlotCounts>& known_;
};

}  // namespace

// Lists the Slot parameters in the contract's own order, using the same exact type name as the
// check in PatternCounter.
std::vector<std::string> slot_parameters(const Contract& types) {
  std::vector<std::string> names;
  for (const auto& [name, type] : types) {
    if (type == "Slot") names.push_back(name);
  }
  return names;
}

std::variant<SlotCounts, I18nError> count_output_slots(const CatalogGraph& graph, const PublicOutput& output,
                                                       const TranslationCandidate& candidate, const Contract& types,
                                                       ReferencePath& path, std::map<PublicOutput, SlotCounts>* known) {
  return SlotWalk(graph, candidate, types, path, known).run(output);
}

}  // namespace zarvo::i18n
