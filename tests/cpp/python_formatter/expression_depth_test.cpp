// Long chains of calls, attributes, subscripts and operators, as a
// statement and inside the wrapper that carries a template expression:
// the whole road (parse, collect, format, print, parse the output, compare
// the comparison forms) runs on a thread with a small stack, and the work
// counted by the step counter and the printer grows at most 2.2 times from
// 50,000 links to 100,000.
#include <gtest/gtest.h>

#include "../shared/small_stack.hpp"
#include "formatter_test_support.hpp"
#include "python_ast/comparable.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/expression/multiline_string.hpp"

namespace python_formatter_test {
namespace {

using parser_test::repeat;
using parser_test::run_on_small_stack;
using vesk::python_ast::ComparableExpr;
using vesk::python_ast::ExprCall;
using vesk::python_ast::PythonExpr;
using vesk::python_ast::StmtExpr;

struct Road {
  uint64_t steps = 0;
  bool same_code = false;
  std::string error;
};

// The expression of a one-statement module, or the argument of the
// wrapper's call.
const PythonExpr& expression_of(const Parsed& parsed, bool wrapped) {
  const PythonExpr& value = *parsed.module().body[0].as<StmtExpr>()->value;
  return wrapped ? value.as<ExprCall>()->arguments.args[0] : value;
}

Road run_road(const std::string& expression, bool wrapped) {
  Road road;
  pf::PythonFormatOptions options;
  if (wrapped) {
    options.indent_width = 2;
    options.quote_style = pf::QuoteStyle::Preserve;
  }
  const std::string source = wrapped ? "x((\n" + expression + "\n))\n" : expression + "\n";
  pf::WorkCounter work;
  const auto parsed = parse(source, {&work, nullptr});
  pf::PythonFormatContext context = parsed->context(options);
  context.work = &work;
  const pf::FormatModuleResult document = pf::format_python_module(std::move(context), parsed->tree.syntax);
  if (!document.ok()) {
    road.error = document.error().to_string();
    return road;
  }
  vesk::formatter::PrintWork print_work;
  const vesk::formatter::PrintResult printed = pf::print_python_document(document.value(), &print_work);
  road.steps = work.trivia_tokens + work.nodes_visited + work.expression_steps + document.value().elements.size() +
               print_work.elements_read;
  if (!printed.ok()) {
    road.error = printed.error().to_string();
    return road;
  }
  const auto reparsed = parse(printed.value().code);
  road.same_code = ComparableExpr::from_expr(expression_of(*parsed, wrapped)) ==
                   ComparableExpr::from_expr(expression_of(*reparsed, wrapped));
  return road;
}

TEST(ExpressionDepth, LongChainsRunOnASmallStackInLinearWork) {
  struct Case {
    const char* name;
    std::function<std::string(size_t)> expression;
  };
  const std::vector<Case> cases = {
      {"a.a...a", [](size_t n) { return "a" + repeat(".a", n); }},
      {"f()()...()", [](size_t n) { return "f" + repeat("()", n); }},
      {"a[0][0]...", [](size_t n) { return "a" + repeat("[0]", n); }},
      {"a.b(c).b(c)...", [](size_t n) { return "a" + repeat(".b(c)", n); }},
      {"a+a+...+a", [](size_t n) { return "a" + repeat("+a", n); }},
      {"a*b+a*b+...", [](size_t n) { return "a*b" + repeat("+a*b", n); }},
      {"await a.b(c)...", [](size_t n) { return "await a" + repeat(".b(c)", n); }},
      {"a.a...a**2", [](size_t n) { return "a" + repeat(".a", n) + "**2"; }},
      {"{a: b,  # c ...}", [](size_t n) { return "{" + repeat("a: b,  # c\n", n) + "}"; }},
      {"[x for x in y if a  # c ...]", [](size_t n) { return "[x for x in y" + repeat(" if a  # c\n", n) + "]"; }},
      {"('a' 'a' ...)", [](size_t n) { return "(" + repeat("'a' ", n) + ")"; }},
      {"'\\xAB\\xAB...'", [](size_t n) { return "'" + repeat("\\xAB", n) + "'"; }},
      {"f'{a}{a}...'", [](size_t n) { return "f'" + repeat("{a}", n) + "'"; }},
      {"('' f'{a}' '' f'{a}' ...)", [](size_t n) { return "(" + repeat("'' f'{a}' ", n) + ")"; }},
  };
  constexpr size_t kN = 50'000;
  for (const Case& c : cases) {
    for (const bool wrapped : {false, true}) {
      Road small;
      Road large;
      run_on_small_stack([&] {
        small = run_road(c.expression(kN), wrapped);
        large = run_road(c.expression(2 * kN), wrapped);
      });
      const std::string where = std::string(c.name) + (wrapped ? " in the wrapper" : " as a statement");
      ASSERT_EQ(large.error, "") << where;
      EXPECT_TRUE(large.same_code) << where;
      EXPECT_LE(static_cast<double>(large.steps), 2.2 * static_cast<double>(small.steps))
          << where << ": " << small.steps << " steps for " << kN << ", " << large.steps << " for " << 2 * kN;
    }
  }
}

// A field of a joinable concatenation is written for the joined form and
// for the parts; one holding another such concatenation is formatted once
// per form, not once per path, and printed so too: the branch not taken
// passes over the shared levels inside it whole. So the work grows with the
// depth alone, also where a line break in one field breaks the levels
// around it (at the innermost level, every level but the last).
TEST(ExpressionDepth, NestedJoinableConcatenationsInLinearWork) {
  constexpr size_t kNoBreak = SIZE_MAX;
  const auto nested = [](size_t depth, size_t break_at) {
    std::string text;
    for (size_t level = 0; level < depth; ++level) text += level == break_at ? "'a' f'{\n    " : "'a' f'{";
    return text + "x" + repeat("}'", depth);
  };
  for (const bool wrapped : {false, true}) {
    for (const double at : {-1.0, 0.0, 0.5, 1.0}) {
      const auto break_at = [&](size_t depth) { return at < 0 ? kNoBreak : static_cast<size_t>(at * (depth - 1)); };
      Road small;
      Road large;
      run_on_small_stack([&] {
        small = run_road(nested(40, break_at(40)), wrapped);
        large = run_road(nested(80, break_at(80)), wrapped);
      });
      const std::string where = "break at " + std::to_string(at) + (wrapped ? " in the wrapper" : " as a statement");
      ASSERT_EQ(large.error, "") << where;
      EXPECT_TRUE(large.same_code) << where;
      EXPECT_LE(static_cast<double>(large.steps), 2.5 * static_cast<double>(small.steps))
          << where << ": " << small.steps << " steps for depth 40, " << large.steps << " for 80";
    }
  }
}

TEST(ExpressionDepth, CommentsBelowALongChain) {
  // A comment at the innermost point of a 100,000-link chain is found from
  // its outermost link without recursion.
  for (const bool commented : {true, false}) {
    const std::string source = "(a" + std::string(commented ? "  # c\n" : "") + repeat(".b", 100'000) + ")\n";
    const auto parsed = parse(source);
    const PythonExpr& chain = expression_of(*parsed, false);
    bool found = !commented;
    run_on_small_stack([&] {
      found = pf::contains_comments(parsed->comments.map(), vesk::python_ast::PythonNodeRef::from_expr(chain));
    });
    EXPECT_EQ(found, commented);
  }
}

}  // namespace
}  // namespace python_formatter_test
