// Numbers, percents and currencies in every sampled locale (all of them
// under `make number-sweep`): each formatter, through the cached number
// shape and without it, against ICU's own answer at run time, and what each
// writes read back. The counts are printed.
#include <gtest/gtest.h>
#include <unicode/numberformatter.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "result_text.hpp"
#include "i18n/format/currency_format.hpp"
#include "i18n/format/list_unit_format.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/number_input.hpp"
#include "i18n/format/number_shape.hpp"
#include "i18n/format/percent_format.hpp"
#include "i18n/format/percent_input.hpp"
#include "i18n/locale/formatting_locale.hpp"
#include "locale_sweep.hpp"
#include "support/decimal.hpp"

namespace {

using namespace zarvo::i18n;
using zarvo::support::ExactDecimal;
namespace number = icu::number;

// Walks the locales of a sweep, learns one shape for each in a cache, and formats fixed numbers,
// ratios and amounts twice, with that cache and without it. Both texts are compared with ICU's,
// then the cached text is parsed back and compared with the digits that were shown. Mismatches add
// to the tallies and to the test's failures, except currency amounts whose separators or group
// sizes explain them, which go to counters of their own. The later tests turn to the cache itself:
// which locale texts share a shape or key, how it stays bounded, and whether errors and answers
// stay the same through it.
struct Tally {
  const char* name;
  size_t checked = 0;
  size_t differed = 0;
};

using zarvo::i18n::testing::utf8;

using zarvo::i18n::testing::text_of;

// The text must be a decimal that parses: std::get throws on the other alternative, so a bad
// literal stops the test instead of comparing nonsense.
ExactDecimal exact(std::string_view text) { return std::get<ExactDecimal>(ExactDecimal::parse(text)); }

// ICU with the value's shown digits: minimum and maximum fraction digits,
// zero fill for typed leading zeros, an explicit plus shown.
std::string icu_shown(number::LocalizedNumberFormatter formatter, const ExactDecimal& value) {
  // The lowest shown place, negated, is the number of fraction digits: 1.50 ends at place -2, so
  // ICU gets exactly two digits and keeps the trailing zero.
  const int32_t fraction = -value.lowest_shown();
  formatter = formatter.precision(number::Precision::minMaxFraction(fraction, fraction));
  // Places count from zero, so the digit count is the highest place plus one: 007 reaches place 2
  // and is filled to three integer digits.
  if (value.shows_leading_zeros()) formatter = formatter.integerWidth(number::IntegerWidth::zeroFillTo(value.highest_shown() + 1));
  if (value.sign() == zarvo::support::DecimalSign::kPositive) formatter = formatter.sign(UNUM_SIGN_ALWAYS);
  // The digits go to ICU as decimal text, so values such as 1e-30 or a very long integer are not
  // rounded through a double. A leading plus is cut because the sign setting above already shows
  // it.
  std::string digits = value.to_plain_text();
  if (digits[0] == '+') digits.erase(0, 1);
  UErrorCode status = U_ZERO_ERROR;
  std::string out = utf8(formatter.formatDecimal(digits, status).toString(status));
  // An ICU failure becomes a text of its own, so it turns up as a readable mismatch and not as an
  // empty expected value.
  return U_SUCCESS(status) ? out : std::string("ICU ") + u_errorName(status);
}

std::string unsigned_plain(const ExactDecimal& value) {
  std::string text = value.to_plain_text();
  if (text[0] == '+') text.erase(0, 1);
  return text;
}

using zarvo::i18n::testing::valid;

// The percent text without its percent sign and the spaces and marks next
// to it, as a user leaving the sign out types it.
std::string without_percent_sign(const std::string& text) {
  // Tries the ASCII sign first and then the Arabic one, U+066A. The first sign found decides the
  // result, and a text with neither comes back unchanged.
  for (const std::string sign : {"%", "\xD9\xAA"}) {
    const size_t at = text.find(sign);
    if (at == std::string::npos) continue;
    // The position is looked up again in UTF-16 because the removal below counts in UTF-16 units,
    // not UTF-8 bytes. Both signs are a single unit there, which is why the end starts at one past
    // the sign.
    icu::UnicodeString units = icu::UnicodeString::fromUTF8(text);
    const int32_t where = units.indexOf(icu::UnicodeString::fromUTF8(sign));
    int32_t from = where;
    int32_t to = where + 1;
    // The three direction marks are not white space to ICU, so they are named here; no-break
    // spaces are covered by the property. With "50 %" the cut grows from 3..4 to 2..4 and leaves
    // "50".
    const auto blank = [](UChar32 c) { return u_isUWhiteSpace(c) || c == 0x200E || c == 0x200F || c == 0x061C; };
    while (from > 0 && blank(units.char32At(from - 1))) --from;
    while (to < units.length() && blank(units.char32At(to))) ++to;
    return utf8(units.remove(from, to - from));
  }
  return text;
}

// Gives 54 values: 13 picked for signs, leading and trailing zeros, exponents and small fractions,
// and the powers of ten from 1e0 to 1e40, which put group separators into integers of 1 to 41
// digits.
std::vector<std::string> number_values(bool longest) {
  std::vector<std::string> values = {"0",  "-0", "+1", "007", "0.30000", "1.50", "1234567.891", "-1234.5",
                                     "1e3", "0E3", "1e-30", "-0.001", "+1234.5"};
  for (int k = 0; k <= 40; ++k) values.push_back("1e" + std::to_string(k));
  // This one value has 32767 digits, so the caller asks for it only in a full sweep or for the
  // first three locales.
  if (longest) values.push_back(std::string(32767, '9'));
  return values;
}

TEST(NumberSweep, FormatsAgreeWithIcuAndReadBack) {
  // Numbers are written under "plain" alone but read under both profiles, so allowing scientific
  // notation must not change how ordinary decimal text is read.
  const ProfileMap<NumberProfile> numbers = {{"plain", {}}, {"sci", {{NumberNotation::kDecimalOrScientific}}}};
  const ProfileMap<PercentProfile> percents = {{"need", {}}, {"omit", {{AffixPolicy::kOmit}}}};
  const ProfileMap<EmptyProfile> currencies = {{"c", {}}};
  // The codes differ in their minor digits: none for JPY, two for USD and EUR, three for BHD, four
  // for CLF. The same amount is therefore rounded at different places.
  const char* codes[] = {"USD", "EUR", "JPY", "BHD", "CLF", "CHF", "XYZ"};
  const char* ratios[] = {"0", "-0", "0.5", "0.125", "0.5000", "1", "-0.25", "1e-2", "12345.6789", "-1234567.891"};
  // Several amounts sit on rounding edges. In two digits 2.345 is a tie, 0.0049999 must go to 0.00
  // in one step and not by way of 0.005, and 999.995 carries into a new group as 1,000.00.
  const char* amounts[] = {"0", "-0", "1.5", "2.345", "-1234567.891", "0.0049999", "999.995", "1e-30", "1234567.5"};
  Tally number_format{"format_number"}, number_back{"parse_number_json(format_number)"};
  Tally percent_format{"format_percent"}, percent_back{"parse_percent_json(format_percent)"};
  Tally currency_format{"format_currency"}, currency_back{"currency amount read back"};
  size_t monetary_separators = 0, monetary_groups = 0;
  std::vector<std::string> group_locales;
  size_t one_pass_decimal = 0, one_pass_percent = 0, one_pass_currency = 0;
  std::vector<std::string> monetary_locales;
  NumberShapeCache shapes;
  const std::vector<std::string> tags = zarvo::i18n::testing::sweep_locales(60);
  for (size_t t = 0; t < tags.size(); ++t) {
    const std::string& tag = tags[t];
    // ICU functions do nothing once their status holds a failure, so it starts afresh for each
    // locale; otherwise one bad tag would spoil the locales after it. The currency calls further
    // down use the same status.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icu::Locale::forLanguageTag(tag, status);
    // Asked for before the cached calls, and needed below for the numbering system, separators and
    // currency layouts. A locale without a shape ends the whole test, since the code after it
    // dereferences the shape.
    const auto shape = shapes.shape(tag);
    ASSERT_TRUE(shape) << tag;
    // Adds 0 or 1, so the sum is the number of locales whose shape can write decimals itself.
    one_pass_decimal += shape->writes_decimal();
    one_pass_percent += shape->writes_percent();
    for (const std::string& value : number_values(zarvo::i18n::testing::full_locale_sweep() || t < 3)) {
      // Only the expected side drops the zeros here; the formatters still get the raw text. For
      // 007 ICU is asked for 7, and both formatters must arrive at that from "007".
      ExactDecimal x = exact(value);
      x.drop_leading_zeros();  // as the format calls read values
      const std::string expected = icu_shown(number::NumberFormatter::withLocale(where), x);
      const std::string fresh = text_of(format_number_with_profile(numbers, tag, "plain", value));
      const std::string cached = text_of(format_number_with_profile(numbers, tag, "plain", value, nullptr, &shapes));
      ++number_format.checked;
      // Each path is held against ICU and not against the other, so a mistake that both share
      // still counts.
      if (fresh != expected || cached != expected) {
        ++number_format.differed;
        ADD_FAILURE() << tag << " " << value << ": ICU " << expected << ", fresh " << fresh << ", cached " << cached;
      }
      for (const char* profile : {"plain", "sci"}) {
        ++number_back.checked;
        const std::string read = text_of(parse_number_json_with_profile(numbers, tag, profile, cached, &shapes));
        // The comparison is on digits as shown, not on numeric value, so trailing zeros have to
        // survive the trip through grouping and local digits.
        if (read != valid(unsigned_plain(x))) {
          ++number_back.differed;
          ADD_FAILURE() << tag << " " << profile << " " << cached << " read as " << read;
        }
      }
    }
    for (const char* ratio : ratios) {
      // ICU's percent unit adds the sign but does not multiply, so the ratio is moved two places
      // beforehand: 0.125 becomes 12.5 and is then formatted with its shown digits.
      ExactDecimal shifted = exact(ratio);
      shifted.shift_for_percent();
      std::string expected = icu_shown(number::NumberFormatter::withLocale(where).unit(icu::NoUnit::percent()), shifted);
      // The expected text is not ICU's raw answer: its percent sign first passes through
      // localize_percent_sign for the locale's numbering system. A change in that function
      // therefore moves the expectation too.
      expected = localize_percent_sign(expected, shape->numbers().numbering_system);
      const std::string fresh = text_of(format_percent_with_profile(percents, tag, "need", ratio));
      const std::string cached = text_of(format_percent_with_profile(percents, tag, "need", ratio, &shapes));
      ++percent_format.checked;
      if (fresh != expected || cached != expected) {
        ++percent_format.differed;
        ADD_FAILURE() << tag << " " << ratio << ": ICU " << expected << ", fresh " << fresh << ", cached " << cached;
      }
      // The reader sees only the written percent, so the expected ratio is made from the shifted
      // value and not from the input text: 12.5 moved back two places is 0.125.
      ExactDecimal back = shifted;
      back.shift_by_exponent(-2);
      // An "omit" profile reads what it writes, and the bare number too.
      for (const auto& [profile, typed] : {std::pair<const char*, std::string>{"need", cached},
                                           std::pair<const char*, std::string>{"omit", cached},
                                           std::pair<const char*, std::string>{"omit", without_percent_sign(cached)}}) {
        ++percent_back.checked;
        const std::string read = text_of(parse_percent_json_with_profile(percents, tag, profile, typed, &shapes));
        if (read != valid(unsigned_plain(back))) {
          ++percent_back.differed;
          ADD_FAILURE() << tag << " " << profile << " " << typed << " read as " << read;
        }
      }
    }
    for (const char* code : codes) {
      const std::u16string units(code, code + 3);
      // One ICU formatter serves the nine amounts of a code. Half-up has to be set because ICU
      // rounds ties to even by default, which would turn 2.345 USD into 2.34 instead of 2.35.
      const auto oracle = number::NumberFormatter::withLocale(where)
                              .unit(icu::CurrencyUnit(units.c_str(), status))
                              .roundingMode(UNUM_ROUND_HALFUP);
      const auto currency = shape->currency(code);
      one_pass_currency += currency->layout.has_value();
      for (const char* amount : amounts) {
        const std::string expected = utf8(oracle.formatDecimal(amount, status).toString(status));
        const std::string fresh = text_of(format_currency_with_profile(currencies, tag, "c", amount, code));
        // The fraction source is spelled out only to reach the cache parameter behind it; the call
        // without a cache leaves it to its default.
        const std::string cached =
            text_of(format_currency_with_profile(currencies, tag, "c", amount, code, icu_currency_fraction, &shapes));
        ++currency_format.checked;
        if (fresh != expected || cached != expected) {
          ++currency_format.differed;
          ADD_FAILURE() << tag << " " << code << " " << amount << ": ICU " << expected << ", fresh " << fresh
                        << ", cached " << cached;
        }
        // The amount cut out by the learned affixes reads back as the
        // rounded value, unless the locale's monetary separators or group
        // sizes are not its decimal ones (counted apart).
        ASSERT_TRUE(currency->layout) << tag << " " << code;
        const NumberLayout& layout = *currency->layout;
        // The amount is rounded to the currency's digits before its sign is asked, and that sign
        // picks the affix pair: index 1 for negative, 0 otherwise. 999.995 USD is looked for as
        // 1000.00.
        ExactDecimal rounded = exact(amount);
        rounded.round_to_fraction_digits(static_cast<uint32_t>(currency->fraction.digits));
        const size_t sign = rounded.is_negative() ? 1 : 0;
        const auto cut = between_affixes(cached, layout.prefix[sign], layout.suffix[sign]);
        ++currency_back.checked;
        // The bare amount is read with the locale's decimal rules, not its monetary ones, which is
        // why some mismatches are expected below. If the affixes do not enclose the text, the read
        // stays empty and is sorted like other mismatches.
        const std::string read = cut ? text_of(parse_number_json_with_profile(numbers, tag, "plain", *cut, &shapes)) : "";
        std::string wanted = unsigned_plain(rounded);
        if (sign == 1) wanted.erase(0, 1);  // the sign is in the affixes
        if (read == valid(wanted)) continue;
        // The order of these checks decides where a mismatch is counted: separators first, then
        // group sizes, and only what neither explains is a failure. An empty separator in the
        // layout is not taken as a difference.
        if ((!layout.decimal.empty() && layout.decimal != shape->numbers().decimal) ||
            (!layout.grouping.empty() && layout.grouping != shape->numbers().grouping)) {
          ++monetary_separators;
          // A locale can come here up to 63 times, for seven codes and nine amounts. Its amounts
          // follow one another, so looking at the last entry is enough to list it once.
          if (monetary_locales.empty() || monetary_locales.back() != tag) monetary_locales.push_back(tag);
          continue;
        }
        // Primary is the group beside the decimal separator, secondary the groups further left.
        // Text grouped 12,34,567 does not fit a locale whose decimals group as 1,234,567, even
        // with the same separators.
        if (layout.primary != shape->numbers().primary_group || layout.secondary != shape->numbers().secondary_group) {
          ++monetary_groups;
          if (group_locales.empty() || group_locales.back() != tag) group_locales.push_back(tag);
          continue;
        }
        ++currency_back.differed;
        ADD_FAILURE() << tag << " " << code << " " << cached << " read as " << read;
      }
    }
  }
  // Reached with failures from ADD_FAILURE as well, but not after a failed ASSERT, which returns
  // from the test at once.
  std::printf("number sweep over %zu locales:\n", tags.size());
  for (const Tally* tally : {&number_format, &number_back, &percent_format, &percent_back, &currency_format, &currency_back}) {
    std::printf("  %s: %zu checked, %zu differ\n", tally->name, tally->checked, tally->differed);
  }
  // Numbers and percents are counted once per locale, currencies once per locale and code, so the
  // currency total is the locale count times seven.
  std::printf("  written in one pass: numbers in %zu locales, percents in %zu, currencies %zu of %zu\n",
              one_pass_decimal, one_pass_percent, one_pass_currency, tags.size() * std::size(codes));
  std::printf("  currency amounts not read back because the monetary separators differ: %zu, in %zu locales:",
              monetary_separators, monetary_locales.size());
  for (const std::string& tag : monetary_locales) std::printf(" %s", tag.c_str());
  std::printf("\n  currency amounts not read back because currencies group unlike decimals: %zu, in %zu locales:",
              monetary_groups, group_locales.size());
  for (const std::string& tag : group_locales) std::printf(" %s", tag.c_str());
  std::printf("\n");
}

}  // namespace

namespace {

// Locale texts that differ only where no formatter reads (private use,
// other extensions, keys no formatter reads, values of the keys it reads
// that ICU takes for none) share one shape, and the texts remembered with
// their shapes are bounded.
TEST(NumberShapeCache, TextsThatFormatAlikeShareOneShape) {
  const ProfileMap<NumberProfile> numbers = {{"plain", {}}};
  NumberShapeCache shapes(NumberShapeCache::Access::kSerialized);
  const std::string expected = text_of(format_number_with_profile(numbers, "de", "plain", "1234.5"));
  // A hundred texts more than the cache remembers, so the bound on texts is really reached.
  const size_t count = NumberShapeCache::kTextCapacity + 100;
  // Each entry stops inside a subtag that the number added below completes: "de-u-nu-j" becomes
  // "de-u-nu-j10003", a numbering system ICU does not know. Five digits keep these subtags within
  // the eight characters a language tag allows.
  const char* const kinds[] = {"de-x-a", "de-u-co-phonebk-x-b", "de-t-en-x-c", "de-u-nu-j", "de-u-ca-x", "de-u-hc-h9",
                               "de-u-cf-k", "de-u-ms-m"};
  for (size_t i = 0; i < count; ++i) {
    const std::string locale = kinds[i % std::size(kinds)] + std::to_string(10000 + i);
    ASSERT_EQ(text_of(format_number_with_profile(numbers, locale, "plain", "1234.5", nullptr, &shapes)), expected)
        << locale;
  }
  // All those texts differ, yet they must have led to the single shape of plain German.
  EXPECT_EQ(shapes.shapes(), 1u);
  EXPECT_LE(shapes.texts(), NumberShapeCache::kTextCapacity);
  // Keys a formatter reads keep shapes apart.
  EXPECT_EQ(text_of(format_number_with_profile(numbers, "de-u-nu-arab", "plain", "1", nullptr, &shapes)),
            text_of(format_number_with_profile(numbers, "de-u-nu-arab", "plain", "1")));
  EXPECT_EQ(shapes.shapes(), 2u);
  // Each value a formatter reads keeps its own, aliases apart.
  for (const char* locale : {"de-u-nu-thai", "de-u-nu-arab-x-a", "de-u-cf-account", "de-u-ms-imperial"}) {
    EXPECT_EQ(text_of(format_number_with_profile(numbers, locale, "plain", "-1", nullptr, &shapes)),
              text_of(format_number_with_profile(numbers, locale, "plain", "-1")))
        << locale;
  }
  // Two shapes were there before the loop. Thai digits, the accounting style and the imperial
  // system add one each, while "de-u-nu-arab-x-a" finds the Arabic shape again, since private use
  // does not count.
  EXPECT_EQ(shapes.shapes(), 5u);
}

// A text's formatting key is found by its own formatting part: a new text
// whose part was seen takes the canonical key remembered for it, and the
// parts remembered are bounded.
TEST(FormattingKeys, TextsFindTheCanonicalKeyOfTheirPart) {
  locale::FormattingKeys keys;
  // The first three texts come down to the part en-UK, whatever their case, private use or unknown
  // numbering system. The last has the part en-GB, which is remembered separately though its key
  // is the same.
  for (const char* text : {"en-UK", "en-UK-x-a1", "EN-uk-u-nu-j1234-x-b", "en-GB-t-de"}) {
    EXPECT_EQ(keys.key_of(text), "en-GB") << text;
  }
  EXPECT_EQ(keys.key_of("en-u-ms-imperial-x-a"), "en-u-ms-uksystem");
  EXPECT_EQ(keys.key_of("en-u-ms-uksystem"), "en-u-ms-uksystem");
  // A text that is no language tag has no key, and the count of four on the next line shows that
  // it is not remembered either.
  EXPECT_EQ(keys.key_of("x y"), std::nullopt);
  EXPECT_EQ(keys.size(), 4u);  // en-UK, en-GB, and the two of ms
  // Parts that differ where a formatter reads are remembered apart, up to
  // the bound; a full table starts over and answers alike.
  for (size_t i = 0; i < locale::FormattingKeys::kCapacity + 100; ++i) {
    // The currency value stays in the key even when it names no currency, so each text brings a
    // new part and fills the table. The language still becomes canonical, from cmn to zh.
    const std::string text = "cmn-u-cu-k" + std::to_string(10000 + i);
    ASSERT_EQ(keys.key_of(text), "zh-u-cu-k" + std::to_string(10000 + i)) << text;
    ASSERT_LE(keys.size(), locale::FormattingKeys::kCapacity);
  }
  // By now the table has overflowed, so the part learned at the start may be gone and has to be
  // worked out again with the same answer.
  EXPECT_EQ(keys.key_of("en-UK-x-c"), "en-GB");
}

// Through the cache, every failure is the uncached path's, in its order:
// nothing that failed is cached, and a hit stands only for checks that
// passed.
TEST(NumberShapeCache, SameErrorsInTheSameOrder) {
  const ProfileMap<NumberProfile> numbers = {{"plain", {}}};
  const ProfileMap<PercentProfile> percents = {{"need", {}}};
  const ProfileMap<EmptyProfile> currencies = {{"c", {}}};
  const std::string beyond_caps = "0." + std::string(1000, '1');
  // A number of this length formats in the sweep above; taken as a ratio, the shift by two places
  // would need 32769 integer digits.
  const std::string huge_ratio = std::string(32767, '9');
  NumberShapeCache shapes;
  for (int round = 0; round < 2; ++round) {  // learning, then hits
    // Some cases hold several mistakes at once, such as a bad locale with the amount "1." and the
    // code "usd", so they show which error is reported first. "Plain" differs from the known
    // profile name only in case.
    const std::pair<std::string, std::string> cases[] = {
        {text_of(format_number_with_profile(numbers, "en", "Plain", "1", nullptr, &shapes)),
         text_of(format_number_with_profile(numbers, "en", "Plain", "1"))},
        {text_of(format_number_with_profile(numbers, "x y", "plain", "1", nullptr, &shapes)),
         text_of(format_number_with_profile(numbers, "x y", "plain", "1"))},
        {text_of(format_number_with_profile(numbers, "en", "plain", "1.", nullptr, &shapes)),
         text_of(format_number_with_profile(numbers, "en", "plain", "1."))},
        {text_of(format_number_with_profile(numbers, "en", "plain", beyond_caps, nullptr, &shapes)),
         text_of(format_number_with_profile(numbers, "en", "plain", beyond_caps))},
        {text_of(format_percent_with_profile(percents, "en", "need", huge_ratio, &shapes)),
         text_of(format_percent_with_profile(percents, "en", "need", huge_ratio))},
        {text_of(format_percent_with_profile(percents, "en", "need", beyond_caps, &shapes)),
         text_of(format_percent_with_profile(percents, "en", "need", beyond_caps))},
        {text_of(format_currency_with_profile(currencies, "x y", "c", "1.", "usd", icu_currency_fraction, &shapes)),
         text_of(format_currency_with_profile(currencies, "x y", "c", "1.", "usd"))},
        {text_of(format_currency_with_profile(currencies, "en", "c", "1.", "USD", icu_currency_fraction, &shapes)),
         text_of(format_currency_with_profile(currencies, "en", "c", "1.", "USD"))},
        {text_of(parse_number_json_with_profile(numbers, "en-u-nu-xyz1", "plain", "1", &shapes)),
         text_of(parse_number_json_with_profile(numbers, "en-u-nu-xyz1", "plain", "1"))},
        {text_of(parse_percent_json_with_profile(percents, "x y", "need", "1%", &shapes)),
         text_of(parse_percent_json_with_profile(percents, "x y", "need", "1%"))},
    };
    for (const auto& [cached, fresh] : cases) EXPECT_EQ(cached, fresh);
  }
  // Bounded: the oldest shape leaves once the cache is full.
  const auto first = shapes.shape("en");
  std::set<std::string> others;
  for (const std::string& tag : zarvo::i18n::testing::sweep_locales(1)) {
    // Repeated tags and "en" itself are skipped, so the set counts distinct other locales, and the
    // loop stops when they alone would fill the cache.
    if (tag == "en" || !others.insert(tag).second) continue;
    shapes.shape(tag);
    if (others.size() == NumberShapeCache::kCapacity) break;
  }
  // A handle that differs from the one still held in first means the shape was learned anew.
  EXPECT_NE(shapes.shape("en"), first);
}

}  // namespace

namespace {

// A cache its one caller serializes (no lock, shapes lent without counting
// a share) answers as a shared one, also while shapes leave it: more
// locales than it holds, asked in turn, each call after another locale's.
TEST(NumberShapeCache, SerializedAnswersAsShared) {
  const ProfileMap<NumberProfile> numbers = {{"plain", {}}};
  const ProfileMap<ListProfile> lists = {{"and", {}}};
  const std::vector<std::string_view> items = {"a", "b", "c"};
  NumberShapeCache shared;
  NumberShapeCache serialized(NumberShapeCache::Access::kSerialized);
  std::vector<std::string> tags = zarvo::i18n::testing::sweep_locales(8);
  // Eight locales above the capacity, if the sweep gives that many, and the bad tag after them, so
  // shapes have to leave while the loop runs.
  tags.resize(std::min(tags.size(), NumberShapeCache::kCapacity + 8));
  tags.push_back("x y");  // no shape
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < tags.size(); ++i) {
      // The two indexes walk the list at different strides, so the call just before is mostly for
      // another locale: with i at 2 in the second round they are 2 and 15 in a long enough list.
      const std::string& tag = tags[(i * 7 + static_cast<size_t>(round)) % tags.size()];
      // Both caches are given the same calls, which keeps their contents comparable when shapes
      // leave.
      for (NumberShapeCache* cache : {&shared, &serialized}) {
        (void)format_number_with_profile(numbers, tags[i], "plain", "1", nullptr, cache);  // another locale first
      }
      EXPECT_EQ(text_of(parse_number_json_with_profile(numbers, tag, "plain", "1,234.5", &serialized)),
                text_of(parse_number_json_with_profile(numbers, tag, "plain", "1,234.5", &shared))) << tag;
      // Lists go through the same cache as numbers, so a shape lent to one kind of call must also
      // hold up when the other kind comes next.
      EXPECT_EQ(text_of(format_list_with_profile(lists, tag, "and", items, &serialized)),
                text_of(format_list_with_profile(lists, tag, "and", items, &shared))) << tag;
      EXPECT_EQ(text_of(format_number_with_profile(numbers, tag, "plain", "-1234.5", nullptr, &serialized)),
                text_of(format_number_with_profile(numbers, tag, "plain", "-1234.5", nullptr, &shared))) << tag;
    }
  }
}

}  // namespace
