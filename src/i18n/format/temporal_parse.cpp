/*
 * Turns typed dates, times and datetimes, given as one text or as segments, into ParseResult JSON.
 * The JSON functions all go through run, which checks the profile's input mode and hands a body to
 * with_parser; that finds or builds the parser and calls the body with it. The body reads the
 * input into FieldValues, one slot per TemporalField, and read_date, read_time or read_datetime
 * then checks those values. Whole texts pass through read_typed and its continuation rule,
 * segments through read_fields without it. A setup problem returns as I18nError before the body
 * runs, while a typed failure is written into the JSON.
 */
#include "i18n/format/temporal_parse.hpp"

#include <functional>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "i18n/format/format_checks.hpp"
#include "i18n/format/temporal_input.hpp"
#include "i18n/format/temporal_segments.hpp"
#include "i18n/format/temporal_typing.hpp"
#include "i18n/locale/formatting_locale.hpp"

namespace zarvo::i18n {

namespace {

// Anything but strict text reads as "segments"; the text is used only in the message of
// input_profile.
std::string_view mode_text(InputMode mode) { return mode == InputMode::kStrictText ? "strict_text" : "segments"; }

// The profile, when its input declares `mode`.
template <typename Profile>
std::variant<const Profile*, I18nError> input_profile(const ProfileMap<Profile>& profiles, std::string_view kind,
                                                      std::string_view missing_code, std::string_view other_code,
                                                      std::string_view profile, InputMode mode) {
  auto found = lookup_profile(profiles, kind, profile);
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  const Profile* chosen = std::get<const Profile*>(found);
  // This has to come before the mode check, which dereferences `input`. It also has its own code,
  // so a profile that takes no typed input can be told from one that takes the other mode.
  if (!chosen->input) {
    return make_i18n_error(missing_code, fmt::format("{} format profile {} does not declare an input mode", kind,
                                                     quoted(profile)));
  }
  if (chosen->input->mode != mode) {
    return make_i18n_error(other_code, fmt::format("{} format profile {} does not declare {} input", kind,
                                                   quoted(profile), mode_text(mode)));
  }
  return chosen;
}

using Body = std::function<std::string(TemporalParser&)>;

// The parser of the locale and profile (from `cache` or built), then `body`.
TemporalJson with_parser(TemporalCache* cache, const TemporalParserSpec& spec, std::string_view locale,
                         std::string_view profile, const Body& body) {
  // The builder needs a counter to write to; without a cache nobody reads it, so it is dropped
  // with the call.
  uint64_t uncounted = 0;
  // Without a cache the parser lives for this call alone: the body returns its JSON as a string of
  // its own before the parser is destroyed.
  if (!cache) {
    auto built = build_temporal_parser(spec, locale, profile, uncounted);
    if (auto* error = std::get_if<I18nError>(&built)) return std::move(*error);
    return body(*std::get<std::unique_ptr<TemporalParser>>(built));
  }
  // The key is put together on the stack: a hit allocates nothing.
  fmt::basic_memory_buffer<char, 64> key;
  // The key is 'p', one character each for kind and mode, the profile name, a NUL and the locale
  // text. The spec's length and two-digit-year start are not in it, so a cache belongs to one set
  // of profiles: the same profile name with other settings would find the parser already held.
  key.push_back('p');
  key.push_back(static_cast<char>('0' + static_cast<int>(spec.kind)));
  key.push_back(static_cast<char>('0' + static_cast<int>(spec.mode)));
  key.append(profile);
  // The NUL keeps profile and locale apart; without it profile "ab" with locale "c" and profile
  // "a" with locale "bc" would give the same key.
  key.push_back('\0');
  // Marks the end of the part that does not depend on the locale, so the shared key below can keep
  // it and replace only what follows.
  const size_t prefix = key.size();
  key.append(locale);
  const std::string_view key_text(key.data(), key.size());
  // Held until the body has returned, not just for the lookup, because bodies get the shared
  // parser as non-const. It also keeps two threads from building the same parser twice. A body
  // must not call back into these functions with the same cache: std::mutex cannot be locked again
  // by its holder.
  const std::lock_guard<std::mutex> held(cache->lock());
  SharedEntries<TemporalParser>& parsers = cache->parsers();
  TemporalParser* parser = parsers.find(key_text);
  if (parser) return body(*parser);
  // A text not seen yet may share the layout of one that was.
  std::string shared_key(key_text);
  // When the locale text has no formatting key, the shared key stays equal to the typed one, and a
  // newly built parser is kept under that.
  if (auto formatting = cache->formatting_keys().key_of(locale)) {
    shared_key.resize(prefix);
    shared_key += *formatting;
    parser = parsers.find_shared(shared_key, key_text);
  }
  if (!parser) {
    // A failed build returns before `keep`, so no error is stored and the next call with this key
    // builds again.
    auto built = build_temporal_parser(spec, locale, profile, cache->probe_formats);
    if (auto* error = std::get_if<I18nError>(&built)) return std::move(*error);
    // `key_text` views the stack buffer, not `shared_key`, so it stays valid although `shared_key`
    // is moved away in the same call.
    parser = parsers.keep(std::move(shared_key), key_text, std::get<std::unique_ptr<TemporalParser>>(std::move(built)));
  }
  return body(*parser);
}

FieldRead<IsoDate> read_date(const FieldValues& fields, TemporalParser& parser) {
  return validate_date_fields(fields, parser.two_digit_year_start, parser);
}

// Times need only the layout, whose hour table turns a shown hour and day period into an hour of
// the day, so the parser can be const here, unlike for dates.
FieldRead<WallTime> read_time(const FieldValues& fields, const TemporalParser& parser) {
  return validate_time_fields(fields, parser.layout);
}

// The date is judged first, so when both halves are wrong the answer carries the date's reason.
FieldRead<std::pair<IsoDate, WallTime>> read_datetime(const FieldValues& fields, TemporalParser& parser) {
  auto date = read_date(fields, parser);
  if (auto* failure = std::get_if<FieldFailure>(&date)) return *failure;
  auto time = read_time(fields, parser);
  if (auto* failure = std::get_if<FieldFailure>(&time)) return *failure;
  return std::make_pair(std::get<IsoDate>(date), std::get<WallTime>(time));
}

// The same after a read that may have failed.
template <typename Value, typename Read>
FieldRead<Value> read_fields(const FieldRead<FieldValues>& fields, Read read) {
  if (auto* failure = std::get_if<FieldFailure>(&fields)) return *failure;
  return read(std::get<FieldValues>(fields));
}

// A typed text judged by the continuation rule (temporal_typing.hpp).
// Read whole, a value the fields refuse is still "incomplete" while the
// text ends inside a numeric field that more digits can mend
// ("unfinished_date_field": "2021-11-0"; "25" of the Buddhist year
// "2567"), and a text with nothing left to type is never "incomplete".
// The text is read once: the read that fails leaves how far it got.
template <typename Value, typename Read>
FieldRead<Value> read_typed(std::string_view input, TemporalParser& parser, Read read) {
  TypedProgress progress;
  // `progress` is filled even when the read fails, and judge_typed_fields works from it. Its
  // verdict replaces the failure of the read; if it has none, that failure stands.
  const auto stopped = read_temporal_fields(input, parser.layout, parser.digits, progress);
  if (stopped) {
    if (auto judged = judge_typed_fields(progress, parser)) return *judged;
    return *stopped;
  }
  FieldRead<Value> result = read(progress.values);
  const auto* failure = std::get_if<FieldFailure>(&result);
  // A value that reads valid is returned at once, even while its last field is open and could take
  // more digits.
  if (!failure) return result;
  // With no field open, further typing cannot mend the value, so an "incomplete" from the field
  // checks becomes "invalid" and keeps its reason.
  if (!progress.open) {
    return failure->state == ParseState::kIncomplete ? FieldFailure{ParseState::kInvalid, failure->reason} : *failure;
  }
  // The judge goes first here, since it may give a more exact verdict than the general
  // "unfinished_date_field" below. A failure that is already "incomplete" falls through and keeps
  // its own reason.
  if (auto judged = judge_typed_fields(progress, parser)) return *judged;
  if (failure->state == ParseState::kInvalid) return FieldFailure{ParseState::kIncomplete, "unfinished_date_field"};
  return result;
}

template <typename Profile>
TemporalParserSpec spec_of(const Profile& profile, TemporalKind kind, InputMode mode) {
  TemporalParserSpec spec{kind, mode, profile.length, std::nullopt};
  // Chosen at compile time, so TimeProfile needs no such member. `input` is dereferenced
  // unchecked: input_profile must have accepted the profile first, as it does in `run`.
  if constexpr (!std::is_same_v<Profile, TimeProfile>) spec.two_digit_year_start = profile.input->two_digit_year_start;
  return spec;
}

template <typename Profile>
TemporalJson run(const ProfileMap<Profile>& profiles, std::string_view locale, std::string_view profile,
                 TemporalKind kind, InputMode mode, TemporalCache* cache, const Body& body) {
  // Both tables are indexed by the value of TemporalKind, so their order must follow the enum's.
  static constexpr std::string_view kKinds[] = {"date", "time", "datetime"};
  static constexpr std::string_view kMissing[] = {"I18N_DATE_INPUT_MODE", "I18N_TIME_INPUT_MODE",
                                                  "I18N_DATETIME_INPUT_MODE"};
  const auto index = static_cast<size_t>(kind);
  // Date profiles report one code for a missing and for a different input mode; time and datetime
  // profiles have a code of their own for the missing mode and share I18N_TEMPORAL_INPUT_MODE for
  // the different one.
  auto chosen = input_profile(profiles, kKinds[index], kMissing[index],
                              kind == TemporalKind::kDate ? "I18N_DATE_INPUT_MODE" : "I18N_TEMPORAL_INPUT_MODE", profile,
                              mode);
  if (auto* error = std::get_if<I18nError>(&chosen)) return std::move(*error);
  return with_parser(cache, spec_of(*std::get<const Profile*>(chosen), kind, mode), locale, profile, body);
}

}  // namespace

FieldRead<IsoDate> read_typed_date(std::string_view input, TemporalParser& parser) {
  return read_typed<IsoDate>(input, parser, [&](const FieldValues& fields) { return read_date(fields, parser); });
}

FieldRead<WallTime> read_typed_time(std::string_view input, TemporalParser& parser) {
  return read_typed<WallTime>(input, parser, [&](const FieldValues& fields) { return read_time(fields, parser); });
}

FieldRead<std::pair<IsoDate, WallTime>> read_typed_datetime(std::string_view input, TemporalParser& parser) {
  return read_typed<std::pair<IsoDate, WallTime>>(
      input, parser, [&](const FieldValues& fields) { return read_datetime(fields, parser); });
}

TemporalJson parse_date_json_with_profile(const ProfileMap<DateProfile>& profiles, std::string_view locale,
                                          std::string_view profile, std::string_view input, TemporalCache* cache) {
  // The lambda holds `input` by reference, which works because `run` calls the body before it
  // returns and never stores it.
  return run(profiles, locale, profile, TemporalKind::kDate, InputMode::kStrictText, cache, [&](TemporalParser& parser) {
    return write_date_parse_json(read_typed_date(input, parser));
  });
}

TemporalJson parse_time_json_with_profile(const ProfileMap<TimeProfile>& profiles, std::string_view locale,
                                          std::string_view profile, std::string_view input, TemporalCache* cache) {
  return run(profiles, locale, profile, TemporalKind::kTime, InputMode::kStrictText, cache, [&](TemporalParser& parser) {
    return write_time_parse_json(read_typed_time(input, parser));
  });
}

TemporalJson parse_datetime_json_with_profile(const ProfileMap<DateTimeProfile>& profiles, std::string_view locale,
                                              std::string_view profile, std::string_view input,
                                              TemporalCache* cache) {
  return run(profiles, locale, profile, TemporalKind::kDateTime, InputMode::kStrictText, cache,
             [&](TemporalParser& parser) {
               return write_datetime_parse_json(read_typed_datetime(input, parser));
             });
}

TemporalJson parse_date_segments_json_with_profile(const ProfileMap<DateProfile>& profiles, std::string_view locale,
                                                   std::string_view profile, const DateSegments& date,
                                                   TemporalCache* cache) {
  // Segments skip the continuation rule: a failure from reading a segment or from the calendar
  // check goes into the JSON with its state and reason unchanged.
  return run(profiles, locale, profile, TemporalKind::kDate, InputMode::kSegments, cache, [&](TemporalParser& parser) {
    return write_date_parse_json(
        read_fields<IsoDate>(parse_date_segments(parser.layout, parser.digits, date.year, date.month, date.day),
                             [&](const FieldValues& fields) { return read_date(fields, parser); }));
  });
}

TemporalJson parse_time_segments_json_with_profile(const ProfileMap<TimeProfile>& profiles, std::string_view locale,
                                                   std::string_view profile, const TimeSegments& time,
                                                   TemporalCache* cache) {
  return run(profiles, locale, profile, TemporalKind::kTime, InputMode::kSegments, cache, [&](TemporalParser& parser) {
    return write_time_parse_json(read_fields<WallTime>(
        parse_time_segments(parser.layout, parser.digits, time.hour, time.minute, time.second, time.day_period),
        [&](const FieldValues& fields) { return read_time(fields, parser); }));
  });
}

TemporalJson parse_datetime_segments_json_with_profile(const ProfileMap<DateTimeProfile>& profiles,
                                                       std::string_view locale, std::string_view profile,
                                                       const DateSegments& date, const TimeSegments& time,
                                                       TemporalCache* cache) {
  return run(profiles, locale, profile, TemporalKind::kDateTime, InputMode::kSegments, cache,
             [&](TemporalParser& parser) {
               auto date_fields = parse_date_segments(parser.layout, parser.digits, date.year, date.month, date.day);
               // A failed date segment answers before the time segments are looked at.
               if (auto* failure = std::get_if<FieldFailure>(&date_fields)) return write_datetime_parse_json(*failure);
               auto time_fields = parse_time_segments(parser.layout, parser.digits, time.hour, time.minute,
                                                      time.second, time.day_period);
               if (auto* failure = std::get_if<FieldFailure>(&time_fields)) return write_datetime_parse_json(*failure);
               FieldValues joined = std::get<FieldValues>(std::move(date_fields));
               // Date segments fill only year, month and day, time segments only hour, minute,
               // second and day period, so the merge overwrites nothing. Slots the time left empty
               // are skipped to keep the date's values.
               for (size_t i = 0; i < kTemporalFieldCount; ++i) {
                 if (auto& text = std::get<FieldValues>(time_fields)[i]) joined[i] = std::move(text);
               }
               // Values are checked only after all segments have been read, so an unreadable
               // minute is reported ahead of a day the month does not have.
               return write_datetime_parse_json(read_datetime(joined, parser));
             });
}

}  // namespace zarvo::i18n
