// Work is linear in the text: the matcher's step count (node matches, rule
// invocations, bytes scanned) stays below a fixed multiple of the length
// for the inputs that a scan-per-attempt matcher takes quadratic time on,
// at 10,000 and 100,000 repetitions; and line/column queries for every pair
// of a one-line megabyte take a bounded number of steps each.
#include <string>

#include <gtest/gtest.h>

#include "../shared/small_stack.hpp"
#include "grammar_test_support.hpp"

namespace grammar_test {
namespace {

using parser_test::repeat;

constexpr uint64_t kStepsPerByte = 40;

struct Family {
  const char* name;
  std::string prefix;
  std::string unit;
  std::string suffix;
};

TEST(TemplateLinearity, UnclosedConstructsRepeated) {
  const Family families[] = {
      {"raw start tags without an end tag", "", "<c-raw>a ", ""},
      {"raw start tags with broken end tags", "", "<c-raw></c-raw x", ""},
      {"script start tags without an end tag", "", "<script>a ", ""},
      {"style start tags with comments", "", "<style>{# c #}b ", ""},
      {"textarea start tags with expressions", "", "<textarea>{{ x }} ", ""},
      {"title start tags with broken end tags", "", "<title></title x", ""},
      {"comments closed only by a later >", "", "<!-- a >", ""},
      {"escaped double quotes in an expression", "{{ \"", "\\\"", " }}"},
      {"escaped single quotes in an expression", "{{ '", "\\'", " }}"},
  };
  for (const Family& family : families) {
    for (size_t count : {size_t{10000}, size_t{100000}}) {
      const std::string text = family.prefix + repeat(family.unit, count) + family.suffix;
      ParseProbe probe{MatchMode::Fast};
      zarvo::template_parser::parse_probed(TemplateRule::template_, text, probe);
      std::printf("%-45s x%-6zu %6.1f steps per byte\n", family.name, count,
                  static_cast<double>(probe.steps) / static_cast<double>(text.size()));
      EXPECT_LT(probe.steps, kStepsPerByte * text.size())
          << family.name << " x" << count << ": " << probe.steps << " steps for " << text.size() << " bytes";
    }
  }
}

// The pair list holds what its readers read: an expression is one pair
// whatever is inside it, and white space before a tag's close none, so a
// megabyte of either adds no pairs.
TEST(TemplateLinearity, PairCountDoesNotGrowWithExpressionsOrTagWhiteSpace) {
  const struct {
    std::string text;
    size_t pairs;
  } cases[] = {
      {"{{ " + repeat("a[\"k\"] + {b: (c,)} + ", 50000) + "d }}", 5},  // template, element, expression, python_expr, EOI
      {"{{ " + repeat("{", 200) + repeat("}", 200) + " }}", 5},
      {"<div" + repeat(" \n\t", 300000) + ">", 6},  // template, element, html_tag, start tag, name, EOI
  };
  for (const auto& c : cases) {
    const auto result = zarvo::template_parser::TemplateGrammar::parse(TemplateRule::template_, c.text);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().entries().size(), c.pairs) << c.text.substr(0, 40);
  }
}

TEST(TemplateLinearity, PlainModeIsTheQuadraticBaseline) {
  // Without the caches the same families grow with the square of the count.
  const std::string text = repeat("<script>a ", 1000);
  ParseProbe plain{MatchMode::Plain};
  zarvo::template_parser::parse_probed(TemplateRule::template_, text, plain);
  EXPECT_GT(plain.steps, 100 * kStepsPerByte * text.size());
}

TEST(TemplateLinearity, LineColumnOfEveryPairOfAOneLineMegabyte) {
  const std::string unit = "ab <b c=\"d\">{{ e['f'] }}\xc3\xa9</b> ";  // 31 bytes, 30 characters
  const size_t units = (size_t{1} << 20) / unit.size();
  const std::string text = repeat(unit, units);
  const auto result = zarvo::template_parser::TemplateGrammar::parse(TemplateRule::template_, text);
  ASSERT_TRUE(result.ok());
  const zarvo::template_parser::LineColumnIndex index(text);
  uint64_t steps = 0;
  size_t queries = 0;
  for (const auto& entry : result.value().entries()) {
    EXPECT_EQ(index.line_column(entry.start, steps).line, 1u);
    ++queries;
  }
  EXPECT_GT(queries, text.size() / 4);
  EXPECT_LT(steps, uint64_t{zarvo::template_parser::LineColumnIndex::kStride} * queries);
  const auto end = result.value().line_column(static_cast<uint32_t>(text.size()));
  EXPECT_EQ(end, (zarvo::template_parser::LineColumn{1, static_cast<uint32_t>(30 * units + 1)}));
}

}  // namespace
}  // namespace grammar_test
