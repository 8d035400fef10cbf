/*
 * Checks the text measures under the layout code against fixed examples and slower references:
 * line-ending normalization, character counts, columns, suffix widths and the indented form of
 * expressions. Positions are byte offsets, while columns and widths count UTF-8 characters.
 * Columns and suffix widths come in two forms, a direct walk over the text and a LineIndex built
 * once per text, and the two must agree on values and on failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "template_formatter/newline/newline.hpp"

namespace zarvo::template_formatter {
namespace {

TEST(Measures, LineEndings) {
  std::string storage;
  // "\r\n" becomes one "\n" and a lone "\r" becomes its own, so "\r\r\n" gives two.
  EXPECT_EQ(normalize_line_endings("a\r\r\nb\r", storage), "a\n\nb\n");
  const std::string_view plain = "a\nb";
  // Equal data pointers show that text without "\r" comes back as a view of the input, not a copy
  // in storage.
  EXPECT_EQ(normalize_line_endings(plain, storage).data(), plain.data());

  // The first line ending decides, whatever follows it; text without one gets "\n".
  EXPECT_EQ(document_newline("x\r\ny\n"), "\r\n");
  EXPECT_EQ(document_newline("x\ry\r\n"), "\r");
  EXPECT_EQ(document_newline("x\r"), "\r");
  EXPECT_EQ(document_newline(""), "\n");
  EXPECT_EQ(document_newline("abc\n\r\n"), "\n");
  EXPECT_EQ(document_newline("abc\r\n"), "\r\n");
}

TEST(Measures, CharactersCountedEightBytesAtATime) {
  // Every offset and length around the eight-byte words, over one-, two-,
  // three- and four-byte characters.
  const std::string text = "a\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80" "b\xC3\xA9\xC3\xA9" "xyz\xE2\x80\x94\xF0\x9F\x98\x80" "q";
  for (size_t start = 0; start < text.size(); ++start) {
    for (size_t end = start; end <= text.size(); ++end) {
      const std::string_view part = std::string_view(text).substr(start, end - start);
      uint64_t expected = 0;
      // Continuation bytes (10xxxxxx) are not counted, so a part that begins inside a character
      // leaves that character out.
      for (char c : part) expected += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_EQ(count_characters(part), expected) << start << " " << end;
    }
  }
}

TEST(Measures, ColumnsAndSuffixWidths) {
  const std::string text = "ab\r\ncd";
  // The line starts at byte 4, after "\r\n", so "d" at byte 5 is in column 1.
  EXPECT_EQ(column_at(text, 5).value(), 1u);
  EXPECT_EQ(LineIndex(text).column_at(5).value(), 1u);
  // A lone "\r" ends a line too.
  EXPECT_EQ(LineIndex("a\rb\xC3\xA9x").column_at(5).value(), 2u);

  const std::string accented = "x\xC3\xA9y";
  // Byte 2 is the second byte of the two-byte character, so both forms must refuse it.
  for (const auto& result : {column_at(accented, 2), LineIndex(accented).column_at(2)}) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, FormatErrorKind::Source);
    EXPECT_EQ(result.error().range, (Span{2, 2}));
    EXPECT_EQ(result.error().message, "layout position is not valid UTF-8 source");
  }
  auto suffix = LineIndex(accented).expression_suffix_width(2);
  ASSERT_FALSE(suffix.ok());
  EXPECT_EQ(suffix.error().message, "expression suffix is not valid UTF-8 source");
  // Byte 7 follows "}}"; two characters remain before "\n". The literal is split because "b" would
  // otherwise be read as part of the hex escape.
  EXPECT_EQ(LineIndex("{{ a }}\xC3\xA9" "b\nrest").expression_suffix_width(7).value(), 2u);
}

// The index answers as the walking forms do, on text with every kind of
// line ending and multi-byte characters across checkpoint strides (every
// other text ASCII with "\n" only), asked in order and out of it.
TEST(Measures, LineIndexAnswersAsWalks) {
  std::mt19937 random(12);
  const std::string pieces[] = {"a", " ", "\n", "\r", "\r\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  const std::string plain_pieces[] = {"a", " ", "\n"};
  for (int round = 0; round < 20; ++round) {
    std::string text;
    const int length = std::uniform_int_distribution<int>(0, 900)(random);
    for (int i = 0; i < length; ++i) {
      text += round % 2 == 0 ? pieces[std::uniform_int_distribution<int>(0, 7)(random)]
                             : plain_pieces[std::uniform_int_distribution<int>(0, 2)(random)];
    }
    const LineIndex index(text);
    std::vector<uint64_t> positions(text.size() + 1);
    std::iota(positions.begin(), positions.end(), uint64_t{0});
    // Rounds 0 to 3 of each four pair mixed and plain text with both query orders.
    if (round % 4 >= 2) std::shuffle(positions.begin(), positions.end(), random);
    for (const uint64_t p : positions) {
      auto walked = column_at(text, p);
      auto indexed = index.column_at(p);
      ASSERT_EQ(walked.ok(), indexed.ok()) << p;
      if (walked.ok()) {
        EXPECT_EQ(walked.value(), indexed.value()) << p;
        EXPECT_EQ(expression_suffix_width(text, p).value(), index.expression_suffix_width(p).value()) << p;
      }
    }
  }
}

TEST(Measures, IndentedExpressionText) {
  struct Case {
    const char* text;
    uint64_t indent;
    const char* newline;
    bool force;
    const char* expected;
  };
  // A multi-line or forced expression becomes a block: its lines go two columns past the indent
  // and keep their own indentation, and "}}" stands at the indent. Blank lines are padded too.
  const Case cases[] = {
      {"  a + b ", 4, "\n", false, "{{ a + b }}"},
      {"f(\n    x,\n)", 2, "\n", false, "{{\n    f(\n        x,\n    )\n  }}"},
      {"a", 0, "\r\n", true, "{{\r\n  a\r\n}}"},
      {"a\r\n\r\nb", 0, "\n", false, "{{\n  a\n  \n  b\n}}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_indented_text(c.text, c.indent, c.newline, c.force), c.expected) << c.text;
  }
  // Offset 2 is where the line "b" starts; a line listed here gets no added indentation.
  const uint64_t keep[] = {2};
  EXPECT_EQ(render_indented_text("a\nb\nc", 0, "\n", false, keep), "{{\n  a\nb\n  c\n}}");
}

}  // namespace
}  // namespace zarvo::template_formatter
