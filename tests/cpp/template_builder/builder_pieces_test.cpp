// Pieces of the builder on their own: sub-tokens, fragments and the markup
// test, Unicode white space, languages and the placeholder backends, the
// fill collection against the per-body facts, and the native entry's
// defaults.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "../shared/small_stack.hpp"
#include "builder_test_support.hpp"
#include "template_parser/builder/attribute_builder.hpp"
#include "template_parser/builder/element_validation.hpp"
#include "template_parser/builder/pair_tokens.hpp"
#include "template_parser/builder/python_loop_clause.hpp"
#include "template_parser/builder/python_simple_text.hpp"
#include "template_parser/builder/text_rules.hpp"

namespace zarvo::template_parser {
namespace {

using namespace builder_test;

using parser_test::repeat;

TEST(TemplateBuilderPieces, SubToken) {
  const Token token{"\"a\u00e9\nb\"", 10, 17, {3, 5}};
  EXPECT_EQ(sub_token(token, 1, -1), (Token{"a\u00e9\nb", 11, 16, {3, 6}}));
  EXPECT_EQ(sub_token(token, 5, 0), (Token{"b\"", 15, 17, {4, 1}}));
  // Invalid cuts give the token unchanged: crossing, inside a character,
  // past either end, a positive end.
  for (const auto& [from, to] : std::vector<std::pair<uint64_t, int64_t>>{
           {5, -4}, {3, 0}, {0, -4}, {8, 0}, {0, -8}, {0, 1}, {0, INT64_MIN}}) {
    EXPECT_EQ(sub_token(token, from, to), token) << from << ", " << to;
  }
}

// A token is 32 bytes; what a parse makes fits them (no block of wide
// positions), while values past 32 bits, from Python, survive every copy,
// move and assignment.
TEST(TemplateBuilderPieces, TokenPositionsAreNarrowWhenParsedAndExactWhenWide) {
  static_assert(sizeof(Token) == 32);
  BuildResult<Template> parsed = parse_template("<p a=\"{{ x }}\">\n  {{ y }}</p>");
  ASSERT_TRUE(parsed.ok());
  const auto& node = std::get<NodeWithBody>(as_node(parsed.value().elements.front()).value);
  const Expr& expr = *element_expr(node.body.elements.back());
  for (const Token* token : {&node.start_tag.token, &node.start_tag.attrs[0].key, &*node.start_tag.attrs[0].value,
                             &node.end_tag.name, &expr.token, &expr.used_variables[0]}) {
    EXPECT_FALSE(token->is_wide()) << token->content;
  }
  EXPECT_EQ(expr.value.line_col(), (std::pair<uint64_t, uint64_t>{2, 6}));

  const Token narrow{"n", 1, 2, {3, 4}};
  Token wide{"w", 5, UINT64_MAX, {UINT32_MAX, 6}};
  EXPECT_TRUE(wide.is_wide());
  EXPECT_EQ(std::tuple(wide.start_index(), wide.end_index(), wide.line(), wide.column()),
            std::tuple(uint64_t{5}, UINT64_MAX, uint64_t{UINT32_MAX}, uint64_t{6}));
  Token copy = wide;
  EXPECT_EQ(copy, wide);
  Token moved = std::move(copy);
  EXPECT_EQ(moved, wide);
  moved = narrow;
  EXPECT_FALSE(moved.is_wide());
  EXPECT_EQ(moved, narrow);
  moved = wide;
  moved.set_end_index(7);
  EXPECT_EQ(moved, (Token{"w", 5, 7, {UINT32_MAX, 6}}));
  moved.set_line_col({3, 4});
  moved.content = "n";
  moved.set_start_index(1);
  moved.set_end_index(2);
  EXPECT_EQ(moved, narrow);
  EXPECT_FALSE(moved.is_wide());
  moved = Token{"w", uint64_t{1} << 32, 0, {1, 1}};
  EXPECT_NE(moved, (Token{"w", 0, 0, {1, 1}}));
}

TEST(TemplateBuilderPieces, DetectFragment) {
  struct Case {
    const char* text;
    std::optional<std::pair<size_t, size_t>> range;
  };
  const Case cases[] = {
      {"<></>", std::pair<size_t, size_t>{2, 2}},
      {" \u3000<>x</>\n", std::pair<size_t, size_t>{6, 7}},
      {"<>x", std::nullopt},
      {"<>", std::nullopt},
      {"<x></>", std::nullopt},
      {"<></ >", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Fragment> found = detect_fragment(c.text);
    ASSERT_EQ(found.has_value(), c.range.has_value()) << c.text;
    if (found) {
      EXPECT_EQ(std::pair(found->start, found->end), *c.range) << c.text;
    }
  }
}

TEST(TemplateBuilderPieces, LooksLikeMarkup) {
  for (const char* yes : {"<b>x</b>", "<br>", " <BR> ", "<x-a/>", "<c-raw>a</c-raw>", "<title>t</title>",
                          "<div></div>\u2028", "<b>x</b></i>"}) {
    EXPECT_TRUE(looks_like_markup(yes)) << yes;
  }
  for (const char* no : {"<b>bold", "<b>x</b> and more", "a < b", "<div>", "<b>{{ x }}", "<1>", "<", "",
                         "<b>x</b><!-- c -->", "<b></b>{# c #}", "<b>x</b>text"}) {
    EXPECT_FALSE(looks_like_markup(no)) << no;
  }
}

TEST(TemplateBuilderPieces, WhiteSpaceIsTheUnicodeSet) {
  const std::string every = "\t\n\v\f\r \u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000";
  size_t leading = 0;
  EXPECT_EQ(trim_white_space(every + "x" + every, &leading), "x");
  EXPECT_EQ(leading, every.size());
  EXPECT_TRUE(is_blank_text(every));
  for (const char* not_space : {"\u200b", "\ufeff", "\u180e", "x"}) {
    EXPECT_FALSE(is_blank_text(not_space)) << not_space;
  }
}

TEST(TemplateBuilderPieces, Languages) {
  EXPECT_EQ(std::get<ExpressionLanguage>(parse_language_argument(std::nullopt)), ExpressionLanguage::Python);
  EXPECT_EQ(std::get<ExpressionLanguage>(parse_language_argument("javascript")), ExpressionLanguage::JavaScript);
  EXPECT_EQ(std::get<std::string>(parse_language_argument("")),
            "Unknown language: ''. Supported: python, js, php, go, rust");
  const std::pair<ExpressionLanguage, const char*> loops[] = {
      {ExpressionLanguage::Php, "PHP foreach loop variable extraction is not yet implemented"},
      {ExpressionLanguage::JavaScript, "JavaScript for-loop variable extraction is not yet implemented"},
      {ExpressionLanguage::Go,
       "Go for-loop variable extraction is not yet implemented. Expressions use Expr or CEL-Go syntax, not raw Go "
       "code."},
      {ExpressionLanguage::Rust,
       "Rust for-loop variable extraction is not yet implemented. Expressions use CEL-Rust, fasteval, or evalexpr "
       "syntax, not raw Rust code."},
  };
  for (const auto& [language, message] : loops) {
    EXPECT_EQ(std::get<std::string>(language_for(language)->extract_loop_variables("x in y")), message);
  }
}

TEST(TemplateBuilderPieces, PythonExpressionPositions) {
  const auto parsed = std::get<ParsedExpression>(language_for(ExpressionLanguage::Python)->parse_expression("x + x"));
  EXPECT_EQ(parsed.used, (std::vector<Token>{{"x", 0, 1, {1, 1}}, {"x", 4, 5, {1, 5}}}));
  const auto lone = std::get<ParsedExpression>(parse_python_expression("(y := a)\r+ b # c"));
  // A lone "\r" ends a line.
  EXPECT_EQ(lone.used, (std::vector<Token>{{"a", 6, 7, {1, 7}}, {"b", 11, 12, {2, 3}}}));
  EXPECT_EQ(lone.assigned, (std::vector<Token>{{"y", 1, 2, {1, 2}}}));
  EXPECT_EQ(lone.comments, (std::vector<Comment>{{{"# c", 13, 16, {2, 5}}, {" c", 14, 16, {2, 6}}}}));
}

// A simple expression or loop clause is answered without the reader: the
// same outcome as the reader gives (a trailing comment sends the text
// through it, and adds the comment).
TEST(TemplateBuilderPieces, SimpleTextsAnswerWhatTheReaderGives) {
  for (const std::string text :
       {"x", " row ", "\tflag\t ", "_", "__import__", "match", "type", "case", "x1", "print", "  __debug__",
        "item.title", " a.b.c ", "x._private.__class__", "a.match.type", "cards[0].title", "a[12][-3]",
        "a['k'].b[\"#{x}\"]", "m[k.j][ 0 ]", "a[b][b]", "\"%.2f\" % cards[0].price", "1 + x", "'a'+b",
        "a**b//c%d@e", "a<<b>>c&d|e^f", "a == b != c <= d >= e < f > g", "x-1", "context + variable",
        "a[-0]", "0", "999999999999999999", "''", "not a", "not  not a.b", "a and not b", "x is None",
        "x is not None", "a not in b", "a in b", "-a", "a - -b", "a < -1", "~a ** -b", "True", "None == x",
        "a or b and c", "+ a", "not -a", "a\tand\tb", " None "}) {
    ASSERT_TRUE(read_simple_python_expression(text).has_value()) << text;
    const auto simple = std::get<ParsedExpression>(parse_python_expression(text));
    const auto read = std::get<ParsedExpression>(parse_python_expression(text + " # c"));
    EXPECT_EQ(simple.used, read.used) << text;
    EXPECT_TRUE(simple.assigned.empty() && read.assigned.empty() && simple.comments.empty()) << text;
  }
  // Other keywords and literals, calls, misplaced `not`s and anything off one
  // line of ASCII go to the reader, valid or not.
  for (const char* text :
       {"for", "1x", "a b", "a.", ".a", "a..b", "a.for", "a.None", "a.1", "a . b", "None.a", "a [0]",
        "a[01]", "a[00]", "1.5", "1e3", "1j", "0x1", "1_0", "a[1_0]", "1 .real", "a[]", "a[0", "a[b[0]]", "a(b)",
        "a += b", "a = b", "a <> b", "a ! b", "a -> b", "a *** b", "a /// b", "a +", "a == not b", "- not a",
        "not", "a is not not b", "a not b", "a and", "a or-b", "a and(b)", "not(a)", "a[0]and b",
        "a is", "a not", "not a not b",
        "f'x'", "b'x'", "'''x'''", "'a' 'b'", "'a\\n'", "'\u00e9'", "'a", "a[x:y]", "a if b else c",
        "a\nb", "a\r+b", "\u00e9", "a.\u00e9", "9999999999999999999", "a[1.0]", "(a)",
        "a, b", "a;", "a\f", ""}) {
    EXPECT_FALSE(read_simple_python_expression(text).has_value()) << text;
  }
  EXPECT_FALSE(read_simple_python_expression(std::string(kSimpleTextLimit, 'a') + "a").has_value());
  // Prefixes and `**` nest, and the reader refuses a text nested too deep:
  // past a few dozen of them the reader answers.
  std::string powers = "a";
  for (int i = 0; i < 16; ++i) powers += "**-a";
  for (const std::string& text : {std::string(32, '-') + "a", powers}) {
    ASSERT_TRUE(read_simple_python_expression(text).has_value()) << text;
    EXPECT_EQ(std::get<ParsedExpression>(parse_python_expression(text)).used.size(),
              std::get<ParsedExpression>(parse_python_expression(text + " # c")).used.size());
  }
  for (const std::string& text : {std::string(33, '-') + "a", powers + "**a", std::string(202, '~') + "a"}) {
    EXPECT_FALSE(read_simple_python_expression(text).has_value()) << text;
  }
  EXPECT_TRUE(std::holds_alternative<std::string>(parse_python_expression(std::string(202, '-') + "a")));
  // A left-leaning chain costs the safe-expression check a level per step:
  // the shortcut answers a chain only as far as the check accepts it (or its
  // length allows) and leaves longer ones to the reader. Where every step
  // deepens the one path (sums, attribute chains, subscripts with
  // attributes) it answers right up to the limit: the next step is refused.
  for (const std::string step : {"+a", ".b", "[0].b", "-a.b", "[0]", "[-1]", ".b[k]", "[b.c]"}) {
    std::string text = "a";
    while (read_simple_python_expression(text + step).has_value()) text += step;
    EXPECT_EQ(parse_python_expression(text).index(), 0u) << step;
    if (step == "+a" || step == ".b" || step == "[0].b") {
      EXPECT_EQ(parse_python_expression(text + step).index(), 1u) << step;
    }
  }
  for (const std::string& clause : {"x in a" + repeat(".b", 178), "x in a" + repeat("[0]", 100) + repeat(".b", 78)}) {
    EXPECT_TRUE(read_simple_python_loop_clause(clause).has_value());
    EXPECT_FALSE(read_simple_python_loop_clause(clause + ".b").has_value());
    EXPECT_EQ(extract_python_loop_variables(clause + ".b").index(), 1u);
  }
  for (const char* text : {"a.", ".a", "a..b", "a.for", "a.None", "a.1", "a . b", "None.a", "a[01]", "1 .real",
                           "a +", "a <> b", "'a", "a[b[0]]", "a *** b", "a == not b", "- not a", "a is not not b",
                           "a[0]and b"}) {
    const auto simple = parse_python_expression(text);
    const auto read = parse_python_expression(std::string(text) + " # c");
    EXPECT_EQ(simple.index(), read.index()) << text;
    if (simple.index() == 0) {
      EXPECT_EQ(std::get<0>(simple).used, std::get<0>(read).used) << text;
    }
  }
  EXPECT_EQ(std::get<ParsedExpression>(parse_python_expression("\na")).used,
            (std::vector<Token>{{"a", 1, 2, {2, 1}}}));
}

TEST(TemplateBuilderPieces, SimpleLoopClausesAnswerWhatTheReaderGives) {
  for (const std::string clause : {"tag in cards[0].tags", " x in xs ", "x\tin\titems", "item in item.children",
                                   "context in variable", "k in d[k]", "row in rows['a'][-1]", "_ in a.b.c"}) {
    const std::optional<LoopVariables> simple = read_simple_python_loop_clause(clause);
    ASSERT_TRUE(simple.has_value()) << clause;
    const auto read = std::get<LoopVariables>(extract_python_loop_variables(clause + " # c"));
    EXPECT_EQ(simple->variables, read.variables) << clause;
    EXPECT_EQ(simple->used, read.used) << clause;
    EXPECT_TRUE(simple->comments.empty()) << clause;
  }
  for (const char* clause : {"x in", "in x", "x in x + y", "x in f(y)", "x, y in z", "x in y if x",
                             "x in y for z in x", "xin y", "x iny", "x in(y)", "for in x", "x in 'ab'", "x in y # c",
                             "x  y", "\u00e9 in x", ""}) {
    EXPECT_FALSE(read_simple_python_loop_clause(clause).has_value()) << clause;
  }
}

// Random texts over the pieces the shortcut reads (and a few it must not):
// whenever it answers, the reader gives the same names and accepts the text.
TEST(TemplateBuilderPieces, SimpleTextsAgreeWithTheReaderOnRandomTexts) {
  const std::vector<std::string> pieces = {
      "a", "b1", "_x", "in", "None", "for", "match", "context", ".", "[", "]", "0", "7", "01", "123", "-", "+",
      "*", "**", "/", "//", "%", "@", "<", ">", "=", "!", "<<", "&", "|", "^", "~", "'k'", "\"v\"", "'", "\"",
      "\\", " ", "\t", "(", ")", ",", ":", "1.5", "e", "j", "x_", "#",
      // the pieces of simple texts again, so that thousands of texts are simple
      "a", "b1", ".", "[", "]", "0", "7", " ", " + ", " % ", "'k'", "not ", " and ", " or ", " is ", " in ",
      " not ", "True", "not"};
  std::mt19937 random(20261213);
  size_t answered = 0;
  for (int round = 0; round < 100000; ++round) {
    std::string text;
    const size_t count = 1 + random() % 9;
    for (size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    const std::optional<ParsedExpression> simple = read_simple_python_expression(text);
    if (simple) {
      ++answered;
      const auto read = parse_python_expression(text + " # c");
      ASSERT_EQ(read.index(), 0u) << text;
      EXPECT_EQ(simple->used, std::get<ParsedExpression>(read).used) << text;
      EXPECT_TRUE(std::get<ParsedExpression>(read).assigned.empty()) << text;
    }
    const std::string clause = "v in " + text;
    if (const std::optional<LoopVariables> loop = read_simple_python_loop_clause(clause)) {
      const auto read = extract_python_loop_variables(clause + " # c");
      ASSERT_EQ(read.index(), 0u) << clause;
      EXPECT_EQ(loop->variables, std::get<LoopVariables>(read).variables) << clause;
      EXPECT_EQ(loop->used, std::get<LoopVariables>(read).used) << clause;
    }
  }
  EXPECT_GT(answered, 3000u);
}

// Every node's `contains_fills` equals a fresh fill collection of its body.
void expect_facts_match_collection(const Template& t) {
  std::vector<const Template*> pending{&t};
  while (!pending.empty()) {
    const Template* body = pending.back();
    pending.pop_back();
    for (const TemplateElement& element : body->elements) {
      const Node* node = element_node(element);
      if (node == nullptr) continue;
      if (const auto* with_body = std::get_if<NodeWithBody>(&node->value)) {
        EXPECT_EQ(with_body->contains_fills, !collect_fills(with_body->body.elements, false, false).empty())
            << with_body->start_tag.token.content;
        pending.push_back(&with_body->body);
      }
    }
  }
}

TEST(TemplateBuilderPieces, FillFactsMatchTheCollection) {
  for (const char* source : {
           "<c-card><c-if cond=\"1\"><c-for each=\"x in y\"><c-fill name=\"a\"/></c-for></c-if></c-card>",
           "<div><c-if cond=\"a\"><c-for each=\"x in y\"><p></p></c-for></c-if><c-else><c-for each=\"z in w\"/><c-empty/></c-else></div>",
           "<c-element is=\"p\"><c-if cond=\"z\"><c-fill name=\"default\"></c-fill></c-if></c-element><script>"
           "</script>",
       }) {
    BuildResult<Template> parsed = parse_template(source);
    ASSERT_TRUE(parsed.ok()) << source << "\n" << parsed.error().message;
    expect_facts_match_collection(parsed.value());
  }
  BuildResult<Template> in_loop = parse_template(
      "<c-card><c-for each=\"x in y\"><c-if cond=\"1\"><c-fill name=\"a\"/></c-if></c-for><c-fill name=\"b\"/>"
      "</c-card>");
  ASSERT_TRUE(in_loop.ok()) << in_loop.error().message;
  const Node& card = as_node(in_loop.value().elements[0]);
  const std::vector<CollectedFill> fills =
      collect_fills(std::get<NodeWithBody>(card.value).body.elements, false, false);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_TRUE(fills[0].in_loop && fills[0].nested);
  EXPECT_FALSE(fills[1].in_loop || fills[1].nested);
}

TEST(TemplateBuilderPieces, NativeEntryDefaults) {
  const char* source = "<div c-x=\"a\">{{ b }}</div>";
  BuildResult<Template> plain = parse_template(source);
  BuildResult<Template> python = parse_template(source, ExpressionLanguage::Python,
                                                std::make_shared<const UserTagRules>());
  ASSERT_TRUE(plain.ok() && python.ok());
  EXPECT_EQ(plain.value(), python.value());
  // The expression inside the `<div>` ends first, so its failure is the
  // one reported, not the start tag's.
  const BuildResult<Template> go = parse_template(source, ExpressionLanguage::Go);
  ASSERT_FALSE(go.ok());
  EXPECT_EQ(go.error().start, 16u);
}

// Only C++ callers can pass malformed UTF-8. Where it reaches an expression
// or a loop clause the parse fails with a clear message over the text;
// elsewhere the malformed bytes are characters of their own. Nothing aborts.
TEST(TemplateBuilderPieces, MalformedUtf8) {
  struct Case {
    std::string source;
    std::string_view message;
  };
  const Case rejected[] = {
      {"{{ a\xff }}", kMalformedExpressionText},
      {"{{ \"\xc3\" }}", kMalformedExpressionText},
      {"{{ a # \xe2\x82 }}", kMalformedExpressionText},
      {"{{ x#\x80\xed\xa0\x80'\xc3\xa9 }}", kMalformedExpressionText},
      {"<p c-x=\"b\xed\xa0\x80\"></p>", kMalformedExpressionText},
      {"<c-for each=\"x in y\xf0\x9f\"></c-for>", kMalformedExpressionText},
      {"<c-for each=\"x\xff in y\"></c-for>", kMalformedExpressionText},
      {"<c-card><c-fill name=\"s\" fallback=\"v\xff\">x</c-fill></c-card>",
       "<c-fill> fallback requires a valid Python identifier"},
  };
  for (const auto& [source, message] : rejected) {
    const BuildResult<Template> parsed = parse_template(source);
    ASSERT_FALSE(parsed.ok()) << source;
    EXPECT_NE(parsed.error().message.find(message), std::string::npos) << source << ": " << parsed.error().message;
  }
  const std::string accepted[] = {"a\xff b", "<p title=\"\xc3\">\x80</p>", "{# \xff #}", "<!-- \xe2 -->"};
  for (const std::string& source : accepted) EXPECT_TRUE(parse_template(source).ok()) << source;
}

// A parse's nodes and expressions live in its record arena, which stays as
// long as any of them: a node moved out of its tree is read after the tree
// is dropped (its used names hold the store that keeps the source), over
// several blocks of the arena, and a parse that fails drops the records it
// made.
TEST(TemplateBuilderPieces, ArenaRecordsOutliveTheirTree) {
  std::optional<TemplateElement> kept;
  {
    std::string source;
    for (int i = 0; i < 200; ++i) source += "<br/>{{ b }}";
    BuildResult<Template> parsed = parse_template(source + "<p>{{ a }}</p>");
    ASSERT_TRUE(parsed.ok());
    Template tree = parsed.take();
    kept.emplace(std::move(tree.elements.back()));
  }
  const Node* node = element_node(*kept);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node_start_tag(*node).name.content, "p");
  const Expr* expr = element_expr(std::get<NodeWithBody>(node->value).body.elements[0]);
  ASSERT_NE(expr, nullptr);
  EXPECT_EQ(expr->used_variables[0].content, "a");
  EXPECT_FALSE(parse_template("<p>{{ a }}<i>{{ b }}</p>").ok());
}

// An expression's and an attribute's own names show every name it reads,
// also those a loop binds and hides from the lists of its node and further
// out; a copy of the tree reads the same.
TEST(TemplateBuilderPieces, OwnNamesShowBoundNames) {
  BuildResult<Template> parsed = parse_template("<ul><li c-for=\"tag in tags\" c-title=\"tag + z\">{{ tag }}</li></ul>");
  ASSERT_TRUE(parsed.ok());
  const Template tree = parsed.take();
  const auto texts = [](const auto& tokens) {
    std::vector<std::string> out;
    for (const Token& token : tokens) out.emplace_back(token.content);
    return out;
  };
  using Texts = std::vector<std::string>;
  const Node& list = *element_node(tree.elements[0]);
  EXPECT_EQ(texts(node_used_variables(list)), (Texts{"tags", "z"}));
  const auto& item = std::get<NodeWithBody>(element_node(std::get<NodeWithBody>(list.value).body.elements[0])->value);
  EXPECT_EQ(texts(item.used_variables), (Texts{"tags", "z"}));
  EXPECT_EQ(texts(item.start_tag.attrs[0].used_variables), (Texts{"tags"}));
  EXPECT_EQ(texts(item.start_tag.attrs[1].used_variables), (Texts{"tag", "z"}));
  EXPECT_EQ(texts(element_expr(item.body.elements[0])->used_variables), (Texts{"tag"}));
  // Windows on the parse's one store, not lists of their own.
  const TreeStore* store = &*tree.used_variables.store();
  for (const HtmlAttr& attr : item.start_tag.attrs) EXPECT_EQ(&*attr.used_variables.store(), store);
  EXPECT_EQ(&*element_expr(item.body.elements[0])->used_variables.store(), store);
  const Template copy = clone_template(tree);
  EXPECT_TRUE(copy == tree);
}

}  // namespace
}  // namespace zarvo::template_parser
