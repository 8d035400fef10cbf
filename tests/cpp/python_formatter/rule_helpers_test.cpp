// The token searches placement shares with the layout rules
// (`sequence_pattern_parentheses`, `find_slice_colons`,
// `find_parameter_separators`), and every failure text of placement and
// the comment writers. The failures need trees the parser never builds, so
// those tests build small nodes by hand over a source without the token.
#include <gtest/gtest.h>

#include "formatter_test_support.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/comments/placement.hpp"
#include "python_formatter/expression/slice_colons.hpp"
#include "python_formatter/other/parameter_separators.hpp"
#include "python_formatter/pattern/sequence_brackets.hpp"
#include "support/internal_failure.hpp"

namespace python_formatter_test {
namespace {

using namespace vesk::python_ast;  // NOLINT: node records

// Only a pair around the whole sequence counts. `(a), (b)` begins and ends with parentheses but is
// unbracketed, since the first pair closes after `a`, whereas in `((a), b)` the outer pair opens
// before the first element. Looking at the first and last characters would not be enough.
TEST(RuleHelpers, SequencePatternBrackets) {
  struct Row {
    const char* pattern;
    pf::SequenceBrackets brackets;
  };
  const std::vector<Row> rows = {
      {"[a, b]", pf::SequenceBrackets::SquareBrackets},
      {"[]", pf::SequenceBrackets::SquareBrackets},
      {"(a, b)", pf::SequenceBrackets::ParenthesesPair},
      {"()", pf::SequenceBrackets::ParenthesesPair},
      {"(a,)", pf::SequenceBrackets::ParenthesesPair},
      {"((a), b)", pf::SequenceBrackets::ParenthesesPair},
      {"(  # c\n  a, b)", pf::SequenceBrackets::ParenthesesPair},
      {"(a), b", pf::SequenceBrackets::Unbracketed},
      {"a, b", pf::SequenceBrackets::Unbracketed},
      {"(a), (b)", pf::SequenceBrackets::Unbracketed},
  };
  for (const Row& row : rows) {
    const auto parsed = parse("match x:\n    case " + std::string(row.pattern) + ":\n        pass\n");
    const auto& match = *parsed->module().body[0].as<StmtMatch>();
    const auto* sequence = match.cases[0].pattern.as<PatternMatchSequence>();
    // Ends the test before the dereference below if a row parses to another kind of pattern, as
    // `(a)` without a comma would.
    ASSERT_NE(sequence, nullptr) << row.pattern;
    // The index is given the comment ranges, so the search can step over a comment like the one in
    // the `(  # c` row and not read its text as tokens.
    pf::TriviaIndex trivia(parsed->source(), parsed->ranges.comment_ranges, nullptr);
    EXPECT_EQ(pf::sequence_pattern_parentheses(trivia, *sequence), row.brackets) << row.pattern;
  }
}

// Finds the colons from the tree's bounds: the first is searched for after the lower bound, the
// second after the upper one. Either bound may be missing, as in `::`.
TEST(RuleHelpers, SliceColons) {
  struct Row {
    const char* slice;
    int first;   // offset of the first colon inside the brackets
    int second;  // -1: none
  };
  // Offsets count from the start of the slice text. In `(a) : (b) :` the colons are at 4 and 10,
  // behind the parentheses closing each bound, and in the last row the colon at 9 comes after a
  // comment and a line break.
  const std::vector<Row> rows = {
      {"a:b", 1, -1}, {":", 0, -1}, {"::", 0, 1}, {"a:b:c", 1, 3}, {"(a) : (b) :", 4, 10}, {"a  # c\n  :b", 9, -1},
  };
  for (const Row& row : rows) {
    const std::string source = "x[" + std::string(row.slice) + "]\n";
    const auto parsed = parse(source);
    const auto* slice = parsed->module().body[0].as<StmtExpr>()->value->as<ExprSubscript>()->slice->as<ExprSlice>();
    ASSERT_NE(slice, nullptr) << row.slice;
    pf::TriviaIndex trivia(parsed->source(), parsed->ranges.comment_ranges, nullptr);
    const auto colons = pf::find_slice_colons(trivia, slice->range, slice->lower, slice->upper);
    ASSERT_TRUE(colons.ok()) << row.slice;
    // The 2 accounts for the `x[` put in front of the slice, so offset 4 in a row means 6 in the
    // source.
    EXPECT_EQ(colons.value().first.range.start().raw, static_cast<uint32_t>(2 + row.first)) << row.slice;
    if (row.second < 0) {
      EXPECT_FALSE(colons.value().second) << row.slice;
    } else {
      ASSERT_TRUE(colons.value().second) << row.slice;
      EXPECT_EQ(colons.value().second->range.start().raw, static_cast<uint32_t>(2 + row.second)) << row.slice;
    }
  }
}

// The errors come back as values, not as thrown failures, which is why `colons.ok()` can be tested
// directly.
TEST(RuleHelpers, SliceColonErrors) {
  struct Row {
    const char* source;
    TextRange lower;
    std::optional<TextRange> upper;
    const char* error;
  };
  // In the first row only blanks follow `a`; in the second the next token is `b`. The third finds
  // its first colon at 1, then meets `c` after the upper bound at 2..3, where only a second colon
  // could stand.
  const std::vector<Row> rows = {
      {"a  ", TextRange(TextSize(0), TextSize(1)), std::nullopt, "Didn't find any token for slice first colon"},
      {"a b", TextRange(TextSize(0), TextSize(1)), std::nullopt, "Slice first colon token was not a colon"},
      {"a:b c", TextRange(TextSize(0), TextSize(1)), TextRange(TextSize(2), TextSize(3)),
       "Expected a colon for the second colon token"},
  };
  for (const Row& row : rows) {
    const std::string_view source = row.source;
    PythonExpr lower{ExprName{{}, row.lower}};
    // Built for every row to keep the code simple, with an empty range when there is no upper
    // bound. The call below then passes null, which is how an omitted bound is expressed.
    PythonExpr upper{ExprName{{}, row.upper.value_or(TextRange())}};
    pf::TriviaIndex trivia(source, {}, nullptr);
    const auto colons = pf::find_slice_colons(trivia, TextRange(TextSize(0), TextSize::of(source)), &lower,
                                              row.upper ? &upper : nullptr);
    ASSERT_FALSE(colons.ok()) << row.source;
    EXPECT_EQ(colons.error(), row.error);
  }
}

// Looks for a bare `/` and a bare `*`. The star of `*b` introduces a parameter and is no
// separator, so that row expects neither marker.
TEST(RuleHelpers, ParameterSeparators) {
  struct Row {
    const char* header;
    int slash;  // offset of the marker, -1 none
    int star;
  };
  // Offsets count from the start of the header. In `def f(a, /, b, *, c)` the slash is at 9 and
  // the star at 15; in the row with a comment the star moves to 21, past the comment and the next
  // line's indentation.
  const std::vector<Row> rows = {
      {"def f(a, /, b, *, c): ...", 9, 15},
      {"def f(*, c): ...", -1, 6},
      {"def f(a, /,  # c\n    *, c): ...", 9, 21},
      {"def f(a, *b, c): ...", -1, -1},
      {"lambda *, a: 0", -1, 7},
  };
  for (const Row& row : rows) {
    const auto parsed = parse(std::string(row.header) + "\n");
    const PythonStmt& statement = parsed->module().body[0];
    // Lambdas are covered because their parameter list has no parentheses around it, so the search
    // cannot rely on an opening one. A row that is not a function definition must be a lambda
    // expression statement.
    const Parameters* parameters = statement.as<StmtFunctionDef>() != nullptr
                                       ? statement.as<StmtFunctionDef>()->parameters
                                       : statement.as<StmtExpr>()->value->as<ExprLambda>()->parameters;
    pf::TriviaIndex trivia(parsed->source(), parsed->ranges.comment_ranges, nullptr);
    const pf::ParameterSeparators found = pf::find_parameter_separators(trivia, *parameters);
    EXPECT_EQ(found.slash ? static_cast<int>(found.slash->marker.start().raw) : -1, row.slash) << row.header;
    EXPECT_EQ(found.star ? static_cast<int>(found.star->marker.start().raw) : -1, row.star) << row.header;
  }
}

// Placement of a hand-built enclosing node over `source`, whose one comment
// is "# c".
std::string placement_failure(std::string_view source, PythonNodeRef enclosing, PythonNodeRef preceding,
                              PythonNodeRef following) {
  // Holds the one comment and nothing else, in place of what a parse would collect. `source` must
  // contain `# c`, as the result of `find` is used without a check.
  vesk::python_trivia::CommentRangesAndParentheses ranges;
  const size_t start = source.find("# c");
  ranges.comment_ranges.push_back(TextRange(TextSize::from_size(start), TextSize::from_size(start + 3)));
  pf::CommentPlacer placer(source, ranges, nullptr);
  const pf::CommentContext context{enclosing, preceding, following, PythonNodeRef::none(),
                                   ranges.comment_ranges[0], pf::comment_line_position(ranges.comment_ranges[0].start(), source)};
  // The placement itself is dropped; just the failure's text is of interest.
  return failure_text([&] { (void)placer.place_comment(context, 0); });
}

// In `a  # c\n b` the names are at 0..1 and 8..9 with the comment at 3..6 between them. No
// operator, colon or `:=` occurs, so each node claims a token that the source lacks.
TEST(RuleHelpers, PlacementFailureTexts) {
  PythonExpr a{ExprName{{}, at(0, 1)}};
  PythonExpr b{ExprName{{}, at(8, 9)}};
  const std::string_view two_names = "a  # c\n b";
  // The record says `Add`, but the placer looks for the operator in the text between the operands
  // and finds none.
  ExprBinOp binary{{}, at(0, 9), &a, Operator::Add, &b};
  EXPECT_EQ(placement_failure(two_names, PythonNodeRef::of(binary), PythonNodeRef::from_expr(a),
                              PythonNodeRef::from_expr(b)),
            "Expected a token for the operator");
  ExprCompare compare{{}, at(0, 9), &a, {}, {}};
  EXPECT_EQ(placement_failure(two_names, PythonNodeRef::of(compare), PythonNodeRef::from_expr(a),
                              PythonNodeRef::from_expr(b)),
            "Expected a token for the operator");
  ExprNamed named{{}, at(0, 9), &a, &b};
  EXPECT_EQ(placement_failure(two_names, PythonNodeRef::of(named), PythonNodeRef::from_expr(a),
                              PythonNodeRef::from_expr(b)),
            "Expected a token");
  // Goes through the same colon search as the slice tests. After `a` and the comment the next
  // token is `b`, and placement puts its own prefix before the text of that error.
  ExprSlice slice{{}, at(0, 9), &a, nullptr, nullptr};
  EXPECT_EQ(placement_failure(two_names, PythonNodeRef::of(slice), PythonNodeRef::from_expr(a),
                              PythonNodeRef::from_expr(b)),
            "SyntaxError when trying to parse slice: Slice first colon token was not a colon");

  // Having an annotation promises a colon after the name. The next token here is `b`, a name, and
  // so the message ends in `Found Name`.
  Parameter annotated{at(0, 9), {}, Identifier{Name{"a"}, at(0, 1), {}}, &b};
  EXPECT_EQ(placement_failure(two_names, PythonNodeRef::of(annotated), PythonNodeRef::none(),
                              PythonNodeRef::from_expr(b)),
            "A annotated parameter should have a colon following its name when it is valid syntax. Found Name");
  Parameter bare{at(0, 1), {}, Identifier{Name{"a"}, at(0, 1), {}}, nullptr};
  ParameterWithDefault only{at(0, 1), {}, bare, nullptr};
  // The node list refers to `only` by address with a count of one, so `only` has to stay alive
  // during the placement call.
  Parameters list{at(0, 9), {}, NodeList<ParameterWithDefault>{&only, 1}, {}, nullptr, {}, nullptr};
  // This source has nothing but blanks after the comment. With no following node and no further
  // token, the search for what comes after the last parameter runs off the end.
  EXPECT_EQ(placement_failure("a  # c\n  ", PythonNodeRef::of(list), PythonNodeRef::of(only), PythonNodeRef::none()),
            "The function definition can't end here");
}

TEST(RuleHelpers, WriterFailureTexts) {
  const auto parsed = parse("x = 1  # c\n");
  pf::PythonFormatState state(parsed->context({}));
  vesk::formatter::VecBuffer buffer(state);
  vesk::formatter::BufferRef f(buffer);

  // A range that does not start at "#" is a syntax error value.
  const pf::SourceComment not_a_comment{at(0, 5), 0, false, false, pf::CommentLinePosition::EndOfLine};
  const pf::FormatResult result = pf::format_comment(f, not_a_comment);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().to_string(), "syntax error: Didn't find expected comment token `#`");

  // Refers to the source parsed on the next line: 7..11 is `#c`, a line break and `d`. It starts
  // with `#`, so what fails is the rule that an end-of-line comment stays on one line.
  const pf::SourceComment spans_lines{at(7, 11), 0, false, false, pf::CommentLinePosition::EndOfLine};
  const auto parsed_two_lines = parse("x = 1  #c\nd\n");
  // A state is tied to the source of its context, and the offsets above mean something only in the
  // second source, so this case needs its own state and buffer.
  pf::PythonFormatState two_lines_state(parsed_two_lines->context({}));
  vesk::formatter::VecBuffer two_lines_buffer(two_lines_state);
  vesk::formatter::BufferRef g(two_lines_buffer);
  EXPECT_EQ(failure_text([&] { (void)pf::format_end_of_line_comment(g, spans_lines); }),
            "Expected comment not to contain any newlines");

  // A list whose end lies before its last entry.
  EXPECT_EQ(failure_text([&] {
              // The list ends at 1 but its entry ends at 5. The range between the last entry and
              // the end of the list would run from 5 to 1, which breaks the rule that a range's
              // start is not past its end.
              pf::JoinCommaSeparated join(f, TextSize(1));
              join.entry(TextSize(5), vesk::formatter::static_text("x"));
              (void)join.finish();
            }),
            "assertion failed: start.raw <= end.raw");
}

}  // namespace
}  // namespace python_formatter_test
