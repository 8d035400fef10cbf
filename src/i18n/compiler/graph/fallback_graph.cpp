/*
 * Searches the locale fallback map depth first, each stack frame remembering which fallback comes
 * next. The cycle check keeps the current path in `visiting` and fully searched locales in
 * `finished`; both belong to the caller, so a series of start locales can share them. The closure
 * marks a locale when it lists it, so it ends even on a cyclic map, and fallback_chain keeps the
 * result in the graph's memo.
 */
#include "i18n/compiler/graph/fallback_graph.hpp"
#include "support/seeded_hash.hpp"

#include <string>
#include <unordered_set>
#include <utility>

namespace zarvo::i18n {

namespace {

const std::vector<std::string>* fallbacks_of(const FallbackMap& fallbacks, std::string_view locale) {
  auto found = fallbacks.find(locale);
  return found == fallbacks.end() ? nullptr : &found->second;
}

}  // namespace

std::optional<I18nError> find_fallback_cycle(std::string_view locale, const FallbackMap& fallbacks,
                                             LocaleSet& visiting, LocaleSet& finished) {
  // Each frame: a locale being searched and the next fallback to follow.
  std::vector<std::pair<std::string_view, size_t>> stack;
  auto enter = [&](std::string_view l) -> std::optional<I18nError> {
    if (!visiting.emplace(l).second) {
      return make_i18n_error("I18N_FALLBACK_CYCLE", "fallback graph contains a cycle through " + quoted(l));
    }
    // With a -> b, c and both b -> d and c -> d, d is met a second time without a cycle: its entry
    // is taken back out, or a later path to it would look like one.
    if (finished.contains(l)) {
      visiting.erase(visiting.find(l));
      return std::nullopt;
    }
    stack.emplace_back(l, 0);
    return std::nullopt;
  };
  if (auto error = enter(locale)) return error;
  while (!stack.empty()) {
    auto& [current, next] = stack.back();
    const auto* list = fallbacks_of(fallbacks, current);
    if (list != nullptr && next < list->size()) {
      // `next` moves on before enter() runs, since a push may reallocate the stack and leave
      // `current` and `next` dangling.
      std::string_view fallback = (*list)[next++];
      if (auto error = enter(fallback)) return error;
      continue;
    }
    visiting.erase(visiting.find(current));
    finished.emplace(current);
    stack.pop_back();
  }
  return std::nullopt;
}

// `locale` itself is skipped only if the caller has put it in `list`, as fallback_chain does.
void collect_fallback_closure(const FallbackMap& fallbacks, std::string_view locale, std::vector<std::string>& list) {
  support::TextSet listed(list.begin(), list.end());
  std::vector<std::pair<std::string_view, size_t>> stack{{locale, 0}};
  while (!stack.empty()) {
    auto& [current, next] = stack.back();
    const auto* fallback_list = fallbacks_of(fallbacks, current);
    if (fallback_list == nullptr || next >= fallback_list->size()) {
      stack.pop_back();
      continue;
    }
    std::string_view fallback = (*fallback_list)[next++];
    if (!listed.emplace(fallback).second) continue;
    list.emplace_back(fallback);
    stack.emplace_back(fallback, 0);
  }
}

const std::vector<std::string>& fallback_chain(const CatalogGraph& graph, std::string_view locale) {
  auto found = graph.memo.fallback_chains.find(locale);
  if (found != graph.memo.fallback_chains.end()) return found->second;
  std::vector<std::string> chain{std::string(locale)};
  collect_fallback_closure(graph.fallbacks, locale, chain);
  return graph.memo.fallback_chains.emplace(std::string(locale), std::move(chain)).first->second;
}

}  // namespace zarvo::i18n
