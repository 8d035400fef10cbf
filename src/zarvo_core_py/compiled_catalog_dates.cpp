// CompiledCatalog: dates, times and datetimes and their input. Formatters
// and input layouts are kept in the instance's temporal cache.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "i18n/artifact/loader.hpp"
#include "i18n/format/temporal_format.hpp"
#include "i18n/format/temporal_parse.hpp"
#include "support/text_excerpt.hpp"
#include "zarvo_core_py/compiled_catalog_methods.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/i18n_error_binding.hpp"

namespace zarvo::py {

namespace {

// Turns Python arguments into calls on the i18n core that format dates, times and datetimes or
// read them from text, and returns the resulting text or raises the core's error. Each entry point
// converts its slots in declared order, picks the date, time or datetime profiles of the loaded
// runtime and passes the instance's temporal cache along. Formatting takes integers, which are
// read wide and checked against the core's field types before any cast. Parsing takes borrowed
// text, whole or one string per segment, and needs no such check.
constexpr std::string_view kDateParameters[] = {"locale", "profile", "year", "month", "day"};
constexpr FunctionDescription kFormatDate{"format_date()", kDateParameters, 5};
constexpr std::string_view kTimeParameters[] = {"locale", "profile", "hour", "minute", "second", "nanosecond"};
constexpr FunctionDescription kFormatTime{"format_time()", kTimeParameters, 6};
// A name's position here is its slot index in `catalog_format_datetime`: the date starts at 2, the
// time at 5, and the zone, offset and instant are at 9, 10 and 11. Moving a name means moving
// those indexes too.
constexpr std::string_view kDateTimeParameters[] = {"locale", "profile", "year",       "month",     "day",
                                                    "hour",   "minute",  "second",     "nanosecond", "time_zone",
                                                    "offset_seconds",    "epoch_seconds"};
constexpr FunctionDescription kFormatDateTime{"format_datetime()", kDateTimeParameters, 12};
constexpr FunctionDescription kParseDate{"parse_date_json()", kInputParameters, 3};
constexpr FunctionDescription kParseTime{"parse_time_json()", kInputParameters, 3};
constexpr FunctionDescription kParseDateTime{"parse_datetime_json()", kInputParameters, 3};
constexpr std::string_view kDateSegmentParameters[] = {"locale", "profile", "year", "month", "day"};
constexpr FunctionDescription kParseDateSegments{"parse_date_segments_json()", kDateSegmentParameters, 5};
constexpr std::string_view kTimeSegmentParameters[] = {"locale", "profile", "hour", "minute", "second", "day_period"};
constexpr FunctionDescription kParseTimeSegments{"parse_time_segments_json()", kTimeSegmentParameters, 6};
constexpr std::string_view kDateTimeSegmentParameters[] = {"locale", "profile", "year",   "month",     "day",
                                                           "hour",   "minute",  "second", "day_period"};
constexpr FunctionDescription kParseDateTimeSegments{"parse_datetime_segments_json()", kDateTimeSegmentParameters, 9};

// An integer argument as given: any int but a bool, read as int64; one
// past 64 bits keeps its sign in `value` (saturated) and is `wide`. The
// argument stays borrowed for the message that refuses it.
struct GivenInteger {
  int64_t value = 0;
  bool wide = false;
  PyObject* object = nullptr;
};

// An object that is not an int is asked for its `__index__`, so integer-like types are accepted
// while a float ends in Python's TypeError. For example, 300 gives value 300, and 2**70 gives
// INT64_MAX with `wide` set.
PyResult<GivenInteger> given_integer(PyObject* object) {
  // bool is a subclass of int, so True would pass `PyLong_Check` as 1 if this test came later.
  if (PyBool_Check(object)) return cast_error(object, "int");
  GivenInteger given{0, false, object};
  int overflow = 0;
  if (PyLong_Check(object)) {
    given.value = PyLong_AsLongLongAndOverflow(object, &overflow);
  } else {
    PyRef index = PyRef::steal(PyNumber_Index(object));
    if (!index) return PyErrorValue::fetch();
    given.value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  }
  // -1 is both a real value and the error return, so only a pending exception marks a failure.
  // Overflow also returns -1 but sets no exception, hence the separate test below.
  if (given.value == -1 && PyErr_Occurred()) return PyErrorValue::fetch();
  if (overflow != 0) {
    given.value = overflow > 0 ? INT64_MAX : INT64_MIN;
    given.wide = true;
  }
  return given;
}

// Decimal text of a Python int, or empty (the error cleared) when it has none.
std::string decimal_text(PyObject* integer) {
  PyRef text = PyRef::steal(PyObject_Str(integer));
  Py_ssize_t size = 0;
  const char* data = text ? PyUnicode_AsUTF8AndSize(text.get(), &size) : nullptr;
  // A failed `str` leaves an exception pending. It is cleared because the caller goes on to make
  // more Python calls and to build its own error.
  if (!data) {
    PyErr_Clear();
    return {};
  }
  return std::string(data, static_cast<size_t>(size));
}

// The digits of an integer past 64 bits, for its message, cut to their
// excerpt (empty when the value itself is written, or when the text cannot
// be had). Past the interpreter's limit on the digits `str` writes, the
// first and the last digits are found by division.
std::string shown_digits(const GivenInteger& given) {
  if (!given.wide) return {};
  // Only the saturated value was kept, so the full number is fetched from the object again. A
  // failure costs the message its digits but does not replace the refusal.
  PyRef index = PyRef::steal(PyNumber_Index(given.object));
  if (!index) {
    PyErr_Clear();
    return {};
  }
  std::string whole = decimal_text(index.get());
  if (!whole.empty()) return support::excerpt(whole);
  // Python's remainder and floor division round toward minus infinity, which gives wrong digits
  // for a negative number: -123 % 10 is 7, not 3. So the magnitude is divided and the sign is put
  // back at the end.
  PyRef magnitude = PyRef::steal(PyNumber_Absolute(index.get()));
  PyRef bits = magnitude ? PyRef::steal(PyObject_CallMethod(magnitude.get(), "bit_length", nullptr)) : PyRef();
  const long long bit_count = bits ? PyLong_AsLongLong(bits.get()) : -1;
  // A number past 64 bits cannot have a count of zero or less, so this means that one of the steps
  // above failed.
  if (bit_count <= 0) {
    PyErr_Clear();
    return {};
  }
  // A lower bound on the digit count: the head keeps at least 160 digits.
  const long long digits = static_cast<long long>(static_cast<double>(bit_count - 1) * 0.30102999566398114) + 1;
  // The digit count can fall short: for 10 bits it is int(9 * 0.30103) + 1 = 3, right for 512 but
  // one too few for 1000. The power built from it then leaves a longer head, which the cut to
  // `kExcerptHead` trims.
  PyRef ten = PyRef::steal(PyLong_FromLong(10));
  PyRef tail_scale = PyRef::steal(PyLong_FromLong(support::kExcerptTail));
  PyRef head_scale = PyRef::steal(PyLong_FromLongLong(digits - static_cast<long long>(support::kExcerptHead)));
  PyRef tail_power = PyRef::steal(PyNumber_Power(ten.get(), tail_scale.get(), Py_None));
  PyRef head_power = PyRef::steal(PyNumber_Power(ten.get(), head_scale.get(), Py_None));
  PyRef tail = tail_power ? PyRef::steal(PyNumber_Remainder(magnitude.get(), tail_power.get())) : PyRef();
  PyRef head = head_power ? PyRef::steal(PyNumber_FloorDivide(magnitude.get(), head_power.get())) : PyRef();
  if (!tail || !head) {
    PyErr_Clear();
    return {};
  }
  std::string tail_text = decimal_text(tail.get());
  // The remainder loses leading zeros, so they are put back: if the tail were five digits wide, a
  // number ending in 00042 would leave 42 and need three zeros. The `min` keeps the unsigned
  // subtraction from wrapping.
  tail_text.insert(0, support::kExcerptTail - std::min(tail_text.size(), support::kExcerptTail), '0');
  std::string head_text = decimal_text(head.get()).substr(0, support::kExcerptHead);
  // The saturated value still has the sign that the magnitude lost.
  return (given.value < 0 ? "-" : "") + head_text + std::string(support::kExcerptMark) + tail_text;
}

// True when a cast to `Narrow` keeps the value. `wide` is tested because a saturated value equals
// an int64_t limit and would otherwise fit that type. Do not use it with uint64_t: the comparisons
// would turn unsigned and -1 would fit.
template <typename Narrow>
bool fits(const GivenInteger& given) {
  return !given.wide && given.value >= std::numeric_limits<Narrow>::min() &&
         given.value <= std::numeric_limits<Narrow>::max();
}

// The integer arguments of one call, read wide. Values that their field's
// type cannot hold are refused before the core runs, with the range error
// the core gives for a value out of range (the first in the core's order,
// under the method's code); values that fit go to the core, which checks
// their ranges after the profile and the locale.
struct GivenDate {
  GivenInteger year, month, day;
  // These types must match the callers' casts. Month 13 fits uint8_t and is left to the core,
  // while 300 does not and is refused; a cast would turn it into 44.
  bool narrow() const { return fits<int32_t>(year) && fits<uint8_t>(month) && fits<uint8_t>(day); }
  // Names the first field out of range, which need not be the one that was too wide. Callers use
  // the result untested once `narrow()` is false, so a value that does not fit its type must also
  // lie outside the range checked here.
  std::optional<i18n::I18nError> out_of_range(std::string_view code) const {
    const auto range = i18n::date_out_of_range(year.value, month.value, day.value);
    if (!range) return std::nullopt;
    // The field's name leads back to the argument, whose object still has the digits that
    // saturation lost. A name other than year or month is taken as day.
    const GivenInteger& named = range->field == "year" ? year : range->field == "month" ? month : day;
    return i18n::out_of_range_error(code, *range, shown_digits(named));
  }
};

// Follows the same rule as `GivenDate`: a value too wide for its field must also be out of range
// for `time_out_of_range`.
struct GivenTime {
  GivenInteger hour, minute, second, nanosecond;
  bool narrow() const {
    return fits<uint8_t>(hour) && fits<uint8_t>(minute) && fits<uint8_t>(second) && fits<uint32_t>(nanosecond);
  }
  std::optional<i18n::I18nError> out_of_range(std::string_view code) const {
    const auto range = i18n::time_out_of_range(hour.value, minute.value, second.value, nanosecond.value);
    if (!range) return std::nullopt;
    // The names compared here are capitalised, unlike those for dates. One that matches none of
    // the three falls to nanosecond, so a changed spelling would show the wrong argument's digits.
    const GivenInteger& named = range->field == "Hour"     ? hour
                                : range->field == "Minute" ? minute
                                : range->field == "Second" ? second
                                                           : nanosecond;
    return i18n::out_of_range_error(code, *range, shown_digits(named));
  }
  // Call only when `narrow()` is true, since the casts wrap silently: hour 256 would become 0.
  i18n::WallTime wall_time() const {
    return i18n::WallTime{static_cast<uint8_t>(hour.value), static_cast<uint8_t>(minute.value),
                          static_cast<uint8_t>(second.value), static_cast<uint32_t>(nanosecond.value)};
  }
};

// An argument whose range is its type's (`offset_seconds`, `epoch_seconds`).
template <typename Narrow>
std::optional<i18n::I18nError> out_of_width(std::string_view code, std::string_view field, const GivenInteger& given) {
  if (fits<Narrow>(given)) return std::nullopt;
  // For `epoch_seconds` only a wide value gets here, and saturation makes it equal a limit: 2**63
  // is held as 9223372036854775807, the allowed maximum. The digits let the message show the
  // number really given.
  return i18n::out_of_range_error(
      code, i18n::OutOfRange{field, given.value, std::numeric_limits<Narrow>::min(), std::numeric_limits<Narrow>::max()},
      shown_digits(given));
}

// Reads three neighbouring slots from `first`. Only a failed conversion ends the call here; ranges
// wait until the method has converted all its arguments.
PyResult<GivenDate> date_arguments(CallSlots slots, size_t first) {
  GivenDate date;
  ZARVO_ASSIGN_OR_RETURN(date.year, convert_argument("year", slots[first], given_integer));
  ZARVO_ASSIGN_OR_RETURN(date.month, convert_argument("month", slots[first + 1], given_integer));
  ZARVO_ASSIGN_OR_RETURN(date.day, convert_argument("day", slots[first + 2], given_integer));
  return date;
}

PyResult<GivenTime> time_arguments(CallSlots slots, size_t first) {
  GivenTime time;
  ZARVO_ASSIGN_OR_RETURN(time.hour, convert_argument("hour", slots[first], given_integer));
  ZARVO_ASSIGN_OR_RETURN(time.minute, convert_argument("minute", slots[first + 1], given_integer));
  ZARVO_ASSIGN_OR_RETURN(time.second, convert_argument("second", slots[first + 2], given_integer));
  ZARVO_ASSIGN_OR_RETURN(time.nanosecond, convert_argument("nanosecond", slots[first + 3], given_integer));
  return time;
}

// Hour and minute must be text, while second and day_period may be None and are then passed on as
// absent. The views borrow from the arguments and must not outlive the call.
PyResult<i18n::TimeSegments> time_segments(CallSlots slots, size_t first) {
  i18n::TimeSegments time;
  ZARVO_ASSIGN_OR_RETURN(time.hour, convert_argument("hour", slots[first], borrow_text_argument));
  ZARVO_ASSIGN_OR_RETURN(time.minute, convert_argument("minute", slots[first + 1], borrow_text_argument));
  ZARVO_ASSIGN_OR_RETURN(time.second, optional_text("second", slots[first + 2]));
  ZARVO_ASSIGN_OR_RETURN(time.day_period, optional_text("day_period", slots[first + 3]));
  return time;
}

// The date segments start at slot 2 in both methods that use them, so unlike `time_segments` this
// takes no start index.
PyResult<i18n::DateSegments> date_segments(CallSlots slots) {
  i18n::DateSegments date;
  ZARVO_ASSIGN_OR_RETURN(date.year, convert_argument("year", slots[2], borrow_text_argument));
  ZARVO_ASSIGN_OR_RETURN(date.month, convert_argument("month", slots[3], borrow_text_argument));
  ZARVO_ASSIGN_OR_RETURN(date.day, convert_argument("day", slots[4], borrow_text_argument));
  return date;
}

struct Target {
  std::string_view locale;
  std::string_view profile;
};

// The methods here call this before reading their values, so a locale or profile of the wrong type
// is reported first.
PyResult<Target> target(CallSlots slots) {
  Target t;
  ZARVO_ASSIGN_OR_RETURN(t.locale, convert_argument("locale", slots[0], borrow_text_argument));
  ZARVO_ASSIGN_OR_RETURN(t.profile, convert_argument("profile", slots[1], borrow_text_argument));
  return t;
}

// The three text parsers share their shape.
template <typename Profiles, typename Parse>
PyObject* parse_text(const FunctionDescription& description, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, Profiles profiles, Parse parse) {
  return call_with_arguments<3>(description, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(Target at, target(slots));
    ZARVO_ASSIGN_OR_RETURN(std::string_view input, convert_argument("input", slots[2], borrow_text_argument));
    // `profiles` returns a pointer because the lambdas' deduced return type would otherwise copy
    // the whole profile set.
    return text_or_raise(parse(*profiles(catalog_runtime(self)), at.locale, at.profile, input,
                               &catalog_temporal_cache(self)));
  });
}

}  // namespace

// Converts every argument, refuses what the field types cannot hold, then casts and formats. So a
// wrong type is reported before a bad range, and a value too wide before a locale or profile that
// the core rejects.
PyObject* catalog_format_date(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<5>(kFormatDate, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(Target at, target(slots));
    ZARVO_ASSIGN_OR_RETURN(GivenDate date, date_arguments(slots, 2));
    if (!date.narrow()) return raise_i18n_compile_error(*date.out_of_range("I18N_DATE_VALUE"));
    return text_or_raise(i18n::format_date_with_profile(
        catalog_runtime(self).formats->date, at.locale, at.profile, static_cast<int32_t>(date.year.value),
        static_cast<uint8_t>(date.month.value), static_cast<uint8_t>(date.day.value), &catalog_temporal_cache(self)));
  });
}

// Takes the same steps as `catalog_format_date`: hour 25 passes the width test and is left to the
// core, while hour 256 is refused here.
PyObject* catalog_format_time(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<6>(kFormatTime, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(Target at, target(slots));
    ZARVO_ASSIGN_OR_RETURN(GivenTime time, time_arguments(slots, 2));
    if (!time.narrow()) return raise_i18n_compile_error(*time.out_of_range("I18N_TIME_VALUE"));
    return text_or_raise(i18n::format_time_with_profile(catalog_runtime(self).formats->time, at.locale, at.profile,
                                                        time.wall_time(), &catalog_temporal_cache(self)));
  });
}

// Date, time, zone, offset and instant all come from the caller; nothing here derives one from
// another or checks that they agree.
PyObject* catalog_format_datetime(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<12>(kFormatDateTime, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(Target at, target(slots));
    ZARVO_ASSIGN_OR_RETURN(GivenDate date, date_arguments(slots, 2));
    ZARVO_ASSIGN_OR_RETURN(GivenTime time, time_arguments(slots, 5));
    i18n::ZonedInstant zone;
    ZARVO_ASSIGN_OR_RETURN(zone.time_zone, convert_argument("time_zone", slots[9], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(GivenInteger offset, convert_argument("offset_seconds", slots[10], given_integer));
    ZARVO_ASSIGN_OR_RETURN(GivenInteger epoch, convert_argument("epoch_seconds", slots[11], given_integer));
    // Any value too wide for its field: the first value out of range in
    // the core's order (date, time), else the offset, else the instant.
    if (!date.narrow() || !time.narrow() || !fits<int32_t>(offset) || !fits<int64_t>(epoch)) {
      constexpr std::string_view kCode = "I18N_DATETIME_VALUE";
      // Each later check runs only if the earlier ones found nothing, so one error is raised
      // however many values are bad: with month 300 and an offset past int32_t, the month is
      // named. One check has to fail by the end, as the dereference below relies on it.
      auto refused = date.out_of_range(kCode);
      if (!refused) refused = time.out_of_range(kCode);
      if (!refused) refused = out_of_width<int32_t>(kCode, "offset_seconds", offset);
      if (!refused) refused = out_of_width<int64_t>(kCode, "epoch_seconds", epoch);
      return raise_i18n_compile_error(std::move(*refused));
    }
    zone.offset_seconds = static_cast<int32_t>(offset.value);
    zone.epoch_seconds = epoch.value;
    return text_or_raise(i18n::format_datetime_with_profile(
        catalog_runtime(self).formats->datetime, at.locale, at.profile, static_cast<int32_t>(date.year.value),
        static_cast<uint8_t>(date.month.value), static_cast<uint8_t>(date.day.value), time.wall_time(), zone,
        &catalog_temporal_cache(self)));
  });
}

PyObject* catalog_parse_date_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return parse_text(kParseDate, self, args, nargs, kwnames,
                    [](const i18n::CompiledRuntime& runtime) { return &runtime.formats->date; },
                    i18n::parse_date_json_with_profile);
}

PyObject* catalog_parse_time_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return parse_text(kParseTime, self, args, nargs, kwnames,
                    [](const i18n::CompiledRuntime& runtime) { return &runtime.formats->time; },
                    i18n::parse_time_json_with_profile);
}

PyObject* catalog_parse_datetime_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return parse_text(kParseDateTime, self, args, nargs, kwnames,
                    [](const i18n::CompiledRuntime& runtime) { return &runtime.formats->datetime; },
                    i18n::parse_datetime_json_with_profile);
}

PyObject* catalog_parse_date_segments_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames) {
  return call_with_arguments<5>(kParseDateSegments, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(Target at, target(slots));
    ZARVO_ASSIGN_OR_RETURN(i18n::DateSegments date, date_segments(slots));
    return text_or_raise(i18n::parse_date_segments_json_with_profile(catalog_runtime(self).formats->date, at.locale,
                                                                     at.profile, date, &catalog_temporal_cache(self)));
  });
}

PyObject* catalog_parse_time_segments_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames) {
  return call_with_arguments<6>(kParseTimeSegments, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(Target at, target(slots));
    ZARVO_ASSIGN_OR_RETURN(i18n::TimeSegments time, time_segments(slots, 2));
    return text_or_raise(i18n::parse_time_segments_json_with_profile(catalog_runtime(self).formats->time, at.locale,
                                                                     at.profile, time, &catalog_temporal_cache(self)));
  });
}

// The date's slots are converted before the time's, so with a wrong type in both, the date's
// argument is the one named.
PyObject* catalog_parse_datetime_segments_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                               PyObject* kwnames) {
  return call_with_arguments<9>(kParseDateTimeSegments, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(Target at, target(slots));
    ZARVO_ASSIGN_OR_RETURN(i18n::DateSegments date, date_segments(slots));
    ZARVO_ASSIGN_OR_RETURN(i18n::TimeSegments time, time_segments(slots, 5));
    return text_or_raise(i18n::parse_datetime_segments_json_with_profile(
        catalog_runtime(self).formats->datetime, at.locale, at.profile, date, time, &catalog_temporal_cache(self)));
  });
}

}  // namespace zarvo::py
