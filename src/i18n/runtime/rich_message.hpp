// Rich messages: every Slot of a message gets a fresh random marker, the
// message is formatted with the markers as the Slot values, and the text is
// cut at the markers into text and Slot segments.
//
// A marker is "__ZARVO_SLOT_", 32 hex digits of 16 random bytes, "_", the
// 64 hex digits of the SHA-256 of the Slot's name, "__": 112 bytes. A drawn
// marker is thrown away (at most 32 draws per Slot) when it occurs in the
// catalog's joined compiled text, in an argument value or in an earlier
// marker, so no text of the catalog or of an argument can become a Slot.
//
// Linear work: a marker can only occur where "__ZARVO_SLOT_" does, so the
// 112-byte windows at those places are indexed, once per catalog
// (`MarkerWindows`) and once per call for the argument values, and a drawn
// marker is looked up there. The cut is one left-to-right pass.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/artifact/loader.hpp"
#include "i18n/runtime/random_source.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::i18n {

inline constexpr size_t kSlotMarkerLength = 112;
inline constexpr int kSlotMarkerAttempts = 32;

// The marker of `bytes` for a Slot whose name's SHA-256 is `name_digest_hex`.
std::string slot_marker(const MarkerBytes& bytes, std::string_view name_digest_hex);

// The marker-length windows of one text at each "__ZARVO_SLOT_" occurrence.
class MarkerWindows {
 public:
  // Adds the windows of `text`; `steps`, when given, gains one per window.
  void add(std::string_view text, uint64_t* steps = nullptr);
  bool contains(std::string_view marker) const { return windows_.contains(marker); }

 private:
  support::TextViewSet windows_;
};

// The windows of a catalog's joined compiled text, built on first use (one
// thread builds, others wait) and then only read.
class CatalogMarkerWindows {
 public:
  const MarkerWindows& of(const CompiledRuntime& runtime, uint64_t* steps = nullptr) const;

 private:
  mutable std::once_flag built_;
  mutable MarkerWindows windows_;
};

struct RichSegment {
  bool slot = false;
  std::string_view text;  // the text, or the Slot's name
};

struct SlotMarker {
  std::string name;
  std::string marker;
};

// Cuts `text` at the markers of `slots` (sorted by name). Fails with
// I18N_REQUIRED_SLOT_MISSING for the first Slot, in name order, whose
// marker never occurs. `steps` gains one per occurrence of the prefix.
std::variant<std::vector<RichSegment>, I18nError> resolve_rich_message(std::string_view text,
                                                                       const std::vector<SlotMarker>& slots,
                                                                       uint64_t* steps = nullptr);

// The whole call: the result JSON, or the first failure. `steps`, when
// given, counts the per-call work (windows indexed, markers drawn, prefix
// occurrences cut), not the catalog index.
std::variant<std::string, I18nError> resolve_rich_json(const CompiledRuntime& runtime,
                                                       const CatalogMarkerWindows& catalog_windows,
                                                       RandomSource& random, std::string_view locale,
                                                       std::string_view message_id, std::string_view args_json,
                                                       std::string_view slot_names_json,
                                                       std::optional<std::string_view> attribute,
                                                       uint64_t* steps = nullptr);

}  // namespace zarvo::i18n
