// One case per static-semantics check: a module-code text that breaks
// exactly that rule (and reports it), beside a neighbour that passes. A
// final test makes sure that every check of the table has its case.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>

#include "template_parser/browser/javascript_analysis.hpp"

namespace browser = zarvo::template_parser::browser;
using browser::EarlyError;

namespace {

// Feeds short JavaScript texts to analyze_javascript_outcome and compares the outcome, flattened
// to a string by outcome_name, with the expected one. The rows of kCases drive a parameterised
// test: the refused text must be turned down for exactly the named check, and a close neighbour
// must pass. A plain test then walks the analyser's own list, kEarlyErrors, and looks up each
// entry among the rows, so the two lists cannot drift apart unnoticed. The last test has its own
// list, for rules that depend on the surrounding function, class or block.
struct Case {
  EarlyError error;
  const char* refused;
  const char* accepted;
};

// The check's name also becomes the suffix of the row's test name, so a second row for the same
// check would give two tests one name, which GoogleTest refuses. Further texts for a check that
// already has a row belong in the list of BoundariesAndInheritance. Characters outside ASCII are
// spelled as UTF-8 bytes, and a literal is split where the next character would be read as part of
// the hex escape: in "\xA8" "b/" the b is itself a hex digit.
const Case kCases[] = {
    {EarlyError::JsxSyntax, "x = <div/>", "x = a < div"},
    {EarlyError::HtmlLikeComment, "<!-- c\nx", "// c\nx"},
    {EarlyError::ImportExportNotAtTopLevel, "function f() { import x from 'm' }", "import x from 'm'"},
    {EarlyError::ReturnOutsideFunction, "return 1", "() => { return 1 }"},
    {EarlyError::WithStatement, "with (a) {}", "if (a) {}"},
    {EarlyError::DeleteIdentifier, "delete (x)", "delete x.y"},
    {EarlyError::DeletePrivateName, "class A { #p; m() { delete this.#p } }", "class A { #p; m() { this.#p } }"},
    {EarlyError::InvalidAssignmentTarget, "(a + b) = 1", "(a) = 1"},
    {EarlyError::InvalidBindingPattern, "let [a.b] = c", "[a.b] = c"},
    {EarlyError::RestNotLast, "[a, ...b,] = c", "[a, ...b] = c"},
    {EarlyError::NullishMixedWithLogical, "a ?? b || c", "a ?? (b || c)"},
    {EarlyError::UnaryBeforeExponent, "-x ** 2", "(-x) ** 2"},
    {EarlyError::AssignmentLevelOperand, "a + (b) => c", "a + ((b) => c)"},
    {EarlyError::OperatorAsMemberBase, "a++.b", "(a++).b"},
    {EarlyError::ClassHeritageNotLeftHandSide, "class A extends b + c {}", "class A extends (b + c) {}"},
    {EarlyError::LineTerminatorBeforeArrow, "(a)\n=> a", "(a) =>\na"},
    {EarlyError::LineTerminatorAfterThrow, "throw\na", "throw a"},
    {EarlyError::LineTerminatorAfterAsync, "({ async\nm() {} })", "({ async m() {} })"},
    {EarlyError::LineTerminatorInYieldStar, "function* g() { yield\n* a }", "function* g() { yield *\na }"},
    {EarlyError::AmbiguousStatementStart, "function () {}.call(a)", "(function () {}).call(a)"},
    {EarlyError::ArrowBodyObject, "() => { m() {} }", "() => ({ m() {} })"},
    {EarlyError::LineTerminatorBeforePostfix, "for (;a\n++;);", "for (;a++\n;);"},
    {EarlyError::StaticInObjectLiteral, "({ static m() {} })", "({ static() {} })"},
    {EarlyError::InvalidNumericLiteral, "0_1", "0.1_2"},
    {EarlyError::IdentifierAfterNumericLiteral, "3in x", "3 in x"},
    {EarlyError::InvalidStringEscape, "'\\01'", "'\\0'"},
    {EarlyError::LineBreakInString, "'a\n'", "'a\\\r\nb\xE2\x80\xA8'"},
    {EarlyError::InvalidTemplateEscape, "`\\01`", "tag`\\01`"},
    {EarlyError::InvalidRegexFlags, "/a/gg", "/a/gi"},
    {EarlyError::LineBreakInRegex, "/a\xE2\x80\xA8" "b/", "/a\xC2\xA0" "b/"},
    {EarlyError::TryWithoutCatchOrFinally, "try {} {}", "try {} finally {}"},
    {EarlyError::InvalidIdentifier, "a\xE2\x82\xAC" "b", "a\xC3\xA9" "b"},
    {EarlyError::ReservedWordAsIdentifier, "var await", "var awaited"},
    {EarlyError::EvalOrArgumentsBinding, "let eval = 1", "let evaluate = 1"},
    {EarlyError::DeclarationInStatementPosition, "if (a) let x = 1", "if (a) { let x = 1 }"},
    {EarlyError::DuplicateLabel, "L: L: x", "L: M: x"},
    {EarlyError::UndefinedBreakLabel, "for (;;) break L", "L: for (;;) break L"},
    {EarlyError::ContinueTargetNotLoop, "L: { for (;;) continue L }", "L: for (;;) { continue L }"},
    {EarlyError::BreakOutsideLoopOrSwitch, "break", "switch (a) { default: break }"},
    {EarlyError::ContinueOutsideLoop, "switch (a) { default: continue }", "for (;;) continue"},
    {EarlyError::NewTargetOutsideFunction, "() => new.target", "function f() { () => new.target }"},
    {EarlyError::SuperPropertyOutsideMethod, "function f() { super.x }", "({ m() { super.x } })"},
    {EarlyError::SuperCallOutsideDerivedConstructor, "class A { constructor() { super() } }",
     "class A extends B { constructor() { super() } }"},
    {EarlyError::BareSuper, "class A extends B { m() { super } }", "class A extends B { m() { super.m } }"},
    {EarlyError::YieldOutsideGenerator, "function f() { yield }", "function* f() { yield }"},
    {EarlyError::YieldInParameters, "function* g(a = yield) {}", "function* g(a) { yield a }"},
    {EarlyError::AwaitOutsideAsync, "function f() { await x }", "await x"},
    {EarlyError::AwaitInParameters, "async function f(a = await x) {}", "async function f(a) { await a }"},
    {EarlyError::ArgumentsInClassInitializer, "class A { x = () => arguments }",
     "class A { x = function () { return arguments } }"},
    {EarlyError::UseStrictWithNonSimpleParameters, "function f(a = 1) { 'use strict' }",
     "function f(a) { 'use strict' }"},
    {EarlyError::AccessorParameterCount, "({ set x(...v) {} })", "({ set x(v) {} })"},
    {EarlyError::MissingInitializer, "const x;", "let x;"},
    {EarlyError::ForInOfInitializer, "for (var x = 1 in y);", "for (var x in y);"},
    {EarlyError::ForOfAsync, "for (async of x);", "for await (async of x);"},
    {EarlyError::ForAwaitIn, "for await (x in y);", "for await (x of y);"},
    {EarlyError::InIsForInitializer, "for (x = a in b;;);", "for (x = (a in b);;);"},
    {EarlyError::DuplicateDefaultClause, "switch (a) { default: default: }", "switch (a) { case 1: default: }"},
    {EarlyError::ListHole, "({ a,, b })", "({ a, b, })"},
    {EarlyError::DuplicateProto, "({ __proto__: 1, '__proto__': 2 })", "({ __proto__: 1, ['__proto__']: 2 })"},
    {EarlyError::OptionalChainTemplate, "a?.b`t`", "a.b`t`"},
    {EarlyError::OptionalChainNew, "new a?.b()", "new a.b()"},
    {EarlyError::ImportAttributes, "import j from 'j.json' with { type: 'json' }", "import j from 'j.json'"},
    {EarlyError::InvalidImportCall, "new import(a)", "new (import(a))"},
    {EarlyError::DuplicateConstructor, "class A { constructor() {} 'constructor'() {} }",
     "class A { constructor() {} ['constructor']() {} }"},
    {EarlyError::SpecialConstructor, "class A { get constructor() {} }", "class A { static get constructor() {} }"},
    {EarlyError::StaticPrototype, "class A { static prototype = 1 }", "class A { prototype = 1 }"},
    {EarlyError::FieldNamedConstructor, "class A { constructor = 1 }", "class A { 'constructors' = 1 }"},
    {EarlyError::PrivateNameConstructor, "class A { #constructor }", "class A { #construct }"},
    {EarlyError::DuplicatePrivateName, "class A { #a; get #a() {} }", "class A { get #a() {} set #a(v) {} }"},
    {EarlyError::UndeclaredPrivateName, "class A { m() { this.#y } }", "class A { #y; m() { #y in this } }"},
    {EarlyError::Redeclaration, "let a; { var a }", "var a; { var a }"},
    {EarlyError::ExportUndeclared, "export { a }", "import { a } from 'm'; export { a }"},
    {EarlyError::DuplicateExport, "export let a; export { a }", "export let a; export { a as b }"},
    {EarlyError::InvalidExportLocalName, "export { 'a' }", "export { 'a' } from 'm'"},
    {EarlyError::LoneSurrogateModuleName, "let a; export { a as '\\uD800' }", "let a; export { a as '\\uD800\\uDC00' }"},
};

// Puts the three kinds of outcome into one set of strings, so a failed comparison prints what
// happened instead. A text expected to report WithStatement but refused by the grammar shows
// "syntax" against "WithStatement".
std::string outcome_name(const browser::JavascriptOutcome& outcome) {
  if (std::holds_alternative<browser::JavascriptAnalysis>(outcome)) {
    return "ok";
  }
  if (std::holds_alternative<browser::SyntaxFailure>(outcome)) {
    return "syntax";
  }
  // Reached when neither other alternative is held. A further alternative in the variant would
  // make std::get throw std::bad_variant_access here, so it needs its own branch above.
  return std::string(browser::early_error_name(std::get<EarlyError>(outcome)));
}

// Adds nothing to the base class; it gives the suite its name and its parameter type. Copying a
// Case copies two pointers to string literals, which stay valid for the whole run.
class EarlyErrorTest : public testing::TestWithParam<Case> {};

TEST_P(EarlyErrorTest, RefusedTextReportsItsCheckAndTheNeighbourPasses) {
  const Case& c = GetParam();
  // Being refused is not enough: a different check that fires first, or a plain grammar failure,
  // gives another name and fails the row. A refused text should therefore break one rule alone.
  EXPECT_EQ(outcome_name(browser::analyze_javascript_outcome(c.refused)), browser::early_error_name(c.error))
      << c.refused;
  // The neighbour differs as little as possible from the refused text, so a check that is too
  // broad shows up here. For UnaryBeforeExponent, "-x ** 2" is refused while "(-x) ** 2" has to
  // pass.
  EXPECT_EQ(outcome_name(browser::analyze_javascript_outcome(c.accepted)), "ok") << c.accepted;
}

// The generator replaces GoogleTest's numbered suffixes with the names of the checks, so a single
// check can be picked with a test filter. GoogleTest accepts only letters, digits and underscores
// in such a suffix, which binds the strings that early_error_name returns.
INSTANTIATE_TEST_SUITE_P(Checks, EarlyErrorTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(browser::early_error_name(info.param.error));
                         });

TEST(EarlyErrorTable, EveryCheckHasItsCase) {
  // A set is enough, since the question is whether a check occurs in the table, not how often.
  std::set<EarlyError> covered;
  for (const Case& c : kCases) {
    covered.insert(c.error);
  }
  // The walk goes over the analyser's list and not over kCases, because a missing row can be
  // noticed only from that side. A check added there without a row fails here.
  for (size_t i = 0; i < browser::kEarlyErrorCount; ++i) {
    // EXPECT lets the loop go on after a miss, so one run names every check that lacks a row.
    EXPECT_TRUE(covered.count(browser::kEarlyErrors[i].error)) << browser::kEarlyErrors[i].name;
  }
}

// Contexts that carry across nested functions: labels and loops stop at a
// function, arrows inherit super and new.target, class bodies declare their
// private names for everything inside them.
TEST(EarlyErrorContexts, BoundariesAndInheritance) {
  // Pairs of a text and the outcome_name it must give. In the first row the label L stands outside
  // the arrow function, so `break L` inside it finds no label. In "break\nL" the line break ends
  // the statement, so L is an expression of its own and the text passes. A private name may be
  // used before its declaration within the class body, as in "[this.#p]() {} #p", but not after
  // the body has closed. "f(, a)" reaches the ListHole check, whereas "function f(a,, b) {}" is
  // already refused by the grammar and gives "syntax".
  const std::pair<const char*, const char*> cases[] = {
      {"L: for (;;) { () => { break L } }", "UndefinedBreakLabel"},
      {"for (;;) { function f() { continue } }", "ContinueOutsideLoop"},
      {"class A extends B { constructor() { () => super() } }", "ok"},
      {"class A { x = () => super.y; static { new.target } }", "ok"},
      {"class A { #p; m() { class B { n(o) { return o.#p } } } }", "ok"},
      {"class A { [this.#p]() {} #p }", "ok"},
      {"class A { #p } this.#p", "UndeclaredPrivateName"},
      {"#!/usr/bin/env node\nx", "ok"},
      {"L: for (;;) { break\nL }", "ok"},
      {"async function f() { function g() { await x } }", "AwaitOutsideAsync"},
      {"class A { static { var await } }", "ReservedWordAsIdentifier"},
      {"function* g() { () => yield }", "YieldOutsideGenerator"},
      {"({ m(a, a) {} })", "Redeclaration"},
      {"f(, a)", "ListHole"},
      {"with (a) {} L: for (;;) { M: x }", "WithStatement"},
      {"import(a, b)", "InvalidImportCall"},
      {"class A {}.name", "AmbiguousStatementStart"},
      {"async function () {}", "AmbiguousStatementStart"},
      {"{ {}.a ? b : c }", "AmbiguousStatementStart"},
      {"x = {}.a", "ok"},
      {"a\n++b", "ok"},
      {"f(a,)", "ok"},
      {"function f(a,, b) {}", "syntax"},
      {"function f(a, b,) {}", "ok"},
      {"function f(a) { let a }", "Redeclaration"},
      {"function f(a = 1) { let a }", "Redeclaration"},
      {"function f(a) { var a; function a() {} }", "ok"},
      {"function f() {} function f() {}", "Redeclaration"},
      {"{ function f() {} function f() {} }", "Redeclaration"},
      {"try {} catch ([e]) { var e }", "Redeclaration"},
      {"try {} catch (e) { for (var e of a); }", "ok"},
      {"switch (a) { case 1: let b; case 2: let b }", "Redeclaration"},
      {"let x; { let x; { var y } }", "ok"},
      {"import a from 'm'; let a", "Redeclaration"},
  };
  for (const auto& [text, expected] : cases) {
    // The left side is a std::string, so the comparison with the const char* goes by content and
    // not by address.
    EXPECT_EQ(outcome_name(browser::analyze_javascript_outcome(text)), expected) << text;
  }
}

}  // namespace
