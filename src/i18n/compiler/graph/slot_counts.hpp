// The Slot analysis of a translation: where Slot values may stand (direct
// standalone placeables only) and how many times each Slot is produced on
// every path, at least. Counts saturate instead of wrapping, and each
// output's count is computed once per check (explicit stack, memoised).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "i18n/compiler/graph/candidates.hpp"

namespace zarvo::i18n {


std::vector<std::string> slot_parameters(const Contract& types);

// The least counts of `output`'s pattern in the candidate's catalog.
// `known`, when given, keeps the counts of every output counted, across
// checks: valid for the candidates of one bundle locale whose reference
// checks passed (then each reached output's variables have the same types
// in every root's contract).
std::variant<SlotCounts, I18nError> count_output_slots(const CatalogGraph& graph, const PublicOutput& output,
                                                       const TranslationCandidate& candidate, const Contract& types,
                                                       ReferencePath& path,
                                                       std::map<PublicOutput, SlotCounts>* known = nullptr);

}  // namespace zarvo::i18n
