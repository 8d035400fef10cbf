// Rewritten source and refusals, side by side with their inputs.
#include "support.hpp"

namespace {

using safe_eval_test::rewrite;

// Each test feeds short Python expressions to the `rewrite` helper and compares one string, which
// holds either the rewritten source or "ERR " and the refusal message. The expected strings spell
// out byte offsets, start included and end excluded, so adding even a space to an input moves the
// numbers after it. The tests go from accepted shapes to scoping, then refusals and reserved
// names. The last two leave the helper aside and compare library entry points with each other, on
// whether they accept an input and on what they return for it.
struct Case {
  const char* input;
  const char* output;
};

// The shapes of the sandbox calls, including where created nodes sit among
// keywords (a keyword written before a starred argument stays before it).
TEST(SafeEvalRewrite, SandboxCallShapes) {
  // The pairs in parentheses are ranges in the input, not in the output: in `a.b(c)` the call is
  // (0, 6) and `c` is (4, 5). Constants stay as written, and a keyword's name is no variable, so
  // `context=1` passes through even though `context` is also an argument of the generated call.
  // Parentheses are not part of a node's range, which is why `(x := 1)` gives (1, 7).
  const Case cases[] = {
      {"my_var + 1", "variable(context, source, (0, 6), 'my_var') + 1"},
      {"a.b(c)",
       "call(context, source, (0, 6), attribute(context, source, (0, 3), variable(context, source, (0, 1), 'a'), "
       "'b'), variable(context, source, (4, 5), 'c'))"},
      {"x[1:2]",
       "subscript(context, source, (0, 6), variable(context, source, (0, 1), 'x'), slice(context, source, (2, 5), 1, "
       "2, None))"},
      {"x[::]",
       "subscript(context, source, (0, 5), variable(context, source, (0, 1), 'x'), slice(context, source, (2, 4), "
       "None, None, None))"},
      {"x[1:2, ::3]",
       "subscript(context, source, (0, 11), variable(context, source, (0, 1), 'x'), (slice(context, source, (2, 5), "
       "1, 2, None), slice(context, source, (7, 10), None, None, 3)))"},
      {"(x := 1)", "assign(context, source, (1, 7), 'x', 1)"},
      {"f(k=1, *b, **c)",
       "call(context, source, (0, 15), variable(context, source, (0, 1), 'f'), k=1, *variable(context, source, (8, "
       "9), 'b'), **variable(context, source, (13, 14), 'c'))"},
      {"f(context=1)", "call(context, source, (0, 12), variable(context, source, (0, 1), 'f'), context=1)"},
      {"{**m, 'k': v}",
       "{**variable(context, source, (3, 4), 'm'), 'k': variable(context, source, (11, 12), 'v')}"},
      {"a if b else c",
       "variable(context, source, (0, 1), 'a') if variable(context, source, (5, 6), 'b') else variable(context, "
       "source, (12, 13), 'c')"},
      {"not a < -b", "not variable(context, source, (4, 5), 'a') < -variable(context, source, (9, 10), 'b')"},
      {"(1, 'two', None, ...)", "1, 'two', None, ..."},
      // A bare top-level tuple with a starred element would not be an
      // expression; it keeps its parentheses.
      {"(a, *b)", "(variable(context, source, (1, 2), 'a'), *variable(context, source, (5, 6), 'b'))"},
      {"*b,", "(*variable(context, source, (1, 2), 'b'),)"},
  };
  // Streaming the input names the failing row, since each row reports from this same line.
  for (const Case& c : cases) EXPECT_EQ(rewrite(c.input), c.output) << c.input;
}

TEST(SafeEvalRewrite, ScopesOfLambdasAndComprehensions) {
  // A name bound by a lambda parameter or a comprehension target stays bare, and any other name
  // read becomes a `variable` call. Binding carries inwards: in `[[y for y in x] for x in z]` the
  // inner iterable `x` stays bare because the outer comprehension binds it, while `z` is wrapped.
  // Defaults are read outside the lambda, so `y` in `lambda x=y: x` is wrapped.
  const Case cases[] = {
      {"lambda x: x + y", "lambda x: x + variable(context, source, (14, 15), 'y')"},
      {"lambda x=y: x", "lambda x=variable(context, source, (9, 10), 'y'): x"},
      {"lambda a, /, b=c, *d, e=f, **g: a + b + d + e + g + h",
       "lambda a, /, b=variable(context, source, (15, 16), 'c'), *d, e=variable(context, source, (24, 25), 'f'), "
       "**g: a + b + d + e + g + variable(context, source, (52, 53), 'h')"},
      {"[y for x in z]",
       "[variable(context, source, (1, 2), 'y') for x in variable(context, source, (12, 13), 'z')]"},
      {"[x for x, (y, z) in w if y]", "[x for x, (y, z) in variable(context, source, (20, 21), 'w') if y]"},
      {"{k: v for k in a for v in k}", "{k: v for k in variable(context, source, (15, 16), 'a') for v in k}"},
      {"[[y for y in x] for x in z]",
       "[[y for y in x] for x in variable(context, source, (25, 26), 'z')]"},
      {"(lambda q: [q for _ in q])(1)",
       "call(context, source, (0, 29), lambda q: [q for _ in q], 1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(rewrite(c.input), c.output) << c.input;
}

// The first iterable runs in the enclosing scope: it reads the outer name.
TEST(SafeEvalRewrite, FirstIterableIsRewrittenInTheEnclosingScope) {
  EXPECT_EQ(rewrite("[x for x in x]"), "[x for x in variable(context, source, (12, 13), 'x')]");
  // The `eval` at 20..24 sits in the first iterable, so the later `for eval` does not cover it.
  // Left bare, it would be looked up by Python itself in the enclosing scope and not through
  // `variable`. The callee `e` is a target and stays bare inside `call`.
  EXPECT_EQ(rewrite("[e('6*7') for e in [eval] for eval in [0]]"),
            "[call(context, source, (1, 9), e, '6*7') for e in [variable(context, source, (20, 24), 'eval')] for eval "
            "in [0]]");
  // Later iterables and conditions see every target of the comprehension.
  EXPECT_EQ(rewrite("[1 for a in b if c for c in a]"),
            "[1 for a in variable(context, source, (12, 13), 'b') if c for c in a]");
}

TEST(SafeEvalRewrite, Refusals) {
  // The range in a message is that of the refused node, not of the whole input: 7..10 is just
  // `[x]` in the first row, while the async row reports its whole comprehension. Rebinding a
  // lambda parameter has to be refused because a walrus becomes an `assign` call that takes the
  // name as a string; a bare `x` in the body would go on reading the parameter. The walrus to
  // `call` is refused inside a lambda, whereas the reserved-names test below expects top-level
  // ones to pass.
  const Case cases[] = {
      {"[x for [x] in w]", "ERR Validation Error: Unsupported target type in comprehension: List at byte range 7..10"},
      {"[x for x.a in w]",
       "ERR Validation Error: Unsupported target type in comprehension: Attribute at byte range 7..10"},
      {"[1 for a, *b in w]",
       "ERR Validation Error: Unsupported target type in comprehension: Starred at byte range 10..12"},
      {"[(x := 1) for x in y]",
       "ERR SyntaxError: assignment expression cannot rebind comprehension iteration variable 'x' at byte range 2..3"},
      {"lambda x: (x := 1)", "ERR SyntaxError: assignment expression cannot rebind lambda parameter 'x' at byte range 11..12"},
      {"await x", "ERR Validation Error: Unsupported expression: Await at byte range 0..7"},
      {"[x async for x in y]",
       "ERR Validation Error: Async comprehensions are not allowed for security reasons at byte range 0..20"},
      {"[x for x in (y := xs)]",
       "ERR SyntaxError: assignment expression cannot be used in a comprehension iterable expression at byte range 13..20"},
      {"(lambda: (call := 1))",
       "ERR Validation Error: Assignment expression target 'call' uses a name reserved for the sandbox at byte range 10..14"},
      // A field that is a starred expression alone: Python's compiler refuses it.
      {"f'{*a}'", "ERR SyntaxError: can't use starred expression here at byte range 3..5"},
      {"f'{*a=}'", "ERR SyntaxError: can't use starred expression here at byte range 3..5"},
      {"f'{x:{*a}>{w}}'", "ERR SyntaxError: can't use starred expression here at byte range 6..8"},
      {"t'{x}{*a!r}'", "ERR SyntaxError: can't use starred expression here at byte range 6..8"},
      {"(yield)", "ERR Validation Error: Unsupported expression: Yield at byte range 1..6"},
  };
  for (const Case& c : cases) EXPECT_EQ(rewrite(c.input), c.output) << c.input;
}

// Errors do not stop the walk; the last one survives.
TEST(SafeEvalRewrite, LastRefusalWins) {
  // The left operand is refused first, at 0..7, but only the right one's range is reported.
  EXPECT_EQ(rewrite("await a + await b"), "ERR Validation Error: Unsupported expression: Await at byte range 10..17");
  // The two refusals differ in kind here: the rebinding of `x` at 2..3 is a SyntaxError, and the
  // Validation Error for the later lambda parameter still replaces it.
  EXPECT_EQ(rewrite("[(x := 1) for x in y] + (lambda call: 0)"),
            "ERR Validation Error: Lambda parameter 'call' uses a name reserved for the sandbox at byte range 32..36");
}

// No scope of the rewritten expression may bind one of the eleven names the
// host defines.
TEST(SafeEvalRewrite, ReservedNamesCannotBeBound) {
  // The names come from the library's own list, so one added there is tested here without a
  // change.
  for (std::string_view name : zarvo::python_safe_eval::kSandboxNames) {
    const std::string n(name);
    // The refusal names the binding's own range: it starts at `at`.
    const auto comprehension = [&](size_t at) {
      // The end is computed from the name's length because the names differ in size: `call` bound
      // at 7 must be reported as 7..11.
      return "ERR Validation Error: Comprehension variable '" + n + "' uses a name reserved for the sandbox at byte range " +
             std::to_string(at) + ".." + std::to_string(at + n.size());
    };
    const auto lambda = [&](size_t at) {
      return "ERR Validation Error: Lambda parameter '" + n + "' uses a name reserved for the sandbox at byte range " +
             std::to_string(at) + ".." + std::to_string(at + n.size());
    };
    // The number passed is the length of the text before the name, here the seven bytes of `[0 for
    // `. It has to be counted again whenever that text changes.
    EXPECT_EQ(rewrite("[0 for " + n + " in y]"), comprehension(7));
    // Targets are searched through nested tuples, and the range is still that of the name alone,
    // not of the tuple around it.
    EXPECT_EQ(rewrite("[0 for a, (b, " + n + ") in y]"), comprehension(14));
    EXPECT_EQ(rewrite("[0 for a in y for " + n + " in a]"), comprehension(18));
    EXPECT_EQ(rewrite("{0: 1 for " + n + " in y}"), comprehension(10));
    EXPECT_EQ(rewrite("lambda " + n + ": 0"), lambda(7));
    EXPECT_EQ(rewrite("lambda a, /, " + n + "=1: 0"), lambda(13));
    // The star is not part of the reported range: `lambda *` is eight bytes long, so the name
    // starts at 8.
    EXPECT_EQ(rewrite("lambda *" + n + ": 0"), lambda(8));
    EXPECT_EQ(rewrite("lambda **" + n + ": 0"), lambda(9));
    EXPECT_EQ(rewrite("lambda *, " + n + ": 0"), lambda(10));
    // A walrus binds no Python name: it becomes an `assign` call.
    EXPECT_EQ(rewrite("(" + n + " := 1)").rfind("assign(", 0), 0u);
  }
}

// The check without the rewrite reaches the same outcome: the same refusal,
// or the same names, assignments and comments.
TEST(SafeEvalRewrite, CheckAgreesWithRewrite) {
  namespace safe = zarvo::python_safe_eval;
  // Accepted and refused inputs are mixed on purpose, so that both branches of the loop below run.
  // `a +` fails as plain syntax, and `await a + await b` checks that both functions keep the same
  // one of two refusals.
  const char* inputs[] = {
      "a.b[c](d, *e, k=f)[1:g:]",  "(x := y) + x",           "[x.y for x in z if w]", "lambda p, q=r: p + s",
      "f'{a!r:{b}}' + t'{c}'",     "a # note\n + b",         "[x for [x] in w]",      "await a + await b",
      "[(x := 1) for x in y]",     "lambda call: 0",          "(yield)",               "a +",
      "[x async for x in y]",      "{k: v for k, v in d}",    "(variable := 1)",       "x if (y := z) else w",
  };
  for (const char* input : inputs) {
    const auto rewritten = safe::rewrite_safe_expression(input);
    const auto checked = safe::check_safe_expression(input);
    // This must be an ASSERT: the lines below read the error or the value of both results on the
    // strength of one `ok()`. A disagreement ends the test, and the inputs after it are not tried.
    ASSERT_EQ(rewritten.ok(), checked.ok()) << input;
    if (!rewritten.ok()) {
      EXPECT_EQ(rewritten.error(), checked.error()) << input;
      continue;
    }
    EXPECT_EQ(rewritten.value().used, checked.value().used) << input;
    EXPECT_EQ(rewritten.value().assigned, checked.value().assigned) << input;
    EXPECT_EQ(rewritten.value().comments, checked.value().comments) << input;
  }
}

}  // namespace

namespace {

// The binding rewrites into a smaller tree made only to be written out
// (names left marked, plain replacement fields as text); its source is that
// of the full tree, construct by construct.
TEST(SafeEvalRewrite, WrittenOutTreeWritesTheFullTreesSource) {
  namespace safe = zarvo::python_safe_eval;
  // Only accepted inputs belong here, since there is no branch for refusals. Many rows are
  // f-strings and t-strings with conversions, format specs, nested fields, `=` fields and doubled
  // braces, because replacement fields are where the two trees differ.
  const char* inputs[] = {
      "a", "\xef\xac\x81 + x", "f(a, *b, k=c, **d)", "a.b[c](d)[1:g:]", "(x := y) + x", "[x.y for x in z if w]",
      "lambda p, q=r: p + s", "{k: v for k, v in d}", "(a, *b)", "-a ** b", "not a or b and c < d < e",
      "f'{a}{b!r}{c:>3}{d=}{e = !s:{w}}x{{y}}'", "f'{a:{b:{c}}}' 'z' f'{d!a}'", "f'{f(a)}{x.y}{[a]}{a}'",
      "t'{a}'", "t'hi {n!r:>{w}} {x=} {y:{z:{q}}}'", "t'{f(a)} {a:3}'", "[f'{x}' for x in y]", "{**m, 'k': t'{v}'}",
      "lambda: f'{x}'", "f'{(lambda: 1)}'", "(y := f'{a}')", "g(f'{a}', k=t'{b}')", "x[f'{a}'].y(t'{b!r}')", "x[f'{a}', t'{b}']", "f'''{a!r}\\n{b}'''", "f'{a}' f'{b}'",
  };
  for (const char* input : inputs) {
    const auto source = safe::safe_eval_source(input);
    const auto rewritten = safe::rewrite_safe_expression(input);
    // Both results are checked before either is read; `expr` is dereferenced below.
    ASSERT_TRUE(source.ok() && rewritten.ok()) << input;
    // One side gets its source in a single call, the other writes out the tree that
    // `rewrite_safe_expression` returned. The `rewrite` helper uses the first path, so this
    // equality ties the tables above to the second.
    EXPECT_EQ(source.value(), safe::rewritten_source(*rewritten.value().expr)) << input;
  }
}

}  // namespace
