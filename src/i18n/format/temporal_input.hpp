// Reading typed dates and times against a learned layout: the tokenizer of
// one text, the field readers shared with segment input, the validators
// and the ParseResult JSON of the three value kinds.
//
// Typed input never raises. Embedding and isolate controls are refused
// ("bidi_control"); the marks U+200E, U+200F and U+061C are removed before
// reading. Only the locale's ten digits count as digits. Names (months, day
// periods) match case-sensitively, the longest name first; an input that
// stops inside a longer name is still being typed ("unfinished_month_name",
// "unfinished_day_period"). Separators match byte for byte; an input that
// stops inside one is still being typed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "i18n/format/digit_reader.hpp"
#include "i18n/format/number_input.hpp"
#include "i18n/format/temporal_layout.hpp"

namespace zarvo::i18n {

// A field's text: ASCII digits for numbers and a month matched by name,
// the index of the matched day period for a day period.
using FieldValues = std::array<std::optional<std::string>, kTemporalFieldCount>;

struct FieldFailure {
  ParseState state = ParseState::kInvalid;
  std::string_view reason;
};

// A field that typing on could still finish, and one it cannot.
inline FieldFailure incomplete_field(std::string_view reason) { return FieldFailure{ParseState::kIncomplete, reason}; }
inline FieldFailure invalid_field(std::string_view reason) { return FieldFailure{ParseState::kInvalid, reason}; }

template <typename Value>
using FieldRead = std::variant<Value, FieldFailure>;

struct FieldText {
  std::string text;
  std::string_view rest;
};

// Up to `max_digits` of the ten digits at the start of `text`, as ASCII.
FieldRead<FieldText> parse_numeric_date_field(std::string_view text, const TemporalDigits& digits, size_t max_digits);
FieldRead<FieldText> parse_numeric_date_field(std::string_view text, const DigitReader& digits, size_t max_digits);
// A name matched longest first. `fitting`, when given, receives the values
// (as TypedProgress::partial_name_values has them) of every name the text
// may still stand for: one it begins, or one it holds whole with what follows.
FieldRead<FieldText> match_month_name(std::string_view text, const TemporalLayout& layout,
                                      uint64_t* fitting = nullptr);
FieldRead<FieldText> match_day_period(std::string_view text, const TemporalLayout& layout,
                                      uint64_t* fitting = nullptr);

// How far a typed text got before it ended or failed: the fields read,
// the numeric field the text ends inside (more digits may follow it) and a
// name typed in part, with the values it may still stand for (as bits:
// months, or day period keys, the index in `day_periods` plus one), found
// as the name was matched. The continuation rule reads it
// (temporal_typing.hpp).
struct TypedProgress {
  FieldValues values;
  std::optional<TemporalField> open;
  std::optional<TemporalField> partial_name_field;
  uint64_t partial_name_values = 0;
};

// A separator that is not typed as the layout writes it fails with
// "unfinished_…" (a prefix of it ends the input) or "wrong_…", "time" in the
// name when it leads into a time field (or ends a layout whose last field
// is one), "date" otherwise.
// `progress`, when given, receives how far the text got.
FieldRead<FieldValues> tokenize_temporal_input(std::string_view input, const TemporalLayout& layout,
                                               const TemporalDigits& digits, TypedProgress* progress = nullptr);
// The same read once for a typed text: the fields go into `progress.values`
// with how far the text got, and the failure, if any, is returned. A text
// that is not valid needs no second read to be judged.
std::optional<FieldFailure> read_temporal_fields(std::string_view input, const TemporalLayout& layout,
                                                 const TemporalDigits& digits, TypedProgress& progress);

// Year, month and day read in the parser's calendar (the year as that
// calendar writes it in the layout's era), then converted to ISO. A two-digit
// year reads as the first date from January 1 of `two_digit_year_start` (an
// ISO year) on whose calendar year ends in those digits, and must fall in
// the hundred ISO years from there ("date_out_of_range" otherwise): in ISO's
// calendar the one year of those hundred. Years beyond the one the calendar
// writes for ISO 9999-12-31 (9999 in Gregorian) are no date, and a
// five-digit year begins with a digit other than zero ("date_field_too_long"
// otherwise).
FieldRead<IsoDate> validate_date_fields(const FieldValues& fields, std::optional<int32_t> two_digit_year_start,
                                        TemporalParser& parser);
// Hour and day period through the layout's hour table, then minute and
// second (minute 0..59, second 0..60 as formatting takes it, a leap second
// included; a missing second is 0).
FieldRead<WallTime> validate_time_fields(const FieldValues& fields, const TemporalLayout& layout);

std::string write_date_parse_json(const FieldRead<IsoDate>& result);
std::string write_time_parse_json(const FieldRead<WallTime>& result);
std::string write_datetime_parse_json(const FieldRead<std::pair<IsoDate, WallTime>>& result);

}  // namespace zarvo::i18n
