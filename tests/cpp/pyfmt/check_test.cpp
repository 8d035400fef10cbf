// The driver's check of a formatted output: each way it can fail, shown with
// an output that was not made by the formatter.
#include <gtest/gtest.h>

#include <string>

#include "pyfmt_run.hpp"
#include "python_parser/python_parse.hpp"

namespace pyfmt {
namespace {

namespace pp = vesk::python_parser;

std::string check(std::string_view input, const std::string& output, bool docstring_code = false) {
  RunSettings settings;
  settings.options.docstring_code = docstring_code;
  pp::ParseResult parsed = pp::parse_python_source(input, pp::ParseOptions::make(pp::Mode::Module));
  EXPECT_TRUE(parsed.ok());
  return check_output(settings, settings.options, parsed.value(), output);
}

TEST(PyfmtCheck, EachStepCanFail) {
  EXPECT_EQ(check("x  =  (1)\n", "x = 1\n"), "");
  EXPECT_EQ(check("x = 1\n", "x = (\n").rfind("check failed: the output does not parse: ", 0), 0u);
  EXPECT_EQ(check("x = 1\nif a:\n    y = 2\n", "x = 1\nif a:\n    y = 3\n"),
            "check failed: the output means something else: first difference at the input's expression at 3:9, "
            "the output's expression at 3:9");
  EXPECT_EQ(check("x = 1\n", "x  =  1\n"), "check failed: a second pass changes the output at 1:3");
  // Under docstring_code a docstring keeps its words only.
  EXPECT_EQ(check("'''\n>>> f( 'a' )\n'''\n", "\"\"\"\n>>> f(\"a\")\n\"\"\"\n", true), "");
  EXPECT_NE(check("'''\n>>> f( 'a' )\n'''\n", "\"\"\"\n>>> f(\"a\")\n\"\"\"\n"), "");
}

TEST(PyfmtCheck, FormattedFilesPass) {
  RunSettings settings;
  settings.check = true;
  StageTimes times;
  settings.times = &times;
  const FileResult result = format_file(settings, "m.py", "def f( a ):\n        '''Doc.\n\n          more'''\n        del (a, b)\n");
  EXPECT_EQ(result.status, 0) << result.messages;
  EXPECT_EQ(result.output, "def f(a):\n    \"\"\"Doc.\n\n    more\"\"\"\n    del (a, b)\n");
  EXPECT_GT(times.parse + times.format + times.print + times.reparse + times.compare + times.second_pass, 0.0);
}

// A docstring line's trailing no-break space is White_Space and trimmed;
// with its examples re-formatted the docstring still passes the check.
TEST(PyfmtCheck, TrimmedNoBreakSpacePassesWithDocstringCode) {
  RunSettings settings;
  settings.check = true;
  settings.options.docstring_code = true;
  settings.options.line_width = 40;
  const FileResult result =
      format_file(settings, "m.py", "def f():\n    '''Doc.\n\n    >>> f( 1 )\n    end\u00a0'''\n");
  EXPECT_EQ(result.status, 0) << result.messages;
  EXPECT_EQ(result.output, "def f():\n    \"\"\"Doc.\n\n    >>> f(1)\n    end\"\"\"\n");
}

}  // namespace
}  // namespace pyfmt
