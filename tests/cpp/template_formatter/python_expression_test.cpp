// Python expressions re-laid out inside templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "formatter_test_support.hpp"
#include "python_ast/comparable.hpp"
#include "python_parser/lexer.hpp"
#include "template_formatter/content/content_formatting.hpp"
#include "template_formatter/content/python_expression.hpp"
#include "template_formatter/format_and_verify.hpp"

namespace zarvo::template_formatter {
namespace {

TEST(TemplateFormatterPython, Expressions) {
  struct Case {
    const char* text;
    uint64_t width;
    const char* newline;
    const char* expected;
  };
  const Case cases[] = {
      {"a+b", 80, "\n", "a + b"},
      {"(a + b)", 80, "\n", "a + b"},
      {"a+b  # fmt: skip", 80, "\n", "a+b  # fmt: skip"},
      {"f(aaaa, bbbb, cccc)", 0, "\r\n", "f(\n  aaaa,\n  bbbb,\n  cccc,\n)"},
      {"[1,2]", 80, "\r", "[1, 2]"},
      // Read as the template parser reads them, inside parentheses.
      {" a", 80, "\n", "a"},
      {"\ta", 80, "\n", "a"},
      {"a\n   and b", 80, "\n", "a and b"},
      {"a\n+ b  # sum\n", 80, "\n", "a + b  # sum"},
      {"  f(x)\n  [0]", 80, "\r\n", "f(x)[0]"},
      {"aaaa\n and bbbb\n and cccc", 0, "\n", "(\n  aaaa\n  and bbbb\n  and cccc\n)"},
  };
  for (const Case& c : cases) {
    auto result = format_python_expression(c.text, c.width, c.newline);
    ASSERT_TRUE(result.ok()) << c.text << ": " << result.error().message;
    EXPECT_EQ(result.value().text, c.expected) << c.text;
  }
  auto invalid = format_python_expression("a b", 80, "\n");
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().kind, FormatErrorKind::Invariant);
  EXPECT_TRUE(invalid.error().message.starts_with(
      "Zarvo accepted a Python expression that the formatter provider rejected: "))
      << invalid.error().message;
}

// An expression is read inside the template parser's parentheses: its
// tokens are the text's own, ended as a text parsed alone ends, and a
// refusal points into the text.
TEST(TemplateFormatterPython, ReadAsTheTemplateParserReads) {
  namespace pp = vesk::python_parser;
  using K = pp::PythonTokenKind;
  const auto kinds = [](const pp::PythonTokens& tokens) {
    std::vector<K> out;
    for (const pp::PythonToken& token : tokens) out.push_back(token.kind);
    return out;
  };
  auto blank = read_template_expression(" a");
  ASSERT_TRUE(blank.ok());
  EXPECT_EQ(kinds(blank.value().tokens), (std::vector<K>{K::Name, K::Newline}));
  EXPECT_EQ(blank.value().tokens[0].range, vesk::TextRange(vesk::TextSize(1), vesk::TextSize(2)));
  EXPECT_EQ(blank.value().tokens[1].range, vesk::TextRange::empty_at(vesk::TextSize(2)));

  auto broken = read_template_expression("a  # c\n+ b");
  ASSERT_TRUE(broken.ok());
  EXPECT_EQ(kinds(broken.value().tokens),
            (std::vector<K>{K::Name, K::Comment, K::NonLogicalNewline, K::Plus, K::Name, K::Newline}));
  EXPECT_EQ(collect_expression_comments("a  # c\n+ b", broken.value().tokens),
            (std::vector<PythonCommentPlace>{{"c", "Name:a", true, "Plus:+"}}));

  // A text that parses alone has the tokens and tree of that parse.
  for (const char* text : {"a + b", "f(x,  # c\n  y)", "'#' if a else\\\n b", "x  # end"}) {
    auto read = read_template_expression(text);
    auto alone = pp::parse_python_expression(text);
    ASSERT_TRUE(read.ok() && alone.ok()) << text;
    EXPECT_EQ(read.value().tokens, alone.value().tokens) << text;
    using vesk::python_ast::ComparableExpr;
    EXPECT_TRUE(ComparableExpr::eq(ComparableExpr::from_expr_by_value(*read.value().expression()->body),
                                   ComparableExpr::from_expr_by_value(*alone.value().expression()->body)))
        << text;
  }

  auto refused = read_template_expression("a b");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().range, vesk::TextRange(vesk::TextSize(2), vesk::TextSize(3)));
  EXPECT_FALSE(read_template_expression("a\n)").ok());
}

// A layout that would place a comment elsewhere is not taken: the value
// stays as written.
TEST(TemplateFormatterPython, ALayoutThatMovesACommentIsNotTaken) {
  for (const char* text : {"badge  # note\n.label", "[i for i in  # note\n s]"}) {
    auto formatted = format_python_expression(text, 80, "\n");
    ASSERT_TRUE(formatted.ok()) << text;
    EXPECT_TRUE(formatted.value().stays) << text;
    EXPECT_EQ(formatted.value().text, text);
    auto relaid = relayout_python_expression(text, 80, "\n");
    ASSERT_TRUE(relaid.ok()) << text;
    EXPECT_FALSE(relaid.value().has_value()) << text;
  }
  auto clause = format_loop_clause("x  # note\n in y", 80, "\n");
  ASSERT_TRUE(clause.ok());
  EXPECT_FALSE(clause.value().has_value());
}

// A candidate with the tokens of the text as written is proven by them
// alone; anything that could parse differently is not.
TEST(TemplateFormatterPython, SameTokens) {
  struct Case {
    const char* written;
    const char* candidate;
    bool same;
  };
  const Case cases[] = {
      {"a+b", "a + b", true},
      {"(a\n+ b)", "(a + b)", true},
      {"f(x  # note\n)", "f(x)", true},  // comments are compared apart
      {"a + b", "a - b", false},
      {"a + b", "(a + b)", false},
      {"a + b", "a\n+ b", false},                // a line break outside brackets
      {"0XFF", "0xFF", false},                    // another spelling
      {"f\"{x = }\"", "f\"{x=}\"", false},  // debug text keeps its blanks
      {"a", "a $", false},                        // no clean lex
  };
  for (const Case& c : cases) {
    auto written = vesk::python_parser::parse_python_expression(c.written);
    ASSERT_TRUE(written.ok()) << c.written;
    EXPECT_EQ(tokens_if_same(c.written, written.value().tokens, c.candidate).has_value(), c.same) << c.candidate;
  }
}

TEST(TemplateFormatterPython, DedentBlock) {
  EXPECT_EQ(dedent_block("\n\n    a\n      b\n\n    c\n\n"), "a\n  b\n\nc");
  // Indentation counts bytes of blanks and tabs.
  EXPECT_EQ(dedent_block("  a\r\n\tb"), " a\nb");
  EXPECT_EQ(dedent_block("   \n  x"), " \nx");
}

TEST(TemplateFormatterPython, InTemplates) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"<p>{{a+b}}</p>", "<p>{{ a + b }}</p>"},
      // Right after its parent's ">": indented by the parent's column.
      {"<p>{{ value # note\n}}</p>", "<p>{{\n  value  # note\n}}</p>"},
      // Elsewhere: by the indentation of its line.
      {"<div>\n  <p>x {{ value # note\n}}</p></div>", "<div>\n  <p>x {{\n    value  # note\n  }}</p>\n</div>"},
      {"<p>{{ a  # fmt: skip\n}}</p>", "<p>{{ a  # fmt: skip\n}}</p>"},
      {"{# fmt: off #}<p>{{a+b}}</p>", "{# fmt: off #}<p>{{a+b}}</p>"},
      {"<pre>{{a+b}}</pre>", "<pre>{{a+b}}</pre>"},
      // At column 90 with 10 characters after it the budget is 0.
      {std::string(86, ' ') + "<b>{{ f(aaaa, bbbb) }}" + std::string(5, 'x') + "</b>",
       std::string(86, ' ') + "<b>{{\n" + std::string(88, ' ') + "f(\n" + std::string(90, ' ') + "aaaa,\n" +
           std::string(90, ' ') + "bbbb,\n" + std::string(88, ' ') + ")\n" + std::string(86, ' ') + "}}" +
           std::string(5, 'x') + "</b>"},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::run(c.input), c.output) << c.input;
}

}  // namespace
}  // namespace zarvo::template_formatter

namespace zarvo::template_formatter {
namespace {

TEST(TemplateFormatterPython, AttributeValues) {
  struct Case {
    std::string input;
    std::string output;
  };
  const std::string long_fields = "alpha_field, beta_field as b, gamma_field, delta_field, **everything_else";
  const Case cases[] = {
      {"<c-for each=\"i   in   items\">x</c-for>", "<c-for each=\"i in items\">x</c-for>"},
      {"<ul><li c-for=\"i  in  items\">x</li></ul>", "<ul><li c-for=\"i in items\">x</li></ul>"},
      // A clause with a pragma stays; its line break breaks the tag.
      {"<ul><li c-for=\"i in items  # fmt: skip\n\">x</li></ul>",
       "<ul><li\n  c-for=\"i in items  # fmt: skip\n\"\n>x</li></ul>"},
      {"<c-card><c-fill name=\"x\" data=\"{ a,  b as c, **r }\">y</c-fill></c-card>",
       "<c-card><c-fill name=\"x\" data=\"{a, b as c, **r}\">y</c-fill></c-card>"},
      // The tag breaks for an item longer than 50; at the start of its
      // parent's body it indents from the parent's column, and its values
      // are laid out there: 78 and 93 characters fit.
      {"<c-card><c-fill name=\"x\" data=\"{" + long_fields + "}\">y</c-fill></c-card>",
       "<c-card><c-fill\n  name=\"x\"\n  data=\"{" + long_fields + "}\"\n>y</c-fill></c-card>"},
      {"<c-card><c-fill name=\"x\" data=\"{epsilon_field, " + long_fields + "}\">y</c-fill></c-card>",
       "<c-card><c-fill\n  name=\"x\"\n  data=\"{epsilon_field, " + long_fields + "}\"\n>y</c-fill></c-card>"},
      // Deeper, the value breaks at the tag's indentation.
      {"<div>\n  <c-card><c-fill name=\"x\" data=\"{epsilon_field, zeta_field, " + long_fields +
           "}\">y</c-fill></c-card>\n</div>",
       "<div>\n  <c-card><c-fill\n    name=\"x\"\n    data=\"{\n      epsilon_field,\n      zeta_field,\n      alpha_field,\n"
       "      beta_field as b,\n      gamma_field,\n      delta_field,\n      **everything_else,\n    }\"\n  >y</c-fill>"
       "</c-card>\n</div>"},
      {"<my-card c-value=\"a+b\"></my-card>", "<my-card c-value=\"a + b\"></my-card>"},
      // An unquoted value that would gain a blank keeps its text.
      {"<my-card c-value=a+b></my-card>", "<my-card c-value=a+b></my-card>"},
      {"<p #c-key=\"item . id\">x</p>", "<p #c-key=\"item.id\">x</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::run(c.input), c.output) << c.input;
}

}  // namespace
}  // namespace zarvo::template_formatter

namespace zarvo::template_formatter {
namespace {

// Lines that start inside a string literal are part of its value: they are
// never indented, cut or counted for the common indentation.
TEST(TemplateFormatterPython, MultiLineStrings) {
  const TextWithStringLines dedented = dedent_code_lines("\n    a(\n      '''x\n y'''\n    )\n", std::vector<uint64_t>{19});
  EXPECT_EQ(dedented.text, "a(\n  '''x\n y'''\n)");
  EXPECT_EQ(dedented.string_lines, std::vector<uint64_t>{10});

  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"<p>{{ \"\"\"a\n    b\"\"\" }}</p>", "<p>{{\n  \"\"\"a\n    b\"\"\"\n}}</p>"},
      {"<div>\r\n  <p>x {{ f('''a\r\n b''',y) }}</p>\r\n</div>",
       "<div>\r\n  <p>x {{\r\n    f(\r\n      '''a\r\n b''',\r\n      y,\r\n    )\r\n  }}</p>\r\n</div>"},
      {"<ul><li c-for=\"x  in  '''a\n    b'''\">y</li></ul>",
       // A value over several lines breaks its tag.
       "<ul><li\n  c-for=\"x in '''a\n    b'''\"\n>y</li></ul>"},
      {"<my-card c-value=\"g( '''a\n b''' )\"></my-card>", "<my-card\n  c-value=\"g('''a\n b''')\"\n></my-card>"},
  };
  for (const Case& c : cases) {
    auto result = format_and_verify(c.input);
    ASSERT_TRUE(result.ok()) << c.input << ": " << error_text(result.error());
    EXPECT_EQ(result.value(), c.output) << c.input;
    auto again = format_and_verify(result.value());
    EXPECT_TRUE(again.ok() && again.value() == result.value()) << c.input;
  }
}

}  // namespace
}  // namespace zarvo::template_formatter

namespace zarvo::template_formatter {
namespace {

// Parentheses around the whole expression are layout: a comment keeps its
// place when the formatter adds or drops them. An expression that opens
// with a comment stays as written.
TEST(TemplateFormatterPython, CommentsPastWrappingParentheses) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"<p>{{ a + \"\"\"one\n    two\"\"\" # end\n }}</p>",
       "<p>{{\n  (\n    a\n    + \"\"\"one\n    two\"\"\"  # end\n  )\n}}</p>"},
      {"<p>{{ (a + b  # end\n) }}</p>", "<p>{{\n  a + b  # end\n}}</p>"},
      {"<p>{{ # first\nvalue }}</p>", "<p>{{ # first\nvalue }}</p>"},
  };
  for (const Case& c : cases) {
    auto result = format_and_verify(c.input);
    ASSERT_TRUE(result.ok()) << c.input << ": " << error_text(result.error());
    EXPECT_EQ(result.value(), c.output) << c.input;
  }
}

namespace shortcut {

// A small deterministic generator of one-line expressions: canonical ones
// and near misses (a blank too many or too few, a trailing comma).
class Expressions {
 public:
  explicit Expressions(uint64_t seed) : state_(seed) {}

  std::string next() {
    std::string out = expression(3);
    if (pick(6) == 0) perturb(out);
    return out;
  }

 private:
  size_t pick(size_t n) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<size_t>((state_ >> 33) % n);
  }

  std::string operand(int depth) {
    static const char* const kAtoms[] = {"a", "b1", "None", "True", "0", "42", "'s'", "\"d\"", "''", "\"it's\"",
                                         "007", "'\\n'", "u'x'", "1.5", "0xff"};
    std::string out = kAtoms[pick(std::size(kAtoms))];
    static const char* const kUnary[] = {"-", "+", "~", "not "};
    if (pick(6) == 0) out = kUnary[pick(std::size(kUnary))] + out;
    for (size_t n = pick(3); n > 0; --n) {
      switch (pick(7)) {
        case 0: out += ".x"; break;
        case 1: out += "[0]"; break;
        case 2: out += "[" + (depth > 0 ? expression(depth - 1) : std::string("i")) + "]"; break;
        case 3: out += "()"; break;
        case 4: out += "(" + (depth > 0 ? expression(depth - 1) : std::string("a")) + ")"; break;
        case 5: out += "(a, k=-1)"; break;
        default: out += "[1, 2]"; break;
      }
    }
    return out;
  }

  std::string expression(int depth) {
    static const char* const kBinary[] = {" + ",  " - ",  " * ",  " / ",  " // ", " % ",  " | ",    " & ",
                                          " ^ ",  " << ", " >> ", " @ ",  " < ",  " > ",  " == ",   " != ",
                                          " <= ", " >= ", " and ", " or ", " in ", " is ", " is not ", " ** "};
    std::string out = operand(depth);
    for (size_t n = pick(3); n > 0; --n) out += kBinary[pick(std::size(kBinary))] + operand(depth);
    if (depth > 0 && pick(8) == 0) out += " if " + operand(depth - 1) + " else " + operand(depth - 1);
    return out;
  }

  void perturb(std::string& text) {
    const size_t at = pick(text.size() + 1);
    switch (pick(3)) {
      case 0: text.insert(at, " "); break;
      case 1: if (at < text.size() && text[at] == ' ') text.erase(at, 1); break;
      default: if (const size_t close = text.find(')'); close != std::string::npos) text.insert(close, ","); break;
    }
  }

  uint64_t state_;
};

}  // namespace shortcut

// A canonical line that fits is what the formatter prints: generated
// expressions and loop clauses at the narrowest width the shortcut takes
// and at a wide one, beside the formatter's own road.
TEST(TemplateFormatterPython, CanonicalLinesMatchTheFormatter) {
  namespace pp = vesk::python_parser;
  shortcut::Expressions generator(7);
  size_t taken = 0;
  for (int i = 0; i < 1500; ++i) {
    const std::string text = generator.next();
    pp::ParseResult parsed = pp::parse_python_expression(text);
    if (!parsed.ok()) continue;
    if (!is_canonical_line(text, parsed.value().tokens, false)) continue;
    ++taken;
    for (const uint64_t width : {static_cast<uint64_t>(text.size() + 3), std::max<uint64_t>(text.size() + 3, 100)}) {
      auto formatted = format_expression_through_formatter(text, parsed.value(), width, "\n");
      ASSERT_TRUE(formatted.ok()) << text;
      const size_t first = text.find_first_not_of(' ');
      EXPECT_EQ(formatted.value().text, text.substr(first, text.find_last_not_of(' ') + 1 - first)) << "width " << width;
      EXPECT_TRUE(formatted.value().string_lines.empty()) << text;
    }
  }
  EXPECT_GT(taken, 250u);

  // A text that parses inside parentheses (as the template parser reads it)
  // is laid out alike whether its canonical line is known from its tokens
  // alone or from its parse.
  size_t accepted = 0;
  for (int i = 0; i < 600; ++i) {
    const std::string text = generator.next();
    if (!pp::parse_python_expression("(" + text + ")").ok()) continue;
    ++accepted;
    for (const uint64_t width : {static_cast<uint64_t>(text.size() + 3), uint64_t{100}}) {
      auto fast = relayout_accepted_expression(text, width, "\n");
      auto slow = relayout_python_expression(text, width, "\n");
      ASSERT_EQ(fast.ok(), slow.ok()) << text;
      if (!fast.ok()) continue;
      ASSERT_EQ(fast.value().has_value(), slow.value().has_value()) << text;
      if (fast.value()) {
        EXPECT_EQ(fast.value()->text, slow.value()->text) << text;
      }
    }
  }
  EXPECT_GT(accepted, 300u);

  size_t clauses = 0;
  for (int i = 0; i < 150; ++i) {
    std::string target = i % 3 == 0 ? "k, v" : "x";
    const std::string clause = target + " in " + generator.next() + (i % 4 == 0 ? " if x.ok" : "");
    for (const uint64_t budget : {static_cast<uint64_t>(clause.size() + 13), std::max<uint64_t>(clause.size() + 13, 100)}) {
      auto fast = format_loop_clause(clause, budget, "\r\n", true);
      auto slow = format_loop_clause(clause, budget, "\r\n", false);
      auto accepted_fast = format_loop_clause(clause, budget, "\r\n", true, true);
      ASSERT_EQ(fast.ok(), slow.ok()) << clause;
      // Tokens alone stand for a parse only of a clause the template
      // parser accepts.
      if (pp::parse_python_expression("(None for " + clause + "\n)").ok()) {
        ASSERT_EQ(accepted_fast.ok(), fast.ok()) << clause;
        if (fast.ok()) {
          ASSERT_EQ(accepted_fast.value().has_value(), fast.value().has_value()) << clause;
          if (fast.value()) {
            EXPECT_EQ(accepted_fast.value()->text, fast.value()->text) << clause;
          }
        }
      }
      if (!fast.ok()) continue;
      ASSERT_TRUE(fast.value().has_value() && slow.value().has_value()) << clause;
      clauses += fast.value()->text == clause;
      EXPECT_EQ(fast.value()->text, slow.value()->text) << clause << " budget " << budget;
      EXPECT_EQ(fast.value()->string_lines, slow.value()->string_lines) << clause;
    }
  }
  EXPECT_GT(clauses, 50u);
}

// A plain line's tokens are the lexer's, less the empty line end: on
// generated expressions and on near misses of every character class it
// leaves to the lexer.
TEST(TemplateFormatterPython, PlainLinesLexAsTheLexer) {
  namespace pp = vesk::python_parser;
  const auto same_as_lexer = [](const std::string& text) {
    PlainLine plain;
    if (!lex_plain_line(text, plain)) return false;
    pp::LexedSource lexed = pp::lex_source(text, pp::Mode::Expression);
    EXPECT_TRUE(lexed.errors.empty()) << text;
    while (!lexed.tokens.empty() && lexed.tokens.back().range.is_empty() &&
           (lexed.tokens.back().kind == pp::PythonTokenKind::Newline ||
            lexed.tokens.back().kind == pp::PythonTokenKind::EndOfFile)) {
      lexed.tokens.pop_back();
    }
    EXPECT_EQ(std::vector<pp::PythonToken>(plain.view().begin(), plain.view().end()), lexed.tokens) << text;
    return true;
  };
  shortcut::Expressions generator(11);
  size_t plain = 0;
  for (int i = 0; i < 800; ++i) plain += same_as_lexer(generator.next());
  EXPECT_GT(plain, 150u);
  for (const char* text : {"a  ==  b", "x<=y>=z", "a<<b>>c", "a!=b", "a//b", "f(k=v)", "'#:{'", "\"it's\"", "_",
                           "print", "None.x", "a.if", "'a''b'", "x if y else z", "not a is not b", "~a @ b ^ c"}) {
    EXPECT_TRUE(same_as_lexer(text)) << text;
  }
  // Left to the lexer.
  for (const char* text : {"a**b", "a+=b", "a<<=b", "a//=b", "a->b", "a<>b", "a===b", "1.5", ".5", "1e5", "1_0", "1j",
                           "0x1f", "007", "1'a'", "u'x'", "'''a'''", "'a\\'b'", "'\t'", "'\xc3\xa9'", "caf\xc3\xa9",
                           "a\tb", "a\nb", "f(x)  # c", "a[1:2]", "{a}", "...", "a..b", "lambda: 1", "match", "type", "lazy", "a.as",
                           "await x", "a;b", "'unclosed"}) {
    PlainLine unused;
    EXPECT_FALSE(lex_plain_line(text, unused)) << text;
  }
}

// What the shortcut leaves to the formatter: anything it might respell,
// regroup or break.
TEST(TemplateFormatterPython, CanonicalLineRefusals) {
  namespace pp = vesk::python_parser;
  for (const char* text : {"f(a,)", "a**b", "(a)", "[a]", "a[1:2]", "U'x'", "0XFF", ".5", "'a\\'b'", "a not in b",
                           "lambda: 1", "{a: b}", "f(*a)", "a  + b", "a +b", "\"a\" \"b\"", "a, b", "f(a)  # c",
                           "x if y else\tz", "café", "- -a", "f (a)", "a . b", "'''a'''", "00"}) {
    pp::ParseResult parsed = pp::parse_python_expression(text);
    if (!parsed.ok()) continue;
    EXPECT_FALSE(is_canonical_line(text, parsed.value().tokens, false)) << text;
  }
  for (const char* text : {"cards[0].title", "\"%.2f\" % cards[0].price", "not a.b(c=-1) is not None", "a[-1]",
                           "x if y else f(z)[0].w"}) {
    pp::ParseResult parsed = pp::parse_python_expression(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_TRUE(is_canonical_line(text, parsed.value().tokens, false)) << text;
  }
}

}  // namespace
}  // namespace zarvo::template_formatter
