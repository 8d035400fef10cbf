// Formatters, input layouts and resolved time zones of one catalog, kept per (locale text,
// profile, kind, mode) so that a keystroke costs one formatting pass rather
// than hundreds of probes. Entries are built from the immutable catalog and
// the locale text alone, and failures are never kept, so a hit answers
// exactly as a fresh build would. Bounded: a full cache starts over.
//
// Not thread-safe by itself: callers hold `lock()` from the lookup until
// they are done with the entry (ICU formatters and calendars are used
// mutably).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace zarvo::i18n {

class TemporalFormatter;
struct TemporalParser;
struct KnownZone;

class TemporalCache {
 public:
  explicit TemporalCache(size_t capacity = 512);
  ~TemporalCache();
  TemporalCache(const TemporalCache&) = delete;
  TemporalCache& operator=(const TemporalCache&) = delete;

  std::mutex& lock() { return lock_; }

  TemporalFormatter* find_formatter(std::string_view key);
  TemporalFormatter* keep_formatter(std::string key, std::unique_ptr<TemporalFormatter> formatter);
  TemporalParser* find_parser(std::string_view key);
  TemporalParser* keep_parser(std::string key, std::unique_ptr<TemporalParser> parser);
  const KnownZone* find_zone(std::string_view id);
  const KnownZone* keep_zone(std::string id, std::unique_ptr<KnownZone> zone);

  // Probe values formatted while building layouts (guarded by `lock()`).
  uint64_t probe_formats = 0;

 private:
  size_t capacity_;
  std::mutex lock_;
  std::map<std::string, std::unique_ptr<TemporalFormatter>, std::less<>> formatters_;
  std::map<std::string, std::unique_ptr<TemporalParser>, std::less<>> parsers_;
  std::map<std::string, std::unique_ptr<KnownZone>, std::less<>> zones_;
};

}  // namespace zarvo::i18n
