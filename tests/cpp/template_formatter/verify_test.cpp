// The verified formatting: results, and each check refusing what it guards
// when a fault is put into the texts between the steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "formatter_test_support.hpp"
#include "template_formatter/format_and_verify.hpp"
#include "template_formatter/format_and_verify_reference.hpp"
#include "template_generator.hpp"

namespace zarvo::template_formatter {
namespace {

// Fewer under the sanitizers, which look for memory errors only.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSeeds = 40;
#else
constexpr uint32_t kSeeds = 150;
#endif

// The text, or the error's code and message: what a caller can tell apart.
std::string outcome(const FormatResult<std::string>& result) {
  if (result.ok()) return result.value();
  return "error: " + std::string(format_error_code(result.error().kind)) + ": " + result.error().message;
}

TEST(TemplateFormatterVerify, GeneratedTemplatesVerify) {
  int formatted = 0;
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    testing::TemplateGenerator generator(seed);
    const std::string input = generator.document();
    if (!template_parser::parse_template(input).ok()) continue;
    auto result = format_and_verify(input);
    if (!result.ok()) {
      EXPECT_TRUE(result.error().kind == FormatErrorKind::Suppression ||
                  result.error().kind == FormatErrorKind::Unsupported)
          << error_text(result.error()) << "\n" << input;
      continue;
    }
    ++formatted;
    EXPECT_EQ(result.value(), format_until_stable(input).value().text);
    EXPECT_EQ(result.value(), outcome(format_and_verify_reference(input))) << input;
  }
  EXPECT_GT(formatted, static_cast<int>(kSeeds) / 2);
}

// An expression in a verbatim body is written as it stands, also where the
// tags before it on its line move
// or a line break elsewhere moves: the call formats, as its reference
// does, and the body keeps its bytes.
TEST(TemplateFormatterVerify, ExpressionsInVerbatimBodiesStayAsWritten) {
  const std::string chain = "<c-if cond=\"a\">x</c-if>" + std::string(40, ' ') +
                            "<c-elif cond=\"b\">y</c-elif><c-elif cond=\"c\">z</c-elif>";
  struct Case {
    std::string source;
    std::string body;
  };
  const Case cases[] = {
      {"<pre>{{{\"\":{\"\":[]}}[\"\"][\"\"]}}</pre><span c-t=\"''+x\n\"></span>", "{{{\"\":{\"\":[]}}[\"\"][\"\"]}}"},
      {"<html><head><title></title><style>{{b\n}}</style><script></script></head><body><p f=\"\n\"></p>"
       "<textarea></textarea></body></html>",
       "{{b\n}}"},
      {chain + "<textarea>{{f(a,b)}}</textarea>" + chain, "{{f(a,b)}}"},
      {chain + "<pre><b>x {{  a+b  }}</b></pre>", "<b>x {{  a+b  }}</b>"},
      {"<div>" + chain + "<script>{{ g( x ) }}</script></div>", "{{ g( x ) }}"},
  };
  for (const Case& c : cases) {
    auto result = format_and_verify(c.source);
    EXPECT_TRUE(result.ok()) << c.source << ": " << error_text(result.error());
    if (!result.ok()) continue;
    EXPECT_NE(result.value().find(">" + c.body + "</"), std::string::npos) << result.value();
    EXPECT_EQ(result.value(), outcome(format_and_verify_reference(c.source))) << c.source;
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

// Every corpus template verifies to its reviewed golden output, and every
// golden is a fixed point.
TEST(TemplateFormatterVerify, CorpusGoldens) {
  const std::filesystem::path corpus = ZARVO_TEMPLATE_CORPUS_DIR;
  const std::filesystem::path goldens = corpus.parent_path() / "template_corpus_golden";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string golden = read_file(goldens / entry.path().filename());
    auto formatted = format_and_verify(read_file(entry.path()));
    ASSERT_TRUE(formatted.ok()) << entry.path() << ": " << error_text(formatted.error());
    EXPECT_EQ(formatted.value(), golden) << entry.path();
    auto again = format_and_verify(golden);
    EXPECT_TRUE(again.ok() && again.value() == golden) << entry.path();
    ++files;
  }
  EXPECT_GE(files, 24);
}

TEST(TemplateFormatterVerify, FaultsAreRefused) {
  struct Case {
    const char* name;
    VerifyFaults faults;
    std::string message_start;
  };
  auto replace = [](std::string from, std::string to) {
    return [from, to](std::string& text) {
      const size_t at = text.find(from);
      if (at != std::string::npos) text.replace(at, from.size(), to);
    };
  };
  const std::string contract = "formatted template changed the structural layout contract: ";
  const Case cases[] = {
      {"second run differs", {nullptr, replace("<p", "<q"), nullptr, nullptr},
       "formatted template does not match the deterministic structural edit plan"},
      {"output run differs", {nullptr, nullptr, replace("x", "y"), nullptr}, "formatted template was not byte-idempotent"},
      {"template comment dropped", {replace("{# c #}", ""), nullptr, nullptr, nullptr},
       contract + "formatter contract projection changed\nbefore: DocumentProjection {"},
      {"html comment altered", {replace("<!-- h -->", "<!-- H -->"), nullptr, nullptr, nullptr},
       contract + "formatter contract projection changed"},
      {"python comment altered", {replace("# py", "# PY"), nullptr, nullptr, nullptr},
       contract + "formatter contract projection changed"},
      {"text byte changed", {replace("x", "z"), nullptr, nullptr, nullptr}, contract + "formatter contract projection changed"},
      {"static value changed", {replace("\"a\"", "\"b\""), nullptr, nullptr, nullptr},
       contract + "formatter contract projection changed"},
      {"attributes swapped", {replace("class=\"a\" id=\"i\"", "id=\"i\" class=\"a\""), nullptr, nullptr, nullptr},
       contract + "formatter contract projection changed"},
      {"end tag changed", {replace("</p>", "</p >"), nullptr, nullptr, nullptr}, contract + "formatter contract projection changed"},
      {"expression meaning changed", {replace("a + b", "a - b"), nullptr, nullptr, nullptr},
       contract + "formatter contract projection changed"},
      // Spacing inside a start tag is outside the contract, but not where
      // formatting is off.
      {"protected bytes changed", {replace("<b   >", "<b >"), nullptr, nullptr, nullptr},
       "formatted template changed protected suppression bytes"},
      {"verbatim body changed", {replace("  keep", " keep"), nullptr, nullptr, nullptr},
       contract + "formatter contract projection changed"},
      {"no longer parses", {replace("</section>", ""), nullptr, nullptr, nullptr},
       contract + "Zarvo parse failed while building the formatter contract projection: Parse error: "},
  };
  const std::string source =
      "<section><p class=\"a\" id=\"i\">x {{ a + b  # py\n }}</p>{# c #}<!-- h -->\n"
      "{# fmt: off #}<b   >y</b>\n<pre>  keep</pre></section>";
  ASSERT_TRUE(format_and_verify(source).ok()) << error_text(format_and_verify(source).error());
  for (const Case& c : cases) {
    auto result = format_and_verify(source, c.faults);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().kind, FormatErrorKind::Invariant) << c.name;
    EXPECT_FALSE(result.error().range.has_value()) << c.name;
    EXPECT_TRUE(result.error().message.starts_with(c.message_start)) << c.name << ": " << result.error().message;
  }

  // Losses the projection cannot see reach the later checks through the
  // output's plan.
  auto with_comment = [](CommentKind kind, auto change) {
    return [kind, change](FormatPlan& plan) {
      for (auto it = plan.comment_inventory.begin(); it != plan.comment_inventory.end(); ++it) {
        if (it->second.kind == kind) return change(plan, it);
      }
    };
  };
  auto erase = [](FormatPlan& plan, auto it) { plan.comment_inventory.erase(it); };
  // A comment's text is its key's span of the output: a shorter span reads
  // an altered text.
  auto alter = [](FormatPlan&, auto it) { --it->first.end; };
  const std::string inventory = "formatted template changed the canonical markup comment inventory";
  struct PlanCase {
    const char* name;
    std::function<void(FormatPlan&)> fault;
    const char* message;  // absent: the output is accepted
  };
  const PlanCase plan_cases[] = {
      {"template comment dropped", with_comment(CommentKind::Template, erase), inventory.c_str()},
      {"html comment dropped", with_comment(CommentKind::Html, erase), inventory.c_str()},
      {"html comment altered", with_comment(CommentKind::Html, alter), inventory.c_str()},
      // Python comments are compared by the projection, not the inventory.
      {"python comment altered", with_comment(CommentKind::Python, alter), nullptr},
      {"protected range shortened",
       [](FormatPlan& plan) {
         for (ProtectedRange& range : plan.protected_ranges) {
           if (range.end > range.start) return static_cast<void>(--range.end);
         }
       },
       "formatted template changed protected suppression bytes"},
      {"verbatim body changed", [](FormatPlan& plan) { plan.verbatim_bodies.back().start += 1; },
       "formatted template changed a verbatim body"},
  };
  for (const PlanCase& c : plan_cases) {
    VerifyFaults faults;
    faults.output_plan = c.fault;
    auto result = format_and_verify(source, faults);
    if (c.message == nullptr) {
      EXPECT_TRUE(result.ok()) << c.name;
      continue;
    }
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().kind, FormatErrorKind::Invariant) << c.name;
    EXPECT_FALSE(result.error().range.has_value()) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
  }

  // Python values in attributes and loop clauses: a value whose text moved
  // is compared by meaning, so a respaced one passes and a changed one is
  // refused, with the pretty rendering of both projections.
  const std::string attributes = "<ul c-if=\"a and b\"><li c-for=\"x in xs\">{{ x }}</li></ul>";
  ASSERT_TRUE(format_and_verify(attributes).ok());
  for (const auto& [from, to] : {std::pair{"a and b", "a or b"}, std::pair{"x in xs", "x in ys"}}) {
    VerifyFaults faults;
    faults.after_reproduction = replace(from, to);
    auto result = format_and_verify(attributes, faults);
    ASSERT_FALSE(result.ok()) << to;
    EXPECT_TRUE(result.error().message.starts_with(contract + "formatter contract projection changed\nbefore: "))
        << result.error().message;
    EXPECT_NE(result.error().message.find("Python {"), std::string::npos) << result.error().message;
  }
  VerifyFaults respaced;
  respaced.after_reproduction = replace("a and b", "a  and  b");
  auto result = format_and_verify(attributes, respaced);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "formatted template was not byte-idempotent");
}

// A verified call lays out every Python value once per value and width: a
// value repeated at the same width is asked once, a later pass asks only
// about values that moved, and the reproduction and the run over the output
// ask nothing new.
TEST(TemplateFormatterVerify, ACallLaysOutEachValueOncePerWidth) {
  struct Case {
    const char* source;
    uint64_t layouts;
  };
  const Case cases[] = {
      {"<p>{{ a }}</p>\n<p>{{ a }}</p>\n<p>{{ b }}</p>\n", 2},
      {"<ul><li c-for=\"x in xs\">{{ x }}</li></ul>\n", 2},
      // The first pass moves the value, and lays it out where it moves to.
      {"<div><p>{{ a }}</p></div>", 1},
      // The first pass puts both at one width; the respaced value, at one
      // width in the second.
      {"<div><p>{{ a+b }}</p>\n<p>{{ a+b }}</p></div>", 1 + 1},
  };
  for (const Case& c : cases) {
    VerifyCounts counts;
    auto result = format_and_verify(c.source, {}, &counts);
    ASSERT_TRUE(result.ok()) << c.source << ": " << error_text(result.error());
    EXPECT_EQ(counts.python_layouts, c.layouts) << c.source << " -> " << result.value();
  }
}

}  // namespace
}  // namespace zarvo::template_formatter
