// The bundle locale of each (active locale, public output) pair, found
// without trying every locale of every chain for every output.
//
// Whether a locale's translation graph of an output is complete, incomplete
// or fails depends on that locale and output alone, so it is worked out once
// per pair; and the first locale of a chain whose graph is not incomplete is
// worked out once per (locale, output) over the fallback map: it is the
// locale itself, else the first such locale of each fallback's own chain in
// list order (a locale met again in a later fallback's chain was met, and
// found incomplete, in an earlier one). Misses build no error text; a search
// that ends in an error is left to `resolve_public_message`, which reports
// it exactly.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "i18n/compiler/graph/candidates.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::i18n {

class BundleSearch {
 public:
  explicit BundleSearch(const CatalogGraph& graph);

  // The locale of `locale`'s chain (itself, its fallback closure, then
  // `source_locale` when not in it) whose translation graph of public output
  // `number` is the first one not incomplete, when that graph is complete;
  // none when the search ends in an error. The view lives as long as this.
  std::optional<std::string_view> find(std::string_view locale, size_t number, std::string_view source_locale);

  // What links in a bundle locale settled, and the Slot counts of its
  // outputs (see `count_output_slots`); the collections of this search stop
  // at what is settled.
  struct BundleState {
    LocaleSettlement settlement;
    std::map<PublicOutput, SlotCounts> slot_counts;
  };
  BundleState& bundle_state(std::string_view locale) { return *states_[id_of(locale)]; }

  // Translation graphs collected (at most one per locale and output).
  uint64_t graphs_collected() const { return graphs_collected_; }

 private:
  enum class Outcome : uint8_t { kComplete, kIncomplete, kFailed };
  static constexpr int64_t kNone = -1;

  uint32_t id_of(std::string_view locale);
  Outcome outcome(uint32_t locale, size_t number);
  // The first locale of the chain from `locale` (itself first, the owner's
  // source locale not added) whose outcome is not incomplete, or kNone.
  int64_t first_found(uint32_t locale, size_t number);
  static uint64_t key(uint32_t locale, size_t number) { return static_cast<uint64_t>(locale) << 32 | number; }

  const CatalogGraph& graph_;
  support::TextViewMap<uint32_t> ids_;
  std::vector<std::string_view> names_;
  std::vector<std::vector<uint32_t>> fallbacks_;  // by locale id
  std::vector<std::unique_ptr<BundleState>> states_;  // by locale id
  std::deque<std::string> own_names_;             // locales the fallback map does not hold
  std::unordered_map<uint64_t, Outcome> outcomes_;
  std::unordered_map<uint64_t, int64_t> found_;
  uint64_t graphs_collected_ = 0;
};

}  // namespace zarvo::i18n
