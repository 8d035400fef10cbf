#include "i18n/format/temporal_cache.hpp"

#include "i18n/format/temporal_formatter.hpp"
#include "i18n/format/temporal_layout.hpp"

namespace zarvo::i18n {

TemporalCache::TemporalCache(size_t capacity) : capacity_(capacity) {}

TemporalCache::~TemporalCache() = default;

TemporalFormatter* TemporalCache::find_formatter(const std::string& key) {
  auto it = formatters_.find(key);
  return it == formatters_.end() ? nullptr : it->second.get();
}

TemporalFormatter* TemporalCache::keep_formatter(std::string key, std::unique_ptr<TemporalFormatter> formatter) {
  if (formatters_.size() >= capacity_) formatters_.clear();
  auto& slot = formatters_[std::move(key)];
  slot = std::move(formatter);
  return slot.get();
}

TemporalParser* TemporalCache::find_parser(const std::string& key) {
  auto it = parsers_.find(key);
  return it == parsers_.end() ? nullptr : it->second.get();
}

TemporalParser* TemporalCache::keep_parser(std::string key, std::unique_ptr<TemporalParser> parser) {
  if (parsers_.size() >= capacity_) parsers_.clear();
  auto& slot = parsers_[std::move(key)];
  slot = std::move(parser);
  return slot.get();
}

}  // namespace zarvo::i18n
