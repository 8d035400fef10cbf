/*
 * Works out what a public output reaches in one locale, and which locale of a fallback chain can
 * supply it. A depth-first walk starts at the output, follows message and term references, and
 * fills a `TranslationCandidate` with the catalog selected for each output and the terms used.
 * `resolve_public_message` repeats the walk per locale until one is not incomplete.
 * `settle_collected` turns the nodes of a finished walk into facts that later walks in that locale
 * can stop at. The two check functions at the end run on a collected candidate and compare it with
 * a contract.
 */
#include "i18n/compiler/graph/candidates.hpp"

#include <algorithm>

#include "i18n/compiler/graph/fallback_graph.hpp"
#include "i18n/compiler/graph/graph_keys.hpp"
#include "i18n/compiler/graph/interfaces.hpp"
#include "i18n/compiler/graph/output_lookups.hpp"
#include "i18n/compiler/graph/slot_counts.hpp"
#include "i18n/compiler/locating.hpp"
#include "support/internal_failure.hpp"

namespace zarvo::i18n {

namespace {

// The one error code that means "try the next locale". `BundleSearch::outcome` compares against
// the same text, so the two must stay equal.
constexpr std::string_view kIncomplete = "I18N_CANDIDATE_INCOMPLETE";

// A message reference as written: views of the tree's text.
struct ReferenceView {
  std::string_view message;
  std::optional<std::string_view> attribute;
};

// One output or term whose references are being collected. Its lists take
// their memory from the candidate's resource, and its views point into the
// catalogs' trees and the candidate's keys, which outlive the walk.
struct Visit {
  size_t definition = 0;     // the selected catalog; terms resolve in it
  std::string_view message;  // on whose behalf terms are resolved
  std::pmr::vector<ReferenceView> references;
  std::pmr::vector<std::string_view> terms;  // without the hyphen, repeats included
  size_t next = 0;                           // over references, then terms
};

// The pattern's variables (sorted, without repeats), message references
// and term references, in one walk.
void collect_pattern_uses(const fluent::Pattern& pattern, std::pmr::vector<std::string_view>& variables,
                          Visit& visit) {
  using Kind = fluent::InlineExpression::Kind;
  auto use = [&](const fluent::InlineExpression& expression) {
    switch (expression.kind) {
      case Kind::kVariableReference:
        variables.push_back(expression.value.text());
        break;
      case Kind::kMessageReference: {
        ReferenceView& reference = visit.references.emplace_back();
        reference.message = expression.value.text();
        if (expression.attribute) reference.attribute = expression.attribute->name.text();
        break;
      }
      case Kind::kTermReference:
        visit.terms.push_back(expression.value.text());
        break;
      default:
        break;
    }
    return true;
  };
  walk_pattern_with(pattern, use);
  // `unique` drops only neighbouring repeats, so the sort has to come first: name, count, name
  // becomes count, name. References and terms keep their written order and their repeats.
  std::sort(variables.begin(), variables.end());
  variables.erase(std::unique(variables.begin(), variables.end()), variables.end());
}

// A depth-first walk on an explicit stack, so long reference chains do not deepen the call stack.
// `stack_` and `path_` move in step: entering a node pushes to both, and finishing it pops both.
// An enter call that returns no error without pushing means there is nothing left to walk there.
// After an error the path is left as it was, and `BundleSearch` reads its frames to learn which
// nodes led to the gap.
class CandidateWalk {
 public:
  CandidateWalk(const CatalogGraph& graph, std::string_view locale, TranslationCandidate& candidate,
                ReferencePath& path, std::vector<CollectedNode>* collected = nullptr)
      : graph_(graph),
        locale_(locale),
        candidate_(candidate),
        path_(path),
        memory_(candidate.messages.get_allocator().resource()),
        stack_(memory_),
        collected_(collected) {
    // A locale without a row keeps both pointers null, and `select_in_locale` then finds no
    // definition for any numbered output.
    auto row = graph.indexes.locale_rows.find(locale);
    if (row != graph.indexes.locale_rows.end()) {
      row_ = &graph.indexes.best_public_output[row->second];
      patterns_ = &graph.indexes.best_public_pattern[row->second];
    }
  }

  // `contract`, when given, is the contract of `output`, already known;
  // `number`, when given, its output number.
  std::optional<I18nError> run_output(const PublicOutput& output, const Contract* contract = nullptr,
                                      size_t number = kNoDefinition) {
    if (auto error = enter_output(output, contract, number)) return error;
    return run();
  }

  std::optional<I18nError> run_term(size_t definition, std::string_view term, std::string_view message) {
    if (auto error = enter_term(definition, term, message)) return error;
    return run();
  }

 private:
  std::optional<I18nError> run() {
    while (!stack_.empty()) {
      Visit& top = stack_.back();
      std::optional<I18nError> error;
      // `next` counts through both lists. With 2 references and 3 terms, 0 and 1 pick references,
      // 2 to 4 pick `terms[0]` to `terms[2]`, and at 5 the visit is complete.
      if (top.next < top.references.size()) {
        const ReferenceView& reference = top.references[top.next++];
        PublicOutput output{std::string(reference.message), std::nullopt};
        if (reference.attribute) output.attribute = std::string(*reference.attribute);
        // Entering may push to `stack_` and move its elements, so `top` must not be used after
        // this call. `output` holds its own strings for the same reason.
        error = enter_output(output);
      } else if (top.next < top.references.size() + top.terms.size()) {
        // Views that stay put while the stack grows.
        const std::string_view term = top.terms[top.next++ - top.references.size()];
        // A nested term stays in the catalog and message of the visit that uses it, whereas a
        // message reference selects a catalog afresh and may land in another layer.
        error = enter_term(top.definition, term, top.message);
      } else {
        // Recorded before the pops, since `record` reads the last path frame. Nodes are thus
        // listed children first, the order `settle_collected` depends on.
        if (collected_ != nullptr) record(top);
        stack_.pop_back();
        path_.pop();
      }
      if (error) return error;
    }
    return std::nullopt;
  }

  // The definition selected for `output` in the locale, whatever the
  // package, or kNoDefinition; `number` is the output's number when known.
  // `pattern` is set to the output's pattern there when the row has it.
  size_t select_in_locale(const PublicOutput& output, size_t number, const fluent::Pattern*& pattern) const {
    const DefinitionIndexes& indexes = graph_.indexes;
    pattern = nullptr;
    // Without a number from the caller, the output's key is looked up to get one. An output that
    // has no number at all falls back to the index by locale and output; `pattern` then stays null
    // and `enter_output` finds it in the catalog.
    if (number == kNoDefinition) {
      std::string key;
      graph_keys::append_output(key, output);
      auto found = indexes.output_numbers.find(key);
      if (found == indexes.output_numbers.end()) {
        auto best = indexes.best_locale_output.find(graph_keys::locale_output(locale_, output));
        return best == indexes.best_locale_output.end() ? kNoDefinition : best->second;
      }
      number = found->second;
    }
    if (row_ == nullptr) return kNoDefinition;
    pattern = (*patterns_)[number];
    return (*row_)[number];
  }

  // A walk that reaches a graph found incomplete before; its text is never
  // reported (the search that reads it reports none).
  static I18nError known_incomplete() { return make_i18n_error(kIncomplete, "reaches an incomplete graph"); }

  // The completed top visit, as a collected node.
  void record(const Visit& visit) {
    CollectedNode& node = collected_->emplace_back();
    // The last frame belongs to this visit because the path and the stack are pushed and popped
    // together.
    node.frame = path_.frames().back();
    node.definition = visit.definition;
    node.references.reserve(visit.references.size());
    for (const ReferenceView& reference : visit.references) {
      PublicOutput& output = node.references.emplace_back(PublicOutput{std::string(reference.message), std::nullopt});
      if (reference.attribute) output.attribute = std::string(*reference.attribute);
    }
    node.terms.assign(visit.terms.begin(), visit.terms.end());
  }

  std::optional<I18nError> enter_output(const PublicOutput& output, const Contract* known = nullptr,
                                        size_t number = kNoDefinition) {
    // The cycle check must come before the lookup in `messages`. An output is added there on
    // entry, so one still being walked would otherwise pass as already collected and its cycle
    // would go unnoticed. An output reached twice without a cycle, as when A uses B and C and both
    // use D, is walked once.
    if (path_.contains(output)) {
      return public_cycle_error(output);
    }
    if (candidate_.messages.contains(output)) return std::nullopt;
    // A settled output's graph is complete and was collected before.
    if (candidate_.settled != nullptr && candidate_.settled->outputs.contains(output)) return std::nullopt;
    // A candidate with `incomplete_known` set must also have `settled` set, as it is read here
    // without a test.
    if (candidate_.incomplete_known && candidate_.settled->incomplete.contains(output)) return known_incomplete();
    ++graph_.counters.candidate_steps;
    ++graph_.counters.definitions_examined;
    const fluent::Pattern* pattern = nullptr;
    size_t selected = select_in_locale(output, number, pattern);
    // This returns before the push, so the path then holds the outputs and terms leading here but
    // not the missing output itself.
    if (selected == kNoDefinition) {
      return make_i18n_error(kIncomplete,
                             "locale " + quoted(locale_) + " is missing " + quoted(output_id_text(output)));
    }
    const CatalogDefinition& d = graph_.definitions[selected];
    path_.push(output);
    if (pattern == nullptr) pattern = find_output_pattern(*d.checked_catalog, output);
    support::check_invariant(pattern != nullptr, "selected catalog lost its output");
    // Only the starting output can arrive with its contract; for referenced outputs it is looked
    // up here.
    if (known == nullptr) {
      auto contract = known_output_contract(graph_, output);
      if (auto* error = std::get_if<I18nError>(&contract)) return std::move(*error);
      known = std::get<const Contract*>(contract);
    }
    const Contract& types = *known;
    Visit visit{selected, {}, std::pmr::vector<ReferenceView>(memory_), std::pmr::vector<std::string_view>(memory_), 0};
    std::pmr::vector<std::string_view> variables(memory_);
    collect_pattern_uses(*pattern, variables, visit);
    // A translation may leave declared variables out but may not add any: with a contract of $name
    // alone, a use of $count is an error. Since the names are sorted, the alphabetically first
    // offender is reported, not the first in the text.
    for (std::string_view name : variables) {
      if (types.contains(name)) continue;
      Span span = first_variable_span(*pattern, name).value_or(output_definition_span(*d.checked_catalog, output));
      I18nError error = make_i18n_error("I18N_TRANSLATION_VARIABLE_ADDED",
                                        "translation of " + quoted(output_id_text(output)) +
                                            " introduces undeclared variable $" + std::string(name));
      return with_message_id(at_source_span(std::move(error), d, span.start, span.end), output.message);
    }
    // The view must point at the map's own key, which stays put as the map grows. `output` may be
    // a local of `run` that is gone by the next step.
    visit.message = candidate_.messages.emplace(output, selected).first->first.message;
    stack_.push_back(std::move(visit));
    return std::nullopt;
  }

  std::optional<I18nError> enter_term(size_t definition, std::string_view term, std::string_view message) {
    // A term is identified by its name together with its catalog, so terms of the same name in two
    // layers are separate nodes with separate cycle checks.
    TermFrame frame{std::string(term), definition};
    if (path_.contains(frame)) {
      return term_cycle_error(frame.term);
    }
    if (candidate_.private_terms.contains(std::make_pair(definition, frame.term))) return std::nullopt;
    if (candidate_.settled != nullptr && candidate_.settled->terms.contains(std::make_pair(definition, frame.term))) {
      return std::nullopt;
    }
    if (candidate_.incomplete_known && candidate_.settled->incomplete.contains(ReferenceFrame(frame))) {
      return known_incomplete();
    }
    ++graph_.counters.candidate_steps;
    const CatalogDefinition& d = graph_.definitions[definition];
    // Only the selected catalog is searched. A term present in another layer of the same locale
    // does not count, and its absence makes the whole graph incomplete.
    auto found = d.checked_catalog->terms.find(term);
    if (found == d.checked_catalog->terms.end()) {
      return make_i18n_error(kIncomplete, "locale " + quoted(locale_) + " layer " + quoted(d.layer) +
                                              " is missing private term -" + frame.term);
    }
    const fluent::Pattern& pattern = found->second.value;
    Visit visit{definition, message, std::pmr::vector<ReferenceView>(memory_),
                std::pmr::vector<std::string_view>(memory_), 0};
    std::pmr::vector<std::string_view> variables(memory_);
    collect_pattern_uses(pattern, variables, visit);
    // This code is not the incomplete one, so it ends the search over locales instead of moving on
    // to the next fallback.
    if (!variables.empty()) {
      return error_at_definition("I18N_UNSUPPORTED_TERM_VARIABLE",
                                 "private term -" + frame.term +
                                     " uses variables; parameterized private terms are not supported yet",
                                 d, message);
    }
    // Has to precede the push, which moves `frame` away.
    candidate_.private_terms.emplace(definition, frame.term);
    path_.push(std::move(frame));
    stack_.push_back(std::move(visit));
    return std::nullopt;
  }

  const CatalogGraph& graph_;
  std::string_view locale_;
  const std::vector<size_t>* row_ = nullptr;  // the locale's selections by output number
  const std::vector<const fluent::Pattern*>* patterns_ = nullptr;  // and their patterns
  TranslationCandidate& candidate_;
  ReferencePath& path_;
  // Declared before `stack_`, which is built from it: members are initialised in declaration
  // order.
  std::pmr::memory_resource* memory_;
  std::pmr::vector<Visit> stack_;
  std::vector<CollectedNode>* collected_ = nullptr;
};

// Whether every parameter of `needed` is in `contract` with the same type.
bool contract_covers(const Contract& contract, const Contract& needed) {
  // Extra parameters in `contract` do no harm, and an empty `needed` is covered by any contract.
  for (const auto& [name, type] : needed) {
    auto found = contract.find(name);
    if (found == contract.end() || found->second != type) return false;
  }
  return true;
}

// Merges `more` into `needs`; false when a parameter's types differ.
bool merge_needs(Contract& needs, const Contract& more) {
  // On a conflict `needs` keeps the first type and whatever was merged so far. Callers mark the
  // term inconsistent, and its `needs` are then not consulted.
  for (const auto& [name, type] : more) {
    auto [found, added] = needs.try_emplace(name, type);
    if (!added && found->second != type) return false;
  }
  return true;
}

}  // namespace

// A walk stops at settled outputs without adding them to `messages`, so both places have to be
// searched.
std::optional<size_t> candidate_selection(const TranslationCandidate& candidate, const PublicOutput& output) {
  if (auto found = candidate.messages.find(output); found != candidate.messages.end()) return found->second;
  if (candidate.settled != nullptr) {
    if (auto found = candidate.settled->outputs.find(output); found != candidate.settled->outputs.end()) {
      return found->second.definition;
    }
  }
  return std::nullopt;
}

// Summarises each node from its children, in one pass over the list. An output is closed when
// everything it reaches fits its own contract: if it declares $name and refers to an output that
// declares $name and $count, it is not closed, though it is still settled. A term has no contract,
// so it gathers the needs of all it reaches and is consistent while their types agree. The frames
// are moved out, so `collected` is used up afterwards.
void settle_collected(const CatalogGraph& graph, std::vector<CollectedNode>& collected,
                      LocaleSettlement& settlement) {
  for (CollectedNode& node : collected) {
    // Every child was settled before its parent: it completed first.
    auto child_output = [&](const PublicOutput& reference) -> const LocaleSettlement::Output& {
      // The child may come from an earlier call rather than this list, because a walk does not
      // record outputs it finds settled.
      auto found = settlement.outputs.find(reference);
      support::check_invariant(found != settlement.outputs.end(), "a collected reference was not settled");
      return found->second;
    };
    auto child_term = [&](const std::string& term) -> const LocaleSettlement::Term& {
      auto found = settlement.terms.find(std::make_pair(node.definition, term));
      support::check_invariant(found != settlement.terms.end(), "a collected term was not settled");
      return found->second;
    };
    // The contract of a reached output, which the walk worked out already.
    auto contract_of = [&](const PublicOutput& output) -> const Contract* {
      auto contract = known_output_contract(graph, output);
      const Contract* const* known = std::get_if<const Contract*>(&contract);
      support::check_invariant(known != nullptr, "a collected output has no contract");
      return *known;
    };
    if (auto* output = std::get_if<OutputFrame>(&node.frame)) {
      const Contract& own = *contract_of(*output);
      bool closed = true;
      for (const PublicOutput& reference : node.references) {
        if (!closed) break;
        closed = child_output(reference).closed && contract_covers(own, *contract_of(reference));
      }
      for (const std::string& term : node.terms) {
        if (!closed) break;
        const LocaleSettlement::Term& settled = child_term(term);
        closed = settled.consistent && contract_covers(own, settled.needs);
      }
      settlement.outputs.insert_or_assign(std::move(*output), LocaleSettlement::Output{node.definition, closed});
      continue;
    }
    auto& term = std::get<TermFrame>(node.frame);
    // Starts with no needs because `enter_term` rejects terms that use variables themselves; needs
    // can come only through references. If one reference needs $name and another $count, the term
    // needs both.
    LocaleSettlement::Term settled{true, {}};
    for (const PublicOutput& reference : node.references) {
      if (!settled.consistent) break;
      settled.consistent = child_output(reference).closed && merge_needs(settled.needs, *contract_of(reference));
    }
    for (const std::string& nested : node.terms) {
      if (!settled.consistent) break;
      const LocaleSettlement::Term& child = child_term(nested);
      settled.consistent = child.consistent && merge_needs(settled.needs, child.needs);
    }
    settlement.terms.insert_or_assign(std::make_pair(term.definition, std::move(term.term)), std::move(settled));
  }
}

// Each call starts a new walk, but adds to the caller's candidate and path. After an error the
// candidate may be partly filled and does not describe a whole graph.
std::optional<I18nError> collect_translation_graph(const CatalogGraph& graph, std::string_view locale,
                                                   const PublicOutput& output, TranslationCandidate& candidate,
                                                   ReferencePath& path, const Contract* output_contract,
                                                   size_t output_number, std::vector<CollectedNode>* collected) {
  return CandidateWalk(graph, locale, candidate, path, collected).run_output(output, output_contract, output_number);
}

// Outputs and terms already in `candidate` are not walked again, so calls for several terms can
// build up one candidate.
std::optional<I18nError> resolve_private_terms(const CatalogGraph& graph, std::string_view locale, size_t definition,
                                               std::string_view term, TranslationCandidate& candidate,
                                               ReferencePath& path, std::string_view message) {
  return CandidateWalk(graph, locale, candidate, path).run_term(definition, term, message);
}

std::vector<std::string> candidate_locales(const CatalogGraph& graph, std::string_view locale,
                                           const PublicOutput& output) {
  std::vector<std::string> chain = fallback_chain(graph, locale);
  auto owner = graph.owners.find(output.message);
  support::check_invariant(owner != graph.owners.end(), "output without an owner");
  const std::string& source = graph.packages.at(owner->second).source_locale;
  // The source locale is added only when absent, so no locale is listed twice: de-AT, de with
  // source en-US becomes de-AT, de, en-US, while source de leaves the chain alone.
  if (std::find(chain.begin(), chain.end(), source) == chain.end()) chain.push_back(source);
  return chain;
}

// Returns the candidate of the first locale whose graph is complete. An incomplete graph moves the
// search on, and any other error ends it at once. When every locale is incomplete, the error of
// the last one tried is returned.
std::variant<TranslationCandidate, I18nError> resolve_public_message(const CatalogGraph& graph,
                                                                     std::string_view locale,
                                                                     const PublicOutput& output,
                                                                     std::pmr::memory_resource* nodes,
                                                                     const Contract* output_contract,
                                                                     size_t output_number,
                                                                     const std::string* source_locale) {
  // The locales of `candidate_locales`, read in place.
  const std::vector<std::string>& chain = fallback_chain(graph, locale);
  if (source_locale == nullptr) {
    auto owner = graph.owners.find(output.message);
    support::check_invariant(owner != graph.owners.end(), "output without an owner");
    source_locale = &graph.packages.at(owner->second).source_locale;
  }
  const std::string& source = *source_locale;
  const bool source_added = std::find(chain.begin(), chain.end(), source) == chain.end();
  // If no number is found, the quick test in the loop is skipped and the walk itself reports a
  // missing output.
  if (output_number == kNoDefinition) {
    std::string key;
    graph_keys::append_output(key, output);
    if (auto found = graph.indexes.output_numbers.find(key); found != graph.indexes.output_numbers.end()) {
      output_number = found->second;
    }
  }
  std::optional<I18nError> last;
  const std::string* last_missing = nullptr;  // a locale without the output, whose error is built if reported
  // The extra round stands for the source locale: with a chain of 2 and the source added, `i` runs
  // from 0 to 2 and 2 reads `source`.
  for (size_t i = 0; i < chain.size() + (source_added ? 1 : 0); ++i) {
    const std::string& candidate_locale = i < chain.size() ? chain[i] : source;
    if (output_number != kNoDefinition) {
      // A locale that lacks the output itself is incomplete at once.
      auto row = graph.indexes.locale_rows.find(candidate_locale);
      if (row == graph.indexes.locale_rows.end() ||
          graph.indexes.best_public_output[row->second][output_number] == kNoDefinition) {
        last_missing = &candidate_locale;
        continue;
      }
    }
    // Cleared so that the final error describes the last locale tried, rather than an earlier one
    // that lacked the output.
    last_missing = nullptr;
    // A fresh candidate and path for each locale keep what a failed walk collected out of the next
    // attempt.
    TranslationCandidate candidate{candidate_locale, decltype(TranslationCandidate::messages)(nodes),
                                   decltype(TranslationCandidate::private_terms)(nodes)};
    ReferencePath path(nodes);
    auto error =
        collect_translation_graph(graph, candidate_locale, output, candidate, path, output_contract, output_number);
    if (!error) return candidate;
    if (error->code != kIncomplete) return std::move(*error);
    last = std::move(error);
  }
  if (last_missing != nullptr) {
    return make_i18n_error(kIncomplete,
                           "locale " + quoted(*last_missing) + " is missing " + quoted(output_id_text(output)));
  }
  // The loop runs at least once, as an empty chain gets the source locale added. With
  // `last_missing` null, its last round must have stored an error.
  support::check_invariant(last.has_value(), "empty locale chain");
  return std::move(*last);
}

std::optional<I18nError> check_translation_references(const CatalogGraph& graph, const PublicOutput& output,
                                                      const TranslationCandidate& candidate,
                                                      const Contract& contract, bool contract_is_outputs) {
  for (const auto& [reached, index] : candidate.messages) {
    // The output against its own contract: nothing to find.
    if (contract_is_outputs && reached == output) continue;
    auto reached_contract = known_output_contract(graph, reached);
    if (auto* error = std::get_if<I18nError>(&reached_contract)) return std::move(*error);
    // Every parameter of a reached output must be declared in `contract` with the same type, even
    // if the translation's text never uses it. Errors point at the reached output's definition,
    // where the parameter comes from, and name the starting output in their text. Only outputs in
    // `messages` are compared, not those at which the walk stopped as settled.
    for (const auto& [name, type] : *std::get<const Contract*>(reached_contract)) {
      auto declared = contract.find(name);
      if (declared == contract.end()) {
        return error_at_definition("I18N_TRANSLATION_REFERENCE_ARGUMENT_ADDED",
                                   "translation graph for " + quoted(output_id_text(output)) + " introduces $" + name +
                                       " through public reference " + quoted(output_id_text(reached)),
                                   graph.definitions[index], reached.message);
      }
      if (declared->second != type) {
        return error_at_definition("I18N_TRANSLATION_REFERENCE_TYPE_CONFLICT",
                                   "translation graph for " + quoted(output_id_text(output)) + " needs $" + name +
                                       " as " + type + ", but its source interface declares " + declared->second,
                                   graph.definitions[index], reached.message);
      }
    }
  }
  return std::nullopt;
}

std::optional<I18nError> check_required_slots(const CatalogGraph& graph, const PublicOutput& output,
                                              const TranslationCandidate& candidate, const Contract& contract,
                                              std::map<PublicOutput, SlotCounts>* known) {
  std::vector<std::string> slots = slot_parameters(contract);
  // Without Slot parameters nothing can be missing, so the counting is skipped.
  if (slots.empty()) return std::nullopt;
  ReferencePath path;
  auto counted = count_output_slots(graph, output, candidate, contract, path, known);
  if (auto* error = std::get_if<I18nError>(&counted)) return std::move(*error);
  const SlotCounts& counts = std::get<SlotCounts>(counted);
  for (const std::string& slot : slots) {
    // A Slot that is absent from the counts and one counted as zero are treated alike. The first
    // such Slot in the order of `slots` is reported.
    auto found = counts.find(slot);
    if (found != counts.end() && found->second > 0) continue;
    // Looked up through `candidate_selection` because the output may be settled and so not in
    // `messages`.
    std::optional<size_t> selected = candidate_selection(candidate, output);
    support::check_invariant(selected.has_value(), "candidate without its output");
    return error_at_definition("I18N_REQUIRED_SLOT_MISSING",
                               "translation of " + quoted(output_id_text(output)) + " omits required Slot $" + slot +
                                   " on a reachable path",
                               graph.definitions[*selected], output.message);
  }
  return std::nullopt;
}

}  // namespace zarvo::i18n
