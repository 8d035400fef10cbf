// DefinitionTable: the graph's (package, locale, message[, attribute]) ->
// definition number index, one entry per message or output of every
// definition.
//
// The keys are views of the checked catalogs and the request, so an entry
// is a key and a number; the entries sit in one list in insertion order and
// an open-addressing table (linear probing, kept at most half full) holds
// their places with a piece of their hash. Filling it allocates only as the
// list and the table grow, and it is freed at once, unlike a node per key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "support/internal_failure.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::i18n {

struct PackageOutputKey {
  std::string_view package;
  std::string_view locale;
  std::string_view message;
  std::optional<std::string_view> attribute;
  bool operator==(const PackageOutputKey&) const = default;
};

struct PackageOutputKeyHash {
  size_t operator()(const PackageOutputKey& key) const {
    const support::SeededHash hash;
    size_t h = hash(key.package);
    h = h * 1000003 ^ hash(key.locale);
    h = h * 1000003 ^ hash(key.message);
    if (key.attribute) h = (h * 1000003 ^ hash(*key.attribute)) + 1;
    return h;
  }
};

class DefinitionTable {
 public:
  // Room for `count` keys before the table grows.
  void reserve(size_t count) {
    entries_.reserve(count);
    if (2 * count > slots_.size()) rehash(capacity_for(count));
  }

  // The number under `key`, set to `value` when the key is new; and whether
  // it was.
  std::pair<size_t*, bool> try_emplace(const PackageOutputKey& key, size_t value) {
    if (2 * (entries_.size() + 1) > slots_.size()) rehash(capacity_for(entries_.size() + 1));
    const size_t hash = PackageOutputKeyHash{}(key);
    const uint32_t tag = tag_of(hash);
    for (size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[at];
      if (slot.entry == kFree) {
        support::check_invariant(entries_.size() < kFree, "too many definition keys");
        slot = Slot{static_cast<uint32_t>(entries_.size()), tag};
        entries_.push_back(Entry{key, value});
        return {&entries_.back().value, true};
      }
      if (slot.tag == tag && entries_[slot.entry].key == key) return {&entries_[slot.entry].value, false};
    }
  }

  // The number under `key`, or null.
  const size_t* find(const PackageOutputKey& key) const {
    if (slots_.empty()) return nullptr;
    const size_t hash = PackageOutputKeyHash{}(key);
    const uint32_t tag = tag_of(hash);
    for (size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[at];
      if (slot.entry == kFree) return nullptr;
      if (slot.tag == tag && entries_[slot.entry].key == key) return &entries_[slot.entry].value;
    }
  }

  size_t size() const { return entries_.size(); }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;
  struct Slot {
    uint32_t entry = kFree;  // its place in `entries_`
    uint32_t tag = 0;        // the high half of its key's hash
  };
  struct Entry {
    PackageOutputKey key;
    size_t value = 0;
  };

  static uint32_t tag_of(size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }
  // A power of two at least twice `count` (and at least 16).
  static size_t capacity_for(size_t count) {
    size_t capacity = 16;
    while (capacity < 2 * count) capacity *= 2;
    return capacity;
  }
  void rehash(size_t capacity) {
    std::vector<Slot> slots(capacity);
    for (uint32_t i = 0; i < entries_.size(); ++i) {
      const size_t hash = PackageOutputKeyHash{}(entries_[i].key);
      size_t at = hash & (capacity - 1);
      while (slots[at].entry != kFree) at = (at + 1) & (capacity - 1);
      slots[at] = Slot{i, tag_of(hash)};
    }
    slots_ = std::move(slots);
  }

  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
};

}  // namespace zarvo::i18n
