// The quoted text form, text beside expected text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/quoted_text.hpp"
#include "support/text_excerpt.hpp"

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

// A long text keeps its first 160 and last 40 characters around the mark,
// cut between characters, however its bytes run.
TEST(TextExcerpt, CutsBetweenCharacters) {
  const std::string a200(200, 'a');
  EXPECT_EQ(excerpt(a200), a200);
  EXPECT_EQ(excerpt(a200 + "b"), std::string(160, 'a') + "\u2026" + std::string(39, 'a') + "b");
  std::string e201;
  for (int i = 0; i < 201; ++i) e201 += "\xC3\xA9";
  const TextExcerpt cut = excerpt_of(e201);
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.head.size(), 320u);
  EXPECT_EQ(cut.tail.size(), 80u);
  // Stray continuation bytes count four to a character at most: both ends
  // stay small, and the whole is never read.
  const std::string stray(1'000'000, '\x80');
  const TextExcerpt strays = excerpt_of(stray);
  EXPECT_TRUE(strays.cut);
  EXPECT_LE(strays.head.size(), 4u * kExcerptHead);
  EXPECT_LE(strays.tail.size(), 4u * kExcerptTail);
  // The message bound keeps more.
  EXPECT_EQ(excerpt(std::string(1000, 'x'), kMessageBounds).size(), 1000u);
  EXPECT_EQ(excerpt(std::string(1001, 'x'), kMessageBounds), std::string(800, 'x') + "\u2026" + std::string(200, 'x'));
}

TEST(TextExcerpt, QuotedForms) {
  std::string out;
  append_quoted_excerpt(out, std::string(300, 'a') + "\n");
  EXPECT_EQ(out, "\"" + std::string(160, 'a') + "\u2026" + std::string(39, 'a') + "\\n\"");
  out.clear();
  append_single_quoted_excerpt(out, "it's");
  EXPECT_EQ(out, R"('it\'s')");
}

TEST(TextExcerpt, LineWindows) {
  std::string line;
  for (int i = 0; i < 1000; ++i) line += static_cast<char>('a' + i % 26);
  const LineWindow start = line_window(line, 0);
  EXPECT_EQ(start.shown, line.substr(0, 200) + "\u2026");
  EXPECT_EQ(start.first_column, 0u);
  EXPECT_EQ(start.shift, 0u);
  const LineWindow middle = line_window(line, 500);
  EXPECT_EQ(middle.shown, "\u2026" + line.substr(400, 200) + "\u2026");
  EXPECT_EQ(middle.first_column, 400u);
  EXPECT_EQ(middle.shift, 1u);
  const LineWindow end = line_window(line, 1000);  // just past the last character
  EXPECT_EQ(end.shown, "\u2026" + line.substr(800));
  EXPECT_EQ(end.first_column, 800u);
  EXPECT_EQ(line_window("short", 3).shown, "short");
}

}  // namespace
}  // namespace zarvo::support
