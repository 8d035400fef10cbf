// The parser's bounds: nesting ends in a syntax error on a small stack, the
// deepest accepted tree fits the link-unit JSON budget, and work is linear
// (read counts at two sizes, never timings).
#include <gtest/gtest.h>

#include <string>

#include "i18n/fluent/parser.hpp"
#include "shared/small_stack.hpp"
#include "tree_dump.hpp"

namespace {

using namespace zarvo::i18n::fluent;
using parser_test::repeat;
using parser_test::run_on_small_stack;

TEST(FluentParserLimits, DeepNestingIsAnErrorNotACrash) {
  run_on_small_stack([] {
    for (const std::string& body : {repeat("{", 100000), "{" + repeat("F(", 100000), repeat("{F(", 50000),
                                     repeat("{$x ->\n *[a] ", 20000)}) {
      const Resource resource = parse_resource("k = " + body + "\nok = yes\n");
      ASSERT_EQ(resource.errors.size(), 1u);
      EXPECT_EQ(resource.errors[0].kind, ParseErrorKind::kNestingTooDeep);
      ASSERT_EQ(resource.entries.size(), 2u);
      EXPECT_TRUE(std::holds_alternative<Message>(resource.entries[1]));
    }
  });
}

TEST(FluentParserLimits, NestingBoundIsSixteen) {
  const std::string deepest = "k = " + repeat("{", 16) + "$x" + repeat("}", 16);
  EXPECT_TRUE(parse_resource(deepest).errors.empty());
  const std::string deeper = "k = " + repeat("{", 17) + "$x" + repeat("}", 17);
  ASSERT_EQ(parse_resource(deeper).errors.size(), 1u);
  // Calls and placeables share the bound.
  EXPECT_TRUE(parse_resource("k = {" + repeat("F(", 15) + repeat(")", 15) + "}").errors.empty());
  EXPECT_FALSE(parse_resource("k = {" + repeat("F(", 16) + repeat(")", 16) + "}").errors.empty());
}

// The JSON depth of a tree in the link-unit shape: LinkUnit, catalogs,
// LinkCatalog, parsed, messages, Message, Pattern, elements; then per node
// the objects and arrays that the link-unit writer opens.
int json_depth(const InlineExpression& e);
int json_depth(const Pattern& p);

int json_depth(const Expression& e) {
  if (!e.is_select()) return json_depth(e.inline_expression);
  // {selector, variants:[ {key, value: Pattern} ]}
  int deepest = 1 + json_depth(e.inline_expression);
  for (const auto& v : e.variants) deepest = std::max(deepest, 3 + json_depth(v.value));
  return deepest;
}

int json_depth(const InlineExpression& e) {
  int deepest = 2;  // the object and its slice array or Identifier
  if (e.kind == InlineExpression::Kind::kFunctionReference || e.kind == InlineExpression::Kind::kTermReference) {
    deepest = 3;  // {id: {name: [..]}}
  }
  if (e.arguments) {
    // {arguments: {positional: [ expr ], named: [ {name, value: expr} ]}}
    for (const auto& a : e.arguments->positional) deepest = std::max(deepest, 3 + json_depth(a));
    for (const auto& a : e.arguments->named) deepest = std::max(deepest, 4 + json_depth(a.value));
  }
  if (e.expression) deepest = std::max(deepest, 1 + json_depth(*e.expression));
  return deepest;
}

int json_depth(const Pattern& p) {
  // {elements: [ {type, value} or {type, expression} ]}
  int deepest = 3;
  for (const auto& element : p.elements) {
    deepest = std::max(deepest, element.is_text ? 4 : 3 + json_depth(*element.expression));
  }
  return deepest;
}

TEST(FluentParserLimits, DeepestAcceptedTreeFitsTheJsonBudget) {
  // Selects nested to the bound, with what may still stand at the bottom:
  // the deepest shapes the parser accepts.
  const std::pair<int, const char*> shapes[] = {{15, "{$y}"}, {14, "{F(x: $y)}"}, {12, "{F(x: {-t(a: $y)})}"}};
  int deepest = 0;
  for (const auto& [selects, bottom] : shapes) {
    std::string body;
    for (int level = 0; level < selects; ++level) body += "{$x ->\n *[a] ";
    body += bottom;
    for (int level = 0; level < selects; ++level) body += "\n}";
    const Resource resource = parse_resource("k = " + body);
    ASSERT_TRUE(resource.errors.empty()) << i18n_test::dump_resource(resource);
    // LinkUnit, catalogs, LinkCatalog, parsed, messages, then the Message.
    deepest = std::max(deepest, 6 + json_depth(*std::get<Message>(resource.entries[0]).value));
  }
  EXPECT_LT(deepest, 127);
  const Resource calls = parse_resource("k = {" + repeat("F(x: ", 15) + "1" + repeat(")", 15) + "}");
  ASSERT_TRUE(calls.errors.empty());
  EXPECT_LT(6 + json_depth(*std::get<Message>(calls.entries[0]).value), 127);
}

uint64_t reads(const std::string& text) {
  uint64_t steps = 0;
  (void)parse_resource(text, 0, &steps);
  return steps;
}

TEST(FluentParserLimits, WorkIsLinear) {
  struct Input {
    const char* name;
    std::string (*make)(size_t scale);
  };
  const Input inputs[] = {
      {"one junk line", [](size_t n) { return " " + repeat("x", n); }},
      {"junk entries", [](size_t n) { return repeat("a = }\n", n / 6); }},
      {"comment lines", [](size_t n) { return repeat("# comment\n", n / 10); }},
      {"escaped string", [](size_t n) { return "k = {\"" + repeat("\\u00e9", n / 6) + "\"}"; }},
      {"nesting at the bound", [](size_t n) { return repeat("k = " + repeat("{", 16) + "$x" + repeat("}", 16) + "\n", n / 40); }},
      {"nesting past the bound", [](size_t n) { return repeat("k = " + repeat("{", 40) + "\n", n / 46); }},
      {"continuation lines", [](size_t n) { return "k = a\n" + repeat("    line\n", n / 9); }},
  };
  for (const auto& input : inputs) {
    const uint64_t small = reads(input.make(500000));
    const uint64_t large = reads(input.make(1000000));
    EXPECT_LE(static_cast<double>(large), 2.2 * static_cast<double>(small)) << input.name;
  }
}

}  // namespace
