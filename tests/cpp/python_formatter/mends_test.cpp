// The end-of-run comment check, and linear work in runs of comments,
// statements and names, measured by step counters.
#include <gtest/gtest.h>

#include "formatter_test_support.hpp"
#include "../shared/small_stack.hpp"
#include "python_ast/nodes.hpp"
#include "support/internal_failure.hpp"

namespace python_formatter_test {
namespace {

using parser_test::repeat;
using namespace vesk::python_ast;  // NOLINT: node records

// Formats `source` with `map` in place of the collected comments.
std::string check_failure(std::string_view source, const std::function<void(const Parsed&, pf::CommentsMap&)>& fill) {
  // Folds three outcomes into one string: `ok`, the text of a returned error, and the text of a
  // thrown `InternalFailure`. `fill` receives the parsed tree because the map's keys must be nodes
  // of the very tree that is formatted.
  const auto parsed = parse(source);
  pf::CommentsMap map;
  fill(*parsed, map);
  pf::PythonFormatContext context = parsed->context({});
  // Only the map is replaced; the context still knows the comments of the source. That is how the
  // check can report a comment which the new map does not contain.
  context.comments = pf::SharedCommentsMap::make(std::move(map));
  try {
    const pf::FormatModuleResult result = pf::format_python_module(std::move(context), parsed->tree.syntax);
    return result.ok() ? "ok" : result.error().to_string();
  } catch (const zarvo::support::InternalFailure& failure) {
    return failure.what();
  }
}

// `index` counts the source's comments in order and serves as the ordinal as well, so the entry
// agrees with the range it names. Both flags start out false, and the run has to account for the
// comment.
pf::SourceComment comment_at(const Parsed& parsed, size_t index, pf::CommentLinePosition position) {
  return {parsed.ranges.comment_ranges[index], static_cast<uint32_t>(index), false, false, position};
}

TEST(EndOfRunCheck, CommentUnderAKeyNoRuleReads) {
  // The import's own dangling list is read only when it has brackets.
  EXPECT_EQ(check_failure("import os  # c\n",
                          [](const Parsed& parsed, pf::CommentsMap& map) {
                            map.push_dangling(PythonNodeRef::from_stmt(parsed.module().body[0]),
                                              comment_at(parsed, 0, pf::CommentLinePosition::EndOfLine));
                          }),
            "Comment at 11..14 was neither written nor copied from the source");
}

// Comment 1, `# fmt: skip`, goes on the decorator and makes its source text be copied, including
// comment 0 at 6..9 inside the parentheses. Comment 0 is also written as the function's trailing
// comment, so it would appear twice.
TEST(EndOfRunCheck, CommentWrittenAndCopied) {
  // A comment inside a decorator kept as written (`fmt: skip`), pushed as
  // the definition's trailing comment as well.
  EXPECT_EQ(check_failure("@d(1  # c\n)  # fmt: skip\ndef f(): ...\n",
                          [](const Parsed& parsed, pf::CommentsMap& map) {
                            // The decorator is a node of its own below the function, so the
                            // function record is needed to build its key.
                            const auto& function = *parsed.module().body[0].as<StmtFunctionDef>();
                            map.push_trailing(PythonNodeRef::of(function.decorator_list[0]),
                                              comment_at(parsed, 1, pf::CommentLinePosition::EndOfLine));
                            map.push_trailing(PythonNodeRef::from_stmt(parsed.module().body[0]),
                                              comment_at(parsed, 0, pf::CommentLinePosition::EndOfLine));
                          }),
            "Comment at 6..9 was written and also copied from the source");
}

// The map receives comment 0 alone. Comment 1 follows `y = 2`, which spans 11..16, and so sits at
// 18..21; no entry mentions it.
TEST(EndOfRunCheck, CommentNeverPlaced) {
  EXPECT_EQ(check_failure("x = 1  # a\ny = 2  # b\n",
                          [](const Parsed& parsed, pf::CommentsMap& map) {
                            map.push_trailing(PythonNodeRef::from_stmt(parsed.module().body[0]),
                                              comment_at(parsed, 0, pf::CommentLinePosition::EndOfLine));
                          }),
            "Comment at 18..21 was never placed");
}

TEST(EndOfRunCheck, HoldsForCollectedComments) {
  // The counterpart to the failures above: with the collected map put back, the same path through
  // `check_failure` must end in `ok`. The source mixes end-of-line comments with an own-line one
  // at the module's end.
  EXPECT_EQ(check_failure("import os  # a\nif x:  # b\n    pass  # c\n# d\n",
                          [](const Parsed& parsed, pf::CommentsMap& map) { map = parsed.comments.map(); }),
            "ok");
}

TEST(LinearWork, GrowsLinearlyInRunsOfCommentsStatementsAndNames) {
  // Each case pairs a label with a generator in which `n` lengthens the runs and the rest stays
  // fixed. Steps that grow faster than `n` therefore come from handling the run itself, such as
  // rescanning earlier comments for each new one.
  const std::vector<LinearCase> cases = {
      {"comment lines after a def body",
       [](size_t n) { return "def f():\n    pass\n" + repeat("# c\n", n) + repeat("    # d\n", n) + "x = 1\n"; }},
      {"comment lines between two statements",
       [](size_t n) { return "x = 1\n" + repeat("# c\n", n) + "\n" + repeat("# d\n", n) + "y = 2\n"; }},
      {"comment lines at the module's end", [](size_t n) { return "def f():\n    pass\n" + repeat("    # c\n", n); }},
      {"comment lines in a from-import",
       [](size_t n) {
         // Own-line comments stand before both names and an end-of-line comment follows the first
         // comma, so `n` = 3 gives seven comments within one statement.
         return "from m import (\n" + repeat("    # c\n", n) + "    a,  # d\n" + repeat("    # e\n", n) + "    b)\n";
       }},
      {"end-of-line comments after own-line ones in a list",
       [](size_t n) { return "x = [\n" + repeat("    # c\n", n) + repeat("    a,  # d\n", n) + "]\n"; }},
      {"comment lines before else", [](size_t n) { return "if x:\n    pass\n" + repeat("# c\n", n) + "else:\n    pass\n"; }},
      {"statements", [](size_t n) { return repeat("import a  # c\nx = 1\n", n); }},
      {"names in a from-import", [](size_t n) { return "from m import (" + repeat("a, ", n) + "b)\n"; }},
      {"names in a global", [](size_t n) { return "global " + repeat("a, ", n) + "b\n"; }},
  };
  expect_linear(cases);
}

}  // namespace
}  // namespace python_formatter_test
