// Deep input on a thread with a small stack, so any recursion per nesting
// level would crash: 100,000 nested elements parsed and dropped, the same
// left open or mismatched (the open-tag stack is dropped with the error),
// fills found through 100,000 control-flow levels, and the used-variable
// pass and scope walk over a 100,000-deep chain of bindings.
#include <gtest/gtest.h>

#include <string>

#include "../shared/small_stack.hpp"
#include "builder_test_support.hpp"
#include "template_parser/builder/variable_scopes.hpp"

namespace zarvo::template_parser {
namespace {

using namespace builder_test;
using parser_test::repeat;
using parser_test::run_on_small_stack;

constexpr size_t kDepth = 100'000;

TEST(TemplateBuilderDeep, NestedElementsParseAndDrop) {
  bool ok = false;
  size_t levels = 0;
  run_on_small_stack([&] {
    BuildResult<Template> parsed = parse_template(repeat("<div>", kDepth) + "x" + repeat("</div>", kDepth));
    ok = parsed.ok();
    if (!ok) return;
    for (const Template* body = &parsed.value(); !body->elements.empty();) {
      const Node* node = element_node(body->elements.front());
      if (node == nullptr) break;
      body = &std::get<NodeWithBody>(node->value).body;
      ++levels;
    }
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(levels, kDepth);
}

TEST(TemplateBuilderDeep, UnclosedAndMismatchedDropTheirStack) {
  std::string unclosed, mismatched;
  run_on_small_stack([&] {
    BuildResult<Template> a = parse_template(repeat("<p><i>x</i>", kDepth));
    unclosed = a.ok() ? "" : a.error().message;
    BuildResult<Template> b = parse_template(repeat("<p>", kDepth) + "</div>");
    mismatched = b.ok() ? "" : b.error().message;
  });
  EXPECT_EQ(unclosed, "Unclosed tag <p>: expected </p> before end of template");
  EXPECT_EQ(mismatched, "Mismatched tags: expected closing tag '</p>', found '</div>'");
}

TEST(TemplateBuilderDeep, FillsThroughDeepControlFlow) {
  bool contains = false;
  run_on_small_stack([&] {
    BuildResult<Template> parsed = parse_template("<c-card>" + repeat("<c-if cond=\"1\">", kDepth) +
                                                  "<c-fill name=\"a\"/>" + repeat("</c-if>", kDepth) + "</c-card>");
    contains = parsed.ok() && std::get<NodeWithBody>(as_node(parsed.value().elements[0]).value)
                                  .contains_fills;
  });
  EXPECT_TRUE(contains);
}

// A chain of `kDepth` loops, each binding its own name and reading the
// outermost one's; the innermost reads `outside`.
Template binding_chain(size_t depth, std::string innermost_binding) {
  Template root = tree(elements(expr({tok("outside", 0)})));
  std::vector<TemplateElement> inner = elements(expr({tok("v0", 3), tok("outside", 5)}));
  for (size_t level = depth; level-- > 0;) {
    std::string name = level + 1 == depth ? innermost_binding : "v" + std::to_string(level);
    inner = elements(with_body("c-for", {tok(std::move(name), 10)}, std::move(inner)));
  }
  root.elements.push_back(std::move(inner.front()));
  return root;
}

TEST(TemplateBuilderDeep, UsedVariablesAndScopesOverADeepChain) {
  std::vector<std::string> outside;
  std::string fresh, shadowed;
  run_on_small_stack([&] {
    const TemplateParseContext context = plain_context();
    Template ok_chain = binding_chain(kDepth, "last");
    outside = contents(collect_used_variables(ok_chain));
    const BuildStatus ok = check_variable_scopes(ok_chain, context);
    fresh = ok.ok() ? "" : ok.error().message;
    Template bad_chain = binding_chain(kDepth, "v7");
    collect_used_variables(bad_chain);
    const BuildStatus bad = check_variable_scopes(bad_chain, context);
    shadowed = bad.ok() ? "" : bad.error().message;
  });
  EXPECT_EQ(outside, (std::vector<std::string>{"outside", "outside"}));
  EXPECT_EQ(fresh, "");
  EXPECT_EQ(shadowed,
            "Cannot define variable 'v7' in tag '<c-for>' - variable name is already taken. Variable shadowing is "
            "not allowed, use a different name.");
}

}  // namespace
}  // namespace zarvo::template_parser
