// The used-variable pass and the scope walk on hand-made trees: the
// bindings that only the directive builder produces from text. Names compare
// in NFKC form; a loop element (a `c-for` attribute and bindings) filters
// and sees its own bindings in its other non-control-flow attributes only.
#include <gtest/gtest.h>

#include "builder_test_support.hpp"
#include "template_parser/builder/variable_scopes.hpp"

namespace zarvo::template_parser {
namespace {

using namespace builder_test;

// Runs the used-variable pass, then the walk; the error's message and start.
std::pair<std::string, uint64_t> walk(Template t, const TemplateParseContext& context) {
  collect_used_variables(t);
  const BuildStatus status = check_variable_scopes(t, context);
  if (status.ok()) return {"", 0};
  EXPECT_EQ(status.error().kind, TemplateParseErrorKind::SyntaxOverSpan);
  return {status.error().message, status.error().start};
}

std::string taken(std::string_view name, std::string_view owner) {
  return "Cannot define variable '" + std::string(name) + "' in " + std::string(owner) +
         " - variable name is already taken. Variable shadowing is not allowed, use a different name.";
}

TEST(TemplateScopes, BindingMayNotReuseAnOutsideName) {
  const auto context = plain_context();
  // The outside read may stand after the loop.
  const auto [message, at] =
      walk(tree(elements(with_body("c-for", {tok("x", 10)}, elements(expr({tok("x", 20)}))), expr({tok("x", 30)}))),
           context);
  EXPECT_EQ(message, taken("x", "tag '<c-for>'"));
  EXPECT_EQ(at, 10u);
}

TEST(TemplateScopes, SameNameTwiceInOneNode) {
  const auto [message, at] = walk(tree(elements(self_closing("c-fill", {tok("a", 10), tok("a", 20)}))), plain_context());
  EXPECT_EQ(message,
            "Cannot define variable 'a' more than once in tag '<c-fill>'. Use a distinct name for each binding.");
  EXPECT_EQ(at, 20u);
}

TEST(TemplateScopes, EnclosingBindingsAndSiblings) {
  const auto context = plain_context();
  EXPECT_EQ(walk(tree(elements(with_body("c-for", {tok("x", 10)}, elements(with_body("li", {tok("x", 20)}, {}))))),
                 context),
            std::pair(taken("x", "tag '<li>'"), uint64_t{20}));
  // Siblings may bind the same name; leaving a body pops its bindings.
  EXPECT_EQ(walk(tree(elements(with_body("c-for", {tok("x", 10)}, {}), with_body("c-for", {tok("x", 20)}, {}),
                               self_closing("c-fill", {tok("x", 30)}))),
                 context)
                .first,
            "");
}

TEST(TemplateScopes, CompatibilityFormsAreOneName) {
  const auto [message, at] =
      walk(tree(elements(expr({tok("fi", 0)}), with_body("c-for", {tok("\uFB01", 10)}, {}))), plain_context());
  EXPECT_EQ(message, taken("\uFB01", "tag '<c-for>'"));
}

TEST(TemplateScopes, NestedTemplateBindingsAgainstTheVisibleNames) {
  auto context = plain_context();
  (*context.nested_bindings)[{30, 40}] = {tok("y", 33)};
  // The enclosing node binds y: the attribute's nested binding shadows it.
  const auto inner = [] { return self_closing("div", {}, {attribute("c-x", 30, 40)}); };
  EXPECT_EQ(walk(tree(elements(with_body("c-for", {tok("y", 10)}, elements(inner())))), context),
            std::pair(taken("y", "nested template attribute"), uint64_t{33}));
  // Outside the loop it is free.
  EXPECT_EQ(walk(tree(elements(with_body("c-for", {tok("y", 10)}, {}), inner())), context).first, "");
}

TEST(TemplateScopes, LoopElementAttributesSeeTheirOwnBindings) {
  auto context = plain_context();
  (*context.nested_bindings)[{30, 40}] = {tok("item", 33)};
  const auto loop = [](std::string key) {
    return with_body("li", {tok("item", 10)}, {}, {attribute("c-for", 5, 25), attribute(std::move(key), 30, 40)});
  };
  EXPECT_EQ(walk(tree(elements(loop("c-label"))), context).first, taken("item", "nested template attribute"));
  EXPECT_EQ(walk(tree(elements(loop("c-if"))), context).first, "");
  // A `<c-for>` tag is no loop element: its attributes see only the
  // enclosing scope.
  const TemplateElement tag = with_body("c-for", {tok("item", 10)}, {}, {attribute("c-label", 30, 40)});
  EXPECT_EQ(walk(tree(elements(clone_template_element(tag))), context).first, "");
}

TEST(TemplateUsedVariables, BodyThenAttributesFilteredByBindings) {
  Template t = tree(elements(with_body(
      "li", {tok("item", 10)}, elements(expr({tok("item", 40), tok("other", 45)})),
      {attribute("c-for", 5, 25, {tok("items", 18)}), attribute("c-if", 26, 28, {tok("item", 26)}),
       attribute("class", 29, 39, {tok("item", 30), tok("cls", 35)})})));
  const std::vector<Token> outside = collect_used_variables(t);
  EXPECT_EQ(contents(outside), (std::vector<std::string>{"other", "items", "item", "cls"}));
  const auto& li = std::get<NodeWithBody>(as_node(t.elements[0]).value);
  EXPECT_EQ(contents(li.body.used_variables), (std::vector<std::string>{"item", "other"}));
  EXPECT_EQ(li.used_variables, outside);
  EXPECT_EQ(t.used_variables, outside);

  // The same attributes on a `<c-for>` tag: only its body is filtered.
  Template tag = tree(elements(with_body("c-for", {tok("item", 10)}, elements(expr({tok("item", 40)})),
                                         {attribute("c-x", 29, 39, {tok("item", 30)})})));
  EXPECT_EQ(contents(collect_used_variables(tag)), (std::vector<std::string>{"item"}));
}

TEST(TemplateUsedVariables, RemoveIntroducedComparesNfkc) {
  const std::vector<Token> names = {tok("\uFB01", 0), tok("a", 5), tok("fi", 9)};
  EXPECT_EQ(contents(remove_introduced_variables(names, {tok("fi", 20)})), (std::vector<std::string>{"a"}));
  EXPECT_EQ(remove_introduced_variables(names, {}), names);
}

TEST(TemplateScopes, NestedBindingsInDocumentOrder) {
  auto context = plain_context();
  (*context.nested_bindings)[{30, 40}] = {tok("n", 33)};
  const Template t =
      tree(elements(with_body("c-for", {tok("a", 1)},
                              elements(self_closing("c-fill", {tok("b", 5)}), with_body("x", {tok("c", 7)}, {})),
                              {attribute("c-x", 30, 40)}),
                    self_closing("c-fill", {tok("d", 50)})));
  EXPECT_EQ(contents(collect_nested_bindings(t.elements, context)),
            (std::vector<std::string>{"a", "n", "b", "c", "d"}));
  record_nested_bindings(context, 30, 40, {tok("m", 34)});
  EXPECT_EQ(contents((*context.nested_bindings)[{30, 40}]), (std::vector<std::string>{"m"}));
}

}  // namespace
}  // namespace zarvo::template_parser
