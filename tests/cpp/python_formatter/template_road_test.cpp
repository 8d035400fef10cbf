// The road every template expression takes: the expression E wrapped as
// the module `x((`, E, `))` on three lines, formatted with target 3.10,
// indent 2, quotes preserved, blanks, the magic trailing comma respected
// and every other option 0, at the template's width and line ending. The
// printed argument must parse back to E's comparison form.
#include <gtest/gtest.h>

#include "formatter_test_support.hpp"
#include "python_ast/comparable.hpp"
#include "python_ast/nodes.hpp"

namespace python_formatter_test {
namespace {

using vesk::formatter::LineEnding;
using vesk::python_ast::ComparableExpr;
using vesk::python_ast::ExprCall;
using vesk::python_ast::StmtExpr;

pf::PythonFormatOptions template_options(uint16_t line_width, LineEnding ending) {
  pf::PythonFormatOptions options;
  options.target_major = 3;
  options.target_minor = 10;
  options.line_width = line_width;
  options.indent_width = 2;
  options.quote_style = pf::QuoteStyle::Preserve;
  options.indent_style = vesk::formatter::IndentStyle::Space;
  options.magic_trailing_comma = pf::MagicTrailingComma::Respect;
  options.line_ending = ending;
  return options;
}

std::string with_ending(std::string_view text, std::string_view ending) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += ending;
    } else {
      out += c;
    }
  }
  return out;
}

const vesk::python_ast::PythonExpr& argument(const Parsed& parsed) {
  return parsed.module().body[0].as<StmtExpr>()->value->as<ExprCall>()->arguments.args[0];
}

TEST(TemplateRoad, WrapperLayouts) {
  struct Case {
    const char* expression;
    uint16_t width;
    const char* output;
  };
  const std::vector<Case> cases = {
      {"a+b", 88, "x((a + b))⏎"},
      {"a+b", 1, "x(⏎  (⏎    a⏎    + b⏎  )⏎)⏎"},
      {"a.b(c).d(e).f(g)", 12, "x(⏎  (⏎    a.b(c)⏎    .d(e)⏎    .f(g)⏎  )⏎)⏎"},
      {"f(a,)", 88, "x(⏎  (⏎    f(⏎      a,⏎    )⏎  )⏎)⏎"},
      {"0XFF", 88, "x((0xFF))⏎"},
  };
  for (const Case& c : cases) {
    for (const auto& [ending, text] : {std::pair{LineEnding::LineFeed, "\n"}, std::pair{LineEnding::CarriageReturnLineFeed, "\r\n"}}) {
      const std::string source = with_ending("x((\n" + std::string(c.expression) + "\n))\n", text);
      const std::string output = format(source, template_options(c.width, ending));
      EXPECT_EQ(output, with_ending(lines(c.output), text)) << c.expression << " at width " << c.width;
      const auto original = parse(source);
      const auto reparsed = parse(output);
      EXPECT_TRUE(ComparableExpr::from_expr(argument(*original)) == ComparableExpr::from_expr(argument(*reparsed)))
          << c.expression;
    }
  }
}

}  // namespace
}  // namespace python_formatter_test
