// FormatRegistrySpec: the nine ordered maps of named format profiles a
// catalog project declares, as an in-memory value. Maps are ordered by the
// bytes of the profile names; lookups are exact.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zarvo::i18n {

enum class NumberNotation : uint8_t { kDecimal, kDecimalOrScientific };
enum class AffixPolicy : uint8_t { kRequired, kOmit };
enum class FormatLength : uint8_t { kShort, kMedium, kLong };
enum class InputMode : uint8_t { kStrictText, kSegments };
enum class TimeZoneNameStyle : uint8_t { kNone, kShort, kLong };
enum class RelativeTimeUnit : uint8_t { kDay };
enum class ListKind : uint8_t { kAnd, kOr };
enum class ListLength : uint8_t { kWide, kShort, kNarrow };
enum class UnitWidth : uint8_t { kLong, kShort, kNarrow };

struct NumberInputProfile {
  NumberNotation notation = NumberNotation::kDecimal;
};
struct NumberProfile {
  NumberInputProfile input;
};
struct PercentInputProfile {
  AffixPolicy affix = AffixPolicy::kRequired;
};
struct PercentProfile {
  PercentInputProfile input;
};
struct EmptyProfile {};
struct DateInputProfile {
  InputMode mode = InputMode::kStrictText;
  std::optional<int32_t> two_digit_year_start;
};
struct DateProfile {
  FormatLength length = FormatLength::kShort;
  std::optional<DateInputProfile> input;
};
struct TimeInputProfile {
  InputMode mode = InputMode::kStrictText;
};
struct TimeProfile {
  FormatLength length = FormatLength::kShort;
  std::optional<TimeInputProfile> input;
};
struct DateTimeInputProfile {
  InputMode mode = InputMode::kStrictText;
  std::optional<int32_t> two_digit_year_start;
};
struct DateTimeProfile {
  FormatLength length = FormatLength::kShort;
  TimeZoneNameStyle time_zone_name = TimeZoneNameStyle::kNone;
  std::optional<DateTimeInputProfile> input;
};
struct RelativeTimeProfile {
  RelativeTimeUnit unit = RelativeTimeUnit::kDay;
};
struct ListProfile {
  ListKind kind = ListKind::kAnd;
  ListLength length = ListLength::kWide;
};
struct UnitProfile {
  UnitWidth width = UnitWidth::kLong;
};

template <typename Profile>
using ProfileMap = std::map<std::string, Profile, std::less<>>;

struct FormatRegistrySpec {
  ProfileMap<NumberProfile> number;
  ProfileMap<PercentProfile> percent;
  ProfileMap<EmptyProfile> currency;
  ProfileMap<DateProfile> date;
  ProfileMap<TimeProfile> time;
  ProfileMap<DateTimeProfile> datetime;
  ProfileMap<RelativeTimeProfile> relative_time;
  ProfileMap<ListProfile> list;
  ProfileMap<UnitProfile> unit;
};

}  // namespace zarvo::i18n

#include <variant>

#include "i18n/artifact/i18n_error.hpp"
#include "support/json_reader.hpp"

namespace zarvo::i18n {

// The reader's description of a registry (object or array form, unknown
// keys refused, absent maps empty).
const support::JsonValueDescription& format_registry_description();

// Reads one JSON text as a registry, or the reader's failure.
std::variant<FormatRegistrySpec, support::JsonFailure> read_format_registry(std::string_view text);

// Appends the registry's compact JSON object: the nine keys in order, every
// field of every profile, null for an absent optional value.
void write_format_registry(const FormatRegistrySpec& registry, std::string& out);

// The member writers shared with the browser parser artifact: a comma
// unless `first`, the key, a colon and the value.
void write_notation(std::string& out, NumberNotation notation, bool first);
void write_affix_policy(std::string& out, AffixPolicy affix, bool first);

std::string format_registry_json(const FormatRegistrySpec& registry);

// Checks profile names (map by map, in name order), then the two-digit year
// starts of date and datetime profiles; on success the SHA-256 hex digest of
// the registry's JSON text, its `formats_revision`.
std::variant<std::string, I18nError> validate_format_registry(const FormatRegistrySpec& registry);

}  // namespace zarvo::i18n
