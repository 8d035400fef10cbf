// Catalog errors: diagnostic_json, the quoted form, the JSON failure, the
// shared checks and the locale reasons.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/artifact/shared_checks.hpp"
#include "i18n/locale/locale_id.hpp"
#include "support/json_text.hpp"
#include "vesk/python_literal/grapheme_extend.hpp"

namespace {

using namespace zarvo::i18n;

TEST(I18nError, DiagnosticJsonWritesEveryKey) {
  // Every key is written even when its field is unset: optional fields become null and the list of
  // related notes becomes an empty array.
  EXPECT_EQ(diagnostic_json(make_i18n_error("I18N_X", "plain")),
            R"({"code":"I18N_X","message":"plain","path":null,"start":null,"end":null,"line":null,)"
            R"("column":null,"message_id":null,"related":[]})");
  // Two escaping steps meet here. Making the error turns the line break into backslash and n but
  // leaves the message's own backslash single; writing JSON then doubles both, which gives the
  // four backslashes before the n in the expected text. The é passes through both steps unchanged.
  I18nError full = make_i18n_error("I18N_DUPLICATE_MESSAGE", "say \"hi\"\\\n\x01é");
  full.path = "cat.ftl";
  full.start = 4;
  full.end = 9;
  full.line = 2;
  full.column = 1;
  full.message_id = "hi";
  full.related.push_back(RelatedNote{"previous definition is here", "cat.ftl", 0, 2, 1, 1});
  // The message's controls are escaped when it is made (the line break, the
  // U+0001), then written as JSON.
  EXPECT_EQ(diagnostic_json(full),
            R"({"code":"I18N_DUPLICATE_MESSAGE","message":"say \"hi\"\\\\n\\u{1}é","path":"cat.ftl","start":4,)"
            R"("end":9,"line":2,"column":1,"message_id":"hi","related":[{"message":"previous definition is here",)"
            R"("path":"cat.ftl","start":0,"end":2,"line":1,"column":1}]})");
  // The fallback is JSON too.
  EXPECT_EQ(fallback_diagnostic_json(make_i18n_error("I18N_X", "a\u202e\"")),
            "{\"code\":\"I18N_INTERNAL_JSON\",\"message\":\"a\u202e\\\"\"}");
}

TEST(I18nError, JsonStringBytes) {
  std::string out;
  // The explicit length of 9 keeps the final NUL, which would otherwise end the string early. Five
  // controls have short escapes and the rest below 0x20 use four hex digits, while 0x7f and the
  // slash are written unchanged.
  zarvo::support::append_json_string(out, std::string("\b\t\n\f\r\x1f\x7f/\0", 9));
  EXPECT_EQ(out, "\"\\b\\t\\n\\f\\r\\u001f\x7f/\\u0000\"");
}

// Plain bytes are skipped eight at a time: every byte value, at every
// place of a text longer than two words, is escaped as on its own.
TEST(I18nError, JsonStringEveryByteEverywhere) {
  auto alone = [](unsigned char byte) {
    std::string out;
    zarvo::support::append_json_string(out, std::string(1, static_cast<char>(byte)));
    // Dropping the surrounding quotes leaves just the escaped form of the byte, ready to be placed
    // inside a longer expected string.
    return out.substr(1, out.size() - 2);
  };
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string escaped = alone(static_cast<unsigned char>(byte));
    // A length of 19 is two words of eight plus a tail of three, so the byte visits every place in
    // both words and in the tail. The expected form comes from the same function, so this test
    // checks that position does not matter; the escapes themselves are pinned by JsonStringBytes.
    for (size_t at = 0; at < 19; ++at) {
      std::string text(19, 'a');
      text[at] = static_cast<char>(byte);
      std::string out;
      zarvo::support::append_json_string(out, text);
      ASSERT_EQ(out, "\"" + std::string(at, 'a') + escaped + std::string(18 - at, 'a') + "\"") << byte << " " << at;
    }
  }
}

TEST(I18nError, InternalJsonError) {
  EXPECT_EQ(internal_json_error({"Missing a comma", 3, 7}).message, "Missing a comma at line 3 column 7");
  // With line and column zero there is no position to give, and the message is left without the
  // "at line" ending.
  const I18nError plain = internal_json_error({"Invalid value", 0, 0});
  EXPECT_EQ(plain.code, "I18N_INTERNAL_JSON");
  EXPECT_EQ(plain.message, "Invalid value");
}

TEST(I18nError, QuotedForm) {
  // Printable text stays as it is, including é and the emoji. A combining mark, an unassigned or
  // private use code point, a bidi control and any of the tested spaces other than the plain one
  // become a hex escape without leading zeros.
  const std::pair<const char*, const char*> cases[] = {
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"\t\r\n", R"("\t\r\n")"},
      {"\u202e", R"("\u{202e}")"},
      {"e\u0301", R"("e\u{301}")"},
      {"\u0378", R"("\u{378}")"},
      {"\ue000", R"("\u{e000}")"},
      {"é", R"("é")"},
      {"😀", R"("😀")"},
      {"a b", R"("a b")"},
      {"\u00a0\u2028", R"("\u{a0}\u{2028}")"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(quoted(text), expected) << text;
  // NUL is tested apart from the table because a plain C string would end at it and arrive empty.
  EXPECT_EQ(quoted(std::string_view("\0", 1)), R"("\0")");
}

// The generated Grapheme_Extend table against ICU's on the code points ICU's
// data assigns. Spacing marks (Mc) are left out of the comparison: some of
// them joined Other_Grapheme_Extend in later Unicode versions, so ICU
// releases of other Unicode versions disagree there by design. U+1171E
// changed from Mn to Mc in Unicode 16.
TEST(I18nError, GraphemeExtendAgreesWithIcuOnStableCategories) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    const auto type = u_charType(c);
    // These skips must come before the comparison, since the ASSERT below ends the test at the
    // first disagreement.
    if (type == U_UNASSIGNED || type == U_COMBINING_SPACING_MARK || c == 0x1171E) continue;
    ASSERT_EQ(vesk::python_literal::is_grapheme_extend(static_cast<char32_t>(c)),
              u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) != 0)
        << std::hex << c;
  }
}

TEST(SharedChecks, BidiControls) {
  EXPECT_TRUE(contains_bidi_control("a\u2068b"));
  EXPECT_TRUE(contains_bidi_control("\u061c"));
  for (const char* text : {"\u200e", "\u200f", "\u202a", "\u202e", "\u2066", "\u2069"}) {
    EXPECT_TRUE(contains_bidi_control(text)) << text;
  }
  // Several of these sit right beside a range of controls: U+200D before U+200E, U+2029 before
  // U+202A, U+202F after U+202E and U+2065 before U+2066. A range that is one too wide fails here.
  for (const char* text : {"", "plain", "\u200b", "\u200c", "\u200d", "\u2028", "\u2029", "\u202f", "\u2065"}) {
    EXPECT_FALSE(contains_bidi_control(text)) << text;
  }
  // The control follows two one-byte letters, so both numbers of the pair are 2.
  EXPECT_EQ(find_bidi_control("ab\u061c"), std::make_pair(size_t{2}, size_t{2}));
}

TEST(SharedChecks, DecimalWireLiteral) {
  // The accepted form is an optional minus, then a single 0 or digits that do not start with 0,
  // then optionally a point with at least one digit after it. Negative zero and trailing zeros are
  // allowed.
  for (const char* text : {"0", "-0", "-0.0", "12.50", "0.001", "10"}) EXPECT_TRUE(is_decimal_wire_literal(text)) << text;
  for (const char* text : {"", "-", "00", "01", "1.", ".5", "+1", "1e3", "1.2.3", " 1", "1_000", "--1", "-.5"}) {
    EXPECT_FALSE(is_decimal_wire_literal(text)) << text;
  }
}

TEST(SharedChecks, CanonicalLocale) {
  EXPECT_FALSE(check_canonical_locale("artifact manifest locale", "en-US").has_value());
  // A locale that parses but is spelled differently is refused with the canonical spelling in the
  // message. That covers letter case, an underscore as separator and the old code iw, which
  // becomes he.
  const auto cased = check_canonical_locale("artifact manifest locale", "EN-us");
  ASSERT_TRUE(cased.has_value());
  EXPECT_EQ(cased->code, "I18N_LOCALE_NONCANONICAL");
  EXPECT_EQ(cased->message, R"(artifact manifest locale must use canonical locale "en-US", got "EN-us")");
  const auto underscore = check_canonical_locale("locale", "en_US");
  ASSERT_TRUE(underscore.has_value());
  EXPECT_EQ(underscore->message, R"(locale must use canonical locale "en-US", got "en_US")");
  const auto alias = check_canonical_locale("locale", "iw");
  ASSERT_TRUE(alias.has_value());
  EXPECT_EQ(alias->message, R"(locale must use canonical locale "he", got "iw")");
  // A space does not separate subtags, so "en US" is read as one bad language subtag. Nothing
  // canonical can be suggested, and the message carries the parser's reason instead.
  const auto blank = check_canonical_locale("artifact manifest locale", "en US");
  ASSERT_TRUE(blank.has_value());
  EXPECT_EQ(blank->code, "I18N_LOCALE_INVALID");
  EXPECT_EQ(blank->message, R"(artifact manifest locale contains invalid locale "en US": The given language subtag is invalid)");
}

TEST(LocaleId, Reasons) {
  using locale::LocaleParseError;
  // The reason depends on where parsing stops: a bad first subtag is a language error, an empty or
  // repeated later one a subtag error, and a singleton such as u, t, a or x without valid content
  // an extension error. A second u section has a reason of its own.
  const std::pair<const char*, LocaleParseError> refused[] = {
      {"", LocaleParseError::kInvalidLanguage},
      {"e", LocaleParseError::kInvalidLanguage},
      {"1234", LocaleParseError::kInvalidLanguage},
      {"en-", LocaleParseError::kInvalidSubtag},
      {"en-US-x", LocaleParseError::kInvalidExtension},
      {"en-Latn-Latn", LocaleParseError::kInvalidSubtag},
      {"en-u", LocaleParseError::kInvalidExtension},
      {"en-t-a", LocaleParseError::kInvalidExtension},
      {"en-u-nu-latn-u-ca-gregory", LocaleParseError::kDuplicatedExtension},
      {"en-a-b", LocaleParseError::kInvalidExtension},
  };
  for (const auto& [text, reason] : refused) {
    auto parsed = locale::parse_locale_id(text);
    ASSERT_TRUE(std::holds_alternative<LocaleParseError>(parsed)) << text;
    EXPECT_EQ(std::get<LocaleParseError>(parsed), reason) << text;
  }
  // These are near neighbours of the refused texts: "en-u-nu" has a key without a value, which is
  // enough where "en-u" is not, and "en-a-bcd" passes where the one-letter "en-a-b" fails.
  for (const char* text : {"en", "EN_us", "sr-Latn-RS", "de-CH-1996", "ar-u-nu-arab", "en-t-fr-h0-hybrid",
                           "en-x-private", "en-u-nu", "en-a-bcd-u-ca-buddhist", "haw"}) {
    EXPECT_TRUE(std::holds_alternative<locale::LocaleId>(locale::parse_locale_id(text))) << text;
  }
  EXPECT_EQ(locale::locale_error_reason(LocaleParseError::kInvalidLanguage), "The given language subtag is invalid");
  EXPECT_EQ(locale::locale_error_reason(LocaleParseError::kDuplicatedExtension), "Duplicated extension");
  // Parsing normalizes case, so AR and NU come back in lower case. The language text drops the
  // extension, while the full locale text keeps it.
  const auto ar = std::get<locale::LocaleId>(locale::parse_locale_id("AR-u-NU-arab"));
  EXPECT_EQ(locale::language_id_text(ar), "ar");
  EXPECT_EQ(locale::locale_id_text(ar), "ar-u-nu-arab");
  EXPECT_EQ(std::get<locale::LocaleId>(locale::fluent_language_id(ar)).language, "ar");
}

}  // namespace
