// Suppressed regions (`fmt: off` / `fmt: on` / `fmt: skip`) and docstrings:
// worked examples, the mends of both (a lost `fmt: on`, regions that
// reopen after every statement, corrupted docstring indentation), and
// linear work and depth.
#include <gtest/gtest.h>

#include "../shared/small_stack.hpp"
#include "formatter_test_support.hpp"
#include "python_formatter/string/docstring.hpp"
#include "python_formatter/string/docstring_code.hpp"

namespace python_formatter_test {
namespace {

using parser_test::run_on_small_stack;
using pf::PythonFormatOptions;

PythonFormatOptions tabs() {
  PythonFormatOptions options;
  options.indent_style = vesk::formatter::IndentStyle::Tab;
  return options;
}

PythonFormatOptions code() {
  PythonFormatOptions options;
  options.docstring_code = true;
  return options;
}

PythonFormatOptions single_quotes() {
  PythonFormatOptions options;
  options.quote_style = pf::QuoteStyle::Single;
  return options;
}

TEST(SuppressionTable, SkipAndRegions) {
  expect_rows({
      {"a = 1; b = 2  # fmt: skip⏎", {}, nullptr},
      {"a  =  1  # fmt: skip⏎b  =  2⏎", {}, "a  =  1  # fmt: skip⏎b = 2⏎"},
      {"a  =  1;  # fmt: skip⏎", {}, nullptr},
      // An end-of-line Off acts like Skip; an end-of-line On does nothing.
      {"a  =  1  # fmt: off⏎b  =  2⏎", {}, "a  =  1  # fmt: off⏎b = 2⏎"},
      {"a  =  1  # fmt: on⏎", {}, "a = 1  # fmt: on⏎"},
      {"# fmt: off⏎x = [1,⏎  2]⏎# fmt: on⏎y  =  1⏎", {}, "# fmt: off⏎x = [1,⏎  2]⏎# fmt: on⏎y = 1⏎"},
      // Without On the region runs to the end of its suite, not further.
      {"def f():⏎    # fmt: off⏎    x  =  1⏎    y  =  [1,⏎2]  # c⏎z  =  3⏎", {},
       "def f():⏎    # fmt: off⏎    x  =  1⏎    y  =  [1,⏎2]  # c⏎⏎⏎z = 3⏎"},
      {"# fmt: off⏎x  =  1;⏎", {}, nullptr},
      // Deeper lines keep their extra indentation; blank lines stay.
      {"if a:⏎    # fmt: off⏎    x  =  1⏎⏎⏎    if  b :⏎          y  =  2⏎    # fmt: on⏎    z  =  3⏎", {},
       "if a:⏎    # fmt: off⏎    x  =  1⏎⏎⏎    if  b :⏎          y  =  2⏎    # fmt: on⏎    z = 3⏎"},
      // A region opened by a statement's trailing comment.
      {"if a:⏎    x  =  1⏎    # fmt: off⏎    y  =  2⏎z  =  3⏎", {}, "if a:⏎    x = 1⏎    # fmt: off⏎    y  =  2⏎z = 3⏎"},
      // The region's comments are not written twice; those after On are
      // formatted.
      {"#  fmt: off⏎#a⏎x  =  1  #b⏎#  fmt: on⏎#c⏎y  =  2⏎", {}, "#  fmt: off⏎#a⏎x  =  1  #b⏎#  fmt: on⏎# c⏎y = 2⏎"},
      // The statement that closes a region may itself be a skipped line.
      {"# fmt: off⏎y  =  1⏎# fmt: on⏎z  =  2  # fmt: skip⏎", {}, nullptr},
      // Two regions in one suite.
      {"# fmt: off⏎a  =  1⏎# fmt: on⏎b  =  2⏎# fmt: off⏎c  =  3⏎# fmt: on⏎d  =  4⏎", {},
       "# fmt: off⏎a  =  1⏎# fmt: on⏎b = 2⏎# fmt: off⏎c  =  3⏎# fmt: on⏎d = 4⏎"},
      {"class A:⏎    # fmt: off⏎    def  f( self ):⏎        return  1⏎    # fmt: on⏎    def g(self): pass⏎", {},
       "class A:⏎    # fmt: off⏎    def  f( self ):⏎        return  1⏎    # fmt: on⏎    def g(self):⏎        pass⏎"},
  });
}

// A token the lexer cannot classify inside a region is a formatting error.
// A checked parse never hands such a token over (every one records a
// lexical error, and the parse fails); a recovered tree from an unchecked
// parse can.
TEST(SuppressionTable, UnknownTokenInRegionIsAnError) {
  Parsed parsed{pp::parse_python_unchecked("# fmt: off\nx  =  1 $ 2\n# fmt: on\ny = 2\n", pp::kModuleOptions), {}, {}, {}};
  ASSERT_FALSE(parsed.tree.errors.empty());
  parsed.ranges = vesk::python_trivia::comment_ranges_from_tokens(parsed.tree.tokens);
  parsed.comments = pf::collect_node_comments(parsed.tree.syntax, parsed.tree.source, parsed.ranges, {});
  const pf::FormatModuleResult document = pf::format_python_module(parsed.context({}), parsed.tree.syntax);
  ASSERT_FALSE(document.ok());
  EXPECT_EQ(document.error().to_string(), "syntax error: Unexpected token when lexing verbatim statement range.");
}

TEST(SuppressionTable, CarriageReturnsBecomeLineFeeds) {
  EXPECT_EQ(format("# fmt: off\r\nx  =  [1,\r\n  2]\r\n# fmt: on\r\ny  =  1\r\n"),
            "# fmt: off\nx  =  [1,\n  2]\n# fmt: on\ny = 1\n");
}

// The On comment after a statement whose trailing comments opened the
// region is written once.
TEST(SuppressionMends, OnCommentKeptOnce) {
  const std::string out = format("x = 1\n# fmt: off\n\n# fmt: on\n\ny = 2\n");
  EXPECT_EQ(out, "x = 1\n# fmt: off\n\n# fmt: on\n\ny = 2\n");
  EXPECT_EQ(format("x = 1\n# fmt: off\ny  =  2\n# fmt: on\n# c\nz  =  3\n"),
            "x = 1\n# fmt: off\ny  =  2\n# fmt: on\n# c\nz = 3\n");
}

// Each statement brings a leading On and a trailing Off: the writer loops.
std::string reopening(size_t n) {
  std::string source = "x = 0\n# fmt: off\n\n";
  for (size_t i = 0; i < n; ++i) source += "# fmt: on\nx  =  1\n# fmt: off\n\n";
  return source;
}

TEST(SuppressionDepth, ReopeningAndLongRegionsOnASmallStack) {
  std::string out;
  run_on_small_stack([&out] { out = format(reopening(100000)); });
  size_t kept = 0;
  for (size_t at = out.find("# fmt: on\nx = 1\n"); at != std::string::npos; at = out.find("# fmt: on\nx = 1\n", at + 1)) {
    ++kept;
  }
  EXPECT_EQ(kept, 100000U);
  std::string region = "# fmt: off\n";
  for (size_t i = 0; i < 100000; ++i) region += "x  =  1\n";
  run_on_small_stack([&out, &region] { out = format(region); });
  EXPECT_EQ(out, region);
}

TEST(SuppressionLinear, RegionLinesAndDocstringLines) {
  expect_linear({
      {"region lines",
       [](size_t n) {
         std::string s = "# fmt: off\n";
         for (size_t i = 0; i < n; ++i) s += "x  =  [1,\n  2]\n";
         return s;
       }},
      {"reopening regions", reopening},
      {"docstring lines",
       [](size_t n) {
         std::string s = "def f():\n    \"\"\"Doc.\n";
         for (size_t i = 0; i < n; ++i) s += (i % 3 == 0 ? "\t  line\n" : "        line  \n");
         return s + "    \"\"\"\n";
       }},
  });
}

TEST(DocstringTable, Layout) {
  expect_rows({
      {"\"\"\"   \"\"\"⏎", {}, "\"\"\" \"\"\"⏎"},
      {"\"\"\"\"\"\"⏎", {}, nullptr},
      {"\"\"\"⏎   ⏎  \"\"\"⏎", {}, "\"\"\" \"\"\"⏎"},
      {"\"\"\"  text\"  \"\"\"⏎", {}, "\"\"\"text\" \"\"\"⏎"},
      {"\"\"\"\"text\"\"\"⏎", {}, "\"\"\" \"text\"\"\"⏎"},
      {"\"\"\"text\\\\\"\"\"⏎", {}, nullptr},
      {"\"\"\"text\\\\\\\"\"\"\"⏎", {}, nullptr},
      {"\"\"\"text'\"\"\"⏎", {}, nullptr},
      {"\"\"\"a\\ ⏎  b\"\"\"⏎", {}, nullptr},
      {"'''text'''⏎", single_quotes(), "\"\"\"text\"\"\"⏎"},
      // A concatenated docstring joins into double quotes as well.
      {"'a' ''⏎", single_quotes(), "\"a\"⏎"},
      // A joined docstring is trimmed at both ends, a whitespace-only last
      // part dropped. Its text holds no line feed to re-indent: a line
      // broken after a backslash stays as written, as in one literal. A
      // concatenation that cannot be joined keeps its parts as written.
      {"class A:⏎        \"  a \" \"  \"⏎", {}, "class A:⏎    \"a\"⏎"},
      {"def f():⏎        \"a\\⏎   b\" \"c\"⏎", {}, "def f():⏎    \"a\\⏎   bc\"⏎"},
      {"def f():⏎        \"\"\"a⏎        b\"\"\" \"c\"⏎", {},
       "def f():⏎    (⏎        \"\"\"a⏎        b\"\"\"⏎        \"c\"⏎    )⏎"},
      {"u'''text'''⏎", {}, "\"\"\"text\"\"\"⏎"},
      {"R'''text'''⏎", {}, "R\"\"\"text\"\"\"⏎"},
      {"def f():⏎    \"\"\"⏎        a⏎          b⏎    \"\"\"⏎", {}, "def f():⏎    \"\"\"⏎    a⏎      b⏎    \"\"\"⏎"},
      {"def f():⏎    \"\"\"  Doc.  ⏎⏎⏎      more   ⏎    \"\"\"⏎", {}, "def f():⏎    \"\"\"Doc.⏎⏎⏎    more⏎    \"\"\"⏎"},
      {"def f():⏎    \"\"\"Doc.⏎      more\"\"\"⏎", {}, "def f():⏎    \"\"\"Doc.⏎    more\"\"\"⏎"},
      // A tab under the space style is re-spaced.
      {"def f():⏎    \"\"\"Doc.⏎    a⏎\tb⏎    \"\"\"⏎", {}, "def f():⏎    \"\"\"Doc.⏎    a⏎        b⏎    \"\"\"⏎"},
      // A long line is not broken.
      {"def f():⏎    \"\"\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\"\"⏎", {},
       nullptr},
  });
}

// The common indentation is one tab: a line of ten spaces keeps two
// columns beyond it, under both indent styles; a tab-then-spaces line two
// tabs and three spaces deep against one tab and one space keeps ten.
TEST(DocstringMends, RelativeIndentationKept) {
  expect_rows({
      {"def f():⏎\t\"\"\"Doc.⏎\tone⏎          two⏎\t\"\"\"⏎", {}, "def f():⏎    \"\"\"Doc.⏎    one⏎      two⏎    \"\"\"⏎"},
      {"def f():⏎\t\"\"\"Doc.⏎\tone⏎          two⏎\t\"\"\"⏎", tabs(), "def f():⏎\t\"\"\"Doc.⏎\tone⏎\t  two⏎\t\"\"\"⏎"},
      {"def f():⏎\t\"\"\"Doc.⏎\t one⏎\t\t   two⏎\t\"\"\"⏎", tabs(),
       "def f():⏎\t\"\"\"Doc.⏎\tone⏎\t          two⏎\t\"\"\"⏎"},
  });
}

// The value `help()` shows (`inspect.cleandoc`) survives escapes that make
// lines or tabs, tabs inside a line and any block indentation: a docstring
// that would read otherwise once re-indented is written as it stands, and
// one that reads the same is re-indented.
TEST(DocstringMends, CleanedValueKept) {
  expect_rows({
      // An escaped line break starts a line of the value at column 0.
      {"def f():⏎    \"\"\"Split at (b'\\n') here.⏎⏎       Body.⏎    \"\"\"⏎", {}, nullptr},
      {"class A:⏎    def f(self):⏎        \"\"\"a\\nb⏎⏎        c⏎        \"\"\"⏎", tabs(),
       "class A:⏎\tdef f(self):⏎\t\t\"\"\"a\\nb⏎⏎        c⏎        \"\"\"⏎"},
      // A tab inside a line, or an escaped one in its indentation, lands on
      // another tab stop once the line moves by other than 8 columns.
      {"def f():⏎  \"\"\"a⏎  x\tb⏎  \"\"\"⏎", {}, "def f():⏎    \"\"\"a⏎  x\tb⏎  \"\"\"⏎"},
      {"def f():⏎        \"\"\"a⏎        \\tb⏎        c⏎        \"\"\"⏎", {},
       "def f():⏎    \"\"\"a⏎        \\tb⏎        c⏎        \"\"\"⏎"},
      {"\"\"\"  a\tb\"\"\"⏎", {}, nullptr},
      // Escapes and tabs that move with their lines: re-indented.
      {"def f():⏎  \"\"\"a\\tb⏎  c⏎  \"\"\"⏎", {}, "def f():⏎    \"\"\"a\\tb⏎    c⏎    \"\"\"⏎"},
      {"def f():⏎        \"\"\"a⏎        x\tb⏎        \"\"\"⏎", tabs(), "def f():⏎\t\"\"\"a⏎\tx\tb⏎\t\"\"\"⏎"},
      {"class A:⏎  def f(self):⏎    \"\"\"a⏎    x\tb⏎    \"\"\"⏎", tabs(),
       "class A:⏎\tdef f(self):⏎\t\t\"\"\"a⏎    x\tb⏎    \"\"\"⏎"},
  });
}

TEST(DocstringIndent, Measures) {
  struct Case {
    const char* text;
    pf::LeadingIndentKind kind;
    size_t width;
    size_t length;
  };
  const Case cases[] = {
      {"x", pf::LeadingIndentKind::SpacesOnly, 0, 0},
      {"   x", pf::LeadingIndentKind::SpacesOnly, 3, 3},
      {"\t\tx", pf::LeadingIndentKind::TabsOnly, 16, 2},
      {"\t  x", pf::LeadingIndentKind::TabsThenSpaces, 10, 3},
      {"   \t\tx", pf::LeadingIndentKind::SpacesThenTabs, 16, 5},
      {"         \tx", pf::LeadingIndentKind::SpacesThenTabs, 16, 10},
      {"\t \tx", pf::LeadingIndentKind::Irregular, 16, 3},
      {"  \t  x", pf::LeadingIndentKind::Irregular, 10, 5},
      {"  \t \u3000x", pf::LeadingIndentKind::Irregular, 12, 7},
  };
  for (const Case& c : cases) {
    const pf::LeadingIndent indent = pf::measure_leading_indent(c.text);
    EXPECT_EQ(indent.kind, c.kind) << c.text;
    EXPECT_EQ(indent.visual_width(), c.width) << c.text;
    EXPECT_EQ(indent.byte_len(), c.length) << c.text;
  }
}

// A function docstring with `body` as its lines (indented 4).
std::string in_docstring(const char* body) { return std::string("def f():⏎    \"\"\"Doc.⏎⏎") + body + "    \"\"\"⏎"; }

TEST(DocstringCodeTable, Examples) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      // Doctest: formatted; a continuation needs the same prompt indent and
      // `...` then a blank or nothing.
      {"    >>> x=1⏎", "    >>> x = 1⏎"},
      {"    >>> def⏎", nullptr},
      {"    >>> y=[1,⏎    ...  2]⏎", "    >>> y = [1, 2]⏎"},
      {"    >>> x=1⏎    ...x=2⏎", "    >>> x = 1⏎    ...x=2⏎"},
      {"    >>> x=1⏎      ... x=2⏎", "    >>> x = 1⏎      ... x=2⏎"},
      {"    >>> a=1⏎    >>> b=2⏎", "    >>> a = 1⏎    >>> b = 2⏎"},
      {"    >>> x = '''a'''⏎", nullptr},
      // A bare prompt is kept, not deleted.
      {"    >>> ⏎    >>> x=1⏎", "    >>>⏎    >>> x = 1⏎"},
      // Markdown fences.
      {"    ```⏎    a=1⏎    ```⏎", "    ```⏎    a = 1⏎    ```⏎"},
      {"    ```python⏎    a=1⏎    ```⏎", "    ```python⏎    a = 1⏎    ```⏎"},
      {"    ``` py⏎    a=1⏎    ```⏎", "    ``` py⏎    a = 1⏎    ```⏎"},
      {"    ```Python3⏎    a=1⏎    ```⏎", "    ```Python3⏎    a = 1⏎    ```⏎"},
      {"    ~~~pycon⏎    a=1⏎    ~~~~⏎", "    ~~~pycon⏎    a = 1⏎    ~~~~⏎"},
      {"    ```js⏎    a=1⏎    ```⏎", nullptr},
      {"    ``` ⏎    a=1⏎    ```⏎", "    ```⏎    a=1⏎    ```⏎"},
      // A shorter closing fence is code (which then does not parse).
      {"    ````⏎    a=1⏎    ```⏎    ````⏎", nullptr},
      // An unclosed fence runs to the end; the quotes stay on their line.
      {"    ```⏎    a=1⏎⏎", "    ```⏎    a = 1⏎⏎"},
      // reStructuredText literal blocks and directives.
      {"    Example::⏎⏎        a=1⏎⏎    text⏎", "    Example::⏎⏎        a = 1⏎⏎    text⏎"},
      {"    Example::⏎⏎        a=1⏎    text⏎", nullptr},
      {"    .. code-block:: python⏎        :linenos:⏎⏎        a=1⏎",
       "    .. code-block:: python⏎        :linenos:⏎⏎        a = 1⏎"},
      {"    .. Code-Block:: PY3⏎⏎        a=1⏎", "    .. Code-Block:: PY3⏎⏎        a = 1⏎"},
      {"    .. code-block:: js⏎⏎        a=1⏎", nullptr},
      {"    .. code-block:: python ⏎⏎        a=1⏎", "    .. code-block:: python⏎⏎        a=1⏎"},
  };
  for (const auto& [body, formatted] : cases) {
    const std::string input = lines(in_docstring(body));
    const std::string expected = formatted != nullptr ? lines(in_docstring(formatted)) : input;
    EXPECT_EQ(format(input, code()), expected) << body;
  }
  // Without the option nothing changes inside.
  EXPECT_EQ(format(lines(in_docstring("    >>> x=1⏎"))), lines(in_docstring("    >>> x=1⏎")));
}

TEST(DocstringCodeTable, MatchersAndWidth) {
  const std::pair<const char*, bool> directives[] = {
      {".. code-block:: python", true},    {"  ..   sourcecode::py", true},     {".. Code-Block:: Python3", true},
      {".. code-block:: python ", false},  {".. code-block:: pythonx", false}, {"..code-block:: python", false},
      {".. code-bloc\u212A:: py", true},   {".. \u017Fourcecode:: py", true},  {".. code-block:: js", false},
  };
  for (const auto& [line, expected] : directives) EXPECT_EQ(pf::is_rst_code_block_line(line), expected) << line;
  struct Fence {
    const char* rest;
    char fence_char;
    size_t count;  // 0: no match
  };
  const Fence fences[] = {
      {"```", '`', 3},  {"`````", '`', 5}, {"```python", '`', 3},        {"``` PyCon x", '`', 3},
      {"```js", '`', 0}, {"``` ", '`', 0}, {"``", '`', 0},               {"```py `x`", '`', 0},
      {"~~~~", '~', 4}, {"~~~ python3 `x`", '~', 3}, {"~~~ ruby", '~', 0},
  };
  for (const Fence& c : fences) {
    const std::optional<pf::MarkdownFence> fence = pf::match_markdown_fence(c.rest);
    EXPECT_EQ(fence.has_value(), c.count != 0) << c.rest;
    if (fence && c.count != 0) {
      EXPECT_EQ(fence->fence_char, c.fence_char) << c.rest;
      EXPECT_EQ(fence->count, c.count) << c.rest;
    }
  }
  pf::PythonFormatContext context;
  context.indent_level = 2;
  EXPECT_EQ(pf::example_line_width(context, true, 4, 4), 80);
  EXPECT_EQ(pf::example_line_width(context, false, 12, 4), 76);
  EXPECT_EQ(pf::example_line_width(context, true, 70000, 0), 1);
  EXPECT_EQ(pf::example_line_width(context, true, 200, 0), 1);
  context.options.docstring_code_line_width = 60;
  EXPECT_EQ(pf::example_line_width(context, true, 200, 0), 60);
}

std::string examples(size_t n) {
  std::string s = "def f():\n    \"\"\"Doc.\n\n";
  for (size_t i = 0; i < n; ++i) s += i % 2 == 0 ? "    >>> x=[1,\n    ...  2]\n" : "    ```\n    a=1\n    ```\n";
  return s + "    \"\"\"\n";
}

TEST(DocstringCodeLinear, ExamplesPerDocstring) {
  const uint64_t small = steps(examples(500), code());
  const uint64_t large = steps(examples(1000), code());
  EXPECT_LE(static_cast<double>(large), 2.2 * static_cast<double>(small)) << small << " " << large;
}

}  // namespace
}  // namespace python_formatter_test

namespace python_formatter_test {
namespace {

// The deepest example the parser takes, in a docstring of the deepest
// function (99 blocks, the most indentation levels Python allows): the
// example's own run nests inside the outer one.
TEST(DocstringCodeDepth, DeepestExampleInDeepestFunction) {
  size_t brackets = 202;
  const auto example = [](size_t n) { return "x = " + std::string(n, '[') + "1" + std::string(n, ']'); };
  while (brackets > 0 && !pp::parse_python_source(example(brackets), pp::kModuleOptions).ok()) --brackets;
  ASSERT_GT(brackets, 100U);
  const auto module = [&](size_t depth) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += std::string(i, ' ') + "def f():\n";
    const std::string indent(depth, ' ');
    return s + indent + "\"\"\"Doc.\n\n" + indent + ">>> " + example(brackets) + "\n" + indent + "\"\"\"\n";
  };
  size_t depth = 202;
  while (depth > 0 && !pp::parse_python_source(module(depth), pp::kModuleOptions).ok()) --depth;
  ASSERT_EQ(depth, 99U);  // the most indentation levels Python allows
  std::string out;
  // Two whole budgets nest here (the module's and the example's). The
  // optimised build shows they fit the usual 1 MiB; the sanitizers' redzones
  // need more than twice their usual room for two.
#if defined(__SANITIZE_ADDRESS__)
  constexpr size_t kTwoBudgetsStack = 4 * parser_test::kStackSize;
#else
  constexpr size_t kTwoBudgetsStack = parser_test::kStackSize;
#endif
  run_on_small_stack([&] { out = format(module(depth), code()); }, kTwoBudgetsStack);
  ASSERT_FALSE(out.starts_with("error: ")) << out.substr(0, 200);
  EXPECT_NE(out.find(">>> x = [\n"), std::string::npos);
  EXPECT_TRUE(pp::parse_python_source(out, pp::kModuleOptions).ok());
}

}  // namespace
}  // namespace python_formatter_test
