#include "i18n/format/temporal_cache.hpp"

#include "i18n/format/temporal_formatter.hpp"
#include "i18n/format/temporal_layout.hpp"
#include "i18n/format/temporal_zone.hpp"

namespace zarvo::i18n {

namespace {

template <typename Entry>
Entry* find_entry(std::map<std::string, std::unique_ptr<Entry>, std::less<>>& entries, std::string_view key) {
  auto it = entries.find(key);
  return it == entries.end() ? nullptr : it->second.get();
}

// A full map starts over, so the cache stays bounded.
template <typename Entry>
Entry* keep_entry(std::map<std::string, std::unique_ptr<Entry>, std::less<>>& entries, size_t capacity,
                  std::string key, std::unique_ptr<Entry> entry) {
  if (entries.size() >= capacity) entries.clear();
  auto& slot = entries[std::move(key)];
  slot = std::move(entry);
  return slot.get();
}

}  // namespace

TemporalCache::TemporalCache(size_t capacity) : capacity_(capacity) {}

TemporalCache::~TemporalCache() = default;

TemporalFormatter* TemporalCache::find_formatter(std::string_view key) { return find_entry(formatters_, key); }

TemporalFormatter* TemporalCache::keep_formatter(std::string key, std::unique_ptr<TemporalFormatter> formatter) {
  return keep_entry(formatters_, capacity_, std::move(key), std::move(formatter));
}

TemporalParser* TemporalCache::find_parser(std::string_view key) { return find_entry(parsers_, key); }

TemporalParser* TemporalCache::keep_parser(std::string key, std::unique_ptr<TemporalParser> parser) {
  return keep_entry(parsers_, capacity_, std::move(key), std::move(parser));
}

const KnownZone* TemporalCache::find_zone(std::string_view id) { return find_entry(zones_, id); }

const KnownZone* TemporalCache::keep_zone(std::string id, std::unique_ptr<KnownZone> zone) {
  return keep_entry(zones_, capacity_, std::move(id), std::move(zone));
}

}  // namespace zarvo::i18n
