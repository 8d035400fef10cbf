// The fill-data pattern: one identifier or a one-level destructuring with
// renames and rest items, and the four kinds of failure.
#include <gtest/gtest.h>

#include "grammar_test_support.hpp"

namespace grammar_test {
namespace {

// Parses short texts from the `fill_data_pattern` rule and compares the result as one line: the
// pair tree with its spans, or the offset and message of the error. `fill_data` goes through
// `parse_checked`, which runs fast and plain mode, records a test failure itself when they differ,
// and returns the plain outcome. Two tests compare the whole line from a table; the middle one
// looks only at how the line begins. The tests share no state.
std::string fill_data(std::string_view text) { return parse_checked(TemplateRule::fill_data_pattern, text); }

TEST(FillDataPattern, Trees) {
  // Spans are byte offsets with the end excluded, so the name in "{ na\xc3\xafve }" is [2,8]: six
  // bytes for five characters. Outer white space belongs to the pattern but not to the
  // destructuring, as [0,12] around [1,11] shows. A rename puts two identifiers under one field,
  // in text order, and "as" itself leaves no pair.
  const Case cases[] = {
      {"x", "fill_data_pattern[0,1](fill_data_identifier[0,1] EOI[1,1])"},
      {" x ", "fill_data_pattern[0,3](fill_data_identifier[1,2] EOI[3,3])"},
      {"\tx\n", "fill_data_pattern[0,3](fill_data_identifier[1,2] EOI[3,3])"},
      {"_", "fill_data_pattern[0,1](fill_data_identifier[0,1] EOI[1,1])"},
      {"{a}",
       "fill_data_pattern[0,3](fill_data_destructure[0,3](fill_data_item[1,2](fill_data_field[1,2]("
       "fill_data_identifier[1,2]))) EOI[3,3])"},
      {"{ na\xc3\xafve }",
       "fill_data_pattern[0,10](fill_data_destructure[0,10](fill_data_item[2,8](fill_data_field[2,8]("
       "fill_data_identifier[2,8]))) EOI[10,10])"},
      {"{ a as b }",
       "fill_data_pattern[0,10](fill_data_destructure[0,10](fill_data_item[2,8](fill_data_field[2,8]("
       "fill_data_identifier[2,3] fill_data_identifier[7,8]))) EOI[10,10])"},
      {"{ a  as\tb }",
       "fill_data_pattern[0,11](fill_data_destructure[0,11](fill_data_item[2,9](fill_data_field[2,9]("
       "fill_data_identifier[2,3] fill_data_identifier[8,9]))) EOI[11,11])"},
      // Keywords are identifiers.
      {"{ as }",
       "fill_data_pattern[0,6](fill_data_destructure[0,6](fill_data_item[2,4](fill_data_field[2,4]("
       "fill_data_identifier[2,4]))) EOI[6,6])"},
      {"{ **rest }",
       "fill_data_pattern[0,10](fill_data_destructure[0,10](fill_data_item[2,8](fill_data_rest[2,8]("
       "fill_data_identifier[4,8]))) EOI[10,10])"},
      {"{ ** rest }",
       "fill_data_pattern[0,11](fill_data_destructure[0,11](fill_data_item[2,9](fill_data_rest[2,9]("
       "fill_data_identifier[5,9]))) EOI[11,11])"},
      // A trailing comma, no spacing, and every white space byte.
      {"{ a, }",
       "fill_data_pattern[0,6](fill_data_destructure[0,6](fill_data_item[2,3](fill_data_field[2,3]("
       "fill_data_identifier[2,3]))) EOI[6,6])"},
      {"{a as b,**c}",
       "fill_data_pattern[0,12](fill_data_destructure[0,12](fill_data_item[1,7](fill_data_field[1,7]("
       "fill_data_identifier[1,2] fill_data_identifier[6,7])) fill_data_item[8,11](fill_data_rest[8,11]("
       "fill_data_identifier[10,11]))) EOI[12,12])"},
      {"\r{ a\r,\n\tb }\n",
       "fill_data_pattern[0,12](fill_data_destructure[1,11](fill_data_item[3,4](fill_data_field[3,4]("
       "fill_data_identifier[3,4])) fill_data_item[8,9](fill_data_field[8,9](fill_data_identifier[8,9]))) "
       "EOI[12,12])"},
      {"{ **rest, a, **r2 }",
       "fill_data_pattern[0,19](fill_data_destructure[0,19](fill_data_item[2,8](fill_data_rest[2,8]("
       "fill_data_identifier[4,8])) fill_data_item[10,11](fill_data_field[10,11](fill_data_identifier[10,11])) "
       "fill_data_item[13,17](fill_data_rest[13,17](fill_data_identifier[15,17]))) EOI[19,19])"},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_data(c.text), c.outcome) << c.text;
}

TEST(FillDataPattern, AcceptedAndRefusedShapes) {
  // The last text needs no braces: a letter outside ASCII can begin an identifier and a digit may
  // follow.
  for (const char* text : {"{a}", "{a,b}", "{ a , b }", "{ a, }", "{ a ,}", "{a as b,}", "\xe6\x97\xa5_1"}) {
    // With position 0, `rfind` can match only at the very start, so this asks whether a tree was
    // printed without pinning its spans.
    EXPECT_EQ(fill_data(text).rfind("fill_data_pattern[", 0), 0u) << text;
  }
  // An item takes one rename, "as" must stand apart from its target, destructurings do not nest,
  // and a rest item cannot be renamed.
  for (const char* text : {"{ a as b as c }", "{ a asb }", "{ {a} }", "{**r as s}", "{a,,}", "a b c", "\xc2\xb2"}) {
    EXPECT_EQ(fill_data(text).rfind("error@", 0), 0u) << text;
  }
}

TEST(FillDataPattern, Failures) {
  // Errors sit at the furthest point reached. In "x y" the space is skipped first, giving 2 and
  // not 1; in "{ a as }" the "as" is already taken, giving the "}" at 7.
  const Case cases[] = {
      // Nothing can begin.
      {"", "error@0: expected fill_data_pattern"},
      {"1x", "error@0: expected fill_data_pattern"},
      {"(x)", "error@0: expected fill_data_pattern"},
      // Text after a complete binding.
      {"x y", "error@2: expected EOI"},
      {"{ a }x", "error@5: expected EOI"},
      {"a, b", "error@1: expected EOI"},
      {"x.y", "error@1: expected EOI"},
      // A missing item.
      {"{}", "error@1: expected fill_data_item"},
      {"{ , }", "error@2: expected fill_data_item"},
      {"{ a,, b }", "error@4: expected fill_data_item"},
      {"{ *rest }", "error@2: expected fill_data_item"},
      // "as" without a target.
      {"{ a as }", "error@7: expected fill_data_identifier"},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_data(c.text), c.outcome) << c.text;
}

}  // namespace
}  // namespace grammar_test
