// A seeded generator of templates for the formatter's property checks:
// block, inline, void, verbatim and self-closing elements, select/option,
// DOCTYPE, control-flow chains as tags and attributes (with and without
// their closing branch), fills, HTML comments, template comments in
// bodies, tags, end tags and nested templates, fmt directives (valid and
// misused), every line ending, tabs and form feeds, multi-byte characters
// and deep nesting. Most of what it writes parses; the checks skip the
// rest.
#pragma once

#include <random>
#include <string>

namespace zarvo::template_formatter::testing {

class TemplateGenerator {
 public:
  explicit TemplateGenerator(uint32_t seed) : random_(seed) {}

  std::string document();

 private:
  int pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }
  bool chance(int percent) { return pick(100) < percent; }

  std::string space();
  std::string newline();
  std::string word();
  std::string attributes();
  std::string tag_comment();
  std::string body(int depth, int count);
  std::string element(int depth);
  std::string chain(int depth);

  std::mt19937 random_;
  // The document's line ending, or a mix when empty.
  std::string line_ending_;
};

}  // namespace zarvo::template_formatter::testing
