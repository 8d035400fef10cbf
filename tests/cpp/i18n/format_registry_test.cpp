// The format registry: the strict reader's forms and errors, the canonical
// writer, validation and the revision.
#include <gtest/gtest.h>

#include <string>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/records.hpp"
#include "support/sha256.hpp"

namespace {

using namespace zarvo::i18n;

// This is both the canonical form of an empty registry and the template that with_map fills, so
// the order of the nine keys and the absence of blanks matter to nearly every expected text below.
constexpr const char* kEmptyText =
    R"({"number":{},"percent":{},"currency":{},"date":{},"time":{},"datetime":{},"relative_time":{},"list":{},"unit":{}})";

// The written text of a registry read from `json`, or the reader's message.
std::string round(const std::string& json) {
  // A reader failure comes back as text starting with "! ", which no written registry does, so one
  // string comparison covers both outcomes.
  auto read = read_format_registry(json);
  if (auto* failure = std::get_if<zarvo::support::JsonFailure>(&read)) {
    return "! " + failure->description + " at line " + std::to_string(failure->line) + " column " +
           std::to_string(failure->column);
  }
  return format_registry_json(std::get<FormatRegistrySpec>(read));
}

std::string with_map(const std::string& key, const std::string& body) {
  std::string text = kEmptyText;
  // The opening quote is part of the search, so "time" does not match inside "datetime" or
  // "relative_time". The key must be one of the nine in kEmptyText: for any other, find returns
  // npos and replace throws std::out_of_range.
  const std::string slot = "\"" + key + "\":{}";
  text.replace(text.find(slot), slot.size(), "\"" + key + "\":" + body);
  return text;
}

TEST(FormatRegistry, ReadsAndWritesCanonically) {
  // Absent maps are read as empty and still written. A record may also come as an array of its
  // fields in order, and since all nine may be left out, "[]" reads the same as "{}".
  EXPECT_EQ(round("{}"), kEmptyText);
  EXPECT_EQ(round("[]"), kEmptyText);
  // A number profile without input gets the decimal notation, and the writer spells that default
  // out.
  EXPECT_EQ(round(R"({"number":{"a":{}}})"), with_map("number", R"({"a":{"input":{"notation":"decimal"}}})"));
  // Both arrays are records by position: the outer one is the profile, whose first field is input,
  // and the inner one is the input, whose first field is notation.
  EXPECT_EQ(round(R"({"number":{"a":[[ "decimal_or_scientific" ]]}})"),
            with_map("number", R"({"a":{"input":{"notation":"decimal_or_scientific"}}})"));
  EXPECT_EQ(round(R"({"currency":{"eur":{},"usd":[]}})"), with_map("currency", R"({"eur":{},"usd":{}})"));
  // The array fills length alone; the absent input is written as an explicit null.
  EXPECT_EQ(round(R"({"date":{"iso":["short"]}})"), with_map("date", R"({"iso":{"length":"short","input":null}})"));
  // A choice may also be written as an object with one key and a null value, so {"short":null}
  // equals "short". The year -5 passes here because the reader checks only the integer type; the
  // range belongs to validation.
  EXPECT_EQ(round(R"({"date":{"iso":{"length":{"short":null},"input":{"mode":"segments","two_digit_year_start":-5}}}})"),
            with_map("date", R"({"iso":{"length":"short","input":{"mode":"segments","two_digit_year_start":-5}}})"));
  // A profile name given twice is no error: the last "b" wins, and the names come out sorted. A
  // repeated record field, by contrast, is refused.
  EXPECT_EQ(round(R"({"list":{"b":{"kind":"or","length":"narrow"},"a":{"kind":"and","length":"wide"},"b":{"kind":"and","length":"short"}}})"),
            with_map("list", R"({"a":{"kind":"and","length":"wide"},"b":{"kind":"and","length":"short"}})"));
  // The ninth array element is unit, so the eight empty objects only hold the places before it.
  EXPECT_EQ(round("[{},{},{},{},{},{},{},{},{\"w\":{\"width\":\"narrow\"}}]"),
            with_map("unit", R"({"w":{"width":"narrow"}})"));
}

TEST(FormatRegistry, ReaderErrors) {
  // Neighbouring profiles differ in what they need: number may leave out input but not set it to
  // null, percent must give input, and date accepts null for it. The segments mode takes
  // two_digit_year_start for date but not for time, where mode is the only known field.
  const std::pair<const char*, const char*> cases[] = {
      {"[{},{},{},{},{},{},{},{},{},{}]", "invalid length 10, expected struct FormatRegistrySpec with 9 elements"},
      {R"({"Number":{}})",
       "unknown field `Number`, expected one of `number`, `percent`, `currency`, `date`, `time`, `datetime`, "
       "`relative_time`, `list`, `unit`"},
      {R"({"number":{"a":{"input":null}}})", "invalid type: null, expected struct NumberInputProfile"},
      {R"({"percent":{"a":{}}})", "missing field `input`"},
      {R"({"currency":{"a":{"x":1}}})", "unknown field `x`, there are no fields"},
      {R"({"currency":{"a":[1]}})", "invalid length 1, expected struct EmptyProfile with 0 elements"},
      {R"({"date":{"a":[]}})", "invalid length 0, expected struct DateProfile with 2 elements"},
      {R"({"datetime":{"a":{}}})", "missing field `length`"},
      {R"({"time":{"a":{"length":"short","input":{"mode":"segments","two_digit_year_start":1}}}})",
       "unknown field `two_digit_year_start`, expected `mode`"},
      {R"({"relative_time":{"a":{"unit":"week"}}})", "unknown variant `week`, expected `day`"},
      {R"({"list":{"a":{"kind":"and","length":"long"}}})", "unknown variant `long`, expected one of `wide`, `short`, `narrow`"},
      {R"({"unit":{"a":{"width":"wide"}}})", "unknown variant `wide`, expected one of `long`, `short`, `narrow`"},
      {R"({"list":{"a":{"kind":{"and":true},"length":"wide"}}})", "invalid type: boolean `true`, expected unit"},
      {R"({"date":{"a":{"length":"short","input":{"mode":"segments","two_digit_year_start":2147483648}}}})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"date":{"a":{"length":"short","input":{"mode":"segments","two_digit_year_start":1950.5}}}})",
       "invalid type: floating point `1950.5`, expected i32"},
      {R"({"date":{"a":{"length":"short","input":{"mode":"segments","two_digit_year_start":"1950"}}}})",
       "invalid type: string \"1950\", expected i32"},
      {R"({"number":[]})", "invalid type: sequence, expected a map"},
      {R"({"number":{},"number":{}})", "duplicate field `number`"},
      {R"("x")", "invalid type: string \"x\", expected struct FormatRegistrySpec"},
      {"{} x", "The document root must not be followed by other values."},
  };
  for (const auto& [json, message] : cases) {
    const std::string got = round(json);
    // The position is cut off here and checked in the tests below. If a text were read after all,
    // find would return npos and the whole written registry would show up in the mismatch.
    EXPECT_EQ(got.substr(0, got.find(" at line ")), std::string("! ") + message) << json;
  }
}

TEST(FormatRegistry, ErrorPositions) {
  // Column 10 is the closing quote of "Number" after two blanks: an unknown field is reported as
  // soon as its key is read, before its value.
  EXPECT_EQ(round("{\n  \"Number\": {}}"), "! unknown field `Number`, expected one of `number`, `percent`, "
                                            "`currency`, `date`, `time`, `datetime`, `relative_time`, `list`, "
                                            "`unit` at line 2 column 10");
  // The column of the last byte consumed when the record closed.
  EXPECT_EQ(round(R"({"percent":{"a":{}}})"), "! missing field `input` at line 1 column 17");
  // The text has 18 bytes and lacks its last brace, so a syntax error is placed at the end of the
  // input.
  EXPECT_EQ(round("{\"number\":{\"a\":{}}"), "! Missing a comma or '}' after an object member. at line 1 column 18");
}

// Skipped values are still read, and their nesting is charged to the limit.
TEST(StrictJsonReader, NestingLimitAndSkipping) {
  using namespace zarvo::support;
  struct Target {
    std::string name;
  };
  // The field table below keeps a pointer to this description, so it must outlive the table; both
  // are static.
  static const JsonValueDescription kName = [] {
    JsonValueDescription d;
    d.kind = JsonKind::kString;
    // The target arrives untyped. The cast holds only while the field's accessor in kFields
    // returns the address of a std::string.
    d.set_string = [](void* target, std::string value) { *static_cast<std::string*>(target) = std::move(value); };
    return d;
  }();
  // The accessor turns the address of the record into that of its member, which is what set_string
  // then receives. It must match the type passed to read_json, here a Target.
  static const JsonFieldDescription kFields[] = {
      {"name", &kName, JsonPresence::kRequired, [](void* parent) -> void* { return &static_cast<Target*>(parent)->name; }}};
  JsonValueDescription skipping;
  skipping.kind = JsonKind::kRecord;
  skipping.name = "Target";
  skipping.fields = kFields;
  skipping.skip_unknown = true;
  // Each call reads into a new Target, so a name left from an earlier text cannot pass for a
  // result.
  const auto read = [&](const std::string& text) -> std::string {
    Target target;
    auto result = read_json(text, skipping, &target);
    if (auto* failure = std::get_if<JsonFailure>(&result)) return "! " + failure->description;
    return target.name;
  };
  // The record takes one level and the arrays the others: nested(127) opens 126 brackets under an
  // unknown field.
  const auto nested = [](int depth) {  // the record is level 1
    return "{\"x\":" + std::string(static_cast<size_t>(depth - 1), '[') + std::string(static_cast<size_t>(depth - 1), ']') +
           ",\"name\":\"n\"}";
  };
  // 127 levels are the most that is accepted, even though the reader throws the nested value away.
  EXPECT_EQ(read(nested(127)), "n");
  EXPECT_EQ(read(nested(128)), "! recursion limit exceeded");
  EXPECT_EQ(read(R"({"x":{"y":[1,{"z":null}]},"name":"n","w":true})"), "n");
  // Skipping a value does not excuse its syntax: the stray comma inside the unknown field still
  // fails the read.
  EXPECT_EQ(read(R"({"x":[1,}],"name":"n"})"), "! Invalid value.");
  EXPECT_EQ(read(R"({"name":"n","name":"m"})"), "! duplicate field `name`");
  // The array form works for this record too, but skip_unknown covers only named fields: a second
  // element is refused as a wrong length.
  EXPECT_EQ(read(R"(["n"])"), "n");
  EXPECT_EQ(read(R"(["n",1])"), "! invalid length 2, expected struct Target with 1 element");
  EXPECT_EQ(read(R"([])"), "! invalid length 0, expected struct Target with 1 element");
  // The byte 0xFF never occurs in UTF-8, so the string is refused.
  EXPECT_EQ(read("{\"name\":\"\xff\"}"), "! Invalid encoding in string.");
}

// The error forms not met above, each with its position (the last byte
// consumed, so for a container the byte before its brace or bracket; the
// column counts bytes), through the three record readers.
TEST(StrictJsonReader, ErrorFormsWithTheirPositions) {
  using zarvo::support::JsonFailure;
  // The lambda is generic because the three readers return different variants that share only the
  // JsonFailure alternative. Text that is accepted gives "read", which matches none of the
  // expected messages.
  const auto message = [](const auto& read) -> std::string {
    if (const auto* failure = std::get_if<JsonFailure>(&read)) {
      return failure->description + " at line " + std::to_string(failure->line) + " column " +
             std::to_string(failure->column);
    }
    return "read";
  };
  const auto registry = [&](const std::string& json) { return message(read_format_registry(json)); };
  const auto result = [&](const std::string& json) { return message(read_compile_result(json)); };
  const auto manifest = [&](const std::string& json) { return message(read_manifest(json)); };
  // A scalar is reported at its own last byte: in {"number":false} that is column 15, the final e.
  // A container is reported one byte before it opens: in {"source_maps":{}} that is the colon at
  // 15. In the recursion case, five bytes and 126 brackets are consumed, giving 131, and the next
  // bracket would be level 128. The texts holding a NUL pass their length explicitly, as a
  // std::string built from the bare literal would stop at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {registry(R"({"date":{"a":{"x":1}}})"), "unknown field `x`, expected `length` or `input` at line 1 column 17"},
      {result(R"({"source_maps":{}})"), "invalid type: map, expected a sequence at line 1 column 15"},
      {manifest(R"({"en":{"o":{"owner":1}}})"), "invalid type: integer `1`, expected a string at line 1 column 21"},
      {manifest(R"({"en":{"o":{"interface":{"n":{"direct":"yes"}}}}})"),
       "invalid type: string \"yes\", expected a boolean at line 1 column 44"},
      {registry(R"({"number":false})"), "invalid type: boolean `false`, expected a map at line 1 column 15"},
      {result(R"({"schema_version":4294967296})"),
       "invalid value: integer `4294967296`, expected an integer from 0 to 4294967295 at line 1 column 28"},
      {result(R"({"schema_version":-1})"), "invalid value: integer `-1`, expected an integer from 0 to 4294967295 at line 1 column 20"},
      {result(R"({"schema_version":1e0})"), "invalid type: floating point `1e0`, expected an integer from 0 to 4294967295 at line 1 column 21"},
      {result(R"({"stats":[18446744073709551616]})"),
       "invalid value: integer `18446744073709551616`, expected an integer from 0 to 18446744073709551615 at line 1 column 30"},
      {result(R"({"stats":[18446744073709551615,null]})"),
       "invalid type: null, expected an integer from 0 to 18446744073709551615 at line 1 column 35"},
      {registry(R"({"list":{"a":{"kind":{"and":null,"or":null}}}})"),
       "invalid length 2, expected 1 element in map at line 1 column 37"},
      {registry(R"({"list":{"a":{"kind":{}}}})"), "invalid length 0, expected 1 element in map at line 1 column 22"},
      {registry(R"({"list":{"a":{"kind":{"and":[]}}}})"), "invalid type: sequence, expected unit at line 1 column 28"},
      {registry(R"({"list":{"a":{"kind":{"or":"x"}}}})"), "invalid type: string \"x\", expected unit at line 1 column 30"},
      {result("{\"x\":" + std::string(127, '[')), "recursion limit exceeded at line 1 column 131"},
      {registry("{\n\"currency\":{\"\xC3\xA9\":7}}"),
       "invalid type: integer `7`, expected struct EmptyProfile at line 2 column 18"},
      // A container is seen before its brace or bracket is consumed.
      {manifest(R"({"en":{"o":{"owner":"a"}}})"), "missing field `owner_source_locale` at line 1 column 23"},
      // A NUL ends no text: what follows the value, the NUL included, is
      // text after it, placed where the NUL stands.
      {registry(std::string("{}\0", 3)), "The document root must not be followed by other values. at line 1 column 2"},
      {registry(std::string("{} \n\0 x", 7)),
       "The document root must not be followed by other values. at line 2 column 1"},
      {registry(std::string("\0{}", 3)), "The document is empty. at line 1 column 1"},
      {registry(std::string("{\"number\":{\"a\0\":{}}}", 20)),
       "Missing a closing quotation mark in string. at line 1 column 13"},
  };
  // The readers have already run while the table was built, so this loop only compares strings,
  // and a mismatch does not stop the rest.
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

TEST(FormatRegistry, ValidationAndRevision) {
  // Gives the revision on success and "code: message" on refusal. A text the reader rejects gives
  // "read failed", so a typing mistake in a test document cannot look like a validation error.
  const auto validate = [](const std::string& json) -> std::string {
    auto read = read_format_registry(json);
    if (read.index() != 0) return "read failed";
    auto result = validate_format_registry(std::get<FormatRegistrySpec>(read));
    if (auto* error = std::get_if<I18nError>(&result)) return std::string(error->code) + ": " + error->message;
    return std::get<std::string>(result);
  };
  // The revision is the SHA-256, in hex, of the canonical text and not of the text that was read,
  // so "{}" hashes to the same value as kEmptyText.
  EXPECT_EQ(validate("{}"), zarvo::support::sha256_hex(kEmptyText));
  EXPECT_EQ(validate("[]"), validate("{}"));
  // A revision is 64 hex digits, so the length alone shows that these names, with both letter
  // cases, digits, '-' and '_', were accepted.
  EXPECT_EQ(validate(R"({"number":{"iso-8601_b":{},"X":{}}})").size(), 64u);
  // The cases also fix which error comes first. The unit name "a b" is reported although the date
  // profile beside it has the year 0, so names are checked across the maps before year ranges.
  // Within one map the sorted order decides: "a a" is named although "z z" was written first.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"number":{"":{}}})",
       "I18N_FORMAT_PROFILE_NAME: number format profile name \"\" must use only ASCII letters, digits, '-' and '_'"},
      {R"({"list":{"a.b":{"kind":"and","length":"wide"}}})",
       "I18N_FORMAT_PROFILE_NAME: list format profile name \"a.b\" must use only ASCII letters, digits, '-' and '_'"},
      {R"({"currency":{"é":{}}})",
       "I18N_FORMAT_PROFILE_NAME: currency format profile name \"é\" must use only ASCII letters, digits, '-' and '_'"},
      {R"({"unit":{"a b":{"width":"long"}},"date":{"d":{"length":"short","input":{"mode":"segments","two_digit_year_start":0}}}})",
       "I18N_FORMAT_PROFILE_NAME: unit format profile name \"a b\" must use only ASCII letters, digits, '-' and '_'"},
      {R"({"currency":{"z z":{},"a a":{}}})",
       "I18N_FORMAT_PROFILE_NAME: currency format profile name \"a a\" must use only ASCII letters, digits, '-' and '_'"},
      {R"({"date":{"d":{"length":"short","input":{"mode":"segments","two_digit_year_start":9901}}}})",
       "I18N_FORMAT_PROFILE: date format profile \"d\" has two_digit_year_start outside 1 through 9900"},
      {R"({"datetime":{"d":{"length":"short","time_zone_name":"none","input":{"mode":"segments","two_digit_year_start":-5}}}})",
       "I18N_FORMAT_PROFILE: datetime format profile \"d\" has two_digit_year_start outside 1 through 9900"},
  };
  for (const auto& [json, message] : refused) EXPECT_EQ(validate(json), message) << json;
  // The upper bound is inclusive: 9900 passes, while 9901 is refused above.
  EXPECT_EQ(validate(R"({"date":{"d":{"length":"short","input":{"mode":"segments","two_digit_year_start":9900}}}})").size(), 64u);
  // Key order, name order, blanks, explicit defaults and nulls do not change the revision.
  EXPECT_EQ(validate(R"({"number":{"b":{},"a":{"input":{"notation":"decimal"}}},"date":{"d":{"length":"long"}}})"),
            validate(" { \"date\" : {\"d\":[\"long\",null]}, \"number\":{\"a\":{},\"b\":[]} } "));
}

}  // namespace

#include "i18n/artifact/parser_artifact.hpp"

namespace {

TEST(ParserArtifactWriters, NumberAndPercentMaps) {
  NumberParserData arabic;
  arabic.decimal = "\u066b";
  const char* digits[] = {"\u0660", "\u0661", "\u0662", "\u0663", "\u0664", "\u0665", "\u0666", "\u0667", "\u0668", "\u0669"};
  // Each digit is a string of its own, not a char, because these digits take two bytes each in
  // UTF-8.
  for (size_t i = 0; i < 10; ++i) arabic.digits[i] = digits[i];
  arabic.grouping = "\u00a0";
  arabic.minus_prefix = "\u061c-";
  arabic.notation = NumberNotation::kDecimalOrScientific;
  arabic.primary_group = 3;
  arabic.secondary_group = 3;
  // The map sorts by byte value, so "B" is written before "b" although it is listed second. The
  // default-made entry shows what unset fields look like in the output.
  std::map<std::string, NumberParserData, std::less<>> numbers{{"b", arabic}, {"B", NumberParserData{}}};
  std::string out;
  write_number_parser_map(numbers, out);
  // No field is left out when unset: empty strings, ten empty digits and zero group sizes are all
  // written. The keys come in alphabetical order, and characters outside ASCII, the invisible mark
  // before the minus included, are written as they are and not as escapes.
  EXPECT_EQ(out,
            "{\"B\":{\"decimal\":\"\",\"digits\":[\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"],\"grouping\":\"\","
            "\"minus_prefix\":\"\",\"minus_suffix\":\"\",\"notation\":\"decimal\",\"plus_prefix\":\"\",\"plus_suffix\":\"\","
            "\"primary_group\":0,\"secondary_group\":0},"
            "\"b\":{\"decimal\":\"\u066b\",\"digits\":[\"\u0660\",\"\u0661\",\"\u0662\",\"\u0663\",\"\u0664\",\"\u0665\","
            "\"\u0666\",\"\u0667\",\"\u0668\",\"\u0669\"],\"grouping\":\"\u00a0\",\"minus_prefix\":\"\u061c-\","
            "\"minus_suffix\":\"\",\"notation\":\"decimal_or_scientific\",\"plus_prefix\":\"\",\"plus_suffix\":\"\","
            "\"primary_group\":3,\"secondary_group\":3}}");
  PercentParserData percent;
  percent.affix = AffixPolicy::kOmit;
  // Each pattern lists negative, prefix and suffix in that order. The writer keeps the order of
  // the list, so the positive pattern comes out first.
  percent.patterns = {{false, "", "%"}, {true, "-", "%"}};
  std::map<std::string, PercentParserData, std::less<>> percents{{"p", percent}};
  out.clear();
  write_percent_parser_map(percents, out);
  // The first 28 characters end inside the key "number"; the nested number data is left out of
  // this check, and the next one picks up at "patterns" and runs to the closing braces.
  EXPECT_EQ(out.substr(0, 28), "{\"p\":{\"affix\":\"omit\",\"number");
  EXPECT_EQ(out.substr(out.find("\"patterns\"")),
            "\"patterns\":[{\"negative\":false,\"prefix\":\"\",\"suffix\":\"%\"},{\"negative\":true,\"prefix\":\"-\","
            "\"suffix\":\"%\"}]}}");
  out.clear();
  // An empty map still gives a complete JSON object, not an empty text.
  write_percent_parser_map({}, out);
  EXPECT_EQ(out, "{}");
}

}  // namespace
