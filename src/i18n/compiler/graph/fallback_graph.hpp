// The locale fallback map: the cycle check and the depth-first pre-order
// closure of a locale. Both walk on explicit stacks.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/compiler/graph/catalog_graph.hpp"

namespace zarvo::i18n {

using LocaleSet = std::set<std::string, std::less<>>;

// I18N_FALLBACK_CYCLE naming the locale reached again on the current path.
std::optional<I18nError> find_fallback_cycle(std::string_view locale, const FallbackMap& fallbacks,
                                             LocaleSet& visiting, LocaleSet& finished);

// Appends the fallbacks of `locale`, each followed by its own, depth first,
// skipping locales already in `list`.
void collect_fallback_closure(const FallbackMap& fallbacks, std::string_view locale, std::vector<std::string>& list);

// `locale` followed by its closure, computed once per graph.
const std::vector<std::string>& fallback_chain(const CatalogGraph& graph, std::string_view locale);

}  // namespace zarvo::i18n
