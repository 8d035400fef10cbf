/*
 * Converts the registry of format profiles between JSON and FormatRegistrySpec, and validates it.
 * Reading is driven by tables: value descriptions are nested into records, the records into maps
 * by profile name, and the maps into kRegistry, which read_json follows. Writing is done by hand
 * in a fixed field order, with the enum spellings taken from the same arrays that reading uses.
 * Validation checks names and year starts and then hashes the written JSON, so a change to the
 * writer's output changes the revision. Reading does not run these checks;
 * validate_format_registry has to be called separately.
 */
#include "i18n/artifact/format_registry.hpp"

#include <fmt/format.h>

#include "i18n/artifact/json_fields.hpp"
#include "support/sha256.hpp"

namespace zarvo::i18n {

namespace {

using support::JsonFieldDescription;
using support::JsonKind;
using support::JsonPresence;
using support::JsonValueDescription;
using json_fields::enum_description;

// In these arrays the position is the enum's numeric value, because the writers index them with a
// cast: an AffixPolicy of value 1 is written as "omit". The order must match the enum declaration,
// and each enumerator needs a spelling, since the lookup has no range check.
constexpr std::string_view kNotations[] = {"decimal", "decimal_or_scientific"};
constexpr std::string_view kAffixes[] = {"required", "omit"};
constexpr std::string_view kLengths[] = {"short", "medium", "long"};
constexpr std::string_view kModes[] = {"strict_text", "segments"};
constexpr std::string_view kZoneStyles[] = {"none", "short", "long"};
constexpr std::string_view kRelativeUnits[] = {"day"};
constexpr std::string_view kListKinds[] = {"and", "or"};
// List lengths begin with "wide" where unit widths begin with "long", so the two arrays cannot be
// merged.
constexpr std::string_view kListLengths[] = {"wide", "short", "narrow"};
constexpr std::string_view kUnitWidths[] = {"long", "short", "narrow"};

// From here on the descriptions build on each other, leaves first. They are initialized from top
// to bottom, so a new one belongs above the first table or map that uses it.
const JsonValueDescription kNotation = enum_description<NumberNotation>(kNotations);
const JsonValueDescription kAffix = enum_description<AffixPolicy>(kAffixes);
const JsonValueDescription kLength = enum_description<FormatLength>(kLengths);
const JsonValueDescription kMode = enum_description<InputMode>(kModes);
const JsonValueDescription kZoneStyle = enum_description<TimeZoneNameStyle>(kZoneStyles);
const JsonValueDescription kRelativeUnit = enum_description<RelativeTimeUnit>(kRelativeUnits);
const JsonValueDescription kListKind = enum_description<ListKind>(kListKinds);
const JsonValueDescription kListLength = enum_description<ListLength>(kListLengths);
const JsonValueDescription kUnitWidth = enum_description<UnitWidth>(kUnitWidths);

JsonValueDescription i32_description() {
  JsonValueDescription d;
  d.kind = JsonKind::kI32;
  // The target arrives as a void pointer and is taken to be an optional<int32_t>, so this
  // description fits only members of exactly that type; a plain int32_t member would compile and
  // be overwritten wrongly. The cast does no range check of its own and relies on the kI32 kind
  // for that.
  d.set_integer = [](void* target, int64_t value) {
    *static_cast<std::optional<int32_t>*>(target) = static_cast<int32_t>(value);
  };
  return d;
}
const JsonValueDescription kYearStart = i32_description();

using json_fields::emplace_member;
using json_fields::member_of;

// Gives the records in this file the same final flag, so that they cannot drift apart.
JsonValueDescription registry_record(std::string_view name, std::span<const JsonFieldDescription> fields) {
  return json_fields::record(name, fields, false);
}

// Both levels are marked kDefaulted, so a number profile can be given as `{}` and keeps the
// notation that NumberInputProfile starts with.
const JsonFieldDescription kNumberInputFields[] = {
    {"notation", &kNotation, JsonPresence::kDefaulted, member_of<NumberInputProfile, &NumberInputProfile::notation>}};
const JsonValueDescription kNumberInput = registry_record("NumberInputProfile", kNumberInputFields);
const JsonFieldDescription kNumberFields[] = {
    {"input", &kNumberInput, JsonPresence::kDefaulted, member_of<NumberProfile, &NumberProfile::input>}};
const JsonValueDescription kNumber = registry_record("NumberProfile", kNumberFields);

// Unlike the number profile, both levels are required here: a percent profile has to state its
// affix policy.
const JsonFieldDescription kPercentInputFields[] = {
    {"affix", &kAffix, JsonPresence::kRequired, member_of<PercentInputProfile, &PercentInputProfile::affix>}};
const JsonValueDescription kPercentInput = registry_record("PercentInputProfile", kPercentInputFields);
const JsonFieldDescription kPercentFields[] = {
    {"input", &kPercentInput, JsonPresence::kRequired, member_of<PercentProfile, &PercentProfile::input>}};
const JsonValueDescription kPercent = registry_record("PercentProfile", kPercentFields);

// A currency profile has no settings; its name is all the registry records about it.
const JsonValueDescription kEmpty = registry_record("EmptyProfile", {});

const JsonFieldDescription kDateInputFields[] = {
    {"mode", &kMode, JsonPresence::kRequired, member_of<DateInputProfile, &DateInputProfile::mode>},
    {"two_digit_year_start", &kYearStart, JsonPresence::kOptional,
     member_of<DateInputProfile, &DateInputProfile::two_digit_year_start>}};
const JsonValueDescription kDateInput = registry_record("DateInputProfile", kDateInputFields);
// `input` is an optional record, so it is bound with emplace_member. two_digit_year_start is
// optional as well but uses member_of, because its setter assigns to the optional itself.
const JsonFieldDescription kDateFields[] = {
    {"length", &kLength, JsonPresence::kRequired, member_of<DateProfile, &DateProfile::length>},
    {"input", &kDateInput, JsonPresence::kOptional, emplace_member<DateProfile, &DateProfile::input>}};
const JsonValueDescription kDate = registry_record("DateProfile", kDateFields);

// A time has no year, so this input lacks two_digit_year_start, and the year check is not run for
// time profiles.
const JsonFieldDescription kTimeInputFields[] = {
    {"mode", &kMode, JsonPresence::kRequired, member_of<TimeInputProfile, &TimeInputProfile::mode>}};
const JsonValueDescription kTimeInput = registry_record("TimeInputProfile", kTimeInputFields);
const JsonFieldDescription kTimeFields[] = {
    {"length", &kLength, JsonPresence::kRequired, member_of<TimeProfile, &TimeProfile::length>},
    {"input", &kTimeInput, JsonPresence::kOptional, emplace_member<TimeProfile, &TimeProfile::input>}};
const JsonValueDescription kTime = registry_record("TimeProfile", kTimeFields);

const JsonFieldDescription kDateTimeInputFields[] = {
    {"mode", &kMode, JsonPresence::kRequired, member_of<DateTimeInputProfile, &DateTimeInputProfile::mode>},
    {"two_digit_year_start", &kYearStart, JsonPresence::kOptional,
     member_of<DateTimeInputProfile, &DateTimeInputProfile::two_digit_year_start>}};
const JsonValueDescription kDateTimeInput = registry_record("DateTimeInputProfile", kDateTimeInputFields);
const JsonFieldDescription kDateTimeFields[] = {
    {"length", &kLength, JsonPresence::kRequired, member_of<DateTimeProfile, &DateTimeProfile::length>},
    {"time_zone_name", &kZoneStyle, JsonPresence::kRequired,
     member_of<DateTimeProfile, &DateTimeProfile::time_zone_name>},
    {"input", &kDateTimeInput, JsonPresence::kOptional, emplace_member<DateTimeProfile, &DateTimeProfile::input>}};
const JsonValueDescription kDateTime = registry_record("DateTimeProfile", kDateTimeFields);

const JsonFieldDescription kRelativeFields[] = {
    {"unit", &kRelativeUnit, JsonPresence::kRequired, member_of<RelativeTimeProfile, &RelativeTimeProfile::unit>}};
const JsonValueDescription kRelative = registry_record("RelativeTimeProfile", kRelativeFields);
const JsonFieldDescription kListFields[] = {
    {"kind", &kListKind, JsonPresence::kRequired, member_of<ListProfile, &ListProfile::kind>},
    {"length", &kListLength, JsonPresence::kRequired, member_of<ListProfile, &ListProfile::length>}};
const JsonValueDescription kList = registry_record("ListProfile", kListFields);
const JsonFieldDescription kUnitFields[] = {
    {"width", &kUnitWidth, JsonPresence::kRequired, member_of<UnitProfile, &UnitProfile::width>}};
const JsonValueDescription kUnit = registry_record("UnitProfile", kUnitFields);

// The element description carries no static type, so the compiler cannot notice a wrong pairing:
// profile_map_of<TimeProfile>(kDate) would build. The two have to be matched by hand in the lines
// below.
template <typename Profile>
JsonValueDescription profile_map_of(const JsonValueDescription& element) {
  return json_fields::map_of<ProfileMap<Profile>>(element);
}

const JsonValueDescription kNumberMap = profile_map_of<NumberProfile>(kNumber);
const JsonValueDescription kPercentMap = profile_map_of<PercentProfile>(kPercent);
const JsonValueDescription kCurrencyMap = profile_map_of<EmptyProfile>(kEmpty);
const JsonValueDescription kDateMap = profile_map_of<DateProfile>(kDate);
const JsonValueDescription kTimeMap = profile_map_of<TimeProfile>(kTime);
const JsonValueDescription kDateTimeMap = profile_map_of<DateTimeProfile>(kDateTime);
const JsonValueDescription kRelativeMap = profile_map_of<RelativeTimeProfile>(kRelative);
const JsonValueDescription kListMap = profile_map_of<ListProfile>(kList);
const JsonValueDescription kUnitMap = profile_map_of<UnitProfile>(kUnit);

using R = FormatRegistrySpec;
// Every section is defaulted, so `{}` reads as a registry of nine empty maps. A new section needs
// a row here, a call in write_format_registry and a name check in validate_format_registry;
// without the call it would not affect the revision.
const JsonFieldDescription kRegistryFields[] = {
    {"number", &kNumberMap, JsonPresence::kDefaulted, member_of<R, &R::number>},
    {"percent", &kPercentMap, JsonPresence::kDefaulted, member_of<R, &R::percent>},
    {"currency", &kCurrencyMap, JsonPresence::kDefaulted, member_of<R, &R::currency>},
    {"date", &kDateMap, JsonPresence::kDefaulted, member_of<R, &R::date>},
    {"time", &kTimeMap, JsonPresence::kDefaulted, member_of<R, &R::time>},
    {"datetime", &kDateTimeMap, JsonPresence::kDefaulted, member_of<R, &R::datetime>},
    {"relative_time", &kRelativeMap, JsonPresence::kDefaulted, member_of<R, &R::relative_time>},
    {"list", &kListMap, JsonPresence::kDefaulted, member_of<R, &R::list>},
    {"unit", &kUnitMap, JsonPresence::kDefaulted, member_of<R, &R::unit>},
};
const JsonValueDescription kRegistry = registry_record("FormatRegistrySpec", kRegistryFields);

// --- writing ---------------------------------------------------------------

void write_key(std::string& out, std::string_view name, bool first) {
  // The caller says whether this is the first member of its object, as nothing here inspects
  // `out`. With the name "mode", true appends `"mode":` and false appends `,"mode":`.
  if (!first) out += ',';
  support::append_json_string(out, name);
  out += ':';
}

// For string values only; numbers, null and nested objects are appended by the caller after
// write_key.
void member(std::string& out, std::string_view name, std::string_view value, bool first) {
  write_key(out, name, first);
  support::append_json_string(out, value);
}

void write_length(std::string& out, FormatLength length, bool first) {
  member(out, "length", kLengths[static_cast<size_t>(length)], first);
}
void write_input_mode(std::string& out, InputMode mode, bool first) {
  member(out, "mode", kModes[static_cast<size_t>(mode)], first);
}
void write_two_digit_year_start(std::string& out, const std::optional<int32_t>& start, bool first) {
  write_key(out, "two_digit_year_start", first);
  // An absent start is written as null rather than left out, so the key is present in each input
  // object that can have one. A start of 1950 is written as the bare number 1950.
  out += start ? std::to_string(*start) : "null";
}

// `write` supplies just the members between a profile's braces, so the first member it writes must
// pass true for `first`. The profiles appear in the map's own iteration order.
template <typename Profile, typename Write>
void write_profile_map(std::string& out, std::string_view name, const ProfileMap<Profile>& map, Write write, bool first) {
  write_key(out, name, first);
  out += '{';
  bool first_entry = true;
  for (const auto& [profile_name, profile] : map) {
    write_key(out, profile_name, first_entry);
    first_entry = false;
    out += '{';
    write(profile);
    out += '}';
  }
  out += '}';
}

}  // namespace

void write_notation(std::string& out, NumberNotation notation, bool first) {
  member(out, "notation", kNotations[static_cast<size_t>(notation)], first);
}

void write_affix_policy(std::string& out, AffixPolicy affix, bool first) {
  member(out, "affix", kAffixes[static_cast<size_t>(affix)], first);
}

// kRegistry is filled during program start-up, so initializers at namespace scope in other source
// files must not depend on its contents.
const support::JsonValueDescription& format_registry_description() { return kRegistry; }

// The registry is returned only after a complete read; on failure whatever was filled in so far is
// dropped with the local object.
std::variant<FormatRegistrySpec, support::JsonFailure> read_format_registry(std::string_view text) {
  FormatRegistrySpec registry;
  auto result = support::read_json(text, kRegistry, &registry);
  if (auto* failure = std::get_if<support::JsonFailure>(&result)) return std::move(*failure);
  return registry;
}

// Appends to `out` without clearing it, so the registry can be embedded in a larger text. Sections
// and fields are written even when empty or left at their default, which gives a short and a fully
// spelled-out input the same text.
void write_format_registry(const FormatRegistrySpec& r, std::string& out) {
  out += '{';
  write_profile_map(out, "number", r.number, [&](const NumberProfile& p) {
    // With the notation "decimal", a profile named plain becomes
    // `"plain":{"input":{"notation":"decimal"}}`.
    write_key(out, "input", true);
    out += '{';
    write_notation(out, p.input.notation, true);
    out += '}';
  }, true);
  write_profile_map(out, "percent", r.percent, [&](const PercentProfile& p) {
    write_key(out, "input", true);
    out += '{';
    write_affix_policy(out, p.input.affix, true);
    out += '}';
  }, false);
  // The callback writes nothing, so each currency profile comes out as `{}`.
  write_profile_map(out, "currency", r.currency, [](const EmptyProfile&) {}, false);
  write_profile_map(out, "date", r.date, [&](const DateProfile& p) {
    write_length(out, p.length, true);
    write_key(out, "input", false);
    // The key is already written at this point, so exactly one value must follow it: null or an
    // object. The return leaves only the callback, and write_profile_map still adds the profile's
    // closing brace.
    if (!p.input) {
      out += "null";
      return;
    }
    out += '{';
    write_input_mode(out, p.input->mode, true);
    write_two_digit_year_start(out, p.input->two_digit_year_start, false);
    out += '}';
  }, false);
  write_profile_map(out, "time", r.time, [&](const TimeProfile& p) {
    write_length(out, p.length, true);
    write_key(out, "input", false);
    if (!p.input) {
      out += "null";
      return;
    }
    out += '{';
    write_input_mode(out, p.input->mode, true);
    out += '}';
  }, false);
  write_profile_map(out, "datetime", r.datetime, [&](const DateTimeProfile& p) {
    write_length(out, p.length, true);
    // The zone style sits between length and input, so both it and the input key pass false to get
    // their comma.
    member(out, "time_zone_name", kZoneStyles[static_cast<size_t>(p.time_zone_name)], false);
    write_key(out, "input", false);
    if (!p.input) {
      out += "null";
      return;
    }
    out += '{';
    write_input_mode(out, p.input->mode, true);
    write_two_digit_year_start(out, p.input->two_digit_year_start, false);
    out += '}';
  }, false);
  write_profile_map(out, "relative_time", r.relative_time, [&](const RelativeTimeProfile& p) {
    member(out, "unit", kRelativeUnits[static_cast<size_t>(p.unit)], true);
  }, false);
  write_profile_map(out, "list", r.list, [&](const ListProfile& p) {
    member(out, "kind", kListKinds[static_cast<size_t>(p.kind)], true);
    // Uses the list spellings, not kLengths, although the JSON key is "length" in both cases.
    member(out, "length", kListLengths[static_cast<size_t>(p.length)], false);
  }, false);
  write_profile_map(out, "unit", r.unit, [&](const UnitProfile& p) {
    member(out, "width", kUnitWidths[static_cast<size_t>(p.width)], true);
  }, false);
  out += '}';
}

std::string format_registry_json(const FormatRegistrySpec& registry) {
  std::string out;
  // A registry without profiles takes 113 bytes, so it fits without growing; profiles may make the
  // string reallocate.
  out.reserve(128);
  write_format_registry(registry, out);
  return out;
}

namespace {

// Compares against explicit ASCII ranges, so the result does not depend on the C locale and bytes
// of multi-byte UTF-8 characters are refused. "short_2" passes; "a.b" and the empty name do not.
bool valid_profile_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Stops at the first bad name in map order; `kind` only labels the message.
template <typename Profile>
std::optional<I18nError> check_names(std::string_view kind, const ProfileMap<Profile>& map) {
  for (const auto& entry : map) {
    if (!valid_profile_name(entry.first)) {
      return make_i18n_error("I18N_FORMAT_PROFILE_NAME",
                             fmt::format("{} format profile name {} must use only ASCII letters, digits, '-' and '_'",
                                         kind, quoted(entry.first)));
    }
  }
  return std::nullopt;
}

// Compiles only for profiles whose input is optional and has a two_digit_year_start, which here
// means date and datetime.
template <typename Profile>
std::optional<I18nError> check_year_starts(std::string_view kind, const ProfileMap<Profile>& map) {
  for (const auto& [name, profile] : map) {
    // A missing input or a missing start is valid and is skipped. Of the values present, 1 and
    // 9900 pass while 0 and 9901 fail.
    if (!profile.input || !profile.input->two_digit_year_start) continue;
    const int32_t start = *profile.input->two_digit_year_start;
    if (start < 1 || start > 9900) {
      return make_i18n_error("I18N_FORMAT_PROFILE",
                             fmt::format("{} format profile {} has two_digit_year_start outside 1 through 9900", kind,
                                         quoted(name)));
    }
  }
  return std::nullopt;
}

}  // namespace

// Each check runs only while no error is set, so the first one is returned. Names are checked in
// all sections before any year start: a bad unit name is reported ahead of a bad start in a date
// profile.
std::variant<std::string, I18nError> validate_format_registry(const FormatRegistrySpec& r) {
  std::optional<I18nError> error;
  if (!error) error = check_names("number", r.number);
  if (!error) error = check_names("percent", r.percent);
  if (!error) error = check_names("currency", r.currency);
  if (!error) error = check_names("date", r.date);
  if (!error) error = check_names("time", r.time);
  if (!error) error = check_names("datetime", r.datetime);
  if (!error) error = check_names("relative_time", r.relative_time);
  if (!error) error = check_names("list", r.list);
  if (!error) error = check_names("unit", r.unit);
  if (!error) error = check_year_starts("date", r.date);
  if (!error) error = check_year_starts("datetime", r.datetime);
  if (error) return std::move(*error);
  // The revision is the hash of the rewritten JSON, not of the text that was read, so `{}` and
  // nine explicitly empty sections give the same value, and whitespace in the source has no
  // effect.
  return support::sha256_hex(format_registry_json(r));
}

}  // namespace zarvo::i18n
