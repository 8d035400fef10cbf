// Line index, line starts and line-break queries: break kinds, character
// columns, the byte-order mark, and the word-at-a-time scans checked against
// a plain byte loop on texts long enough to use them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "source_file/line_index.hpp"
#include "source_file/line_ranges.hpp"
#include "support/internal_failure.hpp"

namespace vesk::source_file {
namespace {

using zarvo::support::InternalFailure;

std::vector<uint32_t> starts_of(std::string_view text) {
  std::vector<uint32_t> out;
  // The index is named so that it outlives the loop; as a temporary in the range expression it
  // could be gone before the first step.
  LineIndex index = LineIndex::from_source_text(text);
  for (TextSize s : index.line_starts()) out.push_back(s.raw);
  return out;
}

TEST(SourceFileLineIndex, LineStartsForEachBreakKind) {
  struct Case {
    std::string text;
    std::vector<uint32_t> starts;
  };
  // A start is the offset just after a break, so a text that ends in a break has a last, empty
  // line starting at its size. In `\r\r\n` the first `\r` stands alone and the other two bytes are
  // one break: starts 1 and 3.
  const Case cases[] = {
      {"", {0}},
      {"a\r\nb", {0, 3}},
      {"a\rb", {0, 2}},
      {"a\n", {0, 2}},
      {"\r\r\n", {0, 1, 3}},
      {"\n\n", {0, 1, 2}},
      {"\r", {0, 1}},
      {"abc", {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(starts_of(c.text), c.starts) << testing::PrintToString(c.text);
}

TEST(SourceFileLineIndex, KindAndColumns) {
  auto empty = LineIndex::from_source_text("");
  EXPECT_EQ(empty.kind(), LineIndexKind::Ascii);
  EXPECT_EQ(empty.line_column(TextSize(0), ""), (LineColumn{1, 1}));

  std::string utf8 = "\xC3\xA9\nx";  // é LF x
  auto index = LineIndex::from_source_text(utf8);
  EXPECT_EQ(index.kind(), LineIndexKind::Utf8);
  // Columns count characters from 1: é fills bytes 0 and 1, so offset 2 is column 2.
  EXPECT_EQ(index.line_column(TextSize(2), utf8), (LineColumn{1, 2}));
  EXPECT_EQ(index.line_column(TextSize(3), utf8), (LineColumn{2, 1}));
  EXPECT_EQ(index.line_column(TextSize(4), utf8), (LineColumn{2, 2}));
  EXPECT_THROW(index.line_column(TextSize(1), utf8), InternalFailure);  // inside é
  EXPECT_THROW(index.line_column(TextSize(5), utf8), InternalFailure);  // past the end

  std::string ascii = "ab\ncde";
  auto ascii_index = LineIndex::from_source_text(ascii);
  // The offset equal to the text's size is valid and lies one column past the last character; 7 is
  // the first to fail.
  EXPECT_EQ(ascii_index.line_column(TextSize(6), ascii), (LineColumn{2, 4}));
  EXPECT_EQ(ascii_index.line_column(TextSize(2), ascii), (LineColumn{1, 3}));
  EXPECT_THROW(ascii_index.line_column(TextSize(7), ascii), InternalFailure);
}

TEST(SourceFileLineIndex, ByteOrderMarkTakesNoColumn) {
  std::string text = "\xEF\xBB\xBFx = 1\ny";
  auto index = LineIndex::from_source_text(text);
  EXPECT_EQ(index.line_column(TextSize(0), text), (LineColumn{1, 1}));
  // The mark is three bytes, so offsets 0 and 3 both give column 1, and `x`, at 3, is the first
  // character counted.
  EXPECT_EQ(index.line_column(TextSize(3), text), (LineColumn{1, 1}));
  EXPECT_EQ(index.line_column(TextSize(4), text), (LineColumn{1, 2}));
  EXPECT_EQ(index.line_column(TextSize(9), text), (LineColumn{2, 1}));

  EXPECT_EQ(line_start(text, TextSize(0)).raw, 0u);  // never past the offset
  EXPECT_EQ(line_start(text, TextSize(3)).raw, 3u);
  EXPECT_EQ(line_start(text, TextSize(7)).raw, 3u);
  EXPECT_EQ(line_start(text, TextSize(10)).raw, 9u);
  EXPECT_THROW(line_start(text, TextSize(1)), InternalFailure);  // inside the mark
}

TEST(SourceFileLineIndex, CopiesShareOneTable) {
  auto index = LineIndex::from_source_text("a\nb");
  LineIndex copy = index;
  EXPECT_EQ(index.use_count(), 2);
  EXPECT_EQ(copy.line_starts().data(), index.line_starts().data());
}

TEST(SourceFileLineRanges, LineStartAndLineBreaks) {
  std::string text = "ab\r\ncd\ref";
  EXPECT_EQ(line_start(text, TextSize(0)).raw, 0u);
  EXPECT_EQ(line_start(text, TextSize(2)).raw, 0u);
  // `line_start` looks at the bytes before the offset, so here the `\r` already ends a line,
  // though the index treats `\r\n` as one break.
  EXPECT_EQ(line_start(text, TextSize(3)).raw, 3u);  // between \r and \n
  EXPECT_EQ(line_start(text, TextSize(5)).raw, 4u);
  EXPECT_EQ(line_start(text, TextSize(9)).raw, 7u);
  EXPECT_THROW(line_start(text, TextSize(10)), InternalFailure);

  EXPECT_FALSE(contains_line_break(text, TextRange(TextSize(2), TextSize(2))));
  EXPECT_TRUE(contains_line_break(text, TextRange(TextSize(3), TextSize(4))));  // only the \n of \r\n
  EXPECT_TRUE(contains_line_break(text, TextRange(TextSize(5), TextSize(7))));
  // The range leaves out its end: the `\r` at 6 is not part of 4..6.
  EXPECT_FALSE(contains_line_break(text, TextRange(TextSize(4), TextSize(6))));

  std::string utf8 = "\xC3\xA9x";
  EXPECT_THROW(contains_line_break(utf8, TextRange(TextSize(1), TextSize(3))), InternalFailure);
  EXPECT_EQ(TextRange::empty_at(TextSize(5)).to_debug_string(), "5..5");
}

// The block scans must agree with a byte loop wherever breaks and non-ASCII
// bytes fall relative to the 8-byte blocks.
TEST(SourceFileLineIndex, BlockScansMatchByteLoop) {
  std::mt19937 rng(7);
  const std::string alphabet[] = {"a", " ", "\n", "\r", "\r\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    // Zero pieces give an empty text, and a `\r` piece before a `\n` piece joins into one break,
    // as the loops below expect.
    size_t pieces = rng() % 80;
    for (size_t i = 0; i < pieces; ++i) text += alphabet[rng() % 8];

    std::vector<uint32_t> expected_starts{0};
    std::vector<size_t> boundaries;
    for (size_t i = 0; i < text.size(); ++i) {
      // The size test comes first, so a `\r` at the very end counts as a break without a look at
      // the next byte.
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
        expected_starts.push_back(static_cast<uint32_t>(i + 1));
      }
    }
    ASSERT_EQ(starts_of(text), expected_starts) << round;

    auto index = LineIndex::from_source_text(text);
    size_t line = 1, column = 1;
    for (size_t i = 0; i <= text.size(); ++i) {
      // UTF-8 continuation bytes have the form 10xxxxxx; `line_column` throws inside a character,
      // so they are skipped.
      bool boundary = i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
      if (boundary) {
        ASSERT_EQ(index.line_column(TextSize(static_cast<uint32_t>(i)), text), (LineColumn{line, column})) << round;
        size_t last_break = text.find_last_of("\r\n", i == 0 ? std::string::npos : i - 1);
        uint32_t want = i == 0 || last_break == std::string::npos ? 0 : static_cast<uint32_t>(last_break + 1);
        ASSERT_EQ(line_start(text, TextSize(static_cast<uint32_t>(i))).raw, want) << round << " at " << i;
      }
      if (i == text.size()) break;
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
        ++line;
        // Line and column now describe the next offset, so they change only after the current one
        // is checked.
        column = 1;
      } else if (boundary) {
        ++column;  // the \r of \r\n counts as a character of its line
      }
    }
  }
}

}  // namespace
}  // namespace vesk::source_file
