// Fast mode against plain mode on a generated corpus: template-like texts
// built from the pieces that the fast paths and caches deal with (tags,
// quotes, backslashes, "{{", "{#", "<!--", containers, raw blocks), cut off
// at random points, and fill-data-like texts. Every text must give the same
// pairs, error position, lists and message in both modes.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grammar_test_support.hpp"

namespace grammar_test {
namespace {

const std::vector<std::string>& template_pieces() {
  static const std::vector<std::string> pieces{
      "a", "xy ", " ", "\n", "\r", "\t", "<", ">", "/", "=", "\"", "'", "\\", "\\\"", "{", "}", "{{", "}}", "{#",
      "#}", "#", "<!--", "-->", "<!", "<?", "<div", "<div>", "</div>", "<b a=\"x\">", "<i x='y' {#c#} z=w/>",
      "<br />", "<script>", "</script>", "</SCRIPT >", "<style a=1>", "</style", "<textarea>", "</textarea>",
      "<title>", "</title x>", "<c-raw>", "</c-raw>", "</c-raw {#c#}>", "</c-raw x", "\"\"\"", "'''", "{{ \"",
      "{{ '", "{{ x }}", "{# c #}", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xff", "#c-if", " as ",
  };
  return pieces;
}

const std::vector<std::string>& fill_data_pieces() {
  static const std::vector<std::string> pieces{
      "{", "}", ",", "**", "as", " as ", "a", "_b", "x1", " ", "\t", "\n", "\xc3\xa9", "1", ".", "*",
  };
  return pieces;
}

std::string generate(std::mt19937& rng, const std::vector<std::string>& pieces, size_t max_pieces) {
  std::uniform_int_distribution<size_t> count(0, max_pieces);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::string text;
  for (size_t i = count(rng); i > 0; --i) text += pieces[pick(rng)];
  if (!text.empty() && rng() % 3 == 0) text.resize(std::uniform_int_distribution<size_t>(0, text.size())(rng));
  return text;
}

TEST(TemplateGrammarDifferential, GeneratedTemplates) {
  std::mt19937 rng(20240611);
  for (int i = 0; i < 30000; ++i) {
    const std::string text = generate(rng, template_pieces(), i % 10 == 0 ? 120 : 24);
    parse_checked(TemplateRule::template_, text);
    if (HasFailure()) return;
  }
}

// Many repetitions of the constructs the caches answer, mixed, so that
// later scans start inside earlier ones.
TEST(TemplateGrammarDifferential, RepeatedUnclosedConstructs) {
  std::mt19937 rng(7);
  const std::vector<std::string> units{
      "<script>a ", "<style>{# x #}b", "<c-raw>c ", "<!-- d >", "<title>{{ t }}", "</script ",
      "{{ \"\\\"\\\" }}", "<textarea></c-raw x", "<c-raw></c-raw ", "</style {#c#}", "{{ '\\'' }}",
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string text = generate(rng, units, 40);
    parse_checked(TemplateRule::template_, text);
    if (HasFailure()) return;
  }
}

TEST(TemplateGrammarDifferential, GeneratedFillData) {
  std::mt19937 rng(99);
  for (int i = 0; i < 5000; ++i) {
    const std::string text = generate(rng, fill_data_pieces(), 12);
    parse_checked(TemplateRule::fill_data_pattern, text);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace grammar_test
