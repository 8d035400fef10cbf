// Formatters, input layouts and resolved time zones of one catalog, kept per (locale,
// profile, kind, mode) so that a keystroke costs one formatting pass rather
// than hundreds of probes. Entries are built from the immutable catalog and
// the locale alone, and failures are never kept, so a hit answers exactly
// as a fresh build would.
//
// A formatter or layout is kept under its formatting key (the call's key
// with the locale's formatting part, locale/formatting_locale.hpp, in place
// of its text) and found by the call's own key, so ids that differ only in
// what no formatter reads ("en-x-a1", "en-x-a2") share one entry and a seen
// text costs one lookup; a new text whose formatting part was seen asks
// ICU nothing (`FormattingKeys`). Bounded: a full map of entries starts
// over, and so does a full map of call keys (which only point at entries)
// or of formatting parts.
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

#include "i18n/locale/formatting_locale.hpp"

namespace zarvo::i18n {

class TemporalFormatter;
struct TemporalParser;
struct KnownZone;

// Entries kept under their formatting keys, found by the calls' own keys.
template <typename Entry>
class SharedEntries {
 public:
  SharedEntries(size_t capacity, size_t call_capacity) : capacity_(capacity), call_capacity_(call_capacity) {}

  // The entry a call's key was seen with, or nullptr.
  Entry* find(std::string_view call_key) const {
    auto it = by_call_.find(call_key);
    return it == by_call_.end() ? nullptr : it->second;
  }
  // The entry of a formatting key, which the call's key then finds too.
  Entry* find_shared(std::string_view formatting_key, std::string_view call_key) {
    auto it = entries_.find(formatting_key);
    if (it == entries_.end()) return nullptr;
    remember(call_key, it->second.get());
    return it->second.get();
  }
  Entry* keep(std::string formatting_key, std::string_view call_key, std::unique_ptr<Entry> entry) {
    if (entries_.size() >= capacity_) {
      entries_.clear();
      by_call_.clear();
    }
    auto& slot = entries_[std::move(formatting_key)];
    slot = std::move(entry);
    remember(call_key, slot.get());
    return slot.get();
  }
  size_t size() const { return entries_.size(); }
  size_t call_keys() const { return by_call_.size(); }

 private:
  void remember(std::string_view call_key, Entry* entry) {
    if (by_call_.size() >= call_capacity_) by_call_.clear();
    by_call_.insert_or_assign(std::string(call_key), entry);
  }

  size_t capacity_;
  size_t call_capacity_;
  std::map<std::string, std::unique_ptr<Entry>, std::less<>> entries_;
  std::map<std::string, Entry*, std::less<>> by_call_;
};

class TemporalCache {
 public:
  explicit TemporalCache(size_t capacity = 512, size_t call_capacity = 4096);
  ~TemporalCache();
  TemporalCache(const TemporalCache&) = delete;
  TemporalCache& operator=(const TemporalCache&) = delete;

  std::mutex& lock() { return lock_; }

  SharedEntries<TemporalFormatter>& formatters() { return formatters_; }
  SharedEntries<TemporalParser>& parsers() { return parsers_; }
  locale::FormattingKeys& formatting_keys() { return formatting_keys_; }
  const KnownZone* find_zone(std::string_view id);
  const KnownZone* keep_zone(std::string id, std::unique_ptr<KnownZone> zone);

  // Probe values formatted while building layouts (guarded by `lock()`).
  uint64_t probe_formats = 0;

 private:
  size_t capacity_;
  std::mutex lock_;
  SharedEntries<TemporalFormatter> formatters_;
  SharedEntries<TemporalParser> parsers_;
  locale::FormattingKeys formatting_keys_;
  std::map<std::string, std::unique_ptr<KnownZone>, std::less<>> zones_;
};

}  // namespace zarvo::i18n
