// IPython mode: escape commands as statements and as assignment values,
// help-end escapes, and their errors.
#include <gtest/gtest.h>

#include "statement_test_support.hpp"

namespace {

using parser_test::error_displays;
using parser_test::module_sexpr;
using parser_test::parse_ipython;

// One row: a source parsed in IPython mode, the tree of the whole module and the complete error
// list.
struct IpythonCase {
  const char* source;
  const char* tree;
  std::vector<std::string> errors;
};

class PythonParserIpython : public ::testing::TestWithParam<IpythonCase> {};

// Tree and errors are checked separately with EXPECT, so a failing row reports both differences.
TEST_P(PythonParserIpython, TreeAndErrors) {
  const auto parsed = parse_ipython(GetParam().source);
  EXPECT_EQ(module_sexpr(parsed), GetParam().tree) << GetParam().source;
  EXPECT_EQ(error_displays(parsed), GetParam().errors) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, PythonParserIpython,
    ::testing::Values(
        IpythonCase{"!ls -l", "Escape(Shell \"ls -l\")", {}},
        IpythonCase{"!!ls", "Escape(ShCap \"ls\")", {}},
        IpythonCase{"x = !!ls", "Assign([x!] IpyEscapeCommand)", {}},
        IpythonCase{"%timeit \\\n  f()", "Escape(Magic \"timeit   f()\")", {}},
        IpythonCase{"%matplotlib?", "Escape(Help \"%matplotlib\")", {}},
        IpythonCase{"%%time??", "Escape(Help2 \"%%time\")", {}},
        IpythonCase{"??obj?", "Escape(Help \"obj\")", {}},
        IpythonCase{"?obj", "Escape(Help \"obj\")", {}},
        IpythonCase{"%foo ?", "Escape(Magic \"foo ?\")", {}},
        IpythonCase{"%foo???", "Escape(Magic \"foo???\")", {}},
        IpythonCase{"!echo ?", "Escape(Shell \"echo ?\")", {}},
        IpythonCase{"!grep \\d", "Escape(Shell \"grep \\d\")", {}},
        IpythonCase{",f a b", "Escape(Quote \"f a b\")", {}},
        IpythonCase{";f a b", "Escape(Quote2 \"f a b\")", {}},
        IpythonCase{"/f a", "Escape(Paren \"f a\")", {}},
        IpythonCase{"a.b[0]??", "Escape(Help2 \"a.b[0]\")", {}},
        IpythonCase{"a?\nb", "Escape(Help \"a\") b", {}},
        IpythonCase{"(a)?", "Escape(Help \"a\")",
                    {"Help end escape command cannot be applied on a parenthesized expression at byte range 3..4"}},
        IpythonCase{"a???", "Escape(Help2 \"a\")",
                    {"Maximum of 2 `?` tokens are allowed in help end escape command at byte range 3..4",
                     "Expected a statement at byte range 4..4"}},
        IpythonCase{"a[x]?", "Escape(Help \"a[x]\")",
                    {"Only integer literals are allowed in subscript expressions in help end escape command at "
                     "byte range 2..3"}},
        IpythonCase{"f()?", "Escape(Help \"\")",
                    {"Expected name, subscript or attribute expression in help end escape command at byte range "
                     "0..3"}}));

}  // namespace
