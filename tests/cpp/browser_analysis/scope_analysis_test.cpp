// Scope resolution through the public queries: which references resolve
// to which binding, the separate parameter scope, hoisting, the tree copy
// of deep input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "template_parser/browser/javascript_analysis.hpp"

namespace browser = zarvo::template_parser::browser;

namespace {

// "name@offset" for every reference, with the offset of the binding it
// resolves to ("name@offset->binding") or "free".
std::vector<std::string> resolution(std::string_view source) {
  auto analysis = browser::analyze_javascript(source);
  EXPECT_TRUE(analysis.has_value()) << source;
  std::vector<std::string> out;
  // EXPECT_TRUE records the failure but does not stop, so this return keeps the code below from
  // reading an empty optional.
  if (!analysis) {
    return out;
  }
  // Inverts symbol_of_binding: it is asked for each node of the tree, and the start of the first
  // node that binds a symbol is kept under the symbol's number.
  std::vector<uint32_t> binding_of_symbol;
  for (uint32_t node = 0; node < analysis->tree.size(); ++node) {
    const uint32_t symbol = analysis->scopes.symbol_of_binding(node);
    if (symbol != browser::kNoSymbol) {
      // The max keeps the vector from shrinking when a lower symbol number comes after a higher
      // one. UINT32_MAX marks a symbol for which no binding has been met yet.
      binding_of_symbol.resize(std::max<size_t>(binding_of_symbol.size(), symbol + 1), UINT32_MAX);
      // Several nodes can bind one symbol, as in `var a; var a`; the one with the lowest index
      // represents it.
      if (binding_of_symbol[symbol] == UINT32_MAX) {
        binding_of_symbol[symbol] = analysis->tree[node].start;
      }
    }
  }
  // Entries keep the order of references(), and the tests compare whole vectors, so that order is
  // part of what they fix.
  for (const auto& reference : analysis->scopes.references()) {
    std::string entry = std::string(reference.name) + "@" + std::to_string(analysis->tree[reference.node].start);
    entry += reference.symbol == browser::kNoSymbol ? "->free" : "->" + std::to_string(binding_of_symbol[reference.symbol]);
    out.push_back(entry);
  }
  return out;
}

}  // namespace

TEST(ScopeAnalysis, Resolution) {
  using V = std::vector<std::string>;
  // Offsets count bytes from 0. The inner `a` at 16 finds the inner declaration at 13; after the
  // block has closed, the one at 20 finds the outer declaration at 4.
  EXPECT_EQ(resolution("let a; { let a; a } a"), (V{"a@16->13", "a@20->4"}));
  // A default sees the parameters and the outside, not the body's vars.
  EXPECT_EQ(resolution("let k; function f(a = k, b = a) { var k; k }"),
            (V{"k@22->4", "a@29->18", "k@41->38"}));
  EXPECT_EQ(resolution("f(); function f() {}"), (V{"f@0->14"}));
  EXPECT_EQ(resolution("{ var v } v"), (V{"v@10->6"}));
  // In a module a function declared in a block stays in that block, unlike the `var` of the
  // previous line, so the outer g is free.
  EXPECT_EQ(resolution("{ function g() {} } g"), (V{"g@20->free"}));
  EXPECT_EQ(resolution("(function h() { h })"), (V{"h@16->10"}));
  EXPECT_EQ(resolution("class C extends C { m() { C } }"), (V{"C@16->6", "C@26->6"}));
  // The `i` after `of` resolves to the loop's own binding, not to the outside.
  EXPECT_EQ(resolution("for (let i of i) i"), (V{"i@14->9", "i@17->9"}));
  EXPECT_EQ(resolution("try {} catch (e) { e } e"), (V{"e@19->14", "e@23->free"}));
  // In a destructuring assignment the targets are references and not bindings. The key b only
  // names a property, so it has no entry.
  EXPECT_EQ(resolution("({ a, b: c } = d)"), (V{"a@3->free", "c@9->free", "d@15->free"}));
  EXPECT_EQ(resolution("let x = { x }"), (V{"x@10->4"}));
  EXPECT_EQ(resolution("export { z }; var z"), (V{"z@9->18"}));
  EXPECT_EQ(resolution("function f() { arguments }"), (V{"arguments@15->free"}));
  EXPECT_EQ(resolution("label: for (;;) break label"), (V{}));
}

TEST(ScopeAnalysis, ReferencesOfASymbol) {
  auto analysis = browser::analyze_javascript("let a = 1; a; a = 2; { a++ }");
  ASSERT_TRUE(analysis);
  // Node 0 is the root; the three steps lead from it through the declaration and the declarator to
  // the name `a`.
  const uint32_t symbol = analysis->scopes.symbol_of_binding(analysis->tree.first_named_child(
      analysis->tree.first_named_child(analysis->tree.first_named_child(0))));
  ASSERT_NE(symbol, browser::kNoSymbol);
  std::vector<uint32_t> starts;
  // references_of gives positions in references(), not node numbers, hence the double lookup. The
  // declaration at 4 is not among them, whereas the assignment at 14 and the increment at 23 are.
  for (uint32_t index : analysis->scopes.references_of(symbol)) {
    starts.push_back(analysis->tree[analysis->scopes.references()[index].node].start);
  }
  EXPECT_EQ(starts, (std::vector<uint32_t>{11, 14, 23}));
}

TEST(ScopeAnalysis, DeepInputIsWalkedWithoutRecursion) {
  // Deep enough that a walk with one call frame per level would be likely to exhaust the stack.
  const size_t depth = 100000;
  for (const auto& [open, close] : {std::pair{"(", ")"}, std::pair{"[", "]"}, std::pair{"{ ", "}"}}) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += open;
    text += "a";
    for (size_t i = 0; i < depth; ++i) text += close;
    const auto outcome = browser::analyze_javascript_outcome(text);
    // The test leaves open whether the nested text is accepted; when it is, the lone `a` must be
    // the single reference.
    if (const auto* analysis = std::get_if<browser::JavascriptAnalysis>(&outcome)) {
      EXPECT_EQ(analysis->scopes.references().size(), 1u);
    }
    // Unbalanced: refused by the grammar, freed without harm.
    EXPECT_FALSE(browser::analyze_javascript(text.substr(0, depth * std::string_view(open).size())));
  }
}
