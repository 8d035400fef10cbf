// Worked examples of strings, f-strings, displays, comprehensions, slices,
// lambdas and conditional expressions, formatted as an expression parse.
// Defaults: width 88, indent 4, target 3.10, quotes preserved.
#include <gtest/gtest.h>

#include "formatter_test_support.hpp"
#include "python_formatter/string/concatenation.hpp"
#include "python_formatter/string/normalize.hpp"

namespace python_formatter_test {
namespace {

using vesk::python_ast::AnyStringFlags;

// Quotes stay as written, so rows with these options show only the change they are about.
pf::PythonFormatOptions base() {
  pf::PythonFormatOptions options;
  options.quote_style = pf::QuoteStyle::Preserve;
  return options;
}
pf::PythonFormatOptions display_options(uint16_t width) {
  pf::PythonFormatOptions options = base();
  options.line_width = width;
  return options;
}
// The minor version matters for f-strings: from Python 3.12 a replacement field may reuse the
// quotes of the string around it, before that it may not.
pf::PythonFormatOptions double_quotes(uint8_t minor = 10) {
  pf::PythonFormatOptions options = base();
  options.quote_style = pf::QuoteStyle::Double;
  options.target_minor = minor;
  return options;
}

// Parses in expression mode, where a string on its own is a value and not a module docstring;
// docstring rows therefore go through `expect_rows`. A failure in building or printing comes back
// as text, so the comparison in the caller shows its message.
std::string format_expression(std::string_view source, const pf::PythonFormatOptions& options) {
  const auto parsed = parse(source, {}, pp::Mode::Expression);
  pf::FormatModuleResult document = pf::format_python_module(parsed->context(options), parsed->tree.syntax);
  if (!document.ok()) return "error: " + document.error().to_string();
  vesk::formatter::PrintResult printed = pf::print_python_document(document.value());
  if (!printed.ok()) return "error: " + printed.error().to_string();
  return printed.value().code;
}

void expect_expressions(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    const std::string input = lines(row.input);
    // A null output means the input is already in its final form and must come back unchanged.
    const std::string expected = row.output != nullptr ? lines(row.output) : input;
    EXPECT_EQ(format_expression(input, row.options), expected) << "input: " << row.input;
  }
}

// Quotes change only if that adds no escapes: `'say "hi"'` would need two and stays, while
// `'a"b\'c'` needs one either way and becomes double. A raw string cannot escape a quote, so
// `r'a"b'` stays too. In prefixes `u` goes, the raw letter comes first and keeps its case, and the
// other letters become lower case.
TEST(StringTable, QuotesEscapesAndPrefixes) {
  expect_expressions({
      {R"('It\'s')", double_quotes(), R"("It's")"},
      {R"('say "hi"')", double_quotes(), nullptr},
      {R"('a"b\'c')", double_quotes(), R"("a\"b'c")"},
      {R"("It\'s")", base(), R"("It's")"},
      {R"('\xAB')", base(), R"('\xab')"},
      {R"("\N{bullet}")", base(), R"("\N{BULLET}")"},
      {R"(b'\xE9')", double_quotes(), R"(b"\xe9")"},
      {R"(b"\u00E9")", double_quotes(), nullptr},
      {R"(b"\N{bullet}")", double_quotes(), nullptr},
      {R"(r'a"b')", double_quotes(), nullptr},
      {R"(r"\d")", double_quotes(), nullptr},
      {R"('''a"''')", double_quotes(), nullptr},
      {R"('''a"b''')", double_quotes(), R"("""a"b""")"},
      {"''", double_quotes(), R"("")"},
      {R"(U"x")", double_quotes(), R"("x")"},
      {R"(F"x")", double_quotes(), R"(f"x")"},
      {R"(Br"x")", double_quotes(), R"(rb"x")"},
      {R"(bR'x')", double_quotes(), R"(Rb"x")"},
      {R"(R"x")", double_quotes(), nullptr},
      {R"(tR"{x}")", double_quotes(), R"(Rt"{x}")"},
      {"'''a\r\nb'''", base(), "'''a\nb'''"},
  });
}

// Parts become one literal only if the result fits: at width 8 the joined text alone, indented by
// 4, would need 12 columns, so the parts stay on lines of their own. A plain part joined to an
// f-string has its braces doubled, or `{a}` would turn into a replacement field.
TEST(StringTable, Joins) {
  // An octal escape takes up to three digits: `"\1" "1"` joined would read `\11`, one character of
  // code 9 in place of two characters. `\123` is already full, so a following 4 stays a separate
  // character.
  expect_expressions({
      {R"("a" f"{x}")", base(), R"(f"a{x}")"},
      {R"("{a}" f"{x}")", base(), R"(f"{{a}}{x}")"},
      {R"(b"a" b"b")", base(), R"(b"ab")"},
      {R"(u"a" "b")", base(), R"("ab")"},
      {R"('it\'s' "x")", double_quotes(), R"("it'sx")"},
      {R"(("aaa" "bbb"))", base(), R"(("aaabbb"))"},
      {R"(("aaa" "bbb"))", display_options(8), R"((⏎    "aaa"⏎    "bbb"⏎))"},
      // Never joined: a raw part, a triple-quoted part, a part's comment.
      {R"(("a"⏎r"b"))", base(), R"((⏎    "a"⏎    r"b"⏎))"},
      {R"(("a" """b"""))", base(), nullptr},
      {R"(("a"  # c⏎"b"))", base(), R"((⏎    "a"  # c⏎    "b"⏎))"},
      // A join that would extend an octal escape changes the value.
      {R"(("\1" "1"))", base(), nullptr},
      {R"("\0" "12")", base(), nullptr},
      {R"(b"\12" b"3")", base(), nullptr},
      {R"("\1" "" "1")", base(), nullptr},
      {R"("\\1" "1")", base(), R"("\\11")"},
      {R"("\123" "4")", base(), R"("\1234")"},
  });
}

// A field that starts with a brace keeps the space before it, since `{{` would be a literal brace.
// With `=` the field's source text is part of the value, so `f'{d["k"]=}'` keeps both its inner
// and its outer quotes.
TEST(StringTable, ReplacementFields) {
  pf::PythonFormatOptions preferred = double_quotes(12);
  // With this style the inner string takes double quotes even inside a double-quoted f-string,
  // `f"{d["k"]}"`, which only parses from 3.12 on; the row above it shows the alternating quotes.
  preferred.nested_string_quote_style = pf::NestedStringQuoteStyle::Preferred;
  expect_expressions({
      {R"(f"{ {'a': 1}['a'] }")", base(), nullptr},
      {R"(f"{ ({'a': 1})['a']}")", base(), R"(f"{({'a': 1})['a']}")"},
      {R"(f"{x = }")", base(), nullptr},
      {R"(f"{x=!r:>{w}}")", base(), nullptr},
      {R"(f'{d["k"]}')", base(), nullptr},
      {R"(f"{x!r}")", base(), nullptr},
      {R"(f"{x:>10}")", base(), nullptr},
      {R"(f"{{x}}")", base(), nullptr},
      {R"(f'{d["k"]}')", double_quotes(), R"(f"{d['k']}")"},
      {R"(f'{d["k"]}')", double_quotes(12), R"(f"{d['k']}")"},
      {R"(f'{d["k"]}')", preferred, R"(f"{d["k"]}")"},
      {R"(f'{d["k"]=}')", double_quotes(), nullptr},
      // A comment inside the debug text is copied with it.
      {"f\"{1+2 = # c⏎  }\"", base(), nullptr},
      {R"(f"{[1,]}")", double_quotes(), R"(f"{[1]}")"},
      {R"(f"{aaaa(bbbb, cccc)}")", display_options(10), nullptr},
      {R"(f"""{[⏎1, 2]}""")", display_options(12), R"(f"""{⏎    [1, 2]⏎}""")"},
      {R"(f"""{aaaa⏎:>10}""")", display_options(12), R"(f"""{⏎    aaaa:>10}""")"},
      // Before 3.12 a part inside a field keeps a quote its fields use.
      {R"(f"""{f'{x["a"]}'}""")", double_quotes(), nullptr},
      // ... and so does a part around a format spec whose nested field
      // holds a string: that string keeps its quote before 3.12.
      {R"(f'{3:{"}"}>10}')", double_quotes(), nullptr},
      {R"(f'{3:{"}"}>10}')", double_quotes(12), R"(f"{3:{'}'}>10}")"},
      // Nested joinable concatenations.
      {R"('' f'{'' f'{'' f'{x}'}'}')", base(), R"(f'{f"{f'{x}'}"}')"},
  });
}

// A trailing comma in the source forces one element per line even for `[1,]`, which would fit. A
// comprehension breaks before its `for` and before each `if` and gets no trailing comma. A
// generator that is the sole argument shares the call's parentheses, unless a comment needs a pair
// of its own.
TEST(DisplayTable, DisplaysAndComprehensions) {
  expect_expressions({
      {"{  # c⏎}", base(), nullptr},
      {"[  # c⏎]", base(), nullptr},
      {"{a:  # c⏎b}", base(), "{⏎    a:  # c⏎    b⏎}"},
      {"{**a, 'b': c}", base(), nullptr},
      {"{⏎# c⏎**a, 'b': c}", base(), "{⏎    # c⏎    **a,⏎    'b': c,⏎}"},
      {"[1,]", base(), "[⏎    1,⏎]"},
      {"[aaaa, bbbb, cccc]", display_options(12), "[⏎    aaaa,⏎    bbbb,⏎    cccc,⏎]"},
      {"{1, 2}", base(), nullptr},
      {"[x for x in y if a if b]", display_options(20), "[⏎    x⏎    for x in y⏎    if a⏎    if b⏎]"},
      {"[(a,b) for (a,b) in c]", base(), "[(a, b) for (a, b) in c]"},
      {"{k:v for k,v in x}", base(), "{k: v for k, v in x}"},
      // An own-line comment inside a bare target tuple starts the element's line.
      {"{k: v for k,⏎# c⏎ v in d}", base(), "{⏎    k: v⏎    for k,⏎    # c⏎    v in d⏎}"},
      {"{**d for d in ds}", base(), nullptr},
      {"[x async  for x in y]", base(), "[x async for x in y]"},
      {"f(x for x in y)", base(), nullptr},
      {"(x for x in y)", base(), nullptr},
      {"f((  # c⏎x for x in y))", base(), "f(⏎    (  # c⏎        x for x in y⏎    )⏎)"},
  });
}

// One bound that is more than a name or a simple unary decides for the whole slice: in
// `x[lo:hi+1]` the colon gets spaces on both sides though `lo` is plain. No space goes between a
// colon and the bracket next to it. Comments between a lambda's parameters and its body move into
// parentheses around the body.
TEST(ExpressionTable, SlicesLambdasAndConditionals) {
  expect_expressions({
      {"x[a:-1]", base(), nullptr},
      {"x[a+1:]", base(), "x[a + 1 :]"},
      {"x[:f(y)]", base(), "x[: f(y)]"},
      {"x[lo:hi+1]", base(), "x[lo : hi + 1]"},
      {"x[f(a)::2]", base(), "x[f(a) :: 2]"},
      {"x[f(a)::]", base(), "x[f(a) : :]"},
      {"x[not a:b]", base(), "x[not a : b]"},
      {"x[a:  # c⏎b]", base(), "x[⏎    a:  # c⏎    b⏎]"},
      {"x[::  # c⏎]", base(), "x[⏎    ::  # c⏎]"},
      {"x[::⏎# c⏎]", base(), "x[⏎    ::⏎    # c⏎]"},
      {"-x**2", base(), "-(x**2)"},
      {"not(x)", base(), "not (x)"},
      {"(y:=f(x))", base(), "(y := f(x))"},
      {"f(*  args)", base(), "f(*args)"},
      {"lambda a, b,: 0", base(), nullptr},
      {"lambda a = 1: a", base(), "lambda a=1: a"},
      {"lambda: (x := 1)", base(), nullptr},
      {"lambda x: (x)", base(), "lambda x: x"},
      {"lambda a, /, b, *, c: 0", base(), nullptr},
      {"(lambda x:  # c⏎x)", base(), "(⏎    lambda x: (  # c⏎        x⏎    )⏎)"},
      {"(lambda a⏎# c⏎:  # d⏎ a)", base(), "(⏎    lambda a: (⏎        # c⏎        # d⏎        a⏎    )⏎)"},
      {"(lambda: aaaa + bbbb)", display_options(20), "(⏎    lambda: (⏎        aaaa + bbbb⏎    )⏎)"},
      {"(aaaa if bbbb else cccc if dddd else eeee)", display_options(32),
       "(⏎    aaaa⏎    if bbbb⏎    else cccc⏎    if dddd⏎    else eeee⏎)"},
  });
}

TEST(StringTable, ModuleDocstrings) {
  pf::PythonFormatOptions single;
  single.quote_style = pf::QuoteStyle::Single;
  expect_rows({
      {R"("  a " "  "⏎)", {}, R"("a"⏎)"},
      {R"("x" "a\ "⏎)", {}, R"("xa\ "⏎)"},
      {R"("a" "b"⏎)", single, R"("ab"⏎)"},  // double, as a one-literal docstring
      // The end trim takes a line continuation with the line break.
      {R"("x" "a\⏎"⏎)", {}, R"("xa"⏎)"},
      {R"('a'⏎)", single, R"("a"⏎)"},
  });
}

TEST(StringNormalization, EscapesTheParserRefusesAreLeftAlone) {
  const AnyStringFlags plain{AnyStringFlags::kDouble};
  // No value means the text stands as it is. `G` is not a hex digit, so `\xG1` is no escape whose
  // digits could be put in lower case.
  EXPECT_EQ(pf::normalize_string_text(R"(\N{x})", 0, plain, false), std::nullopt);
  EXPECT_EQ(pf::normalize_string_text(R"(\xG1)", 0, plain, false), std::nullopt);
  // The last argument asks for literal braces to be doubled; those of a `\N{...}` name belong to
  // the escape and stay single.
  EXPECT_EQ(pf::normalize_string_text(R"(\N{ab})", 0, plain, true), std::optional<std::string>(R"(\N{AB})"));
  // Only the backslash passes; the next character meets the rules again.
  EXPECT_EQ(pf::normalize_string_text("a\\\r\nb", 0, plain, false), std::optional<std::string>("a\\\nb"));
  EXPECT_EQ(pf::normalize_string_text(R"(\{)", 0, plain, true), std::optional<std::string>(R"(\{{)"));
  // Flags of 0 stand for single quotes, so here the apostrophe is the character that needs the
  // backslash.
  EXPECT_EQ(pf::normalize_string_text("a'b", 0, AnyStringFlags{0}, false), std::optional<std::string>(R"(a\'b)"));
  // Bytes keep \N, \u and \U as they are.
  const AnyStringFlags bytes{AnyStringFlags::kDouble | AnyStringFlags::kBytes};
  EXPECT_EQ(pf::normalize_string_text(R"(\N{ab}\u00Ef\xAB)", 0, bytes, false),
            std::optional<std::string>(R"(\N{ab}\u00Ef\xab)"));
}

TEST(StringNormalization, ClosingQuoteSpacingAndOctalEnds) {
  const AnyStringFlags triple{AnyStringFlags::kDouble | AnyStringFlags::kTriple};
  const AnyStringFlags plain{AnyStringFlags::kDouble};
  // An odd run of backslashes at the end would escape the closing quote; two of them are one
  // escaped backslash and do no harm.
  EXPECT_TRUE(pf::needs_space_before_closing_quotes(plain, R"(a\)"));
  EXPECT_FALSE(pf::needs_space_before_closing_quotes(plain, R"(a\\)"));
  // In a triple-quoted string a bare quote at the end would merge with the closing three and end
  // the string one character early.
  EXPECT_TRUE(pf::needs_space_before_closing_quotes(triple, R"(a")"));
  EXPECT_FALSE(pf::needs_space_before_closing_quotes(triple, R"(a\")"));
  EXPECT_FALSE(pf::needs_space_before_closing_quotes(plain, R"(a")"));
  EXPECT_TRUE(pf::ends_in_short_octal_escape(R"(\1)"));
  // The first two backslashes pair up, so the third starts `\12`, which has room for one more
  // digit.
  EXPECT_TRUE(pf::ends_in_short_octal_escape(R"(a\\\12)"));
  EXPECT_FALSE(pf::ends_in_short_octal_escape(R"(\\1)"));
  EXPECT_FALSE(pf::ends_in_short_octal_escape(R"(\123)"));
  // Spaces and continuations are removed in turn until neither is left at the end.
  EXPECT_EQ(pf::trim_end_with_continuations("a \\\n  \\\n"), "a");
  // A backslash before a space is no continuation, so only the space goes.
  EXPECT_EQ(pf::trim_end_with_continuations(R"(a\ )"), R"(a\)");
}

}  // namespace
}  // namespace python_formatter_test
