// Generated templates and the corpus: every run succeeds or is refused as
// Suppression or Unsupported; its output parses, formats to itself, holds
// the same non-whitespace bytes, and keeps the comment inventory,
// protected bytes and verbatim bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "formatter_test_support.hpp"
#include "template_generator.hpp"

namespace zarvo::template_formatter {
namespace {

// Dropping the bytes that is_markup_space accepts, wherever they stand, and keeping the rest in
// order lets two texts compare equal when they differ only in such blanks: "<p> a" and "<p>a" both
// become "<p>a". A byte added, lost or moved past another still shows.
std::string without_markup_space(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!is_markup_space(c)) out += c;
  }
  return out;
}

// Pairs each comment's kind with its text, since its position may shift between input and output.
// The plan's keys are looked up in `text`, so both must belong together. Sorting makes the order
// irrelevant, while a comment that occurs twice must still occur twice.
std::vector<std::pair<CommentKind, std::string>> markup_comments(std::string_view text, const FormatPlan& plan) {
  std::vector<std::pair<CommentKind, std::string>> out;
  for (const auto& [key, record] : plan.comment_inventory) {
    if (record.kind != CommentKind::Python) out.emplace_back(record.kind, comment_text(text, key));
    // Python comments are left out of the result but are checked here too: a finished plan may
    // leave no association Pending.
    EXPECT_NE(record.association, CommentAssociation::Pending) << comment_text(text, key);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Ranges are compared by the bytes they cover, because offsets move when blanks change. Unlike the
// comments these stay unsorted, so their order counts as well.
std::vector<std::string> protected_texts(std::string_view text, const FormatPlan& plan) {
  std::vector<std::string> out;
  for (const ProtectedRange& range : plan.protected_ranges) out.emplace_back(span_text(text, {range.start, range.end}));
  return out;
}

std::vector<std::string> verbatim_texts(std::string_view text, const FormatPlan& plan) {
  std::vector<std::string> out;
  for (const Span& body : plan.verbatim_bodies) out.emplace_back(span_text(text, body));
  return out;
}

// The values index `counts` in GeneratedTemplates: 0 not parsed, 1 formatted, 2 refused.
// Reordering them would mislabel its totals.
enum class Outcome { NotParsed, Formatted, Refused };

// The checks on one template; returns what happened. `refusal` receives
// the kind of a refused run.
Outcome check_template(const std::string& input, FormatErrorKind* refusal = nullptr, uint64_t* passes = nullptr) {
  auto parsed = template_parser::parse_template(input);
  if (!parsed.ok()) return Outcome::NotParsed;
  RunOptions options;
  options.changing_passes = passes;
  // The markup engine alone: expressions may gain parentheses when laid
  // out, which the byte comparison below does not allow.
  options.format_content = false;
  auto run = format_until_stable(input, options);
  if (!run.ok()) {
    const FormatErrorKind kind = run.error().kind;
    EXPECT_TRUE(kind == FormatErrorKind::Suppression || kind == FormatErrorKind::Unsupported)
        << error_text(run.error()) << "\n--- input:\n" << input;
    if (refusal != nullptr) *refusal = kind;
    return Outcome::Refused;
  }
  const std::string& output = run.value().text;
  auto output_parse = template_parser::parse_template(output);
  // A failed parse is turned into an error result, so the one check below reports both an output
  // that does not parse and one that does not plan.
  auto output_plan = output_parse.ok() ? build_format_plan(output, output_parse.value(), nullptr, false)
                                       : FormatResult<FormatPlan>(invariant_error("output does not parse"));
  if (!output_plan.ok()) {
    ADD_FAILURE() << "output does not plan: " << error_text(output_plan.error()) << "\n--- input:\n" << input
                  << "\n--- output:\n" << output;
    // The failure is already recorded; returning here avoids reading a plan that does not exist.
    return Outcome::Formatted;
  }
  // The second run must not touch the caller's counter, which belongs to the first run.
  options.changing_passes = nullptr;
  auto again = format_until_stable(output, options);
  EXPECT_TRUE(again.ok() && again.value().text == output) << "not idempotent\n--- input:\n" << input
                                                           << "\n--- output:\n" << output;
  EXPECT_EQ(without_markup_space(input), without_markup_space(output)) << input;
  const FormatPlan& input_plan = run.value().plan;
  EXPECT_EQ(markup_comments(input, input_plan), markup_comments(output, output_plan.value())) << input;
  EXPECT_EQ(protected_texts(input, input_plan), protected_texts(output, output_plan.value()))
      << "\n--- input:\n" << input << "\n--- output:\n" << output;
  EXPECT_EQ(verbatim_texts(input, input_plan), verbatim_texts(output, output_plan.value())) << input;
  return Outcome::Formatted;
}

TEST(TemplateFormatterProperty, GeneratedTemplates) {
  int counts[3] = {0, 0, 0};
  int suppression = 0;
  int unsupported = 0;
  uint64_t most_passes = 0;
  for (uint32_t seed = 1; seed <= 600; ++seed) {
    testing::TemplateGenerator generator(seed);
    const std::string input = generator.document();
    // Invariant serves as "not refused": check_template writes here only on a refusal, so other
    // outcomes add to neither tally below.
    FormatErrorKind refusal = FormatErrorKind::Invariant;
    uint64_t passes = 0;
    counts[static_cast<int>(check_template(input, &refusal, &passes))]++;
    most_passes = std::max(most_passes, passes);
    suppression += refusal == FormatErrorKind::Suppression;
    unsupported += refusal == FormatErrorKind::Unsupported;
    // Stops at the first failing seed and prints it, so that the template can be generated again.
    if (::testing::Test::HasFailure()) {
      std::cerr << "seed " << seed << "\n";
      break;
    }
  }
  std::cout << "generated: " << counts[1] << " formatted, " << counts[2] << " refused (" << suppression
            << " Suppression, " << unsupported << " Unsupported), " << counts[0]
            << " not parsed; at most " << most_passes << " changing passes\n";
  // Without a floor the test would pass even if nearly every template were refused or did not
  // parse.
  EXPECT_GT(counts[1], 400);
}

TEST(TemplateFormatterProperty, Corpus) {
  const std::filesystem::path directory = ZARVO_TEMPLATE_CORPUS_DIR;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    // Binary mode keeps line endings as stored, so "\r\n" reaches the formatter unchanged.
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    // Stricter than for generated templates: a refusal or a failed parse is an error here.
    EXPECT_EQ(check_template(buffer.str()), Outcome::Formatted) << entry.path();
    ++files;
  }
  // Guards against an empty or wrong directory, where the loop would check nothing and pass.
  EXPECT_GE(files, 24);
}

}  // namespace
}  // namespace zarvo::template_formatter
