#include "i18n/format/temporal_cache.hpp"

#include "i18n/format/temporal_formatter.hpp"
#include "i18n/format/temporal_layout.hpp"
#include "i18n/format/temporal_zone.hpp"

namespace zarvo::i18n {

TemporalCache::TemporalCache(size_t capacity, size_t call_capacity)
    : capacity_(capacity), formatters_(capacity, call_capacity), parsers_(capacity, call_capacity) {}

TemporalCache::~TemporalCache() = default;

const KnownZone* TemporalCache::find_zone(std::string_view id) {
  auto it = zones_.find(id);
  return it == zones_.end() ? nullptr : it->second.get();
}

// A full map starts over, so the cache stays bounded; only zones ICU knows
// are kept.
const KnownZone* TemporalCache::keep_zone(std::string id, std::unique_ptr<KnownZone> zone) {
  if (zones_.size() >= capacity_) zones_.clear();
  auto& slot = zones_[std::move(id)];
  slot = std::move(zone);
  return slot.get();
}

}  // namespace zarvo::i18n
