// Plan records: comment placement, protected ranges, embedded regions,
// verbatim bodies and nested templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "formatter_test_support.hpp"
#include "template_formatter/layout/layout_classes.hpp"
#include "template_formatter/ordered_search.hpp"
#include "template_formatter/source/tag_reading.hpp"
#include "template_formatter/stable_order.hpp"

namespace zarvo::template_formatter {
namespace {

using testing::plan_listing;

TEST(TemplateFormatterPlan, Records) {
  struct Case {
    std::string input;
    std::string listing;
  };
  const Case cases[] = {
      {"", ""},
      {"<!-- a --><p>{{ x # py }}</p>",
       "tag [10, 13) name [11, 12) close [12, 13) column 0 end-tag - items\n"
       "break [10, 10) indent 0\n"
       "edit [13, 25) \"{{ x  # py }}\"\n"
       "comment [0, 10) Html owner - anchor - \"<!-- a -->\"\n"
       "comment [18, 23) Python owner - anchor - \"# py \"\n"},
      // Placement of body comments.
      {"<p>a</p>\n{# n #}\n<p>b</p>{# c #}\n",
       "tag [0, 3) name [1, 2) close [2, 3) column 0 end-tag - items\n"
       "tag [17, 20) name [18, 19) close [19, 20) column 0 end-tag - items\n"
       "break [8, 9) indent 0\nbreak [16, 17) indent 0\nbreak [25, 25) indent 0\nbreak [32, 33) indent 0\n"
       "comment [9, 16) BodyLeading owner [0, 33) anchor [17, 25) \"{# n #}\"\n"
       "comment [25, 32) BodyTrailing owner [0, 33) anchor [17, 25) \"{# c #}\"\n"},
      {"<div><p>a</p>\n{# d #}\n</div>",
       "tag [0, 5) name [1, 4) close [4, 5) column 0 end-tag - items\n"
       "tag [5, 8) name [6, 7) close [7, 8) column 2 end-tag - items\n"
       "break [5, 5) indent 2\nbreak [13, 14) indent 2\nbreak [21, 22) indent 0\n"
       "comment [14, 21) BodyDangling owner [5, 22) anchor - \"{# d #}\"\n"},
      // Whitespace texts are passed over; the nearest significant text is
      // the anchor.
      {"<span>a {# m #}\n  b</span>",
       "tag [0, 6) name [1, 5) close [5, 6) column 0 end-tag - items\n"
       "comment [8, 15) BodyTrailing owner [6, 19) anchor [6, 8) \"{# m #}\"\n"},
      // Tag and end-tag comments.
      {"<div {# lead #}\n  class=\"a\" {# trail #}></div {# e #}>",
       "tag [0, 40) name [1, 4) close [39, 40) column 0 end-tag [40, 54) items comment[5, 15) attr[18, 27) "
       "comment[28, 39)\n"
       "comment [5, 15) TagLeading owner [0, 40) anchor [18, 27) \"{# lead #}\"\n"
       "comment [28, 39) TagTrailing owner [0, 40) anchor [18, 27) \"{# trail #}\"\n"
       "comment [46, 53) EndTag owner [40, 54) anchor [42, 45) \"{# e #}\"\n"},
      {"<div {# d #}></div>",
       "tag [0, 13) name [1, 4) close [12, 13) column 0 end-tag [13, 19) items comment[5, 12)\n"
       "comment [5, 12) TagDangling owner [0, 13) anchor - \"{# d #}\"\n"},
      // A comment in a nested template is placed by that template's walk;
      // spans are in the root document. The fragment's content goes one
      // level deeper than the line its attribute stands on: the host's,
      // which stays flat.
      {"<my-card c-body=\"<>{# n #}<b>x</b></>\"></my-card>",
       "tag [0, 39) name [1, 8) close [38, 39) column 0 end-tag [39, 49) items attr[9, 38)\n"
       "tag [26, 29) name [27, 28) close [28, 29) column 2 end-tag - items\n"
       "comment [19, 26) BodyLeading owner [19, 34) anchor [26, 34) \"{# n #}\"\n"},
      // Skip targets pass over blank text and comments. The skipped element
      // keeps its column: it is not free, so only edge gaps break.
      {"<div>{# fmt: skip #}\n {# c #} <p>x</p></div>",
       "tag [0, 5) name [1, 4) close [4, 5) column 0 end-tag - items\n"
       "tag [30, 33) name [31, 32) close [32, 33) column 9 end-tag - items\n"
       "break [5, 5) indent 2\nbreak [38, 38) indent 0\n"
       "protected [30, 38) open\n"
       "comment [5, 20) BodyDangling owner [5, 38) anchor - \"{# fmt: skip #}\"\n"
       "comment [22, 29) BodyLeading owner [5, 38) anchor [30, 38) \"{# c #}\"\n"},
      // A disabled template attribute protects only its wrapper; the nested
      // template protects its own gaps and texts.
      {"{# fmt: off #}<i c-x=\"<>  <b>x</b></>\"></i>",
       "tag [14, 39) name [15, 16) close [38, 39) column 14 end-tag [39, 43) items attr[17, 38)\n"
       "tag [26, 29) name [27, 28) close [28, 29) column 2 end-tag - items\n"
       "protected [14, 14)\nprotected [16, 26)\nprotected [28, 28)\nprotected [29, 30)\nprotected [33, 33)\n"
       "protected [34, 38)\nprotected [39, 39)\nprotected [42, 42)\nprotected [43, 43)\n"
       "comment [0, 14) BodyLeading owner [0, 43) anchor [14, 43) \"{# fmt: off #}\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(plan_listing(c.input), c.listing) << c.input;
}

TEST(TemplateFormatterPlan, EmbeddedRegionsAndVerbatimBodies) {
  struct Case {
    std::string input;
    std::string listing;
  };
  const Case cases[] = {
      {"<script type=\"text/babel\">x</script>", "embedded [26, 27) indent 0 script other\n"},
      {"<script type=\" Module \">x</script>", "embedded [24, 25) indent 0 script javascript\n"},
      {"<script type=\"text/JavaScript1.5\">x</script>", "embedded [34, 35) indent 0 script javascript\n"},
      {"<script type=\"text/javascript1.6\">x</script>", "embedded [34, 35) indent 0 script other\n"},
      {"<script type>x</script>", "embedded [13, 14) indent 0 script javascript\n"},
      {"<style type=\"\">x</style>", "embedded [15, 16) indent 0 style css\n"},
      {"<script type=\"{{ t }}\">x</script>", "embedded [23, 24) indent 0 script other\n"},
      {"<STYLE TYPE=\"TEXT/CSS\">x</STYLE>", "embedded [23, 24) indent 0 style css\n"},
      {"<style type=\"text/less\">x</style>", "embedded [24, 25) indent 0 style other\n"},
      {"<script>{{ a }}</script>", "embedded [8, 15) indent 0 script javascript template-syntax\n"},
  };
  for (const Case& c : cases) {
    auto plan = testing::plan_of(c.input);
    ASSERT_TRUE(plan.ok()) << c.input << ": " << error_text(plan.error());
    const std::string listing = plan_text(c.input, plan.value());
    // Only the region lines.
    std::string regions;
    size_t at = 0;
    while (at < listing.size()) {
      const size_t end = listing.find('\n', at);
      const std::string line = listing.substr(at, end - at + 1);
      if (line.starts_with("embedded")) regions += line;
      at = end + 1;
    }
    EXPECT_EQ(regions, c.listing) << c.input;
  }

  const std::string nested = "<div><pre>a<b>{{ x }}</b></pre><c-raw> r </c-raw><textarea>t</textarea></div>";
  auto plan = testing::plan_of(nested);
  ASSERT_TRUE(plan.ok());
  std::vector<std::string> bodies;
  for (const Span& body : plan.value().verbatim_bodies) bodies.emplace_back(span_text(nested, body));
  EXPECT_EQ(bodies, (std::vector<std::string>{"a<b>{{ x }}</b>", " r ", "t"}));
}

// The parser refuses two `type` attributes, so the rule is shown on
// records.
TEST(TemplateFormatterPlan, TwoTypeAttributesGiveOther) {
  std::vector<template_parser::HtmlAttr> attributes(2);
  attributes[0].key.content = "type";
  attributes[1].key.content = "TYPE";
  EXPECT_EQ(embedded_language_of(attributes, "script"), std::pair(EmbeddedContext::Script, EmbeddedLanguage::Other));
  EXPECT_EQ(embedded_language_of(attributes, "div"), std::nullopt);
}

TEST(TemplateFormatterPlan, LayoutsAndBreaksKeepWalkOrder) {
  auto plan = testing::plan_of("<div c-x=\"<>  <p>x</p>  </>\"><p>y</p></div>");
  ASSERT_TRUE(plan.ok());
  std::vector<uint64_t> starts;
  for (const TagLayout& layout : plan.value().tag_layouts) starts.push_back(layout.tag_span.start);
  EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
  std::vector<uint64_t> break_starts;
  for (const LineBreak& line_break : plan.value().line_breaks) break_starts.push_back(line_break.start);
  EXPECT_TRUE(std::is_sorted(break_starts.begin(), break_starts.end()));
}

// Block names are found in any case, and only whole names are.
TEST(TemplateFormatterPlan, BlockElementNames) {
  for (const char* name : {"address", "ARTICLE", "blockquote", "BlockQuote", "figcaption", "dd", "h6", "Li", "main",
                           "p", "P", "section", "search", "summary", "tr", "ul"}) {
    EXPECT_TRUE(is_block_element_name(name)) << name;
  }
  using namespace std::string_view_literals;
  for (const std::string_view name : {"a"sv, "span"sv, "option"sv, "divs"sv, "di"sv, "blockquot"sv, "figcaptions"sv,
                                      "p\0"sv, "\0p"sv, ""sv, "h7"sv, "sectio"sv, "tbodyy"sv}) {
    EXPECT_FALSE(is_block_element_name(name)) << name;
  }
}

}  // namespace
}  // namespace zarvo::template_formatter

// The ordering helpers behind the plan's lists give the standard
// algorithms' results: stable order among equal keys, and the same bounds
// from every starting point.
namespace zarvo::template_formatter {
namespace {

TEST(TemplateFormatterOrdering, HelpersMatchTheStandardAlgorithms) {
  // (key, position in the input): equal keys show whether order is kept.
  using Entry = std::pair<int, int>;
  const auto by_key = [](const Entry& left, const Entry& right) { return left.first < right.first; };
  const std::vector<std::vector<int>> keys = {
      {},          {1},          {2, 1},          {1, 1, 1},          {1, 3, 5, 2, 4, 6},
      {5, 4, 3, 2, 1}, {1, 2, 2, 1, 2, 2, 0}, {3, 3, 1, 2, 3, 1, 1, 4}, {1, 2, 3, 0, 1, 2, 0, 1, 9, 0},
  };
  for (const std::vector<int>& list : keys) {
    std::vector<Entry> input;
    for (int i = 0; i < static_cast<int>(list.size()); ++i) input.emplace_back(list[i], i);
    std::vector<Entry> expected = input;
    std::stable_sort(expected.begin(), expected.end(), by_key);

    std::vector<Entry> runs = input;
    stable_sort_runs(runs.begin(), runs.end(), by_key);
    EXPECT_EQ(runs, expected) << ::testing::PrintToString(list);
    for (size_t middle = 0; middle <= input.size(); ++middle) {
      const std::vector<Entry> first(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(middle));
      const std::vector<Entry> second(input.begin() + static_cast<std::ptrdiff_t>(middle), input.end());
      EXPECT_EQ(stable_sorted_concatenation(first, second, by_key), expected)
          << ::testing::PrintToString(list) << " split at " << middle;
      // Made as merged, the first run's entries of key 2 left out; refused
      // (with nothing added) exactly when a run is out of order.
      std::vector<Entry> kept;
      for (const Entry& entry : first) {
        if (entry.first != 2) kept.push_back(entry);
      }
      const bool runs_in_order = std::is_sorted(kept.begin(), kept.end(), by_key) &&
                                 std::is_sorted(second.begin(), second.end(), by_key);
      kept.insert(kept.end(), second.begin(), second.end());
      std::stable_sort(kept.begin(), kept.end(), by_key);
      std::vector<Entry> merged{{-1, -1}};
      const bool in_order = merge_runs_into(
          merged, first.size(),
          [&](size_t i) { return first[i].first == 2 ? std::nullopt : std::optional<Entry>(first[i]); },
          second.size(), [&](size_t j) { return second[j]; }, by_key);
      EXPECT_EQ(in_order, runs_in_order);
      kept.insert(kept.begin(), Entry{-1, -1});
      if (!in_order) kept.resize(1);
      EXPECT_EQ(merged, kept) << ::testing::PrintToString(list) << " split at " << middle;
    }
    // Every value against every starting point of the sorted list.
    std::vector<int> sorted(list);
    std::sort(sorted.begin(), sorted.end());
    for (int value = -1; value <= 10; ++value) {
      const auto lower = std::lower_bound(sorted.begin(), sorted.end(), value);
      const auto upper = std::upper_bound(sorted.begin(), sorted.end(), value);
      for (auto from = sorted.begin(); from <= lower; ++from) {
        EXPECT_EQ(gallop_lower_bound(from, sorted.end(), value, std::less<>()), lower) << value;
      }
      for (auto from = sorted.begin(); from <= upper; ++from) {
        EXPECT_EQ(gallop_upper_bound(from, sorted.end(), value, std::less<>()), upper) << value;
      }
    }
  }
}

}  // namespace
}  // namespace zarvo::template_formatter
