// The pure decisions of expression formatting (whether optional
// parentheses can be left out, whether a chain is fluent, whether an
// expression needs parentheses, whether a string is multi-line), the
// parenthesizing policies and the five tuple modes by direct call, numbers
// written as source slices, and the invariant failures of the expression
// rules on hand-built input.
#include <gtest/gtest.h>

#include "formatter/buffer.hpp"
#include "python_ast/debug_text.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/expression/binary_like.hpp"
#include "python_formatter/expression/call_chain.hpp"
#include "python_formatter/expression/chain_layout.hpp"
#include "python_formatter/expression/maybe_parenthesize.hpp"
#include "python_formatter/expression/multiline_string.hpp"
#include "python_formatter/expression/number_literal.hpp"
#include "python_formatter/expression/parentheses_need.hpp"
#include "python_formatter/expression/tuple.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/other/arguments.hpp"
#include "formatter_test_support.hpp"
#include "support/internal_failure.hpp"

namespace python_formatter_test {
namespace {

using namespace vesk::python_ast;  // NOLINT: node records
using pf::ChainLayout;
using pf::ParenthesesNeed;

// The statement at `index` must be an expression statement. The result refers into the module of
// `parsed`, which therefore has to stay alive while it is used.
const PythonExpr& statement_value(const Parsed& parsed, size_t index = 0) {
  return *parsed.module().body[index].as<StmtExpr>()->value;
}

// Rows are best read in pairs that differ in one point. "a + f(b)" can go without the pair, but
// not once a second operator joins it ("a + b + f(c)") or the call is empty ("a + f()"). A bracket
// at the very start also helps, as in "[a] + b", while "f(a) + b" starts with a name and does not
// qualify.
TEST(ExpressionDecisions, CanOmitOptionalParentheses) {
  struct Case {
    const char* expression;
    bool can_omit;
  };
  const std::vector<Case> cases = {
      {"a + f(b)", true},        {"a.b(c).d(e)[f]", true},   {"[a] + b", true},  {"(a) + b", true},
      {"not f(a)", true},        {"a + b + f(c)", false},    {"a.b(c).d(e).f(g)", false},
      {"a + b[c]", false},       {"a + b", false},           {"a + f()", false}, {"f(a) + b", false},
      {"a if b else f(c)", false},
      // A decimal number before a dot is written in parentheses.
      {"1 .real + b", true},
  };
  for (const Case& c : cases) {
    const auto parsed = parse(std::string(c.expression) + "\n");
    EXPECT_EQ(pf::can_omit_optional_parentheses(statement_value(*parsed), parsed->context({})), c.can_omit)
        << c.expression;
  }
}

// Two dotted calls on a bare name give non_fluent(2). The same two calls on a parenthesized name,
// or on a root that is itself a call or subscript, reach 3 and become fluent. Attributes without
// any call, as in "a.b.c.d", count 0.
TEST(ExpressionDecisions, CallChainLayout) {
  struct Case {
    const char* expression;
    ChainLayout layout;
  };
  const std::vector<Case> cases = {
      {"x.a(1).b(2).c(3)", ChainLayout::fluent_counting(3)},
      {"x.a(1).b(2)", ChainLayout::non_fluent(2)},
      {"(x).a().b()", ChainLayout::fluent_counting(3)},
      {"f(x)(y)[z].a().b()", ChainLayout::fluent_counting(3)},
      {"(f(x)).a().b()", ChainLayout::fluent_counting(3)},
      // A parenthesized callee ends the walk: what stands left of it
      // counts for nothing.
      {"(x.a(1).b)(2).c(3)", ChainLayout::non_fluent(1)},
      {"a.b.c.d", ChainLayout::non_fluent(0)},
  };
  for (const Case& c : cases) {
    const auto parsed = parse(std::string(c.expression) + "\n");
    // The comparison covers the state and the count together, so a row fails if the chain is
    // rightly fluent but counted wrongly.
    EXPECT_EQ(pf::call_chain_layout(statement_value(*parsed), parsed->context({})), c.layout) << c.expression;
  }
  // Stepping left past an attribute.
  EXPECT_EQ(ChainLayout::fluent_counting(3).past_attribute(), ChainLayout::fluent_counting(2));
  // Counting down from 1 does not give a fluent_counting(0): the layout changes state to
  // FluentAtFirstCall. The next check goes one step further left, where the value of that
  // attribute is FluentBeforeFirstCall.
  EXPECT_EQ(ChainLayout::fluent_counting(1).past_attribute(),
            (ChainLayout{pf::ChainLayoutState::FluentAtFirstCall, 0}));
  EXPECT_EQ((ChainLayout{pf::ChainLayoutState::FluentAtFirstCall, 0}).for_attribute_value(),
            (ChainLayout{pf::ChainLayoutState::FluentBeforeFirstCall, 0}));
  // A layout that is not fluent has no position to track, so stepping past an attribute keeps its
  // count of 4.
  EXPECT_EQ(ChainLayout::non_fluent(4).past_attribute(), ChainLayout::non_fluent(4));
}

// The answer depends on the parent as much as on the expression: the same "(x := 1)" is Always
// under a return, a for, a with item or an await, but WhenMultiline under an if. That is why each
// row picks both nodes.
TEST(ExpressionDecisions, NeedsParentheses) {
  struct Case {
    const char* module;
    // The expression and its parent, from the parsed module.
    std::function<std::pair<const PythonExpr*, PythonNodeRef>(const Parsed&)> pick;
    ParenthesesNeed need;
  };
  // The cast gives make_pair the const PythonExpr* that `pick` has to return. The parent is the
  // statement itself, so this serves nodes whose expression is in a `value` field.
  const auto value_of = [](auto* statement) {
    return std::make_pair(static_cast<const PythonExpr*>(statement->value), PythonNodeRef::of(*statement));
  };
  // Among the rows with a multi-line string on the left, a call on the right gives Never, even an
  // empty one. A plain name on the right, or a comment on either side of the operator, turns the
  // answer into WhenMultiline.
  const auto expression_statement = [](const Parsed& parsed) {
    const auto& statement = *parsed.module().body[0].as<StmtExpr>();
    return std::make_pair(static_cast<const PythonExpr*>(statement.value), PythonNodeRef::of(statement));
  };
  // The parent here is the whole function definition, because its parameter list matters:
  // "Set[int]" is WhenMultiline after an empty "()", but Never once the parentheses hold a
  // parameter or a comment.
  const auto return_annotation = [](const Parsed& parsed) {
    const auto& function = *parsed.module().body[0].as<StmtFunctionDef>();
    return std::make_pair(static_cast<const PythonExpr*>(function.returns), PythonNodeRef::of(function));
  };
  const std::vector<Case> cases = {
      {"def f():\n    return (x := 1)\n",
       [&](const Parsed& p) { return value_of(p.module().body[0].as<StmtFunctionDef>()->body[0].as<StmtReturn>()); },
       ParenthesesNeed::Always},
      {"for y in (x := 1):\n    pass\n",
       [](const Parsed& p) {
         const auto& loop = *p.module().body[0].as<StmtFor>();
         return std::make_pair(static_cast<const PythonExpr*>(loop.iter), PythonNodeRef::of(loop));
       },
       ParenthesesNeed::Always},
      {"with (x := 1):\n    pass\n",
       [](const Parsed& p) {
         // The parent is the with item, not the with statement. context_expr is held in the item
         // by value, so its address is taken instead of copying a pointer.
         const WithItem& item = p.module().body[0].as<StmtWith>()->items[0];
         return std::make_pair(&item.context_expr, PythonNodeRef::of(item));
       },
       ParenthesesNeed::Always},
      {"await (x := 1)\n",
       [](const Parsed& p) {
         // The statement's value is the await, and the operand below it is the expression asked
         // about. Its parent is thus an expression and goes through from_expr.
         const PythonExpr& await = statement_value(p);
         return std::make_pair(static_cast<const PythonExpr*>(await.as<ExprAwait>()->value),
                               PythonNodeRef::from_expr(await));
       },
       ParenthesesNeed::Always},
      {"if (x := 1):\n    pass\n",
       [](const Parsed& p) {
         const auto& branch = *p.module().body[0].as<StmtIf>();
         return std::make_pair(static_cast<const PythonExpr*>(branch.test), PythonNodeRef::of(branch));
       },
       ParenthesesNeed::WhenMultiline},
      {"\"\"\"a\nb\"\"\" + f(x)\n", expression_statement, ParenthesesNeed::Never},
      {"(\"\"\"a\nb\"\"\"  # c\n + f(x))\n", expression_statement, ParenthesesNeed::WhenMultiline},
      {"(\"\"\"a\nb\"\"\" +\n# c\nf(x))\n", expression_statement, ParenthesesNeed::WhenMultiline},
      {"\"\"\"a\nb\"\"\" + f()\n", expression_statement, ParenthesesNeed::Never},
      {"\"\"\"a\nb\"\"\" + x\n", expression_statement, ParenthesesNeed::WhenMultiline},
      {"def f() -> Set[int]:\n    pass\n", return_annotation, ParenthesesNeed::WhenMultiline},
      {"def f(a) -> Set[int]:\n    pass\n", return_annotation, ParenthesesNeed::Never},
      {"def f(  # c\n) -> Set[int]:\n    pass\n", return_annotation, ParenthesesNeed::Never},
      // A yield turns the best fit of its value into never.
      {"x = yield y\n", [&](const Parsed& p) { return value_of(p.module().body[0].as<StmtAssign>()); },
       ParenthesesNeed::Never},
      {"f((yield y))\n",
       [](const Parsed& p) {
         // The parent passed is the call, not its argument list. A yield is Always here, whereas
         // as the value of an assignment it is Never.
         const PythonExpr& call = statement_value(p);
         return std::make_pair(&call.as<ExprCall>()->arguments.args[0], PythonNodeRef::from_expr(call));
       },
       ParenthesesNeed::Always},
      // Chains: fluent asks for parentheses when broken; otherwise the
      // callee decides.
      {"a.b(c).d(e).f(g)\n", expression_statement, ParenthesesNeed::WhenMultiline},
      {"a.b(c).d(e)\n", expression_statement, ParenthesesNeed::BestFit},
      {"(a).b\n", expression_statement, ParenthesesNeed::Never},
      {"-x\n", expression_statement, ParenthesesNeed::BestFit},
      {"-(x)\n", expression_statement, ParenthesesNeed::Never},
      {"-x**y\n", expression_statement, ParenthesesNeed::Never},
  };
  for (const Case& c : cases) {
    // Parsed anew for each row; the picked nodes and the context must come from this same parse,
    // since node ranges are offsets into its source.
    const auto parsed = parse(c.module);
    const auto [expr, parent] = c.pick(*parsed);
    EXPECT_EQ(pf::needs_parentheses(*expr, parent, parsed->context({})), c.need) << c.module;
  }
}

// A newline counts when it is part of a triple-quoted literal, and one such part makes a whole
// concatenation multi-line. A backslash continuation in a single-quoted string does not count.
// Inside a replacement field a bare newline does not count either, but it does with a comment or
// after "=", as in "{x=".
TEST(ExpressionDecisions, MultilineStrings) {
  struct Case {
    const char* expression;
    bool multiline;
  };
  const std::vector<Case> cases = {
      {"\"\"\"a\nb\"\"\"", true},  {"\"\"\"ab\"\"\"", false},     {"\"a\\\nb\"", false},
      {"f\"{x  # c\n}\"", true},   {"f\"{x=\n}\"", true},          {"f\"{x\n}\"", false},
      {"f\"\"\"{x}\n\"\"\"", true}, {"\"a\" \"\"\"b\nc\"\"\"", true}, {"b\"\"\"a\nb\"\"\"", true},
  };
  for (const Case& c : cases) {
    const auto parsed = parse(std::string(c.expression) + "\n");
    EXPECT_EQ(pf::is_multiline_string(statement_value(*parsed), parsed->context({})), c.multiline) << c.expression;
  }
}

// The expression statement `expression` written by `write` and printed at
// `width`.
std::string written_statement(
    std::string_view expression, uint16_t line_width,
    const std::function<pf::FormatResult(vesk::formatter::BufferRef&, const StmtExpr&)>& write,
    std::vector<vesk::formatter::FormatElement>* out = nullptr) {
  // Lives until the function returns, which covers writing and printing; nodes handed to `write`
  // must not be kept beyond that.
  const auto parsed = parse(std::string(expression) + "\n");
  pf::PythonFormatOptions options = width(line_width);
  pf::PythonFormatState state(parsed->context(options));
  vesk::formatter::VecBuffer buffer(state);
  vesk::formatter::BufferRef f(buffer);
  if (pf::FormatResult result = write(f, *parsed->module().body[0].as<StmtExpr>()); !result) {
    // The bare message is returned as if it were output, so a failing rule shows up in the
    // caller's comparison as a readable mismatch.
    return result.error().to_string();
  }
  std::vector<vesk::formatter::FormatElement> elements = buffer.take_elements();
  vesk::formatter::propagate_expand(elements);
  const vesk::formatter::PrintResult printed =
      vesk::formatter::print_document(parsed->source(), options.printer_options(), elements);
  // Moved out only after printing, since print_document still reads the elements. Their parse ends
  // with this function; the test that asks for them looks at nothing but their number and kind.
  if (out != nullptr) *out = std::move(elements);
  return printed.ok() ? printed.value().code : printed.error().to_string();
}

// The same for the statement's value.
std::string written(std::string_view expression, uint16_t line_width,
                    const std::function<pf::FormatResult(vesk::formatter::BufferRef&, const PythonExpr&)>& write,
                    std::vector<vesk::formatter::FormatElement>* out = nullptr) {
  return written_statement(
      expression, line_width,
      [&](vesk::formatter::BufferRef& f, const StmtExpr& statement) { return write(f, *statement.value); }, out);
}

// An expression at a statement position after "xxxxxx = ", or inside
// brackets, by each parenthesizing policy.
TEST(ExpressionDecisions, ParenthesizePolicies) {
  using P = pf::ParenthesizePolicy;
  // `in_brackets` swaps the "xxxxxx = " prefix for a surrounding "[" and "]", and `width` is the
  // line width that the expected output is tied to.
  struct Case {
    const char* expression;
    P policy;
    bool in_brackets;
    uint16_t width;
    const char* output;
  };
  // The widths follow from the text: "xxxxxx = " takes 9 columns and "aaaaaaaa" 8, together 17. At
  // 14 the name does not fit, but indented by 4 it needs 12 and does, so IfBreaks adds the pair.
  // At 10 even those 12 are too many, so IfBreaks leaves the line long while IfBreaksPlain adds
  // the pair anyway. The sum is split so that "    + bbbb" fills the 10 columns exactly.
  const std::vector<Case> cases = {
      // Source parentheses stay with KeepSource, and only with it.
      {"(aaaa)", P::KeepSource, false, 80, "xxxxxx = (aaaa)"},
      {"(aaaa)", P::IfBreaks, false, 80, "xxxxxx = aaaa"},
      // A name: best fit adds parentheses only where they make it fit;
      // the plain policies add them whenever it breaks; the others never.
      {"aaaaaaaa", P::IfBreaks, false, 14, "xxxxxx = (\n    aaaaaaaa\n)"},
      {"aaaaaaaa", P::IfBreaks, false, 10, "xxxxxx = aaaaaaaa"},
      {"aaaaaaaa", P::IfBreaksPlain, false, 10, "xxxxxx = (\n    aaaaaaaa\n)"},
      {"aaaaaaaa", P::KeepSource, false, 14, "xxxxxx = aaaaaaaa"},
      {"aaaaaaaa", P::IfComments, false, 14, "xxxxxx = aaaaaaaa"},
      // An operator chain breaks at its operators inside the parentheses
      // added for it; with IfComments it stays on its line.
      {"aaaa + bbbb", P::IfBreaks, false, 10, "xxxxxx = (\n    aaaa\n    + bbbb\n)"},
      {"aaaa + bbbb", P::IfComments, false, 10, "xxxxxx = aaaa + bbbb"},
      // A call breaks inside its own brackets: no optional pair.
      {"ffff(aaaa)", P::IfBreaks, false, 10, "xxxxxx = ffff(\n    aaaa\n)"},
      // Inside brackets no second pair, except with IfBreaksPlainNested.
      {"aaaaaaaa", P::IfBreaks, true, 5, "[\n    aaaaaaaa\n]"},
      {"aaaaaaaa", P::IfBreaksPlainNested, true, 5, "[\n    (\n        aaaaaaaa\n    )\n]"},
      {"aaaaaaaa", P::IfBreaksPlainNested, true, 80, "[aaaaaaaa]"},
  };
  for (const Case& c : cases) {
    const auto write = [&](vesk::formatter::BufferRef& f, const StmtExpr& statement) -> pf::FormatResult {
      const auto value = [&](vesk::formatter::BufferRef& g) {
        return pf::maybe_parenthesize_expression(g, *statement.value, PythonNodeRef::of(statement), c.policy);
      };
      // With the outer pair already there, IfBreaks at width 5 adds none of its own.
      // IfBreaksPlainNested does, which moves the name to column 8, and it too adds nothing when
      // the line fits.
      if (c.in_brackets) return pf::format_parenthesized(f, "[", {}, value, "]", false);
      return f.write({vesk::formatter::static_text("xxxxxx = "), value});
    };
    EXPECT_EQ(written_statement(c.expression, c.width, write), c.output)
        << c.expression << " policy " << static_cast<int>(c.policy) << " at width " << c.width;
  }
}

TEST(ExpressionDecisions, TupleModes) {
  using M = pf::TupleMode;
  // Width 3 is narrower than the four-letter elements, so whatever is able to break does so in
  // `narrow`, and what stays on one line there has no break to offer.
  struct Case {
    const char* tuple;
    M mode;
    const char* wide;    // at width 80
    const char* narrow;  // at width 3
  };
  // Without source parentheses, TupleAsInSource breaks bare and TupleBare does not break at all.
  // With them, both keep the pair, while TupleOptionalStripped drops it when the tuple fits,
  // unless a comment follows the opening parenthesis. The comma of "aaaa," is what makes it a
  // tuple: it is written at both widths and does not force a break, but TupleIfExpands puts
  // parentheses around it even at 80.
  const std::vector<Case> cases = {
      {"aaaa, bbbb", M::TupleIfExpands, "aaaa, bbbb", "(\n    aaaa,\n    bbbb,\n)"},
      {"aaaa, bbbb", M::TupleAsInSource, "aaaa, bbbb", "aaaa,\nbbbb,"},
      {"aaaa, bbbb", M::TupleOptionalPair, "aaaa, bbbb", "(\n    aaaa,\n    bbbb,\n)"},
      {"aaaa, bbbb", M::TupleBare, "aaaa, bbbb", "aaaa, bbbb"},
      {"aaaa, bbbb", M::TupleOptionalStripped, "aaaa, bbbb", "(\n    aaaa,\n    bbbb,\n)"},
      {"(aaaa, bbbb)", M::TupleAsInSource, "(aaaa, bbbb)", "(\n    aaaa,\n    bbbb,\n)"},
      {"(aaaa, bbbb)", M::TupleBare, "(aaaa, bbbb)", "(\n    aaaa,\n    bbbb,\n)"},
      {"(aaaa, bbbb)", M::TupleOptionalStripped, "aaaa, bbbb", "(\n    aaaa,\n    bbbb,\n)"},
      {"(  # c\n aaaa, bbbb)", M::TupleOptionalStripped, "(  # c\n    aaaa,\n    bbbb,\n)",
       "(  # c\n    aaaa,\n    bbbb,\n)"},
      {"aaaa,", M::TupleAsInSource, "aaaa,", "aaaa,"},
      {"aaaa,", M::TupleIfExpands, "(aaaa,)", "(\n    aaaa,\n)"},
      {"()", M::TupleBare, "()", "()"},
  };
  for (const Case& c : cases) {
    const auto write = [&](vesk::formatter::BufferRef& f, const PythonExpr& tuple) {
      // Requires an expression that parses as a tuple, parenthesized or not; as<ExprTuple>() is
      // dereferenced directly.
      return pf::format_expr_tuple(f, *tuple.as<ExprTuple>(), c.mode);
    };
    EXPECT_EQ(written(c.tuple, 80, write), c.wide) << c.tuple << " mode " << static_cast<int>(c.mode);
    EXPECT_EQ(written(c.tuple, 3, write), c.narrow) << c.tuple << " mode " << static_cast<int>(c.mode);
  }
  // Three elements: the optional pair is a pair only.
  const auto pair = [](vesk::formatter::BufferRef& f, const PythonExpr& tuple) {
    return pf::format_expr_tuple(f, *tuple.as<ExprTuple>(), M::TupleOptionalPair);
  };
  EXPECT_EQ(written("a, b, c", 3, pair), "(\n    a,\n    b,\n    c,\n)");
}

TEST(ExpressionDecisions, UnchangedNumbersAreSourceSlices) {
  using vesk::formatter::ElementKind;
  // Upper-case hex digits, underscores and an exponent already in lower case are kept, so the
  // first four spellings stay as they are; the remaining three get a new spelling.
  for (const char* number : {"1e5", "0x1F", "1_000.0", "10j", "0XFF", ".5", "5.J"}) {
    std::vector<vesk::formatter::FormatElement> elements;
    (void)written(number, 80, [](vesk::formatter::BufferRef& f, const PythonExpr& expr) {
      return pf::format_number_literal(f, *expr.as<ExprNumberLiteral>());
    }, &elements);
    const std::string_view text = number;
    const bool changed = text == "0XFF" || text == ".5" || text == "5.J";
    // An assertion that ends the test, because front() on an empty vector is undefined.
    ASSERT_FALSE(elements.empty()) << number;
    // Checks how the number was written rather than its text: an unchanged one refers back to the
    // source, and only a respelled one carries text of its own.
    EXPECT_EQ(elements.front().kind(), changed ? ElementKind::DynamicText : ElementKind::SourceCodeSlice) << number;
  }
}

// Each call breaks a precondition that trees from the parser keep, so most nodes are built by
// hand. The exact message is compared, which shows that the intended check fired and not some
// other one.
TEST(ExpressionDecisions, FailureTexts) {
  const auto parsed = parse("a < b  # c\n");
  pf::PythonFormatState state(parsed->context({}));
  vesk::formatter::VecBuffer buffer(state);
  vesk::formatter::BufferRef f(buffer);
  const pf::PythonFormatContext& context = pf::context_of(f);

  // The offsets match the parsed text "a < b": `a` covers 0 to 1, `b` 4 to 5 and the comparison 0
  // to 5. Only the shape of the tree is wrong, not its positions.
  PythonExpr a{ExprName{{}, at(0, 1)}};
  PythonExpr b{ExprName{{}, at(4, 5)}};
  CompareOperator two_operators[] = {CompareOperator::Lt, CompareOperator::Lt};
  // Two operators need two comparators, but the list holds just `b`. The node points at `a`, `b`
  // and the operator array, so these locals must outlive it.
  PythonExpr unbalanced{ExprCompare{{}, at(0, 5), &a, NodeList<CompareOperator>{two_operators, 2},
                                    NodeList<PythonExpr>{&b, 1}}};
  std::vector<pf::ChainItem> items;
  EXPECT_EQ(failure_text([&] { pf::flatten_chain(unbalanced, context, items); }),
            "Compare expression with an unbalanced number of comparators and operations.");

  const pf::ChainOperator plus{{pf::ChainOperatorSymbol::Kind::Binary, static_cast<uint8_t>(Operator::Add)}, {}};
  const pf::ChainOperand left{pf::ChainOperand::Kind::Middle, &a, {}};
  const pf::ChainOperand right{pf::ChainOperand::Kind::Middle, &b, {}};
  // In a well-formed chain operands stand at even indices and operators at odd ones; here the
  // operator is at index 0.
  const std::vector<pf::ChainItem> operator_first = {plus, left};
  EXPECT_EQ(failure_text([&] { (void)pf::lowest_chain_precedence(operator_first); }),
            "Operator indices must be odd positions");
  // An empty slice has no first operand to start from and fails with a message different from that
  // of a slice whose first item is an operator.
  EXPECT_EQ(failure_text([&] { (void)pf::format_chain_slice(f, {}); }),
            "internal error: entered unreachable code: Expected an operand");
  const std::vector<pf::ChainItem> only_operator = {plus};
  EXPECT_EQ(failure_text([&] { (void)pf::format_chain_slice(f, only_operator); }),
            "Expected operand but found operator Operator { symbol: Binary(Add), trailing_comments: [] }.");
  // The item at index 1 stands where an operator belongs. It is `right`, so the message has to
  // describe `b` and not `a`.
  const std::vector<pf::ChainItem> no_operator = {left, right, left};
  EXPECT_EQ(failure_text([&] { (void)pf::format_chain_slice(f, no_operator); }),
            "Expected operator but found operand Middle { expression: " + debug_expr(b) + " }.");

  // A lone argument that ends after its argument list.
  EXPECT_EQ(failure_text([&] { (void)pf::single_argument_has_own_parentheses(b, TextSize(2), context); }),
            "assertion failed: start.raw <= end.raw");

  // An attribute with a dangling comment and no dot between its value and
  // its name.
  PythonExpr attribute{ExprAttribute{{}, at(0, 5), &a, Identifier{Name{"b"}, at(1, 2), {}}}};
  // The map is filled by hand because the regular placement would not hang the comment on this
  // attribute. It borrows the range of the "# c" in the parsed source.
  pf::CommentsMap map;
  map.push_dangling(PythonNodeRef::from_expr(attribute),
                    {parsed->ranges.comment_ranges[0], 0, false, false, pf::CommentLinePosition::EndOfLine});
  pf::PythonFormatContext hand_built = parsed->context({});
  // Replaces the comments found by the parse, and has to happen before the context is moved into
  // the state on the next line.
  hand_built.comments = pf::SharedCommentsMap::make(std::move(map));
  pf::PythonFormatState attribute_state(std::move(hand_built));
  vesk::formatter::VecBuffer attribute_buffer(attribute_state);
  vesk::formatter::BufferRef g(attribute_buffer);
  // The value ends at offset 1 and the name starts at offset 1, so the stretch in which the dot
  // would be found is empty.
  EXPECT_EQ(failure_text([&] { (void)pf::format_chain_link(g, attribute, ChainLayout::non_fluent(), true); }),
            "Expected a token");
}

// Runs the whole module formatter instead of a single rule, with only the comment map replaced, so
// the failure has to surface from inside normal formatting of a valid tree.
TEST(ExpressionDecisions, OperandCommentAfterItsStartIsAFailure) {
  // A comment pushed as leading comment of an operand it follows.
  const auto parsed = parse("a + (b)  # c\n");
  const PythonExpr& sum = statement_value(*parsed);
  pf::CommentsMap map;
  // In "a + (b)  # c" the operand `b` starts at offset 5 and the comment at 9. A leading comment
  // is expected to end before its node starts; here a range from the comment to the operand would
  // run backwards.
  map.push_leading(PythonNodeRef::from_expr(*sum.as<ExprBinOp>()->right),
                   {parsed->ranges.comment_ranges[0], 0, false, false, pf::CommentLinePosition::EndOfLine});
  pf::PythonFormatContext context = parsed->context({});
  context.comments = pf::SharedCommentsMap::make(std::move(map));
  EXPECT_EQ(failure_text([&] { (void)pf::format_python_module(std::move(context), parsed->tree.syntax); }),
            "assertion failed: start.raw <= end.raw");
}

}  // namespace
}  // namespace python_formatter_test
