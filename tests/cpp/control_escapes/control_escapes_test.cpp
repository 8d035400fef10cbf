// Control escapes, text beside expected text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/control_escapes.hpp"

namespace zarvo::support {
namespace {

// Compares texts holding control characters with their escaped forms. The message form and the
// source-line form differ in the tab alone, which a source line keeps. The other tests cover the
// parts used for single characters, the width a character takes once shown, and the shortening of
// long messages. Bytes that merely resemble a control, such as a cut UTF-8 sequence, have to pass
// unchanged.
TEST(ControlEscapes, MessagesAndSourceLines) {
  struct Case {
    std::string_view text;
    const char* in_message;
    const char* in_source_line;
  };
  const Case cases[] = {
      {"plain \\u{1b} text", "plain \\u{1b} text", "plain \\u{1b} text"},  // no control: unchanged
      {"a\x1b[2Jb", "a\\u{1b}[2Jb", "a\\u{1b}[2Jb"},
      {std::string_view("\0\t\r\n", 4), "\\0\\t\\r\\n", "\\0\t\\r\\n"},
      {"\x7f\x01\x1f", "\\u{7f}\\u{1}\\u{1f}", "\\u{7f}\\u{1}\\u{1f}"},
      {"\xC2\x80x\xC2\x9F", "\\u{80}x\\u{9f}", "\\u{80}x\\u{9f}"},   // C1 controls
      {"\xC2\xA0\xC3\xA9\xE2\x80\xA8", "\xC2\xA0\xC3\xA9\xE2\x80\xA8", "\xC2\xA0\xC3\xA9\xE2\x80\xA8"},  // not controls
      {"a\xC2", "a\xC2", "a\xC2"},                                  // a cut lead byte is no control
      {"\x9b", "\x9b", "\x9b"},                                     // nor a stray continuation byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(controls_escaped(c.text, ControlsShown::InMessage), c.in_message) << c.text;
    EXPECT_EQ(controls_escaped(c.text, ControlsShown::InSourceLine), c.in_source_line) << c.text;
    // The expected answer is derived from the row: has_control must be true exactly when the
    // message form differs from the text. A tab counts as a control, even though a source line
    // keeps it.
    EXPECT_EQ(has_control(c.text), std::string_view(c.in_message) != c.text) << c.text;
  }
}

TEST(ControlEscapes, OneCharacterAndItsShownWidth) {
  std::string out;
  // The escape is added behind what `out` already holds. The digits are lower-case hex without
  // padding, and 0 gets the short form.
  append_character_escape(out, 0x10FFFF);
  append_character_escape(out, 0);
  EXPECT_EQ(out, "\\u{10ffff}\\0");
  // The tab is at 0, the escape character at 1, U+0085 in the two bytes 2 and 3, and the letter at
  // 4. The literal is split because the a would otherwise be read as a hex digit of \x85.
  const std::string_view line = "\t\x1b\xC2\x85" "a";
  EXPECT_EQ(control_length_at(line, 0), 1u);
  EXPECT_EQ(control_length_at(line, 2), 2u);
  EXPECT_EQ(control_length_at(line, 4), 0u);
  // A tab stays in a source line; the others take their escape's width.
  EXPECT_EQ(shown_character_width(line, 0), 1u);
  EXPECT_EQ(shown_character_width(line, 1), std::string_view("\\u{1b}").size());
  EXPECT_EQ(shown_character_width(line, 2), std::string_view("\\u{85}").size());
  EXPECT_EQ(shown_character_width(line, 4), 1u);
}

TEST(ControlEscapes, AShownMessageIsCutThenEscaped) {
  // The message has 1202 characters. The first 800 and the last 200 are kept around the ellipsis,
  // and the escape character at 900 falls into the gap. The final line feed counts as one of the
  // 200, leaving 199 b's, and grows to two characters afterwards because the cut comes before the
  // escaping.
  const std::string message = std::string(900, 'a') + "\x1b" + std::string(300, 'b') + "\n";
  const std::string shown = shown_message(message);
  EXPECT_EQ(shown, std::string(800, 'a') + "\u2026" + std::string(199, 'b') + "\\n");
  EXPECT_FALSE(has_control(shown));
}

}  // namespace
}  // namespace zarvo::support
