// The work of a run grows linearly with its input: the step counter grows
// at most 2.1 times when the input doubles from 128 KB to 256 KB, on the
// shapes that used to make lines, comments, ranges or neighbours
// quadratic, and on minified templates (one line), whose output then
// doubles at most too. The counter does not depend on the build, so the sanitized
// build, which looks for memory errors only, doubles from 16 KB.
#include <gtest/gtest.h>

#include <functional>

#include "formatter_test_support.hpp"

namespace zarvo::template_formatter {
namespace {

// Repeats `unit` until the text reaches `size` bytes, between `head` and
// `tail`.
std::string fill(const std::string& head, const std::string& unit, const std::string& tail, size_t size) {
  std::string text = head;
  while (text.size() + tail.size() < size) text += unit;
  return text + tail;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kBaseSize = 16 * 1024;
#else
constexpr size_t kBaseSize = 128 * 1024;
#endif

struct RunCost {
  uint64_t steps = 0;
  uint64_t output = 0;
};

RunCost run_cost(const std::string& text) {
  WorkCounter work;
  RunOptions options;
  options.work = &work;
  auto result = format_until_stable(text, options);
  EXPECT_TRUE(result.ok()) << error_text(result.error());
  return {work.steps, result.ok() ? result.value().text.size() : 0};
}

uint64_t run_steps(const std::string& text) { return run_cost(text).steps; }

TEST(TemplateFormatterLinearWork, DoublingTheInputAtMostDoublesTheWork) {
  struct Shape {
    const char* name;
    std::function<std::string(size_t)> make;
  };
  const Shape shapes[] = {
      // Block structure: columns are read from the current text, so an
      // inline start tag far along one line would be broken at its column
      // and such a page soon passes the growth limit.
      {"one-line minified page",
       [](size_t size) {
         return fill("<html><body>", "<div class=\"card\"><p>caf\xC3\xA9 {{ x }} <b>b</b></p><ul><li>a</li></ul></div>",
                     "</body></html>", size);
       }},
      {"comments between two elements", [](size_t size) { return fill("<p>a</p>", "{# c #}", "<p>b</p>", size); }},
      {"alternating skip directives and elements",
       [](size_t size) { return fill("<div>", "{# fmt: skip #}<p   a=\"1\">x</p>", "</div>", size); }},
      {"one fmt: off region",
       [](size_t size) { return fill("{# fmt: off #}<div>", "<p   a=\"1\">x</p> <br>", "</div>", size); }},
      {"skip directives before one target",
       [](size_t size) { return fill("<div>", "{# fmt: skip #}\n", "<p>x</p></div>", size); }},
  };
  for (const Shape& shape : shapes) {
    const uint64_t small = run_steps(shape.make(kBaseSize));
    const uint64_t large = run_steps(shape.make(2 * kBaseSize));
    std::cout << shape.name << ": " << small << " -> " << large << " steps\n";
    EXPECT_LE(static_cast<double>(large), 2.1 * static_cast<double>(small))
        << shape.name << ": " << small << " -> " << large;
  }
}

TEST(TemplateFormatterLinearWork, MinifiedTemplatesCostTheirInputPlusOutput) {
  struct Shape {
    const char* name;
    std::string head;
    std::string unit;
    std::string tail;
  };
  // Each on one line: a long line is broken where it passes the width, each
  // piece indented from its line, so neither the output nor the work of a
  // pass grows with the square of the line.
  const std::string comment = "<!-- " + std::string(256 * 1024, 'p') + " -->";
  std::string arguments = "f(";
  for (int i = 0; i < 8; ++i) arguments += (i ? ", argument_number_" : "argument_number_") + std::to_string(i);
  arguments += ")";
  const Shape shapes[] = {
      {"list of links", "<ul>", "<li><a href=\"{{ url_for('post', id=i) }}\">{{ titles[i] }}</a></li>", "</ul>"},
      {"sibling sections", "",
       "<section class=\"s\"><h2>{{ title }}</h2><p>Read <a href=\"{{ url }}\">more</a> {{ f(a, b) }}</p></section>", ""},
      {"paragraph of expressions", "<p>", "text {{ f(a0, b) }} ", "</p>"},
      {"paragraph behind a 256 KB comment", comment + "<p>", "text {{ f(a0, b) }} <b class=\"x\">w</b> ", "</p>"},
      {"tags behind a 256 KB comment", comment + "<c-if cond=\"a\">x</c-if>",
       "<c-elif cond=\"f(user, 1)\">{{ g(a, b) }}</c-elif>", "<c-else>y</c-else>"},
      // Bodies laid out inline (a chain without its last branch): each value
      // and expression is laid out where the output puts it and broken from
      // its line, so nothing steps right.
      {"values in a chain without its else", "<c-if cond=\"a\">", "<b c-title=\"" + arguments + "\">x</b>", "</c-if>"},
      {"clauses and expressions in a loop without its empty", "<c-for each=\"v in xs\">",
       "Hello<c-for each=\"w in translate(page.items, user.items, request, more)\">x</c-for>"
       "<span c-title=\"page\">y</span>{{ " + arguments + " }}",
       "</c-for>"},
      {"expressions beginning bodies in nested chains", "<c-if cond=\"a\"><c-for each=\"x in y\">",
       "<c-if cond=\"b\"><a id = \"i0\">{{ " + arguments + " }}</a></c-if>", "</c-for></c-if>"},
      // Templates nested in attribute values count their levels from the
      // line their attribute stands on, not from their host's column.
      {"one-line components with nested templates", "<div>",
       "<c-card c-label=\"<div><p>{{ x }}</p></div>\"></c-card>", "</div>\n"},
      {"nested templates inside chains", "<div>",
       "<c-if cond=\"a\"><c-card c-label=\"<div><p>{{ " + arguments + " }}</p></div>\"></c-card></c-if>", "</div>\n"},
      {"nested templates inside nested templates", "<div>",
       "<c-card c-label='<div><c-box c-body=\"<div><p>x</p></div>\"></c-box></div>'></c-card>", "</div>\n"},
  };
  for (const Shape& shape : shapes) {
    // The units double (behind the comment too).
    const size_t fixed = shape.head.size() + shape.tail.size();
    const RunCost small = run_cost(fill(shape.head, shape.unit, shape.tail, fixed + kBaseSize));
    const RunCost large = run_cost(fill(shape.head, shape.unit, shape.tail, fixed + 2 * kBaseSize));
    std::cout << shape.name << ": " << small.steps << " -> " << large.steps << " steps, " << small.output << " -> "
              << large.output << " bytes\n";
    EXPECT_LE(static_cast<double>(large.steps), 2.1 * static_cast<double>(small.steps)) << shape.name;
    EXPECT_LE(static_cast<double>(large.output), 2.1 * static_cast<double>(small.output)) << shape.name;
  }
}

}  // namespace
}  // namespace zarvo::template_formatter
