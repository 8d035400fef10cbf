// Number formatting by profile, the module's Fluent functions and the
// runtime bundles, end to end through the resolver.
#include <gtest/gtest.h>
#include <unicode/numfmt.h>

#include <memory>
#include <random>

#include "i18n/format/number_format.hpp"
#include "i18n/runtime/fluent_functions.hpp"
#include "i18n/runtime/runtime_bundle.hpp"
#include "support/text_excerpt.hpp"

namespace {

using namespace zarvo::i18n;
using fluent::FluentValue;
using fluent::NamedValue;

// Checks number formatting at three levels: the formatter called directly with a locale, profile
// and value, the function objects that wrap it for Fluent, and whole bundles that call those
// functions from messages. Expected texts are literals, the output of ICU's older API, or the
// result of a formatter built afresh. The registry made here holds a default and a
// scientific-input profile, and each call builds a new one, so tests share nothing. Errors from
// the formatter and the bundle builder are compared as code and message, while a Fluent function
// only yields an error value, which the resolver then reports by function name.
std::shared_ptr<const FormatRegistrySpec> registry() {
  auto spec = std::make_shared<FormatRegistrySpec>();
  spec->number["default"] = NumberProfile{};
  spec->number["sci"] = NumberProfile{NumberInputProfile{NumberNotation::kDecimalOrScientific}};
  return spec;
}

// An error is written as "CODE: message", so one expected string per row covers both success and
// failure.
std::string formatted(std::string_view locale, std::string_view profile, std::string_view value) {
  auto result = format_number_with_profile(registry()->number, locale, profile, value);
  if (auto* error = std::get_if<I18nError>(&result)) return std::string(error->code) + ": " + error->message;
  return std::get<std::string>(result);
}

TEST(NumberByProfile, ChecksAndShownDigits) {
  // The last rows fix the order of the checks: profile, then locale, then value. With all three
  // wrong only the profile is reported, and with a good profile the locale comes next. Shown
  // digits follow the exponent: "1.50e1" has two decimals moved by one place, which leaves "15.0".
  // Profile names are matched by exact letter case, unlike locales.
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      {"en", "default", "1.50", "1.50"},
      {"en", "default", "1234567.891", "1,234,567.891"},
      {"en", "default", "1e3", "1,000"},
      {"en", "default", "1.50e1", "15.0"},
      {"en", "default", "+1", "+1"},
      {"en", "default", "-0", "-0"},
      {"en", "default", "007", "7"},  // typed leading zeros are not shown
      {"en", "default", "00012", "12"},
      {"en", "default", "0.30000", "0.30000"},
      {"en", "sci", "1234.5", "1,234.5"},  // input settings do not change output
      {"EN-us", "default", "2", "2"},       // letter case is not significant
      {"en", "Default", "1", "I18N_FORMAT_PROFILE_UNKNOWN: unknown number format profile \"Default\""},
      {"x y", "nope", "bad", "I18N_FORMAT_PROFILE_UNKNOWN: unknown number format profile \"nope\""},
      {"x y", "default", "bad", "I18N_FORMAT_LOCALE: invalid format locale \"x y\": The given language subtag is invalid"},
      {"en-Latn-Latn", "default", "1", "I18N_FORMAT_LOCALE: invalid format locale \"en-Latn-Latn\": Invalid subtag"},
      {"en", "default", "1,5", "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"1,5\": Failed to parse the input string"},
      {"en", "default", "1e40000",
       "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"1e40000\": Magnitude or number of digits exceeded"},
  };
  for (const auto& [locale, profile, value, expected] : cases) {
    EXPECT_EQ(formatted(locale, profile, value), expected) << locale << " " << value;
  }
}

TEST(NumberByProfile, IcuDigitCap) {
  // This value has 999 fraction digits, 998 zeros and a 1, and is the longest that still formats.
  // The next one has 1000 and is refused with the value's error code.
  const std::string fits = "0." + std::string(998, '0') + "1";
  EXPECT_EQ(formatted("en", "default", fits), fits);
  // More fraction digits than ICU shows are the value's fault.
  const std::string past = "0." + std::string(999, '0') + "1";
  EXPECT_EQ(formatted("en", "default", past),
            "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"" + zarvo::support::excerpt(past) +
                "\": Magnitude or number of digits exceeded");
  // 1E-1000 also needs 1000 fraction digits. Only the error code is compared, and it is exactly 24
  // characters long.
  EXPECT_EQ(formatted("en", "default", "1E-1000").substr(0, 24), "I18N_FORMAT_NUMBER_VALUE");
  EXPECT_EQ(formatted("en", "default", "0E999"), "0");  // no zero fill: leading zeros are not shown
  // The longest integer the decimal holds formats whole.
  const std::string longest = formatted("en", "default", "1e32766");
  // 1e32766 has 32767 digits, and one comma for each full group of three after the first digit
  // makes 32766 / 3 = 10922. As 32766 divides evenly by 3, a single digit stands before the first
  // comma.
  EXPECT_EQ(longest.size(), 32767u + 32766u / 3);
  EXPECT_EQ(longest.substr(0, 8), "1,000,00");
}

// CLDR data: compared with ICU's own answer through its older formatting API.
TEST(NumberByProfile, LocaleDataAgreesWithIcu) {
  // The locales differ in digits, separators and grouping: hi and en-IN group by two digits above
  // the thousands, and the nu extension overrides the locale's own digits in both directions.
  for (const char* locale : {"ar", "hi", "de", "fr", "ar-u-nu-latn", "en-u-nu-arab", "th-u-nu-thai", "en-IN"}) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icu_locale = icu::Locale::forLanguageTag(locale, status);
    std::unique_ptr<icu::NumberFormat> legacy(icu::NumberFormat::createInstance(icu_locale, status));
    ASSERT_TRUE(U_SUCCESS(status)) << locale;
    // Minimum and maximum are both set to 2 to match the two decimals shown in the input. The
    // fraction .25 is exact in binary, so the older API gets the same value although it takes a
    // double.
    legacy->setMinimumFractionDigits(2);
    legacy->setMaximumFractionDigits(2);
    icu::UnicodeString text;
    legacy->format(-1234567.25, text);
    std::string expected;
    text.toUTF8String(expected);
    EXPECT_EQ(formatted(locale, "default", "-1234567.25"), expected) << locale;
  }
}

TEST(NumberByProfile, PreparedEqualsFresh) {
  const char* locales[] = {"en", "de", "fr", "ar", "hi", "ja", "ru", "pt-BR", "es", "it", "nl", "pl", "tr", "sv",
                           "fa", "bn", "th-u-nu-thai", "en-IN", "de-CH", "ar-u-nu-latn"};
  // The fixed seed gives the same sequence on every run, so a failing text can be reproduced.
  std::mt19937 random(99);
  for (const char* locale : locales) {
    UErrorCode status = U_ZERO_ERROR;
    // One set of prepared formatters serves all 200 values of a locale, so anything left over from
    // an earlier value would show up as a difference from the fresh formatter.
    const PreparedNumberFormats formats(icu::Locale::forLanguageTag(locale, status));
    for (int round = 0; round < 200; ++round) {
      std::string text;
      // Remainders 0 and 3 add no sign, so about half of the texts are unsigned and a quarter each
      // carry a minus or a plus.
      const int sign = static_cast<int>(random() % 4);
      if (sign == 1) text += '-';
      if (sign == 2) text += '+';
      if (random() % 5 == 0) text += '0';
      text += std::to_string(random() % 10000000);
      if (random() % 2) {
        text += '.';
        // The countdown includes zero, so 1 to 8 digits follow the point and the text never ends
        // in a bare point.
        for (int k = static_cast<int>(random() % 8); k >= 0; --k) text += static_cast<char>('0' + random() % 10);
      }
      // The exponent runs from -4 to 4, so the decimal point moves both ways and some integers
      // gain fraction digits.
      if (random() % 6 == 0) text += "e" + std::to_string(static_cast<int>(random() % 9) - 4);
      const auto value = std::get<zarvo::support::ExactDecimal>(zarvo::support::ExactDecimal::parse(text));
      ASSERT_EQ(formats.format(value), formats.format_fresh(value)) << locale << " " << text;
    }
  }
}

TEST(FluentFunctions, ValueText) {
  // The 3 asks for three fraction digits, but the text ignores it: 1.0 gives "1", not "1.000".
  // Large values are written in full without an exponent, and negative zero keeps its sign.
  const std::pair<double, const char*> numbers[] = {
      {1.0, "1"}, {0.5, "0.5"}, {-0.0, "-0"}, {std::nan(""), "NaN"}, {1.0 / 0.0, "inf"}, {-1.0 / 0.0, "-inf"},
      {1e21, "1000000000000000000000"}};
  for (const auto& [value, text] : numbers) EXPECT_EQ(fluent_value_to_text(FluentValue::of_number(value, 3)), text);
  EXPECT_EQ(fluent_value_to_text(FluentValue::of_text("x")), "x");
  EXPECT_FALSE(fluent_value_to_text(FluentValue::none()));
  EXPECT_FALSE(fluent_value_to_text(FluentValue::error()));
  const std::vector<NamedValue> named = {{"a", FluentValue::none()}, {"b", FluentValue::of_number(2)}};
  // An option that is present but holds no value reads the same as a missing one. Names are
  // compared by exact letter case, so "B" does not find b.
  EXPECT_FALSE(named_option_text(named, "a"));
  EXPECT_EQ(named_option_text(named, "b"), "2");
  EXPECT_FALSE(named_option_text(named, "B"));
}

TEST(FluentFunctions, CanonicalExactValue) {
  // The canonical form lets equal values be compared as text: trailing fraction zeros go, and so
  // does the sign of zero. The zero of "10" stays because it belongs to the integer part.
  const std::pair<const char*, const char*> cases[] = {{"1.50", "1.5"}, {"2.000", "2"}, {"-0.50", "-0.5"},
                                                        {"-0", "0"},     {"-0.00", "0"},  {"10", "10"}};
  for (const auto& [text, canonical] : cases) EXPECT_EQ(canonical_exact_value(text), canonical) << text;
  // Only plain decimals are taken: a leading zero, an exponent, a plus sign, or no digits on one
  // side of the point gives no value.
  for (const char* text : {"01", "1e3", "+1", ".5", "1.", ""}) EXPECT_FALSE(canonical_exact_value(text)) << text;
}

// The marker keeps a failure apart from an empty text, which is a proper result for an exact entry
// such as "2:".
std::string fluent_value_text(const FluentValue& value) {
  return value.kind == FluentValue::Kind::kError ? "<error>" : value.text;
}

TEST(FluentFunctions, TextSlotAndNumber) {
  auto call = [](auto function, std::vector<FluentValue> positional, std::vector<NamedValue> named = {}) {
    return fluent_value_text(function(positional, named));
  };
  const auto text = [&](std::vector<FluentValue> p, std::vector<NamedValue> n = {}) { return call(zarvo_text, p, n); };
  // The result is wrapped in U+2068 and U+2069, which isolate its direction from the text around
  // it. A paragraph separator ends an isolate early, so U+2029, U+0085 and LF are refused, while
  // the line separator U+2028 does not and passes. The override U+202E is refused as well.
  EXPECT_EQ(text({FluentValue::of_text("a\u2028b")}), "\u2068a\u2028b\u2069");
  EXPECT_EQ(text({FluentValue::of_text("a\u2029b")}), "<error>");
  EXPECT_EQ(text({FluentValue::of_text("a\u0085")}), "<error>");
  EXPECT_EQ(text({FluentValue::of_text("a\n")}), "<error>");
  EXPECT_EQ(text({FluentValue::of_text("\u202e")}), "<error>");
  EXPECT_EQ(text({FluentValue::of_number(2.5)}), "\u20682.5\u2069");
  // Surplus positional arguments are ignored, but a named argument makes the call fail.
  EXPECT_EQ(text({FluentValue::of_text("a"), FluentValue::of_text("ignored")}), "\u2068a\u2069");
  EXPECT_EQ(text({}), "<error>");
  EXPECT_EQ(text({FluentValue::of_text("a")}, {{"x", FluentValue::of_text("y")}}), "<error>");
  EXPECT_EQ(text({FluentValue::none()}), "<error>");

  // A slot marker comes back unchanged and without isolation marks, unlike the result of
  // zarvo_text.
  const auto slot = [&](std::string marker) { return call(zarvo_slot, {FluentValue::of_text(marker)}); };
  EXPECT_EQ(slot("__ZARVO_SLOT_1__"), "__ZARVO_SLOT_1__");
  // The prefix "__ZARVO_SLOT_" and the closing "__" share one underscore here, so the marker
  // passes without anything between them.
  EXPECT_EQ(slot("__ZARVO_SLOT__"), "__ZARVO_SLOT__");  // prefix and "__" tested apart
  EXPECT_EQ(slot("__ZARVO_SLOT_"), "<error>");
  EXPECT_EQ(slot("__ZARVO_SLOT_1"), "<error>");
  EXPECT_EQ(slot("x__ZARVO_SLOT_1__"), "<error>");

  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale en = icu::Locale::forLanguageTag("en", status);
  // Prepared formatters alone, and the learned shape with them: the same texts.
  const auto prepared = std::make_shared<const PreparedNumberFormats>(en);
  // The two objects differ only in the learned shape, which is null in the first, so the loop
  // below holds both ways of formatting to the same texts and the same failures.
  const NumberFunction prepared_only{registry(), "en", prepared, nullptr};
  const NumberFunction learned{registry(), "en", prepared, std::make_shared<const LearnedNumberShape>(en)};
  const auto profile = [](const char* name) { return NamedValue{"profile", FluentValue::of_text(name)}; };
  for (const NumberFunction* number : {&prepared_only, &learned}) {
    EXPECT_EQ(call(*number, {FluentValue::of_text("1234.50")}, {profile("default")}), "\u20681,234.50\u2069");
    EXPECT_EQ(call(*number, {FluentValue::of_text("-0.001")}, {profile("default")}), "\u2068-0.001\u2069");
    EXPECT_EQ(call(*number, {FluentValue::of_number(3), FluentValue::of_text("x")}, {profile("default")}),
              "\u20683\u2069");
    EXPECT_EQ(call(*number, {FluentValue::of_text("1")}, {profile("nope")}), "<error>");
    EXPECT_EQ(call(*number, {FluentValue::of_text("1,5")}, {profile("default")}), "<error>");
    // The profile is required, and it must be the only named argument: leaving it out fails, and
    // so does adding another name beside it.
    EXPECT_EQ(call(*number, {FluentValue::of_text("1")}), "<error>");
    EXPECT_EQ(call(*number, {FluentValue::of_text("1")}, {{"a", FluentValue::of_text("b")}, profile("default")}),
              "<error>");
  }
  // With neither prepared formatters nor a learned shape, the function has only the locale text to
  // work from, and a malformed one ends in an error value.
  const NumberFunction bad_locale{registry(), "x y", nullptr, nullptr};
  EXPECT_EQ(call(bad_locale, {FluentValue::of_text("1")}, {profile("default")}), "<error>");
}

TEST(FluentFunctions, Plural) {
  UErrorCode status = U_ZERO_ERROR;
  auto loaded = fluent::PluralRules::load(icu::Locale::forLanguageTag("en", status));
  const PluralFunction plural{std::get<std::shared_ptr<const fluent::PluralRules>>(loaded)};
  const auto call = [&](const char* value, const char* exact = nullptr, const char* mode = nullptr,
                        const char* other = nullptr) {
    std::vector<NamedValue> named;
    if (exact != nullptr) named.push_back({"exact", FluentValue::of_text(exact)});
    if (mode != nullptr) named.push_back({"mode", FluentValue::of_text(mode)});
    // The extra name goes to the front to keep the list in name order, as the resolver delivers
    // it: bogus, exact, mode.
    if (other != nullptr) named.insert(named.begin(), {other, FluentValue::of_text("x")});
    return fluent_value_text(plural(std::vector<FluentValue>{FluentValue::of_text(value)}, named));
  };
  // Exact keys match by value, so "1.0" finds the key 1, although the same text without an exact
  // list gets the category "other" further down.
  EXPECT_EQ(call("1.0", "1:exact-one"), "exact-one");
  // The list is read from left to right and stops at the first match. For 0 the entry without a
  // colon is never reached; for 1 it comes before the match and fails the call.
  EXPECT_EQ(call("0", "0:a,bad,1:b"), "a");
  EXPECT_EQ(call("1", "0:a,bad,1:b"), "<error>");
  // A key that is not a decimal is passed over when its entry has a colon. Only the first colon
  // separates key from result, so the next case returns "a:b".
  EXPECT_EQ(call("2", "1.2.3:x,2:y"), "y");
  EXPECT_EQ(call("2", "2:a:b"), "a:b");
  EXPECT_EQ(call("2", "2:"), "");
  EXPECT_EQ(call("2", ""), "<error>");
  // The mode is looked at only after no exact entry has matched, so an unknown mode does no harm
  // on a hit and fails on a miss.
  EXPECT_EQ(call("2", "2:hit", "weird"), "hit");
  EXPECT_EQ(call("2", "3:miss", "weird"), "<error>");
  EXPECT_EQ(call("01"), "<error>");
  EXPECT_EQ(call("1e3"), "<error>");
  EXPECT_EQ(call("2", nullptr, "ordinal"), "two");
  EXPECT_EQ(call("2"), "other");
  EXPECT_EQ(call("1"), "one");
  EXPECT_EQ(call("1.0"), "other");  // shown fraction digits count
  EXPECT_EQ(call("1", "1:x", nullptr, "bogus"), "<error>");  // names are checked before all else
  EXPECT_EQ(fluent_value_text(plural(std::vector<FluentValue>{}, std::vector<NamedValue>{})), "<error>");
}

std::unique_ptr<fluent::Bundle> bundle_of(std::string_view key, std::string_view source) {
  auto built = build_runtime_bundle(key, source, registry());
  if (auto* error = std::get_if<I18nError>(&built)) {
    // This records the failure without ending the test, so callers assert that the pointer is not
    // null before using it.
    ADD_FAILURE() << error->code << ": " << error->message;
    return nullptr;
  }
  return std::get<std::unique_ptr<fluent::Bundle>>(std::move(built));
}

std::string format_with_bundle(const fluent::Bundle& bundle, const char* id, const fluent::FluentArgs& args,
                   std::string* errors = nullptr) {
  const auto result = bundle.format_pattern(*bundle.lookup(id, false)->value, args);
  if (errors != nullptr) *errors = fluent::error_list_text(result.errors, fluent::resolver_error_text);
  return result.text;
}

TEST(RuntimeBundle, FunctionsThroughTheResolver) {
  // The exact list turns 0 into the text "none", which selects the [none] variant like any other
  // key. For 3 the list has no match, and the Arabic category "few" is returned instead.
  const auto bundle = bundle_of("ar-EG-u-nu-arab",
                                "plain = {$x}\n"
                                "text = {ZARVO_TEXT($x)}\n"
                                "num = {NUMBER($v, profile: \"default\")}\n"
                                "pick = {ZARVO_PLURAL($v, exact: \"0:none\") ->\n"
                                "    [none] nothing\n    [few] few\n   *[other] other\n}\n");
  ASSERT_TRUE(bundle);
  fluent::FluentArgs args;
  args.set("x", FluentValue::of_text("a"));
  args.set("v", FluentValue::of_text("3"));
  EXPECT_EQ(format_with_bundle(*bundle, "plain", args), "a");  // the bundle adds no isolation marks
  EXPECT_EQ(format_with_bundle(*bundle, "text", args), "\u2068a\u2069");
  EXPECT_EQ(format_with_bundle(*bundle, "num", args), "\u2068\u0663\u2069");  // NUMBER sees the nu extension
  EXPECT_EQ(format_with_bundle(*bundle, "pick", args), "few");
  // Setting v again replaces the earlier value, so the same message now takes its exact branch.
  args.set("v", FluentValue::of_text("0"));
  EXPECT_EQ(format_with_bundle(*bundle, "pick", args), "nothing");
}

// A failing function never shortens a message silently.
TEST(RuntimeBundle, FailingFunctionsAreReported) {
  // Each message makes its function fail for a different reason: an unknown profile, a paragraph
  // separator, a text that is no slot marker, and a number with a leading zero.
  const auto bundle = bundle_of("en",
                                "n = [{NUMBER($v, profile: \"nope\")}]\n"
                                "t = [{ZARVO_TEXT($p)}]\n"
                                "s = [{SLOT($p)}]\n"
                                "p = [{ZARVO_PLURAL($lead) ->\n   *[other] x\n}]\n");
  ASSERT_TRUE(bundle);
  fluent::FluentArgs args;
  args.set("v", FluentValue::of_text("1"));
  args.set("p", FluentValue::of_text("a\u2029b"));
  args.set("lead", FluentValue::of_text("01"));
  // In a placeable the failed call stays visible as its name with empty parentheses. In a selector
  // the default variant is chosen, so only the error list tells that case from a normal result.
  const std::pair<const char*, const char*> cases[] = {
      {"n", "[{NUMBER()}]"}, {"t", "[{ZARVO_TEXT()}]"}, {"s", "[{SLOT()}]"}, {"p", "[x]"}};
  for (const auto& [id, text] : cases) {
    std::string errors;
    EXPECT_EQ(format_with_bundle(*bundle, id, args, &errors), text) << id;
    EXPECT_NE(errors.find("Function failed"), std::string::npos) << id << " " << errors;
  }
}

TEST(RuntimeBundle, LoadErrors) {
  // Seventeen braces are one more than the 16 levels allowed.
  const std::string deep = "deep = " + std::string(17, '{') + "$x" + std::string(17, '}') + "\n";
  // A null expectation means that the bundle must build. The source row with one good and one bad
  // entry shows that a single parse error rejects the whole artifact, and one name conflict does
  // the same.
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"en", "NUMBER = x\n"},
       "I18N_ARTIFACT_CONFLICT: artifact resource conflict: [Attempt to define an entry named like a function: "
       "\"NUMBER\"]"},
      {{"en", "ok = 1\nbad = }\n"}, "I18N_ARTIFACT_SOURCE: invalid linked artifact: [Unbalanced closing brace in text]"},
      {{"en", deep.c_str()},
       "I18N_ARTIFACT_SOURCE: invalid linked artifact: [Placeables and calls nest deeper than 16 levels]"},
      {{"e", "a = b\n"}, "I18N_ARTIFACT_LOCALE: invalid artifact locale \"e\": The given language subtag is invalid"},
      {{"en-u-ca-x-y-u", "a = b\n"}, nullptr},
  };
  for (const auto& [input, expected] : cases) {
    auto built = build_runtime_bundle(input.first, input.second, registry());
    if (expected == nullptr) {
      EXPECT_TRUE(std::holds_alternative<std::unique_ptr<fluent::Bundle>>(built));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<I18nError>(built)) << input.second;
    const auto& error = std::get<I18nError>(built);
    EXPECT_EQ(std::string(error.code) + ": " + error.message, expected);
  }
}

}  // namespace
