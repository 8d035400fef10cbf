// Directives on their own: the shared tag-name predicates (checked at
// compile time), the Python loop clause reading in clause coordinates, and
// the directive rework of hand-made attribute lists: a blank clause is left
// alone, a missing or blank condition refused.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "builder_test_support.hpp"
#include "template_parser/builder/directive_attributes.hpp"
#include "template_parser/builder/python_loop_clause.hpp"
#include "template_parser/tag_tables.hpp"

namespace zarvo::template_parser {
namespace {

using namespace builder_test;

// The "c-" prefix must be lower case, the rest matches in any case, and the whole name has to
// match.
static_assert(is_reserved_structural_tag("c-IF") && !is_reserved_structural_tag("C-if") &&
              !is_reserved_structural_tag("c-ifx"));
// A "c-" name that isn't reserved counts as a component, even the bare prefix. Reserved names are
// excluded whatever the case after the prefix, as "c-ELEMENT" shows.
static_assert(is_component_tag("c-component") && is_component_tag("c-MyComp") && !is_component_tag("c-ELEMENT") &&
              !is_component_tag("c-if") && !is_component_tag("C-card") && is_component_tag("c-"));
// One leading "c-" may be skipped before the test, but not two, so "c-c-@x" fails. "x-on" needs
// its colon.
static_assert(is_client_directive_name("@click") && is_client_directive_name("c-@click") &&
              is_client_directive_name("x-on:click") && is_client_directive_name("c-x-on:click") &&
              is_client_directive_name("$c-props") && !is_client_directive_name("c-") &&
              !is_client_directive_name("x-on") && !is_client_directive_name("on:click") &&
              !is_client_directive_name("c-c-@x"));
// The attribute's case is ignored on c-element but must be exact on c-component.
static_assert(is_static_is_attribute("c-Element", "IS") && is_static_is_attribute("c-component", "is") &&
              !is_static_is_attribute("c-component", "IS") && !is_static_is_attribute("C-element", "is"));
// The same split holds for the dynamic form, though its "c-" prefix stays case-sensitive even on
// c-element.
static_assert(is_dynamic_is_attribute("c-element", "c-IS") && !is_dynamic_is_attribute("c-element", "C-is") &&
              is_dynamic_is_attribute("c-component", "c-is") && !is_dynamic_is_attribute("c-component", "c-Is"));
// The group is optional and 0 is a real group, so the negation on c-fill tests for no group, not
// for group 0. Unlike the reserved-tag predicate, the control-flow one refuses "c-IF".
static_assert(control_flow_group("c-else") == 0 && control_flow_group("c-empty") == 1 &&
              !control_flow_group("c-fill") && !is_control_flow_tag("c-IF"));

LoopVariables loop(std::string_view clause) {
  // The message operand runs only when the expectation fails, so getting the string is fine there.
  // After such a failure the return throws, because the variant holds no LoopVariables.
  BackendResult<LoopVariables> read = extract_python_loop_variables(clause);
  EXPECT_TRUE(std::holds_alternative<LoopVariables>(read)) << std::get<std::string>(read);
  return std::get<LoopVariables>(read);
}

TEST(TemplateLoopClause, ClauseCoordinates) {
  const LoopVariables simple = loop("item in items");
  EXPECT_EQ(simple.variables, (std::vector<Token>{{"item", 0, 4, {1, 1}}}));
  EXPECT_EQ(simple.used, (std::vector<Token>{{"items", 8, 13, {1, 9}}}));
  // "\n", "\r\n" and a lone "\r" start a line; columns count characters.
  const LoopVariables lines = loop("(\u00e9,\r b) in\n  rows");
  EXPECT_EQ(lines.variables, (std::vector<Token>{{"\u00e9", 1, 3, {1, 2}}, {"b", 6, 7, {2, 2}}}));
  EXPECT_EQ(lines.used, (std::vector<Token>{{"rows", 14, 18, {3, 3}}}));
}

TEST(TemplateLoopClause, CommentsInClauseCoordinates) {
  EXPECT_TRUE(loop("x in xs").comments.empty());
  // A comment may end the clause (the wrapper breaks the line after it) or a
  // line inside it; "#" inside a string is none.
  const LoopVariables read = loop("x in xs # a\n  if x != '#' # \u00e9");
  // Each comment holds two tokens: one with the "#" and one for the text after it, starting a byte
  // and a column later with the same end. The second "#" token starts at byte 26, since the one at
  // 23 is inside the string.
  EXPECT_EQ(read.comments, (std::vector<Comment>{{{"# a", 8, 11, {1, 9}}, {" a", 9, 11, {1, 10}}},
                                                 {{"# \u00e9", 26, 30, {2, 15}}, {" \u00e9", 27, 30, {2, 16}}}}));
}

// As in a Python comprehension, the first iterable is evaluated outside the loop's scope, so the x
// at byte 5 is a used variable although the clause binds x at byte 0.
TEST(TemplateLoopClause, FirstIterableSeesNoLoopVariable) {
  const LoopVariables read = loop("x in x");
  EXPECT_EQ(read.variables, (std::vector<Token>{{"x", 0, 1, {1, 1}}}));
  EXPECT_EQ(read.used, (std::vector<Token>{{"x", 5, 6, {1, 6}}}));
}

// Python compares identifiers in NFKC form, where the ligature becomes "fi". Later iterables and
// conditions see the names bound before them, which leaves only `files` as used.
TEST(TemplateLoopClause, ScopingComparesNfkcForms) {
  // The ligature in the second iterable reads the first clause's `file`.
  const LoopVariables read = loop("file in files for line in \uFB01le if line");
  EXPECT_EQ(contents(read.variables), (std::vector<std::string>{"file", "line"}));
  EXPECT_EQ(contents(read.used), (std::vector<std::string>{"files"}));
}

TEST(TemplateLoopClause, IterablesAndConditionsReadAsStandaloneExpressions) {
  // Each iterable and condition is checked where the clause parse put it; it
  // is refused with the message the expression reader gives for its text,
  // the ranges it names moved into the clause.
  struct Case {
    // `part` is the piece of `clause` at fault, `alone` its error when parsed by itself, and
    // `read` the error from the whole clause. The two ranges differ by the part's offset: in the
    // first case it starts at byte 5, so 7..10 becomes 12..15.
    std::string_view clause, part, alone, read;
  };
  for (const Case& c : {
           Case{"x in [y for y.a in z]", "[y for y.a in z]",
                "Validation Error: Unsupported target type in comprehension: Attribute at byte range 7..10",
                "Validation Error: Unsupported target type in comprehension: Attribute at byte range 12..15"},
           Case{"x in xs if (lambda call: call)", "(lambda call: call)",
                "Validation Error: Lambda parameter 'call' uses a name reserved for the sandbox at byte range 8..12",
                "Validation Error: Lambda parameter 'call' uses a name reserved for the sandbox at byte range 19..23"},
           Case{"x in xs for y in [q for q.b in x]", "[q for q.b in x]",
                "Validation Error: Unsupported target type in comprehension: Attribute at byte range 7..10",
                "Validation Error: Unsupported target type in comprehension: Attribute at byte range 24..27"}}) {
    const BackendResult<LoopVariables> read = extract_python_loop_variables(c.clause);
    const BackendResult<ParsedExpression> alone = parse_python_expression(c.part);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.clause;
    ASSERT_TRUE(std::holds_alternative<std::string>(alone)) << c.part;
    EXPECT_EQ(std::get<std::string>(alone), c.alone) << c.part;
    EXPECT_EQ(std::get<std::string>(read), c.read) << c.clause;
  }
  const LoopVariables read = loop("k, v in d.items(\n) if f(k, g=h)[v]");
  EXPECT_EQ(read.used, (std::vector<Token>{{"d", 8, 9, {1, 9}}, {"f", 22, 23, {2, 6}}, {"h", 29, 30, {2, 13}}}));
}

TEST(TemplateLoopClause, OffsetToLineColumn) {
  EXPECT_EQ(offset_to_line_col("a\r\nb", 3), (std::pair<uint64_t, uint64_t>{2, 1}));
  EXPECT_EQ(offset_to_line_col("a\rb", 2), (std::pair<uint64_t, uint64_t>{2, 1}));
  EXPECT_EQ(offset_to_line_col("a\r\nb", 2), (std::pair<uint64_t, uint64_t>{2, 1}));
  EXPECT_EQ(offset_to_line_col("\u00e9x", 1), (std::pair<uint64_t, uint64_t>{1, 1}));  // inside a character
  EXPECT_EQ(offset_to_line_col("\u00e9x", 2), (std::pair<uint64_t, uint64_t>{1, 2}));
  EXPECT_EQ(offset_to_line_col("ab\nc", 99), (std::pair<uint64_t, uint64_t>{2, 2}));  // clamped
}

// The ranges are nominal: the attribute spans ten bytes whatever its text, the quoted value starts
// at start + 4 and the inner value one byte later. Expected offsets in the tests below follow from
// these constants.
HtmlAttr valued(std::string key, std::string value, uint64_t start) {
  HtmlAttr attr = attribute(std::move(key), start, start + 10);
  attr.kind = HtmlAttrKind::Static;
  attr.value = tok("\"" + value + "\"", start + 4);
  attr.inner_value = tok(std::move(value), start + 5);
  return attr;
}

// The attribute list is rewritten in place, so it's compared whole with a copy taken before the
// call. U+3000, the ideographic space, counts as blank too.
TEST(TemplateDirectives, BlankClausesAreLeftAlone) {
  const auto context = plain_context();
  std::vector<HtmlAttr> attrs = {valued("c-for", " \u3000", 3), valued("cond", " ", 20)};
  const std::vector<HtmlAttr> before = attrs;
  BuildResult<std::vector<Token>> introduced = build_directive_attributes("li", 0, 40, attrs, context);
  ASSERT_TRUE(introduced.ok());
  EXPECT_TRUE(introduced.value().empty());
  EXPECT_EQ(attrs, before);
  // A `cond` counts on c-if and c-elif only.
  attrs = {valued("cond", "a", 3)};
  // The same list goes through both calls, so the div call must come first: it leaves the
  // attribute static, and the c-elif call then turns it into an expression.
  ASSERT_TRUE(build_directive_attributes("div", 0, 40, attrs, context).ok());
  EXPECT_EQ(attrs[0].kind, HtmlAttrKind::Static);
  ASSERT_TRUE(build_directive_attributes("c-elif", 0, 40, attrs, context).ok());
  EXPECT_EQ(attrs[0].kind, HtmlAttrKind::Expression);
  // The variable is reported in source offsets: the attribute starts at 3, so its inner value and
  // the `a` in it start at 8.
  EXPECT_EQ(attrs[0].used_variables, (std::vector<Token>{tok("a", 8)}));
}

TEST(TemplateDirectives, AConditionMustHaveOne) {
  // Missing or blank, `cond` would be a static attribute and the branch
  // would always render: refused over the attribute.
  const auto context = plain_context();
  for (const char* tag : {"c-if", "c-elif"}) {
    // With no value set this stands for a bare `cond`. The kind is overridden because attribute()
    // makes an Expression.
    std::vector<HtmlAttr> bare = {attribute("cond", 3, 7)};
    bare[0].kind = HtmlAttrKind::Static;
    BuildResult<std::vector<Token>> missing = build_directive_attributes(tag, 0, 40, bare, context);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, fmt::format("Tag '<{}>' attribute 'cond' must have a value.", tag));
    EXPECT_EQ(std::pair(missing.error().start, missing.error().end), std::pair(uint64_t{3}, uint64_t{7}));
    for (const char* blank : {"", " \u3000", "\n"}) {
      std::vector<HtmlAttr> attrs = {valued("cond", blank, 3)};
      BuildResult<std::vector<Token>> refused = build_directive_attributes(tag, 0, 40, attrs, context);
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error().message, "'cond' attribute must have a non-empty value.");
      // Both refusals cover the whole attribute. Here that is 3..13, from the ten-byte span
      // valued() gives, against 3..7 for the bare one.
      EXPECT_EQ(std::pair(refused.error().start, refused.error().end), std::pair(uint64_t{3}, uint64_t{13}));
    }
  }
}

}  // namespace
}  // namespace zarvo::template_parser
