// CompiledCatalog: dates, times and datetimes and their input. Formatters
// and input layouts are kept in the instance's temporal cache.
#include <optional>

#include "i18n/artifact/loader.hpp"
#include "i18n/format/temporal_format.hpp"
#include "i18n/format/temporal_parse.hpp"
#include "zarvo_core_py/compiled_catalog_methods.hpp"
#include "zarvo_core_py/function_call.hpp"

namespace zarvo::py {

namespace {

constexpr std::string_view kDateParameters[] = {"locale", "profile", "year", "month", "day"};
constexpr FunctionDescription kFormatDate{"format_date()", kDateParameters, 5};
constexpr std::string_view kTimeParameters[] = {"locale", "profile", "hour", "minute", "second", "nanosecond"};
constexpr FunctionDescription kFormatTime{"format_time()", kTimeParameters, 6};
constexpr std::string_view kDateTimeParameters[] = {"locale", "profile", "year",       "month",     "day",
                                                    "hour",   "minute",  "second",     "nanosecond", "time_zone",
                                                    "offset_seconds",    "epoch_seconds"};
constexpr FunctionDescription kFormatDateTime{"format_datetime()", kDateTimeParameters, 12};
constexpr std::string_view kInputParameters[] = {"locale", "profile", "input"};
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

struct DateArguments {
  int32_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
};

PyResult<DateArguments> date_arguments(CallSlots slots, size_t first) {
  DateArguments date;
  ZARVO_ASSIGN_OR_RETURN(date.year, convert_argument("year", slots[first], extract_i32_argument));
  ZARVO_ASSIGN_OR_RETURN(date.month, convert_argument("month", slots[first + 1], extract_u8_argument));
  ZARVO_ASSIGN_OR_RETURN(date.day, convert_argument("day", slots[first + 2], extract_u8_argument));
  return date;
}

PyResult<i18n::WallTime> time_arguments(CallSlots slots, size_t first) {
  i18n::WallTime time;
  ZARVO_ASSIGN_OR_RETURN(time.hour, convert_argument("hour", slots[first], extract_u8_argument));
  ZARVO_ASSIGN_OR_RETURN(time.minute, convert_argument("minute", slots[first + 1], extract_u8_argument));
  ZARVO_ASSIGN_OR_RETURN(time.second, convert_argument("second", slots[first + 2], extract_u8_argument));
  ZARVO_ASSIGN_OR_RETURN(time.nanosecond, convert_argument("nanosecond", slots[first + 3], extract_u32_argument));
  return time;
}

PyResult<i18n::TimeSegments> time_segments(CallSlots slots, size_t first) {
  i18n::TimeSegments time;
  ZARVO_ASSIGN_OR_RETURN(time.hour, convert_argument("hour", slots[first], borrow_text_argument));
  ZARVO_ASSIGN_OR_RETURN(time.minute, convert_argument("minute", slots[first + 1], borrow_text_argument));
  ZARVO_ASSIGN_OR_RETURN(time.second, optional_text("second", slots[first + 2]));
  ZARVO_ASSIGN_OR_RETURN(time.day_period, optional_text("day_period", slots[first + 3]));
  return time;
}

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
    return text_or_raise(parse(*profiles(catalog_runtime(self)), at.locale, at.profile, input,
                               &catalog_temporal_cache(self)));
  });
}

}  // namespace

PyObject* catalog_format_date(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<5>(kFormatDate, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(Target at, target(slots));
    ZARVO_ASSIGN_OR_RETURN(DateArguments date, date_arguments(slots, 2));
    return text_or_raise(i18n::format_date_with_profile(catalog_runtime(self).formats->date, at.locale, at.profile,
                                                        date.year, date.month, date.day,
                                                        &catalog_temporal_cache(self)));
  });
}

PyObject* catalog_format_time(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<6>(kFormatTime, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(Target at, target(slots));
    ZARVO_ASSIGN_OR_RETURN(i18n::WallTime time, time_arguments(slots, 2));
    return text_or_raise(i18n::format_time_with_profile(catalog_runtime(self).formats->time, at.locale, at.profile,
                                                        time, &catalog_temporal_cache(self)));
  });
}

PyObject* catalog_format_datetime(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<12>(kFormatDateTime, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(Target at, target(slots));
    ZARVO_ASSIGN_OR_RETURN(DateArguments date, date_arguments(slots, 2));
    ZARVO_ASSIGN_OR_RETURN(i18n::WallTime time, time_arguments(slots, 5));
    i18n::ZonedInstant zone;
    ZARVO_ASSIGN_OR_RETURN(zone.time_zone, convert_argument("time_zone", slots[9], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(zone.offset_seconds, convert_argument("offset_seconds", slots[10], extract_i32_argument));
    ZARVO_ASSIGN_OR_RETURN(zone.epoch_seconds, convert_argument("epoch_seconds", slots[11], extract_signed_argument));
    return text_or_raise(i18n::format_datetime_with_profile(catalog_runtime(self).formats->datetime, at.locale,
                                                            at.profile, date.year, date.month, date.day, time, zone,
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
