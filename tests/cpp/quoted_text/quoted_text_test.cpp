// The quoted text form, text beside expected text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/quoted_text.hpp"

namespace zarvo::support {
namespace {

std::string quoted(std::string_view text, NeedsUnicodeEscape needs_escape = &needs_unicode_escape_by_icu) {
  std::string out;
  append_quoted_text(out, text, needs_escape);
  return out;
}

TEST(QuotedText, Escapes) {
  struct Case {
    std::string_view text;
    const char* form;
  };
  const Case cases[] = {
      {"it's", R"("it's")"},
      {"a\\b\"c", R"("a\\b\"c")"},
      {"\t\r\n", R"("\t\r\n")"},
      {"line\nbreak", R"("line\nbreak")"},
      {std::string_view("a\0b", 3), R"("a\0b")"},
      {"\xC2\xA0", R"("\u{a0}")"},                 // no-break space (Zs)
      {"e\xCC\x81", R"("e\u{301}")"},              // combining acute (grapheme extender)
      {"\xE2\x80\x8B", R"("\u{200b}")"},           // zero-width space (Cf)
      {"\xE2\x80\xA8", R"("\u{2028}")"},           // line separator (Zl)
      {"\x1B\x7F", R"("\u{1b}\u{7f}")"},           // controls (Cc)
      {"\xEE\x80\x80", R"("\u{e000}")"},           // private use (Co)
      {"\xF0\x9F\x98\x80 \xC3\xA9", "\"\xF0\x9F\x98\x80 \xC3\xA9\""},  // emoji, space, é unchanged
      {"\xE2\x80\x8D", R"("\u{200d}")"},           // zero-width joiner
      {"a\xFF" "b\xE2\x80", "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\""},  // ill-formed bytes: one U+FFFD each run
  };
  for (const Case& c : cases) EXPECT_EQ(quoted(c.text), c.form) << c.text;
}

TEST(QuotedText, CallerChoosesTheUnicodeEscapes) {
  const NeedsUnicodeEscape only_e_acute = [](char32_t c) { return c == 0xE9; };
  EXPECT_EQ(quoted("\xC3\xA9\xC2\xA0\n", only_e_acute), "\"\\u{e9}\xC2\xA0\\n\"");
}

TEST(QuotedText, Characters) {
  const auto character = [](char32_t c) {
    std::string out;
    append_quoted_char(out, c);
    return out;
  };
  EXPECT_EQ(character('\''), R"('\'')");
  EXPECT_EQ(character('"'), R"('"')");
  EXPECT_EQ(character(0xA0), R"('\u{a0}')");
  EXPECT_EQ(character('x'), "'x'");
}

}  // namespace
}  // namespace zarvo::support
