// Trees as deep as a template can make them: a 100,000-deep chain of
// `WithBody` nodes is copied, compared, written in nested form and dropped on
// a thread with a small stack, so any recursion per level would crash. A
// bushy tree checks that the non-recursive destruction and copy visit every
// element exactly once (the sanitizer build reports leaks and double frees).
#include <gtest/gtest.h>

#include <string>

#include "../shared/small_stack.hpp"
#include "template_parser/tree_nested_form.hpp"
#include "tree_fixtures.hpp"

namespace zarvo::template_parser {
namespace {

using namespace testing;
using parser_test::run_on_small_stack;

constexpr uint64_t kDepth = 100'000;

TEST(TemplateTreeDeep, ChainIsCopiedComparedWrittenAndDropped) {
  bool copy_equal = false, differ_at_bottom = true, node_copy_equal = false, element_copy_equal = false;
  size_t form_size = 0;
  std::string form_start, form_end;
  run_on_small_stack([&] {
    Template original = nested_divs(kDepth);
    Template other = nested_divs(kDepth, "y");
    {
      Template copy = clone_template(original);
      copy_equal = copy == original;
    }
    differ_at_bottom = original == other;
    {
      const TemplateElement& outer = original.elements.front();
      TemplateElement element_copy = clone_template_element(outer);
      element_copy_equal = element_copy == outer;
      Node node_copy = clone_node(as_node(outer));
      node_copy_equal = node_copy == as_node(outer);
      std::vector<TemplateElement> elements_copy = clone_template_elements(original.elements);
      EXPECT_EQ(elements_copy.size(), 1u);
    }
    std::string form;
    append_nested(form, original);
    form_size = form.size();
    form_start = form.substr(0, 61);
    form_end = form.substr(form.size() - 79);
  });  // both trees are dropped on the small stack too
  EXPECT_TRUE(copy_equal);
  EXPECT_FALSE(differ_at_bottom);
  EXPECT_TRUE(element_copy_equal);
  EXPECT_TRUE(node_copy_equal);
  EXPECT_GT(form_size, size_t{kDepth} * 500);
  EXPECT_EQ(form_start, "Template { elements: [Node(WithBody { start_tag: HtmlStartTag");
  EXPECT_EQ(form_end, "s: [], contains_fills: false })], comments: [], used_variables: [], slots: [] }");
}

// A tree where every body holds several nodes with bodies of their own, and
// the deep chains sit in the middle of their lists: the destruction must
// suspend and resume lists in every position.
Template bushy(int depth, int width, uint64_t& offset) {
  std::vector<TemplateElement> elements;
  for (int i = 0; i < width; ++i) {
    if (depth > 0 && i % 2 == 0) {
      const uint64_t start = offset++;
      Template body = bushy(depth - 1, width, offset);
      elements.push_back(with_body_element("p", start, std::move(body), offset++));
    } else {
      elements.push_back(i % 3 == 0 ? expr_element("v", offset++) : text_element("t", offset++));
    }
  }
  Template result = template_of(std::move(elements));
  result.used_variables.push_back(tok("v", offset++));
  return result;
}

TEST(TemplateTreeDeep, BushyTreeCopiesAndDrops) {
  uint64_t offset = 0;
  Template original = bushy(6, 5, offset);
  Template copy = clone_template(original);
  EXPECT_TRUE(copy == original);
  std::string original_form, copy_form;
  append_nested(original_form, original);
  append_nested(copy_form, copy);
  EXPECT_EQ(original_form, copy_form);
  // A change four levels down makes the trees unequal.
  Template* body = &copy;
  for (int level = 0; level < 4; ++level) body = &first_body(*body);
  Token& first = body->used_variables.front();
  first.set_line_col({first.line(), first.column() + 1});
  EXPECT_FALSE(copy == original);
  // Dropping a tree whose deep chain is not the last element of its list.
  std::vector<TemplateElement> elements;
  elements.push_back(text_element("a", 0));
  elements.push_back(std::move(nested_divs(1000).elements.front()));
  elements.push_back(std::move(copy.elements.front()));
  elements.push_back(text_element("b", 0));
  Template mixed = template_of(std::move(elements));
}

}  // namespace
}  // namespace zarvo::template_parser
