// Deep and growing inputs: refused or formatted, never overflowing the
// stack, and refused before the output is built.
#include <gtest/gtest.h>

#include "formatter_test_support.hpp"

namespace zarvo::template_formatter {
namespace {

std::string nested(const std::string& open, const std::string& close, size_t depth) {
  std::string text;
  text.reserve(depth * (open.size() + close.size()));
  for (size_t i = 0; i < depth; ++i) text += open;
  for (size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// The walk keeps its own stack: 100,000 levels are walked. Their
// indentation would grow the text quadratically, so the run is refused
// before the output is built.
TEST(TemplateFormatterLimits, DeepNestingIsWalkedAndItsGrowthRefused) {
  const std::string divs = nested("<div>", "</div>", 100000);
  auto result = format_until_stable(divs);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, FormatErrorKind::Unsupported);
  EXPECT_EQ(result.error().message,
            "formatted template would grow beyond " + std::to_string(32 * divs.size() + (1 << 20)) + " bytes");

  const std::string spans = nested("<span>", "</span>", 100000);
  auto inline_run = format_until_stable(spans);
  ASSERT_TRUE(inline_run.ok()) << error_text(inline_run.error());
  EXPECT_EQ(inline_run.value().text, spans);
}

TEST(TemplateFormatterLimits, ThousandLevels) {
  // Every body but the innermost breaks before and after its child. The
  // indentation would then grow the text some 180 times: refused.
  const std::string divs = nested("<div>", "</div>", 1000);
  auto plan = testing::plan_of(divs);
  ASSERT_TRUE(plan.ok()) << error_text(plan.error());
  EXPECT_EQ(plan.value().line_breaks.size(), 1998u);
  EXPECT_EQ(plan.value().tag_layouts.size(), 1000u);
  EXPECT_EQ(format_until_stable(divs).error().kind, FormatErrorKind::Unsupported);

  // Control tags: each tag's edges are computed once.
  const std::string ifs = nested("<c-if cond=\"a\">", "</c-if>", 1000);
  auto chains = format_until_stable(ifs);
  ASSERT_TRUE(chains.ok()) << error_text(chains.error());
  EXPECT_EQ(chains.value().text, ifs);
}

TEST(TemplateFormatterLimits, OutputGrowthIsRefusedBeforeCopying) {
  // A block at column 1,000,000 with 100,000 block children asks for about
  // 10^11 bytes. (The text before it keeps it there: the first item of a
  // document would move to column 0.)
  std::string text = "x\n" + std::string(1000000, ' ');
  text += "<div>";
  for (int i = 0; i < 100000; ++i) text += "<p></p>";
  text += "</div>";
  auto result = format_until_stable(text);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, FormatErrorKind::Unsupported);
  EXPECT_FALSE(result.error().range.has_value());
  EXPECT_EQ(result.error().message,
            "formatted template would grow beyond " + std::to_string(32 * text.size() + (1 << 20)) + " bytes");
}

TEST(TemplateFormatterLimits, ExpressionGrowthIsRefusedWhilePlanning) {
  // Expressions written across lines keep the block form, each line at the
  // indentation of theirs: 4,000 of them on a line indented by 100,000
  // spaces ask for 800 MB. Their replacements are refused once they
  // outgrow the limit, before memory runs out.
  std::string text = "x\n" + std::string(100000, ' ');
  text += "<p>";
  for (int i = 0; i < 4000; ++i) text += "{{\na\n}} ";
  text += "</p>";
  auto result = format_until_stable(text);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, FormatErrorKind::Unsupported);
  EXPECT_EQ(result.error().message,
            "formatted template would grow beyond " + std::to_string(32 * text.size() + (1 << 20)) + " bytes");
}

}  // namespace
}  // namespace zarvo::template_formatter
