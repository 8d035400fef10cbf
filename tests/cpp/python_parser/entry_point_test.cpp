// The entry points, parse options, version notes and the number and
// identifier helpers.
#include <cmath>

#include <gtest/gtest.h>

#include "parser_test_support.hpp"
#include "python_parser/number_literal.hpp"

namespace {

namespace pp = vesk::python_parser;

TEST(PythonParserEntry, ExpressionSuccessAndFirstError) {
  pp::ParseResult ok = pp::parse_python_expression("a + b");
  ASSERT_TRUE(ok.ok());
  ASSERT_NE(ok.value().expression(), nullptr);
  EXPECT_EQ(parser_test::sexpr_of(ok.value()), "BinOp(Add a b)");

  // The source has two faults, the repeated keyword `a=2` at bytes 7..10 and the missing operand
  // after `+`. Only the first one comes back through error().
  const pp::ParseResult failed = pp::parse_python_expression("f(a=1, a=2) +");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().display(), "Duplicate keyword argument \"a\" at byte range 7..10");

  // An unclosed bracket is reported at the end of input, so the two-byte source gives the empty
  // range 2..2.
  const pp::ParseResult expected = pp::parse_python_expression("(a");
  ASSERT_FALSE(expected.ok());
  EXPECT_EQ(expected.error().display(), "unexpected EOF while parsing at byte range 2..2");
}

TEST(PythonParserEntry, SourceInModuleMode) {
  pp::ParseResult ok = pp::parse_python_source("a\nb(c)\n", pp::kModuleOptions);
  ASSERT_TRUE(ok.ok());
  ASSERT_NE(ok.value().module(), nullptr);
  EXPECT_EQ(ok.value().module()->body.size(), 2u);
  EXPECT_EQ(pp::kModuleOptions.bits, 0x00CA0A03ull);
}

TEST(PythonParserEntry, VersionNotesNeverFail) {
  const pp::ParseOptions py37 = pp::ParseOptions::make(pp::Mode::Expression, 3, 7);
  pp::ParseResult result = pp::parse_python_source("(a := 1), x[b := 2], {c := 3}", py37);
  ASSERT_TRUE(result.ok());
  std::vector<std::pair<int, int>> notes;
  // Each note is flattened to a (kind, payload) pair. The payload tells the two unparenthesized
  // places apart: 0 for the index, 1 for the set element.
  for (const auto& note : result.value().version_notes) notes.emplace_back(note.kind, note.payload);
  // Each named expression, then the unparenthesized index and set element.
  EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}, {3, 0}, {1, 0}, {3, 1}}));
  // A parenthesized keyword name is removed syntax: from 3.8 on it has its
  // note and is refused, as every CPython since refuses it.
  const pp::ParsedPython removed = pp::parse_python_unchecked("f((a)=1)", pp::kExpressionOptions);
  // Asserted before the indexing below, which would be out of bounds on an empty list.
  ASSERT_EQ(removed.version_notes.size(), 1u);
  EXPECT_EQ(removed.version_notes[0].kind, 4);
  // The note covers `(a)=`, bytes 2..6, while the error covers only `(a)`, bytes 2..5.
  EXPECT_EQ(removed.version_notes[0].range.to_debug_string(), "2..6");
  ASSERT_EQ(removed.errors.size(), 1u);
  EXPECT_EQ(removed.errors[0].display(), "Expected a parameter name at byte range 2..5");
}

TEST(PythonParserEntry, FloatTextTakesTheNearestDouble) {
  EXPECT_EQ(*pp::parse_float_text("1e400"), HUGE_VAL);
  EXPECT_EQ(*pp::parse_float_text("1e-400"), 0.0);
  // The smallest positive double is about 4.94e-324. 2e-324 is less than half of that and rounds
  // to zero, while 5e-324 rounds to that smallest value.
  EXPECT_EQ(*pp::parse_float_text("2e-324"), 0.0);
  // Just over half a step above the largest double, so it rounds up to infinity and not down to
  // the maximum.
  EXPECT_EQ(*pp::parse_float_text("1.7976931348623159e308"), HUGE_VAL);
  EXPECT_EQ(*pp::parse_float_text("5e-324"), std::nextafter(0.0, 1.0));
  EXPECT_EQ(*pp::parse_float_text("0.1"), 0.1);
  EXPECT_FALSE(pp::parse_float_text("1e").has_value());
}

TEST(PythonParserEntry, DigitSeparatorsAreStripped) {
  std::string storage;
  EXPECT_EQ(pp::strip_digit_separators("1_000_000", storage), "1000000");
  const std::string_view plain = "12";
  // Comparing the data pointers, not the text, shows that input without separators is returned as
  // a view of itself and is not copied into storage.
  EXPECT_EQ(pp::strip_digit_separators(plain, storage).data(), plain.data());
}

TEST(PythonParserEntry, NonAsciiNamesAreNormalised) {
  // Fullwidth letters become plain ASCII ones, so both operands are the same name. The ligature in
  // the next case becomes two letters.
  EXPECT_EQ(parser_test::sexpr_of(parser_test::parse_expr("ｆｏｏ + foo")), "BinOp(Add foo foo)");
  EXPECT_EQ(parser_test::sexpr_of(parser_test::parse_expr("ﬁ")), "fi");
}

}  // namespace
