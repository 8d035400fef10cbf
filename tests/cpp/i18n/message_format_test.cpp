// Messages with typed arguments and rich messages with Slots, on artifacts
// built and loaded here: the argument reading rules, the wire syntaxes, the
// order of the checks, the resolution JSON, the Slot markers through a
// scripted random source, the cut, and the per-call work.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "i18n/artifact/loader.hpp"
#include "i18n/fluent/parser.hpp"
#include "i18n/runtime/message_format.hpp"
#include "i18n/runtime/rich_message.hpp"
#include "i18n/runtime/runtime_bundle.hpp"
#include "i18n/runtime/wire_values.hpp"
#include "support/sha256.hpp"

namespace {

using namespace zarvo::i18n;

// Builds one manifest row with fixed owner and position values, so that rows differ only in
// locale, message id and parameters. The bundle locale also makes the selected path: a row for
// "en" points to app/en.ftl even when it is filed under "fr", which the fallback case in
// ResolutionJson relies on.
ManifestEntry entry(const std::string& bundle_locale, const std::string& id,
                    std::initializer_list<std::pair<const char*, const char*>> parameters = {}) {
  ManifestEntry e;
  e.owner = "app";
  e.owner_source_locale = "en";
  e.definition_path = "app/en.ftl";
  e.definition_end = 1;
  e.definition_line = 1;
  e.definition_column = 1;
  e.bundle_locale = bundle_locale;
  e.internal_id = id;
  // The declared type goes into the contract and the interface under the same name, so the two
  // maps agree on names and types.
  for (const auto& [name, type] : parameters) {
    e.contract[name] = type;
    e.interface[name] = ParameterMetadata{type, true, {{"app/en.ftl", 0, 1, 1, 1, std::nullopt, true}}};
  }
  e.selected_layer = "app";
  e.selected_path = "app/" + bundle_locale + ".ftl";
  return e;
}

// zarvo-empty has a value that is the empty string, while zarvo-nothing has only an attribute and
// no value; the first formats to "" and the second is refused with I18N_ARTIFACT_VALUE.
// zarvo-twice repeats one Slot with no text between, and zarvo-count is one single placeable whose
// variants hold text and a number.
constexpr const char* kEnglish = R"(zarvo-hello = Hello
zarvo-greet = Hi {ZARVO_TEXT($name)}
zarvo-count = {ZARVO_PLURAL($n, exact: "0:exact0") ->
    [exact0] no items
    [one] {NUMBER($n, profile: "default")} item
   *[other] {NUMBER($n, profile: "default")} items
}
zarvo-link = Read {SLOT($link)} or {SLOT($help)}, {ZARVO_TEXT($who)}
zarvo-twice = {SLOT($a)}{SLOT($a)}
zarvo-alone = {SLOT($a)}
zarvo-empty = {""}
zarvo-value = {ZARVO_TEXT($v)}
zarvo-nothing =
    .title = Title
zarvo-ignores = Fixed text
)";

// Fills in a compile result by hand and has it sealed to the text that load() reads. The manifest
// keys are the ids that callers use and the zarvo- names are the messages behind them, so several
// ids can share one message. std::get throws if sealing gives back anything but a string, which
// ends the test there.
std::string sealed(const std::string& english) {
  CompileResult r;
  r.schema_version = 1;
  r.compiler_version = "0.1.0";
  r.artifacts["en"] = english;
  r.artifacts["de"] = "zarvo-hello = Hallo\n";
  auto& en = r.manifest["en"];
  en["hello"] = entry("en", "zarvo-hello");
  en["greet"] = entry("en", "zarvo-greet", {{"name", "str"}});
  en["count"] = entry("en", "zarvo-count", {{"n", "int"}});
  en["link"] = entry("en", "zarvo-link", {{"help", "Slot"}, {"link", "Slot"}, {"who", "str"}});
  en["twice"] = entry("en", "zarvo-twice", {{"a", "Slot"}});
  en["alone"] = entry("en", "zarvo-alone", {{"a", "Slot"}});
  en["empty"] = entry("en", "zarvo-empty");
  // Declares Slot $a although the message is fixed text. The resolved text then holds no marker,
  // and the Slot is reported as missing.
  en["ignores"] = entry("en", "zarvo-ignores", {{"a", "Slot"}});
  // zarvo-value uses $v, which this row does not declare. The cases for this id don't suffer from
  // it, since each of them is refused in the argument checks, before formatting.
  en["typed"] = entry("en", "zarvo-value",
                      {{"d", "Decimal"}, {"i", "int"}, {"s", "scalar"}, {"t", "datetime"}, {"z", "str"}});
  en["odd"] = entry("en", "zarvo-value", {{"v", "float"}});
  // An attribute is looked up under the id and the attribute name joined by a dot, so "hello" with
  // "title" lands on this row. It points to the value of zarvo-hello, hence the result "Hello".
  en["hello.title"] = entry("en", "zarvo-hello");
  r.manifest["de"]["hello"] = entry("de", "zarvo-hello");
  // French has a row but no artifact: the row names the en bundle, so a request for "fr" gives the
  // English text. "fr" still counts among the active locales in the error for an unknown locale.
  r.manifest["fr"]["hello"] = entry("en", "zarvo-hello");
  r.stats = {1, 0, 0, 0, 2};
  r.formats.number["default"] = NumberProfile{};
  return std::get<std::string>(write_sealed_compile_result(std::move(r)));
}

// The loader refuses a manifest that points nowhere, so those entries
// are added after loading.
std::unique_ptr<CompiledRuntime> load(const std::string& english = kEnglish) {
  auto loaded = load_compiled_artifact(sealed(english));
  // ADD_FAILURE records the error but does not stop. The std::get on the next line then throws, so
  // this record is what tells why loading failed.
  if (auto* error = std::get_if<I18nError>(&loaded)) ADD_FAILURE() << error->code << ": " << error->message;
  auto runtime = std::get<std::unique_ptr<CompiledRuntime>>(std::move(loaded));
  // Each of the three rows is broken in one way: "gone" names a message the en bundle lacks,
  // "nobundle" a bundle locale that was not built, and "nothing" a message without a value.
  runtime->manifest["en"]["gone"] = entry("en", "zarvo-gone");
  runtime->manifest["en"]["nobundle"] = entry("xx", "zarvo-hello");
  runtime->manifest["en"]["nothing"] = entry("en", "zarvo-nothing");
  // Comes after the manifest is complete; the test with the hand-made bundle repeats this call
  // after it changes a row.
  index_runtime_outputs(*runtime);
  return runtime;
}

// Folds success and failure into one string, so that a table can compare either with a single
// EXPECT_EQ. An error reads as its code, a colon and its message; a success is the bare text.
std::string outcome(std::variant<MessageResolution, I18nError> result) {
  if (auto* error = std::get_if<I18nError>(&result)) return std::string(error->code) + ": " + error->message;
  return std::get<MessageResolution>(result).text;
}

std::string format(const CompiledRuntime& runtime, std::string_view id, std::string_view args = "{}",
                   std::string_view locale = "en", std::optional<std::string_view> attribute = std::nullopt) {
  return outcome(format_compiled_message(runtime, locale, id, args, attribute));
}

// An int may have a minus but no plus, no leading zero and no "-0", and 100 digits pass, so its
// size is not tied to a machine integer. A decimal does take "-0" and "-0.0", but needs digits on
// both sides of a point and has no exponent.
TEST(WireValues, Syntaxes) {
  // The datetime check looks at the shape and not at the calendar: "T-" and "TZ" pass, while a
  // minus before the T does not count as an offset, and a non-ASCII character refuses the value
  // even after a Z. A slot value needs the 13-character prefix and two more underscores at the
  // end, so 15 characters are enough and the prefix alone is not. A str takes a line break here;
  // format_compiled_message refuses it later as a paragraph boundary. An unknown type is refused
  // whatever its text.
  const std::tuple<const char*, std::string, bool> cases[] = {
      {"int", "0", true}, {"int", "-12", true}, {"int", std::string(100, '7'), true}, {"int", "", false},
      {"int", "-", false}, {"int", "-0", false}, {"int", "007", false}, {"int", "+1", false}, {"int", "1.0", false},
      {"decimal", "0.5", true}, {"decimal", "-0", true}, {"decimal", "-0.0", true}, {"decimal", "10", true},
      {"decimal", "1.", false}, {"decimal", ".5", false}, {"decimal", "01.5", false}, {"decimal", "1.2.3", false},
      {"decimal", "1e3", false},
      {"datetime", "2024-05-01T10:00:00Z", true}, {"datetime", "2024-05-01T10:00:00+02:00", true},
      {"datetime", "2024-05-01T10:00:00", false}, {"datetime", "2024-05-01", false},
      {"datetime", "2024-05-01T10:00:00Z\u00e9", false}, {"datetime", "2024-05-01-T10:00", false},
      {"datetime", "T-", true}, {"datetime", "TZ", true},
      {"slot", "__ZARVO_SLOT___", true}, {"slot", "__ZARVO_SLOT_", false}, {"slot", "__ZARVO_SLOT_x_", false},
      {"slot", "__ZARVO_SLOTxx__", false}, {"str", "\n", true}, {"float", "1", false},
  };
  for (const auto& [type, text, accepted] : cases) {
    EXPECT_EQ(wire_value_accepted(type, text), accepted) << type << " " << text;
  }
}

TEST(MessageArgs, ReadingRules) {
  // Reads the arguments and writes them back, so one string shows the names, their order and the
  // values that were kept. A failure starts with "! ", which sets it apart from written JSON.
  const auto read = [](std::string_view json) -> std::string {
    auto result = read_message_args(json);
    if (auto* failure = std::get_if<zarvo::support::JsonFailure>(&result)) {
      return "! " + internal_json_error(*failure).message;
    }
    std::string out;
    write_message_args(std::get<WireArguments>(result), out);
    return out;
  };
  // Arguments come out in name order and as tagged objects, whichever form they came in. A
  // repeated argument name is accepted and the last one wins: "a" given as str "1" and then as int
  // "3" is kept as int "3". A repeated field inside one argument object is an error instead, as is
  // an array of one or three elements. Escapes are written back as plain UTF-8, and an unpaired
  // surrogate is refused in a name as well as in a value.
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "{}"},
      {" { \"b\" : [\"int\", \"1\"] ,\n \"a\":{\"value\":\"x\",\"type\":\"str\"} } ",
       R"({"a":{"type":"str","value":"x"},"b":{"type":"int","value":"1"}})"},
      {R"({"a":["str","1"],"b":["str","2"],"a":["int","3"]})",
       R"({"a":{"type":"int","value":"3"},"b":{"type":"str","value":"2"}})"},
      {R"({"a":["str","\u00e9\ud83d\ude00"]})", "{\"a\":{\"type\":\"str\",\"value\":\"\u00e9\U0001F600\"}}"},
      {"[]", "! invalid type: sequence, expected a map at line 1 column 1"},
      {R"({"a":{"type":"str"}})", "! missing field `value` at line 1 column 18"},
      {R"({"a":{"type":"str","value":"x","type":"int"}})", "! duplicate field `type` at line 1 column 37"},
      {R"({"a":{"type":"str","value":"x","extra":"y"}})",
       "! unknown field `extra`, expected `type` or `value` at line 1 column 38"},
      {R"({"a":{"type":"str","value":1}})", "! invalid type: integer `1`, expected a string at line 1 column 28"},
      {R"({"a":["str"]})", "! invalid length 1, expected struct TaggedArg with 2 elements at line 1 column 11"},
      {R"({"a":["str","x","y"]})", "! invalid length 3, expected struct TaggedArg with 2 elements at line 1 column 19"},
      {"{} x", "! The document root must not be followed by other values. at line 1 column 3"},
      {R"({"a":["str","\ud800"]})", "! The surrogate pair in string is invalid. at line 1 column 13"},
      {R"({"a":["str","\udc00x"]})", "! The surrogate pair in string is invalid. at line 1 column 21"},
      {R"({"\udc00":["str","x"]})", "! The surrogate pair in string is invalid. at line 1 column 9"},
  };
  for (const auto& [json, expected] : cases) {
    const std::string got = read(json);
    if (std::string_view(expected) == "!") {
      EXPECT_EQ(got.substr(0, 2), "! ") << json;
    } else {
      EXPECT_EQ(got, expected) << json;
    }
  }
}

// The compact form is read without the general reader; a blank after the
// opening brace sends the same text to the general reader, which must agree
// on the list or on the error.
TEST(MessageArgs, CompactFormReadsAsTheGeneralReader) {
  const auto read = [](std::string_view json) -> std::string {
    auto result = read_message_args(json);
    // Only the description is compared, without line and column, because the added blank moves
    // everything after it by one column.
    if (auto* failure = std::get_if<zarvo::support::JsonFailure>(&result)) return "! " + failure->description;
    std::string out;
    write_message_args(std::get<WireArguments>(result), out);
    return out;
  };
  // Each text must start with its opening brace and no blank, since the loop below replaces the
  // first character. Next to plain arguments there are escapes, wrong lengths, trailing text, a
  // trailing comma, DEL and a raw tab. Where "a" comes three times, both readings must agree on
  // which one is kept.
  const char* cases[] = {
      R"({"n":["decimal","1234"]})",
      R"({"b":["str","2"],"a":{"type":"int","value":"3"}})",
      R"({"a":["str","1"],"b":["str","2"],"a":["int","3"],"a":["str",""]})",
      R"({"":["",""]})",
      R"({"a":{"value":"x","type":"str"}})",
      R"({"a":{"type":"str","value":"x","type":"int"}})",
      R"({"a":["str"]})",
      R"({"a":["str","x","y"]})",
      R"({"a":["str","x"]}x)",
      R"({"a":["str","x"],})",
      R"({"a":["str","x\"]})",
      R"({"a":["str","x\\y"]})",
      "{\"a\":[\"str\",\"\u00e9\"]}",
      "{\"a\":[\"str\",\"\x7f\"]}",
      "{\"a\":[\"str\",\"\t\"]}",
  };
  for (const std::string_view json : cases) {
    const std::string general = "{ " + std::string(json.substr(1));
    EXPECT_EQ(read(json), read(general)) << json;
  }
}

TEST(MessageFormat, ResultsAndTheOrderOfChecks) {
  const auto runtime = load();
  const auto& r = *runtime;
  EXPECT_EQ(format(r, "hello"), "Hello");
  EXPECT_EQ(format(r, "hello", "{}", "de"), "Hallo");
  EXPECT_EQ(format(r, "greet", R"({"name":["str","Ann"]})"), "Hi \u2068Ann\u2069");
  // An exact key goes before the plural category: 0 is "other" in English, yet it picks [exact0].
  // The message is one placeable and gets no isolates of its own, while the number stands beside
  // text in its variant and is put between U+2068 and U+2069. 1234 takes the default variant and
  // is grouped to 1,234.
  EXPECT_EQ(format(r, "count", R"({"n":["int","0"]})"), "no items");
  EXPECT_EQ(format(r, "count", R"({"n":["int","1"]})"), "\u20681\u2069 item");
  EXPECT_EQ(format(r, "count", R"({"n":["int","1234"]})"), "\u20681,234\u2069 items");
  EXPECT_EQ(format(r, "empty"), "");
  // Several rows hold more than one fault, and the expected error tells which check runs first.
  // "missing" with broken JSON fails on the lookup, and a text with both U+2066 and a line break
  // fails on the bidi rule. The "typed" rows mend one fault at a time: first the tag of $d, then
  // the value of $i, the tag of $s, the value of $s and the value of $t. So tag and value of one
  // argument are both checked before the next name is looked at.
  const std::tuple<const char*, const char*, const char*> refused[] = {
      {"hello", "{\"x\":[\"str\",\"1\"]}",
       R"(I18N_ARGUMENT_SET: message "hello" expected args {}, got {"x"})"},
      {"greet", "{}", R"(I18N_ARGUMENT_SET: message "greet" expected args {"name"}, got {})"},
      {"missing", "{", R"(I18N_OUTPUT_MISSING: no compiled output "missing" for "en")"},
      {"greet", "{", "I18N_ARGUMENT_JSON: invalid message args: Missing a name for object member. at line 1 column 1"},
      // The set comes before any argument's own check.
      {"greet", R"({"name":["int","x"],"other":["str","\u2066"]})",
       R"(I18N_ARGUMENT_SET: message "greet" expected args {"name"}, got {"name", "other"})"},
      {"greet", R"({"name":["int","1"]})", R"(I18N_ARGUMENT_TAG: $name expects wire type "str", got "int")"},
      {"greet", R"({"name":["str","a\u2066\nb"]})", "I18N_ARGUMENT_BIDI: $name contains a prohibited bidi-control character"},
      {"greet", R"({"name":["str","a\u2029b"]})", "I18N_ARGUMENT_PARAGRAPH: $name contains a paragraph boundary"},
      {"greet", R"({"name":["str","a\u0085"]})", "I18N_ARGUMENT_PARAGRAPH: $name contains a paragraph boundary"},
      {"count", R"({"n":["int","-0"]})", "I18N_ARGUMENT_VALUE: $n has an invalid int wire value"},
      // Arguments are checked in byte order of name: d before i before s.
      {"typed", R"({"t":["datetime","x"],"s":["datetime","1"],"i":["int","01"],"d":["str","1"],"z":["str",""]})",
       R"(I18N_ARGUMENT_TAG: $d expects wire type "decimal", got "str")"},
      {"typed", R"({"t":["datetime","x"],"s":["datetime","1"],"i":["int","01"],"d":["decimal","1"],"z":["str",""]})",
       "I18N_ARGUMENT_VALUE: $i has an invalid int wire value"},
      {"typed", R"({"t":["datetime","x"],"s":["datetime","1"],"i":["int","1"],"d":["decimal","1"],"z":["str",""]})",
       R"(I18N_ARGUMENT_TAG: $s expects a safe scalar wire type, got "datetime")"},
      {"typed", R"({"t":["datetime","x"],"s":["int","1.5"],"i":["int","1"],"d":["decimal","1"],"z":["str",""]})",
       "I18N_ARGUMENT_VALUE: $s has an invalid scalar wire value"},
      {"typed", R"({"t":["datetime","x"],"s":["decimal","1.5"],"i":["int","1"],"d":["decimal","1"],"z":["str",""]})",
       "I18N_ARGUMENT_VALUE: $t has an invalid datetime wire value"},
      {"odd", R"({"v":["str","1"]})", R"(I18N_ARGUMENT_TYPE_UNSUPPORTED: unsupported source type "float" for $v)"},
      {"nobundle", "{}", "I18N_ARTIFACT_BUNDLE: manifest points to a missing bundle"},
      {"gone", "{}", "I18N_ARTIFACT_MESSAGE: manifest points to a missing message"},
      {"nothing", "{}", "I18N_ARTIFACT_VALUE: linked internal message has no value"},
  };
  for (const auto& [id, args, expected] : refused) EXPECT_EQ(format(r, id, args), expected) << id << " " << args;
  // Tab and U+2028 are no paragraph boundaries; the typed values reach the
  // message unchanged.
  EXPECT_EQ(format(r, "greet", R"({"name":["str","a\tb\u2028c"]})"), "Hi \u2068a\tb\u2028c\u2069");
  // Locale keys are matched byte for byte; a locale that is not compiled
  // is told which are.
  EXPECT_EQ(format(r, "hello", "{}", "EN"),
            R"(I18N_OUTPUT_MISSING: no compiled output "hello" for "EN" (active locales: "de", "en", "fr"))");
  EXPECT_EQ(format(r, "hello", "{}", "en", "title"), "Hello");
  // The joined id is quoted with its line break escaped, so the error stays on one line.
  EXPECT_EQ(format(r, "hello", "{}", "en", "x\ny"), "I18N_OUTPUT_MISSING: no compiled output \"hello.x\\ny\" for \"en\"");
}

TEST(MessageFormat, ResolutionJson) {
  const auto runtime = load();
  const auto json = [&](std::string_view locale) {
    auto result = format_compiled_message(*runtime, locale, "hello", "{}", std::nullopt);
    return resolution_json(std::get<MessageResolution>(result));
  };
  EXPECT_EQ(json("de"), R"({"text":"Hallo","requested_locale":"de","selected_locale":"de","owner":"app",)"
                        R"("owner_source_locale":"en","selected_layer":"app","selected_path":"app/de.ftl",)"
                        R"("used_fallback":false})");
  // The requested locale comes from the call, the selected locale and path from the row that was
  // found. "fr" and "en" differ here, which makes used_fallback true; for "de" they are equal.
  EXPECT_EQ(json("fr"), R"({"text":"Hello","requested_locale":"fr","selected_locale":"en","owner":"app",)"
                        R"("owner_source_locale":"en","selected_layer":"app","selected_path":"app/en.ftl",)"
                        R"("used_fallback":true})");
}

// A function's failure reaches the error list: the message is refused,
// never shortened. The compiler makes this hard to reach, so the bundle is
// made by hand.
TEST(MessageFormat, AFailingFunctionIsAFormatError) {
  auto runtime = load();
  auto registry = runtime->formats;
  // The loaded formats hold only the profile "default", so NUMBER() fails on "nope" although
  // ZARVO_TEXT() before it succeeds.
  auto built = build_runtime_bundle("en",
                                    "zarvo-hello = Hi {ZARVO_TEXT($name)} and {NUMBER($n, profile: \"nope\")}!\n"
                                    "zarvo-greet = {SLOT($name)}\n",
                                    registry);
  // The assignment destroys the loaded en bundle. The new one holds only zarvo-hello and
  // zarvo-greet, so the other English rows have no message behind them for the rest of this test.
  runtime->bundles["en"] = std::get<std::unique_ptr<fluent::Bundle>>(std::move(built));
  // The row has to declare both arguments, or the argument set check would refuse the call before
  // the message is formatted. "greet" keeps its loaded row, because its only parameter is still
  // $name.
  runtime->manifest["en"]["hello"] = entry("en", "zarvo-hello", {{"n", "int"}, {"name", "str"}});
  index_runtime_outputs(*runtime);
  EXPECT_EQ(format(*runtime, "hello", R"({"name":["str","x"],"n":["int","1"]})"),
            "I18N_FORMAT: message format failed: [Function failed: NUMBER()]");
  EXPECT_EQ(format(*runtime, "greet", R"({"name":["str","plain"]})"),
            "I18N_FORMAT: message format failed: [Function failed: SLOT()]");
}

// Bytes drawn from a script; past its end, a fixed failure.
class ScriptedRandom final : public RandomSource {
 public:
  std::deque<MarkerBytes> script;
  // Counts failed draws too, so a count of 0 proves that the source was not asked at all.
  int draws = 0;
  // No value means success; a string is the reason of the failure, and it ends up in the
  // I18N_RANDOM message. On failure the bytes are left as they were.
  std::optional<std::string> fill(MarkerBytes& bytes) override {
    ++draws;
    if (script.empty()) return std::string("no entropy left");
    bytes = script.front();
    script.pop_front();
    return std::nullopt;
  }
};

MarkerBytes bytes_of(uint8_t b) {
  MarkerBytes bytes;
  bytes.fill(b);
  return bytes;
}

// A marker follows from the drawn bytes and the digest of the Slot name. A test can therefore work
// out which marker a scripted draw will give a Slot, and plant it in a catalog or an argument
// beforehand.
std::string marker_of(uint8_t b, std::string_view name) {
  return slot_marker(bytes_of(b), zarvo::support::sha256_hex(name));
}

struct Rich {
  // Borrowed, so the runtime must outlive this object.
  const CompiledRuntime& runtime;
  // Kept between calls, so that later calls use the index the first one made.
  CatalogMarkerWindows windows;
  std::string operator()(RandomSource& random, std::string_view id, std::string_view args, std::string_view slots,
                         uint64_t* steps = nullptr) {
    auto result = resolve_rich_json(runtime, windows, random, "en", id, args, slots, std::nullopt, steps);
    if (auto* error = std::get_if<I18nError>(&result)) return std::string(error->code) + ": " + error->message;
    const std::string& json = std::get<std::string>(result);
    // Drops the locale and owner fields that ResolutionJson covers. The closing brace goes with
    // them, which is why the expected strings end in "]".
    return json.substr(0, json.find(",\"requested_locale\""));
  }
};

TEST(RichMessage, SegmentsAndRefusals) {
  const auto runtime = load();
  Rich rich{*runtime, {}};
  SystemRandom system;
  EXPECT_EQ(marker_of(0xab, "a").size(), kSlotMarkerLength);
  // The Slot names form a set: "link" given twice is accepted. The segments follow the message,
  // not the list, and the isolates around $who stay in the text while the Slots leave none behind.
  EXPECT_EQ(rich(system, "link", R"({"who":["str","Bo"]})", R"(["link","help","link"])"),
            R"({"segments":[{"type":"text","value":"Read "},{"type":"slot","name":"link"},)"
            R"({"type":"text","value":" or "},{"type":"slot","name":"help"},)"
            "{\"type\":\"text\",\"value\":\", \u2068Bo\u2069\"}]");
  EXPECT_EQ(rich(system, "alone", "{}", R"(["a"])"), R"({"segments":[{"type":"slot","name":"a"}])");
  EXPECT_EQ(rich(system, "twice", "{}", R"(["a"])"),
            R"({"segments":[{"type":"slot","name":"a"},{"type":"slot","name":"a"}])");
  EXPECT_EQ(rich(system, "hello", "{}", "[]"), R"({"segments":[{"type":"text","value":"Hello"}])");
  // An empty text gives no segments at all, not one text segment with an empty value.
  EXPECT_EQ(rich(system, "empty", "{}", "[]"), R"({"segments":[])");
  EXPECT_EQ(rich(system, "ignores", "{}", R"(["a"])"),
            "I18N_REQUIRED_SLOT_MISSING: resolved rich message omitted required Slot $a");

  // Everything that fails without randomness fails before a draw.
  ScriptedRandom none;
  // Here too the rows show the order: the lookup, then the list of Slot names, its comparison with
  // the declared Slots, and the collision with arguments. The last row also lacks $who, yet the
  // collision is what gets reported.
  const std::tuple<const char*, const char*, const char*, const char*> refused[] = {
      {"missing", "{}", "[]", R"(I18N_OUTPUT_MISSING: no compiled output "missing" for "en")"},
      {"link", "{}", "{}", "I18N_SLOT_NAMES_JSON: invalid Slot-name set: invalid type: map, expected a sequence at line 1 column 1"},
      {"link", "{}", R"(["a",1])", "I18N_SLOT_NAMES_JSON: invalid Slot-name set: invalid type: integer `1`, expected a string at line 1 column 6"},
      {"link", "{}", R"(["\ud800"])", "I18N_SLOT_NAMES_JSON"},
      {"link", "{}", R"(["link"])", R"(I18N_SLOT_SET: message "link" expected Slots {"help", "link"}, got {"link"})"},
      {"link", "{", R"(["link","help"])", "I18N_ARGUMENT_JSON"},
      {"link", R"({"link":["str","x"]})", R"(["link","help"])",
       "I18N_SLOT_ARGUMENT_COLLISION: Slot names must not also appear in scalar message arguments"},
  };
  for (const auto& [id, args, slots, expected] : refused) {
    // Compares only as much as the row gives, so a row may hold just the error code.
    EXPECT_EQ(rich(none, id, args, slots).substr(0, std::string_view(expected).size()), expected) << id << args << slots;
  }
  EXPECT_EQ(none.draws, 0);
  EXPECT_EQ(rich(none, "alone", "{}", R"(["a"])"), "I18N_RANDOM: could not create a Slot marker: no entropy left");
  // The scalar arguments are checked after the markers are made.
  ScriptedRandom script;
  script.script = {bytes_of(1), bytes_of(2)};
  EXPECT_EQ(rich(script, "link", R"({"who":["str","a\nb"]})", R"(["help","link"])"),
            "I18N_ARGUMENT_PARAGRAPH: $who contains a paragraph boundary");
}

TEST(RichMessage, MarkersNeverMeetCatalogOrArgumentText) {
  // The catalog's own text holds the marker of bytes 1; an argument holds
  // the marker of bytes 2 inside other text.
  const std::string english = std::string(kEnglish) + "zarvo-holds = " + marker_of(1, "help") + "\n";
  const auto runtime = load(english);
  Rich rich{*runtime, {}};
  ScriptedRandom script;
  // "help" draws first: bytes 1 give the marker in the catalog and are dropped, bytes 3 are kept.
  // Then "link" draws bytes 2, whose marker is inside $who, and keeps bytes 4. That makes four
  // draws, and the marker inside the argument comes out as ordinary text.
  script.script = {bytes_of(1), bytes_of(3), bytes_of(2), bytes_of(4)};
  const std::string args = "{\"who\":[\"str\",\"x" + marker_of(2, "link") + "y\"]}";
  const std::string json = rich(script, "link", args, R"(["help","link"])");
  EXPECT_EQ(script.draws, 4);
  EXPECT_EQ(json, "{\"segments\":[{\"type\":\"text\",\"value\":\"Read \"},{\"type\":\"slot\",\"name\":\"link\"},"
                  "{\"type\":\"text\",\"value\":\" or \"},{\"type\":\"slot\",\"name\":\"help\"},"
                  "{\"type\":\"text\",\"value\":\", \u2068x" + marker_of(2, "link") + "y\u2069\"}]");
  // A marker equal to an earlier Slot's (other name, so other digest) is
  // impossible; the same bytes for two Slots give two markers.
  EXPECT_NE(marker_of(3, "help"), marker_of(3, "link"));

  // 32 colliding draws exhaust one Slot.
  ScriptedRandom colliding;
  // One entry more than the limit, so that the loop has to stop by its own count and not because
  // the script ran out.
  for (int i = 0; i < kSlotMarkerAttempts + 1; ++i) colliding.script.push_back(bytes_of(1));
  EXPECT_EQ(rich(colliding, "link", R"({"who":["str","a"]})", R"(["help","link"])"),
            "I18N_SLOT_MARKER_COLLISION: could not create a collision-free Slot marker");
  EXPECT_EQ(colliding.draws, kSlotMarkerAttempts);
}

TEST(RichMessage, CutIsOnePassAndMissingSlotsInNameOrder) {
  std::vector<SlotMarker> slots = {{"a", marker_of(1, "a")}, {"b", marker_of(2, "b")}};
  const std::string m1 = slots[0].marker;
  const std::string m2 = slots[1].marker;
  // Writes a Slot as its name in angle brackets and a text segment in square brackets, so the
  // places of the cuts can be seen. The slot list is captured by reference; clearing it further
  // down changes what later calls look for.
  const auto cut = [&](const std::string& text) -> std::string {
    auto result = resolve_rich_message(text, slots);
    if (auto* error = std::get_if<I18nError>(&result)) return error->message;
    std::string out;
    for (const auto& segment : std::get<std::vector<RichSegment>>(result)) {
      out += segment.slot ? "<" + std::string(segment.text) + ">" : "[" + std::string(segment.text) + "]";
    }
    return out;
  };
  EXPECT_EQ(cut(m1 + "x" + m2 + m1), "<a>[x]<b><a>");
  // A prefix that is no marker stays text, also when a marker follows
  // inside it.
  EXPECT_EQ(cut("__ZARVO_SLOT_" + m2 + "__ZARVO_SLOT_" + m1.substr(0, 50) + m1),
            "[__ZARVO_SLOT_]<b>[__ZARVO_SLOT_" + m1.substr(0, 50) + "]<a>");
  EXPECT_EQ(cut("x" + m2), "resolved rich message omitted required Slot $a");
  // Both Slots are missing here, and the first in the list is the one named.
  EXPECT_EQ(cut("x"), "resolved rich message omitted required Slot $a");
  slots.clear();
  EXPECT_EQ(cut(""), "");
}

std::string big_catalog(size_t bytes) {
  std::string english = kEnglish;
  std::string filler = "zarvo-filler-0 = " + marker_of(9, "x") + " text\n";
  // Goes on until the size is reached, so the catalog is at most one line too long. The byte for
  // the marker wraps after 255, but the message ids use the full counter and stay distinct. A bare
  // prefix stands right before each marker, which gives the index false starts as well as real
  // markers.
  for (size_t i = 0; english.size() < bytes; ++i) {
    english += "zarvo-filler-" + std::to_string(i) + " = __ZARVO_SLOT_" + marker_of(static_cast<uint8_t>(i), "x") + "\n";
  }
  return english;
}

// The catalog's windows are indexed once; a call then costs the same on a
// 1 MB and a 2 MB catalog.
TEST(RichMessage, PerCallWorkDoesNotGrowWithTheCatalog) {
  uint64_t per_call[2] = {0, 0};
  uint64_t index[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    // The shift gives 1,048,576 bytes in the first round and twice that in the second.
    const auto runtime = load(big_catalog(size_t{1} << (20 + k)));
    Rich rich{*runtime, {}};
    // Builds the index before the measured call, so its cost is counted apart from the per-call
    // steps.
    rich.windows.of(*runtime, &index[k]);
    SystemRandom system;
    EXPECT_EQ(rich(system, "alone", "{}", R"(["a"])", &per_call[k]), R"({"segments":[{"type":"slot","name":"a"}])");
  }
  EXPECT_EQ(per_call[0], per_call[1]);
  // Twice the text must cost more than 1.9 times the index work. This also shows that the work
  // depending on the catalog is really counted, so the equal per-call numbers mean something.
  EXPECT_GT(index[1], index[0] * 19 / 10);
}

}  // namespace
