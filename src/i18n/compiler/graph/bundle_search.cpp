#include "i18n/compiler/graph/bundle_search.hpp"

#include <array>
#include <memory_resource>

#include "i18n/compiler/graph/candidates.hpp"
#include "i18n/compiler/graph/interfaces.hpp"
#include "support/internal_failure.hpp"

namespace zarvo::i18n {

BundleSearch::BundleSearch(const CatalogGraph& graph) : graph_(graph) {
  for (const auto& [locale, list] : graph.fallbacks) id_of(locale);
  for (const auto& [locale, list] : graph.fallbacks) {
    const uint32_t from = id_of(locale);
    fallbacks_[from].reserve(list.size());
    for (const std::string& fallback : list) {
      const uint32_t to = id_of(fallback);
      fallbacks_[from].push_back(to);
    }
  }
}

uint32_t BundleSearch::id_of(std::string_view locale) {
  if (auto found = ids_.find(locale); found != ids_.end()) return found->second;
  // Views of the fallback map's texts stay put; other locales are kept here.
  std::string_view name = locale;
  if (graph_.fallbacks.find(locale) == graph_.fallbacks.end()) name = own_names_.emplace_back(locale);
  support::check_invariant(names_.size() < UINT32_MAX, "too many locales");
  const auto id = static_cast<uint32_t>(names_.size());
  names_.push_back(name);
  fallbacks_.emplace_back();
  states_.push_back(std::make_unique<BundleState>());
  ids_.emplace(name, id);
  return id;
}

BundleSearch::Outcome BundleSearch::outcome(uint32_t locale, size_t number) {
  auto [known, added] = outcomes_.try_emplace(key(locale, number), Outcome::kIncomplete);
  if (!added) return known->second;
  // A locale without the output itself is incomplete at once.
  const std::string_view name = names_[locale];
  auto row = graph_.indexes.locale_rows.find(name);
  if (row == graph_.indexes.locale_rows.end() || graph_.indexes.best_public_output[row->second][number] == kNoDefinition) {
    return Outcome::kIncomplete;
  }
  ++graphs_collected_;
  const PublicOutput& output = graph_.public_outputs[number];
  Outcome result = Outcome::kFailed;
  auto contract = known_output_contract(graph_, output);
  if (const auto* types = std::get_if<const Contract*>(&contract)) {
    std::array<std::byte, 2048> buffer;
    std::pmr::monotonic_buffer_resource nodes(buffer.data(), buffer.size());
    TranslationCandidate candidate{std::string(name), decltype(TranslationCandidate::messages)(&nodes),
                                   decltype(TranslationCandidate::private_terms)(&nodes)};
    // What links settled in the locale is complete there, and what an
    // earlier search found incomplete is incomplete: neither is walked again.
    LocaleSettlement& settlement = states_[locale]->settlement;
    candidate.settled = &settlement;
    candidate.incomplete_known = true;
    ReferencePath path(&nodes);
    auto error = collect_translation_graph(graph_, name, output, candidate, path, *types, number);
    if (!error) {
      result = Outcome::kComplete;
    } else if (error->code == "I18N_CANDIDATE_INCOMPLETE") {
      result = Outcome::kIncomplete;
      // Every output and term on the way to what was missing is incomplete
      // in the locale, wherever a walk reaches it from.
      for (const ReferenceFrame& frame : path.frames()) settlement.incomplete.insert(frame);
    }
  }
  outcomes_[key(locale, number)] = result;
  return result;
}

int64_t BundleSearch::first_found(uint32_t locale, size_t number) {
  // Each frame: a locale found incomplete itself, and its next fallback.
  struct Frame {
    uint32_t locale;
    size_t next;
  };
  std::vector<Frame> stack;
  // The result of `at` when it is known at once; else it is pushed.
  auto enter = [&](uint32_t at) -> std::optional<int64_t> {
    ++graph_.counters.fallback_steps;
    if (auto known = found_.find(key(at, number)); known != found_.end()) return known->second;
    if (outcome(at, number) != Outcome::kIncomplete) {
      found_.emplace(key(at, number), at);
      return at;
    }
    stack.push_back({at, 0});
    return std::nullopt;
  };
  if (auto known = enter(locale)) return *known;
  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::vector<uint32_t>& list = fallbacks_[top.locale];
    if (top.next == list.size()) {
      found_.emplace(key(top.locale, number), kNone);
      stack.pop_back();
      continue;
    }
    auto known = enter(list[top.next++]);
    if (!known || *known == kNone) continue;
    // Found: it is the answer of every locale on the way down.
    for (const Frame& frame : stack) found_.emplace(key(frame.locale, number), *known);
    return *known;
  }
  return kNone;
}

std::optional<std::string_view> BundleSearch::find(std::string_view locale, size_t number,
                                                   std::string_view source_locale) {
  int64_t found = first_found(id_of(locale), number);
  if (found == kNone) {
    // The source locale, unless the chain held it (it was incomplete then).
    found = id_of(source_locale);
  }
  const auto id = static_cast<uint32_t>(found);
  if (outcome(id, number) != Outcome::kComplete) return std::nullopt;
  return names_[id];
}

}  // namespace zarvo::i18n
