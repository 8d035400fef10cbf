// Line and column queries: "\n", "\r\n" and a lone "\r" end lines, columns count
// characters, and the cursor and checkpoint walks agree with a walk from the
// start for every offset of a text that crosses many checkpoints, in any
// order of queries.
#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "template_parser/grammar/line_column_index.hpp"
#include "template_parser/grammar/template_grammar.hpp"

namespace zarvo::template_parser {
namespace {

TEST(TemplateLineColumn, LineBreaksEndLinesAndColumnsCountCharacters) {
  struct Case {
    const char* text;
    uint32_t offset;
    LineColumn expected;
  };
  const Case cases[] = {
      {"", 0, {1, 1}},
      {"ab\ncd", 2, {1, 3}},
      {"ab\ncd", 3, {2, 1}},
      {"ab\ncd", 5, {2, 3}},
      {"a\r\nb", 2, {2, 1}},  // between "\r" and "\n": the line the pair ends
      {"a\r\nb", 3, {2, 1}},
      {"a\rb", 2, {2, 1}},    // a lone "\r" ends a line
      {"a\r\rb", 3, {3, 1}},
      {"a\n\rb", 3, {3, 1}},
      {"abcdefg\r\nb", 9, {2, 1}},  // the pair split across words
      {"abcdefgh\r\nb\rc\r\r\nd\n", 16, {5, 1}},
      {"abcdefgh\r\nb\rc\r\r\nd\n", 18, {6, 1}},
      {"\n\n", 2, {3, 1}},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80x", 9, {1, 4}},
      {"\xc3\xa9x", 1, {1, 2}},      // inside a character: the position after it
      {"\xff\x80x", 2, {1, 3}},      // malformed bytes are one character each
  };
  for (const Case& c : cases) EXPECT_EQ(LineColumnIndex(c.text).line_column(c.offset), c.expected) << c.text;
}

// Every character start of `text` answers what a walk from the start gives,
// asked in document order (the cursor alone), in reverse order (behind the
// cursor every time: the checkpoints) and in a shuffled order (both).
void expect_agrees_with_walk(const std::string& text, std::mt19937& rng) {
  std::vector<std::pair<uint32_t, LineColumn>> starts;
  LineColumn walk;
  size_t next_char = 0;
  for (uint32_t offset = 0; offset <= text.size(); ++offset) {
    if (offset == next_char) {
      starts.emplace_back(offset, walk);
      if (offset == text.size()) break;
      const auto byte = static_cast<unsigned char>(text[offset]);
      size_t length = 1;
      if (byte >= 0xC2 && byte <= 0xDF && offset + 1 < text.size() && (text[offset + 1] & 0xC0) == 0x80) length = 2;
      if (byte == 0xE2 && offset + 2 < text.size() && (text[offset + 1] & 0xC0) == 0x80 &&
          (text[offset + 2] & 0xC0) == 0x80) {
        length = 3;
      }
      if (byte == 0xF0 && offset + 3 < text.size() && static_cast<unsigned char>(text[offset + 1]) == 0x9F) length = 4;
      next_char += length;
      const bool pair_end = byte == '\n' && offset > 0 && text[offset - 1] == '\r';
      walk = pair_end ? walk
             : byte == '\n' || byte == '\r' ? LineColumn{walk.line + 1, 1}
                                             : LineColumn{walk.line, walk.column + 1};
    }
  }
  std::vector<std::pair<uint32_t, LineColumn>> reversed(starts.rbegin(), starts.rend());
  std::vector<std::pair<uint32_t, LineColumn>> shuffled = starts;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  for (const auto* order : {&starts, &reversed, &shuffled}) {
    const LineColumnIndex index(text);
    for (const auto& [offset, expected] : *order) {
      ASSERT_EQ(index.line_column(offset), expected) << offset << " of " << text.size();
    }
  }
}

TEST(TemplateLineColumn, CursorAndCheckpointsAgreeWithAWalkFromTheStart) {
  std::mt19937 rng(5);
  // Runs of ASCII, with and without line feeds, fill whole words.
  const char* pieces[] = {"a",   "\n",         "\r",         "\xc3\xa9",          "\xe2\x82\xac",
                          "\xff", "\xe2\x82", "abcdefghij", "x\ny\n\nzz\r\nw", "\xf0\x9f\x98\x80"};
  std::string text;
  while (text.size() < 3000) text += pieces[rng() % 10];
  expect_agrees_with_walk(text, rng);
  // The lengths around the strides.
  for (const size_t length : {0, 1, 63, 64, 65, 127, 128, 191, 192, 255, 256, 257, 320}) {
    expect_agrees_with_walk(text.substr(0, length), rng);
  }
}

TEST(TemplateLineColumn, PairsAnswerTheirStartAndEnd) {
  const std::string text = "a\n<b c=\"\xc3\xa9\">\n  {{ x }}";
  const auto result = TemplateGrammar::parse(TemplateRule::template_, text);
  ASSERT_TRUE(result.ok());
  std::string seen;
  for (GrammarPair element : result.value().root().children()) {
    const LineColumn start = element.start_line_column();
    const LineColumn end = element.end_line_column();
    seen += std::to_string(start.line) + ":" + std::to_string(start.column) + "-" + std::to_string(end.line) + ":" +
            std::to_string(end.column) + " ";
  }
  EXPECT_EQ(seen, "1:1-2:1 2:1-2:10 2:10-3:3 3:3-3:10 3:10-3:10 ");
}

}  // namespace
}  // namespace zarvo::template_parser
