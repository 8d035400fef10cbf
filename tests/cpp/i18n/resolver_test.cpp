// The bundle and resolver: references, scoping, arguments, escapes, numbers,
// selects and plurals, fallbacks, and the cycle and work bounds.
#include <gtest/gtest.h>
#include <unicode/plurrule.h>

#include <memory>

#include "i18n/fluent/bundle.hpp"
#include "i18n/fluent/parser.hpp"

namespace {

using namespace zarvo::i18n::fluent;
using zarvo::i18n::locale::LocaleId;
using zarvo::i18n::locale::parse_locale_id;

// Each test builds a bundle from Fluent source text, formats entries by id and compares the text
// and the rendered error list with literals, with ICU's answer or with a slower exact path.
// make_bundle parses the source, expects it to be free of parse errors and hands back what
// add_resource reports, so name conflicts are seen only by a caller that passes a vector.
// Functions a message calls are registered on the finished bundle, before the first format that
// needs them. Bundles are built inside each test, so no state passes between tests.
std::unique_ptr<Bundle> make_bundle(const char* locale, const std::string& ftl, std::vector<BundleError>* errors = nullptr) {
  auto created = Bundle::create(std::get<LocaleId>(parse_locale_id(locale)));
  auto bundle = std::get<std::unique_ptr<Bundle>>(std::move(created));
  auto resource = std::make_shared<Resource>(parse_resource(ftl));
  EXPECT_TRUE(resource->errors.empty()) << ftl;
  auto added = bundle->add_resource(resource);
  if (errors != nullptr) *errors = added;
  return bundle;
}

struct Formatted {
  std::string text;
  std::string errors;
};

// The id must name an entry with a value, because the pattern is dereferenced whatever the
// expectation says. Errors are flattened to one string such as "[]" or "[first, second]", so a
// comparison fixes their number and order as well as their wording.
Formatted format_in_bundle(const Bundle& bundle, const char* id, const FluentArgs& args = {}) {
  const auto entry = bundle.lookup(id, false);
  EXPECT_TRUE(entry && entry->value) << id;
  const FormatResult result = bundle.format_pattern(*entry->value, args);
  return {result.text, error_list_text(result.errors, resolver_error_text)};
}

TEST(FluentResolver, ReferencesScopingAndValues) {
  FluentArgs args;
  args.set("n", FluentValue::of_number(3));
  args.set("who", FluentValue::of_text("Ana"));
  // Number literals are written as they stand, past a double's digits too.
  const std::string huge = "1" + std::string(400, '0');
  // The integer in huge is 10^400, beyond the largest double (about 1.8e308), and the nested
  // fraction has 22 decimals, so both could come out right only from the literal's own digits. The
  // doubled braces also show that a placeable inside a placeable adds nothing to the text.
  const auto bundle = make_bundle("en",
                                  "huge = {" + huge + "} {{ 0.1000000000000000000001 }}\n"
                                  "-brand = Zarvo {$who}\n"
                                  "    .gender = neuter\n"
                                  "-greet = Hi {$who}\n"
                                  "about = About {-brand}\n"
                                  "scoped = {-greet(who: \"Bo\")} / {$who}\n"
                                  "attr = {-brand.gender} {ref.title}\n"
                                  "ref = body\n"
                                  "    .title = Title\n"
                                  "esc = {\"a\\\\b\\\"\\u00e9\\U01F600\\uD800\"}\n"
                                  "num = {1.50} {-2} {$n} {0.10} {007} {-0} {12345678901234567890}\n"
                                  "crlf = one\r\n  two\r\n"
                                  "plain = {$who}\n");
  // A term sees only the arguments of its own call. About therefore leaves {$who} unresolved
  // although the caller set it to Ana, while scoped gives Bo inside the term and Ana again after
  // it. In esc the lone surrogate D800 becomes U+FFFD, and in crlf the line break becomes a single
  // LF with the indent of the second line removed.
  const std::pair<const char*, std::string> cases[] = {
      {"about", "About Zarvo {$who}"},
      {"scoped", "Hi Bo / Ana"},
      {"attr", "neuter Title"},
      {"esc", "a\\b\"é😀\uFFFD"},
      {"num", "1.50 -2 3 0.10 007 -0 12345678901234567890"},
      {"huge", huge + " 0.1000000000000000000001"},
      {"crlf", "one\ntwo"},
      {"plain", "Ana"},  // no isolation marks
  };
  for (const auto& [id, text] : cases) EXPECT_EQ(format_in_bundle(*bundle, id, args).text, text) << id;
  // The error raised inside the term reaches the result of the message that refers to it. The
  // scoped case stays clean because its call supplies who.
  EXPECT_EQ(format_in_bundle(*bundle, "about", args).errors, "[Unknown variable: $who]");
  EXPECT_EQ(format_in_bundle(*bundle, "scoped", args).errors, "[]");
}

TEST(FluentResolver, FunctionsGetResolvedArgumentsInNameOrder) {
  // The named arguments are written z, b, m but must arrive as b, m, z, while the positional ones
  // keep their written order. JOIN writes values with commas and then names with semicolons, which
  // gives "A,lit,2," followed by "b;m;z;".
  auto bundle = make_bundle("en", "call = {JOIN($a, \"lit\", 2, z: 1, b: $a, m: \"x\")}\nfail = [{FAIL()}]\n");
  ASSERT_TRUE(bundle->add_function("JOIN", [](std::span<const FluentValue> positional, std::span<const NamedValue> named) {
    std::string out;
    for (const auto& value : positional) out += (value.kind == FluentValue::Kind::kText ? value.text : number_text(value.number)) + ",";
    for (const auto& value : named) out += value.name + ";";
    return FluentValue::of_text(out);
  }));
  ASSERT_TRUE(bundle->add_function("FAIL", [](auto, auto) { return FluentValue::error(); }));
  // A refused registration returns false and leaves the first JOIN in place, as the text expected
  // below shows: a replacement returning none could not produce it.
  EXPECT_FALSE(bundle->add_function("JOIN", [](auto, auto) { return FluentValue::none(); }));
  EXPECT_FALSE(bundle->add_function("call", [](auto, auto) { return FluentValue::none(); }));
  FluentArgs args;
  args.set("a", FluentValue::of_text("A"));
  EXPECT_EQ(format_in_bundle(*bundle, "call", args).text, "A,lit,2,b;m;z;");
  // A failing function is reported by name, never silently dropped.
  const Formatted failed = format_in_bundle(*bundle, "fail");
  EXPECT_EQ(failed.text, "[{FAIL()}]");
  EXPECT_EQ(failed.errors, "[Function failed: FAIL()]");
}

TEST(FluentResolver, SelectOrder) {
  // In m the category key [one] stands before [1], so a resolver that took the first fitting
  // variant would give "category" for the number 1. The entry t selects on a term's attribute, and
  // f on a function that was not registered.
  const auto bundle = make_bundle("en",
                                  "m = {$x ->\n"
                                  "    [one] category\n"
                                  "    [1] exact\n"
                                  "    [a] text\n"
                                  "    [2.0] two\n"
                                  "   *[other] default\n"
                                  "}\n"
                                  "t = {-t.kind ->\n    [x] from term\n   *[y] other\n}\n"
                                  "-t = T\n    .kind = x\n"
                                  "f = {BAD() ->\n   *[y] default\n}\n");
  const std::pair<FluentValue, const char*> cases[] = {
      {FluentValue::of_number(1), "exact"},           // a number key wins over the category
      {FluentValue::of_number(2), "two"},             // number keys compare by value
      {FluentValue::of_number(1, 1), "exact"},        // 1.0 equals the key 1 by value
      {FluentValue::of_number(7), "default"},         // "other" is the default's key too
      {FluentValue::of_text("a"), "text"},
      {FluentValue::of_text("one"), "category"},      // text matches identifier keys by bytes
      {FluentValue::of_text("1"), "default"},         // text never matches number keys
      {FluentValue::none(), "default"},
  };
  // Each round uses fresh arguments, so no value is carried from one case to the next.
  for (const auto& [value, expected] : cases) {
    FluentArgs args;
    args.set("x", value);
    EXPECT_EQ(format_in_bundle(*bundle, "m", args).text, expected);
  }
  EXPECT_EQ(format_in_bundle(*bundle, "t").text, "from term");
  // A selector that fails still yields the default variant, but the error has to stay in the list,
  // otherwise the text alone would look like a normal choice.
  const Formatted failed = format_in_bundle(*bundle, "f");
  EXPECT_EQ(failed.text, "default");
  EXPECT_EQ(failed.errors, "[Unknown function: BAD()]");
}

TEST(FluentResolver, PluralCategoriesAgreeWithIcu) {
  // Every variant's text is its own key, so the formatted message is the category the resolver
  // chose and can be compared directly with ICU's keyword.
  const char* ftl =
      "m = {$n ->\n    [zero] zero\n    [one] one\n    [two] two\n    [few] few\n    [many] many\n   *[other] other\n}\n";
  for (const char* locale : {"en", "fr", "ru", "ar"}) {
    const auto bundle = make_bundle(locale, ftl);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(locale), status));
    ASSERT_TRUE(U_SUCCESS(status));
    // The values reach the categories through different remainders. In Russian 21 is "one", 22
    // "few" and 11 "many"; in Arabic 0, 1 and 2 have categories of their own, 3 is "few", 111
    // "many" and 100 "other".
    for (int n : {0, 1, 2, 3, 5, 11, 21, 22, 25, 100, 101, 102, 111, 1000000}) {
      FluentArgs args;
      args.set("n", FluentValue::of_number(n));
      std::string expected;
      rules->select(static_cast<double>(n)).toUTF8String(expected);
      EXPECT_EQ(format_in_bundle(*bundle, "m", args).text, expected) << locale << " " << n;
    }
  }
  // Shown fraction digits count: 1 is "one" and 1.0 "other" in English.
  const auto en = make_bundle("en", ftl);
  FluentArgs one;
  one.set("n", FluentValue::of_number(1, 1));
  EXPECT_EQ(format_in_bundle(*en, "m", one).text, "other");
  // The same number 2 gives "two" as an ordinal (2nd) and "other" as a cardinal, so the two rule
  // sets cannot be swapped unnoticed.
  const auto& rules = *en->plural_rules();
  EXPECT_EQ(rules.select(FluentNumber{1, 0}, PluralRules::Type::kCardinal), "one");
  EXPECT_EQ(rules.select(FluentNumber{2, 0}, PluralRules::Type::kOrdinal), "two");
  EXPECT_EQ(rules.select(FluentNumber{2, 0}, PluralRules::Type::kCardinal), "other");
}

TEST(FluentResolver, PluralFastPathEqualsExactPath) {
  for (const char* locale : {"en", "fr", "ru", "ar", "pl", "cy", "he", "lv", "ga", "sl", "br", "pt", "it", "es"}) {
    // An empty source is enough here, since only the plural rules that the bundle loads for its
    // locale are used.
    const auto bundle = make_bundle(locale, "");
    const auto& rules = *bundle->plural_rules();
    for (const auto type : {PluralRules::Type::kCardinal, PluralRules::Type::kOrdinal}) {
      // The range covers every remainder by 10, 100 and 1000 on both sides of zero, which are the
      // remainders that many plural rules test. Whole steps of 1 are exact in a double, so the
      // loop meets each integer once.
      for (double n = -1200; n <= 1200; n += 1) {
        ASSERT_EQ(rules.select({n, 0}, type), rules.select_exact({n, 0}, type)) << locale << " " << n;
      }
      // Whole millions have rules of their own in some locales, so 1e6 is paired with 1e6 + 1. The
      // last value has 15 digits and is still exact in a double.
      for (double n : {1e6, 1e6 + 1, 2e6, 1e9, 123456789.0, 1e14, 999999999999999.0}) {
        ASSERT_EQ(rules.select({n, 0}, type), rules.select_exact({n, 0}, type)) << locale << " " << n;
      }
      // Exact decimals: integers (fast path) against the same digits with a
      // fraction shown, which must take the formatted path.
      for (const char* text : {"0", "1", "2", "-3", "11", "21", "101", "1000000", "007", "+5"}) {
        // Signs and leading zeros must not change the category: "007" is compared with the exact
        // answer for 7 and "+5" with that for 5.
        const auto value = std::get<zarvo::support::ExactDecimal>(zarvo::support::ExactDecimal::parse(text));
        const double n = value.to_double();
        ASSERT_EQ(rules.select_decimal(value, type), rules.select_exact({n, 0}, type)) << locale << " " << text;
      }
    }
  }
}

TEST(FluentResolver, FallbacksAndBundleErrors) {
  std::vector<BundleError> added;
  // The six references in m fail in different ways: unknown message, term, variable, message
  // attribute, a message without a value, and unknown term attribute. The repeated ref and -t are
  // conflicts found when the resource is added, not when it is formatted.
  auto bundle = make_bundle("en",
                            "m = {missing} {-gone} {$x} {ref.nope} {novalue} {-t.nope}\n"
                            "novalue =\n    .a = A\n"
                            "ref = R\n"
                            "-t = T\n"
                            "ref = second\n"
                            "-t = second\n",
                            &added);
  EXPECT_EQ(error_list_text(added, bundle_error_text),
            "[Attempt to override an existing message: \"ref\", Attempt to override an existing term: \"-t\"]");
  // Each failed reference leaves its own source form in the text and adds one error, in the order
  // of the placeables, and the remaining ones are still resolved.
  const Formatted result = format_in_bundle(*bundle, "m");
  EXPECT_EQ(result.text, "{missing} {-gone} {$x} {ref.nope} {novalue} {-t.nope}");
  EXPECT_EQ(result.errors,
            "[Unknown message: missing, Unknown term: -gone, Unknown variable: $x, Unknown attribute: ref.nope, "
            "No value: novalue, Unknown attribute: -t.nope]");
  EXPECT_EQ(format_in_bundle(*bundle, "ref").text, "R");  // the first definition stays
  // A function registered first makes an entry of its name a conflict.
  auto functions = std::get<std::unique_ptr<Bundle>>(Bundle::create(std::get<LocaleId>(parse_locale_id("en"))));
  ASSERT_TRUE(functions->add_function("NUMBER", [](auto, auto) { return FluentValue::none(); }));
  // A function name blocks the message and the term of that name alike, since -NUMBER is refused
  // too. Letter case counts, so number is added without an error.
  auto resource = std::make_shared<Resource>(parse_resource("NUMBER = x\n-NUMBER = y\nnumber = z\n"));
  EXPECT_EQ(error_list_text(functions->add_resource(resource), bundle_error_text),
            "[Attempt to define an entry named like a function: \"NUMBER\", "
            "Attempt to define an entry named like a function: \"-NUMBER\"]");
}

TEST(FluentResolver, CyclesAndWorkBounds) {
  const auto bundle = make_bundle("en",
                                  "self = a {self} b\n"
                                  "x = {y}\n"
                                  "y = {-t}\n"
                                  "-t = {x}\n");
  // Only the reference that closes the cycle is replaced by its source form; the text around it
  // stays.
  const Formatted self = format_in_bundle(*bundle, "self");
  EXPECT_EQ(self.text, "a {self} b");
  EXPECT_EQ(self.errors, "[Cyclic reference: self]");
  // The path is x, y, -t and back to x. The last step is the one reported, and as the patterns
  // between hold nothing but a reference, "{x}" is the whole text.
  const Formatted loop = format_in_bundle(*bundle, "x");
  EXPECT_EQ(loop.text, "{x}");
  EXPECT_EQ(loop.errors, "[Cyclic reference: x]");
  // Each level doubles the text: 2^40 placeables if nothing stopped it.
  std::string ftl;
  for (int level = 0; level < 40; ++level) {
    ftl += "m" + std::to_string(level) + " = {m" + std::to_string(level + 1) + "}{m" + std::to_string(level + 1) + "}\n";
  }
  ftl += "m40 = laugh\n";
  const auto laughs = make_bundle("en", ftl);
  const Formatted stopped = format_in_bundle(*laughs, "m0");
  EXPECT_NE(stopped.errors.find("Too much work"), std::string::npos);
  // The text may pass the byte cap by a little, because the fallback written at the stop is text
  // too; 64 bytes leave room for that.
  EXPECT_LE(stopped.text.size(), kMaxReferencedBytes + 64);
  // A long chain of references stops at the depth cap.
  std::string chain;
  // Each message refers to the next one once, so the text never grows and the work stays small.
  // That leaves depth as the bound that 100 links must run into.
  for (int level = 0; level < 100; ++level) {
    chain += "c" + std::to_string(level) + " = {c" + std::to_string(level + 1) + "}\n";
  }
  chain += "c100 = end\n";
  const auto deep = make_bundle("en", chain);
  EXPECT_NE(format_in_bundle(*deep, "c0").errors.find("References nest too deep"), std::string::npos);
}

}  // namespace
