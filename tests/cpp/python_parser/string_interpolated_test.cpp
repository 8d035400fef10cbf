// f-strings and t-strings: elements, conversions, debug text, format specs,
// concatenation with plain strings, the recovery re-lexes of unclosed
// fields, error texts with ranges, and version notes.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "parser_test_support.hpp"
#include "python_ast/debug_text.hpp"

namespace {

namespace ast = vesk::python_ast;
namespace pp = vesk::python_parser;

// Checks how f-strings and t-strings parse, by printing the resulting tree as compact text and
// comparing it, together with the error texts, against table rows. The two element printers call
// each other, because a field's format spec holds elements of its own; this forward declaration
// lets the recursion compile. One printer above them joins the parts of an implicit concatenation,
// and the parameterised test feeds it each row. The later tests parse directly and look at what
// the compact text leaves out: string flags, byte ranges, debug text offsets and version notes.
void print_elements(std::string& out, const ast::NodeList<ast::InterpolatedStringElement>& elements);

// Elements as compact text: literals quoted as stored, fields as
// `{expr =[leading|expr|trailing] !r :[spec]}`.
void print_element(std::string& out, const ast::InterpolatedStringElement& element) {
  // The value goes out unescaped, so a quote, a line break or a lone surrogate's bytes appear raw
  // and expected texts must spell them that way. An empty literal still prints as two quotes,
  // which tells it apart from no literal at all.
  if (const auto* literal = std::get_if<ast::InterpolatedStringLiteralElement>(&element)) {
    out += '"';
    out += literal->value;
    out += '"';
    return;
  }
  const auto& field = std::get<ast::InterpolatedElement>(element);
  out += '{';
  parser_test::sexpr(out, *field.expression);
  // The three slices are printed with bars between them, so whitespace stays visible: `{ x = }`
  // gives a leading space, then `x`, then ` = `.
  if (field.debug_text) {
    out += fmt::format(" =[{}|{}|{}]", field.debug_text->leading(), field.debug_text->expression(),
                       field.debug_text->trailing());
  }
  // The cast prints the enumerator's own value as a character, so the expected `!r`, `!s` and `!a`
  // hold only while the enumerators carry those letters' codes.
  if (field.conversion != ast::ConversionFlag::None) out += fmt::format(" !{}", static_cast<char>(field.conversion));
  // A null spec and an empty one are different trees: `{x}` prints no spec, while `{x:}` prints `
  // :[]`.
  if (field.format_spec != nullptr) {
    out += " :[";
    print_elements(out, field.format_spec->elements);
    out += ']';
  }
  out += '}';
}

void print_elements(std::string& out, const ast::NodeList<ast::InterpolatedStringElement>& elements) {
  for (uint32_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += ' ';
    print_element(out, elements[i]);
  }
}

// The parts of an f-string or t-string expression: `f(...)`, `t(...)` and
// plain literal parts as `"text"`, separated by ` + `.
std::string print_parts(const ast::PythonExpr& e) {
  std::string out;
  for (const ast::StringPart& part : ast::string_parts(e)) {
    // An empty output can stand for "first part" because every branch below writes something, even
    // for an empty string: `f''` prints `f()`.
    if (!out.empty()) out += " + ";
    // The variant holds pointers to the parts, so get_if yields a pointer to a pointer and each
    // branch dereferences twice.
    if (const auto* const* s = std::get_if<const ast::StringLiteral*>(&part.part)) {
      out += fmt::format("\"{}\"", (*s)->value);
    } else if (const auto* const* f = std::get_if<const ast::FString*>(&part.part)) {
      out += "f(";
      print_elements(out, (*f)->elements);
      out += ')';
    } else if (const auto* const* t = std::get_if<const ast::TString*>(&part.part)) {
      out += "t(";
      print_elements(out, (*t)->elements);
      out += ')';
    } else {
      out += "<bytes>";
    }
  }
  return out;
}

// One row of the tables: the source, the printed parts and the full list of error texts in order.
// Leaving out the errors asserts that there are none, not that they are ignored.
struct FieldCase {
  const char* source;
  const char* parts;
  std::vector<std::string> errors = {};
};

class PythonParserInterpolated : public ::testing::TestWithParam<FieldCase> {};

// Parts are compared even when errors are expected, which pins down the tree that recovery leaves
// behind. Both checks are non-fatal, so a row that fails on its tree still reports its errors.
TEST_P(PythonParserInterpolated, ParsesElementsAndErrors) {
  const FieldCase& c = GetParam();
  const auto parsed = parser_test::parse_expr(c.source);
  EXPECT_EQ(print_parts(*parsed.expression()->body), c.parts) << c.source;
  EXPECT_EQ(parser_test::error_displays(parsed), c.errors) << c.source;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, PythonParserInterpolated,
    ::testing::Values(
        FieldCase{"f'a{x}b'", R"(f("a" {x} "b"))"}, FieldCase{"f''", "f()"},
        FieldCase{"f'{x!r}' f'{x!s}' f'{x!a}'", "f({x !r}) + f({x !s}) + f({x !a})"},
        FieldCase{"f'a{x!r:>{w}}b'", R"(f("a" {x !r :[">" {w}]} "b"))"},
        FieldCase{"f'{x:{y}>10}'", R"(f({x :[{y} ">10"]}))"}, FieldCase{"f'{x:}'", "f({x :[]})"},
        FieldCase{"f'{x:=10}'", R"(f({x :["=10"]}))"}, FieldCase{"f'{(x:=10)}'", "f({Named(x! Int(10))})"},
        FieldCase{"f'{x = }'", "f({x =[|x| = ]})"}, FieldCase{"f'{ x = }'", "f({x =[ |x| = ]})"},
        FieldCase{"f'{x=!r:^9}'", R"(f({x =[|x|=] !r :["^9"]}))"},
        FieldCase{"f'{(a)=}'", "f({a =[(|a|)=]})"},
        FieldCase{"f'{{a}}'", R"(f("{a}"))"}, FieldCase{"f'}}{{'", R"(f("}{"))"},
        FieldCase{"f'\\{x}'", R"(f("\" {x}))"}, FieldCase{"f'\\}}'", R"(f("\}"))"},
        FieldCase{"rf'\\{x}\\n'", R"(f("\" {x} "\n"))"}, FieldCase{"rf'\\N{x}'", R"(f("\N" {x}))"},
        FieldCase{"f'\\N{EM DASH}{x}\\t'", "f(\"—\" {x} \"\t\")"},
        FieldCase{"f'\\ud800{x}'", "f(\"\xED\xA0\x80\" {x})"},
        FieldCase{"f'''a\r\n{x}\r'''", "f(\"a\n\" {x} \"\n\")"},
        FieldCase{"f'{f\"{x}\"}'", "f({FString})"}, FieldCase{"f'{x, *y}'", "f({Tuple[x *y]})"},
        FieldCase{"f'{yield}'", "f({Yield(_)})"},
        FieldCase{"'a' f'{b}' 'c'", R"("a" + f({b}) + "c")"}, FieldCase{"t'a' t'{b}'", R"(t("a") + t({b}))"},
        FieldCase{"t'{x!r:>3}'", R"(t({x !r :[">3"]}))"},
        FieldCase{"f'\\x4{x}'", R"(f("" {x}))", {"Got unexpected unicode at byte range 5..5"}}));

// Rows where recovery must still give a tree. In the first, the refused field is the fourth `{`,
// at byte 11, yet `d` stays in the tree; three levels pass without an error. An unknown conversion
// such as `!z` is dropped from the field, while `! r` is reported at the space, 5..6, and keeps
// its `r`. For `f'{x'` the error covers the closing quote, 4..5.
INSTANTIATE_TEST_SUITE_P(
    Errors, PythonParserInterpolated,
    ::testing::Values(
        // A field inside three nested format specs is refused, as CPython's
        // tokenizer refuses it; a string nested in a field counts afresh.
        FieldCase{"f'{a:{b:{c:{d}}}}'", R"(f({a :[{b :[{c :[{d}]}]}]}))",
                  {"f-string: expressions nested too deeply at byte range 11..12"}},
        FieldCase{"t'{a:{b:{c:{d}}}}'", R"(t({a :[{b :[{c :[{d}]}]}]}))",
                  {"t-string: expressions nested too deeply at byte range 11..12"}},
        FieldCase{"f'{a:{b:{c}}}' f'{a:{f\"{b:{c:{d}}}\"}}'", R"(f({a :[{b :[{c}]}]}) + f({a :[{FString}]}))"},
        FieldCase{"f'{x!z}'", "f({x})", {"f-string: invalid conversion character at byte range 5..6"}},
        FieldCase{"f'{x!ab}'", "f({x})", {"f-string: invalid conversion character at byte range 5..7"}},
        FieldCase{"f'{x! r}'",
                  "f({x !r})",
                  {"f-string: conversion type must come right after the exclamation mark at byte range 5..6"}},
        FieldCase{"f'{x!1}'", "f({x})", {"f-string: invalid conversion character at byte range 5..6"}},
        FieldCase{"t'{x!}'", "t({x})", {"t-string: invalid conversion character at byte range 5..6"}},
        // The lambda's colon opens a format spec, so the body is missing and
        // the rest of the field is spec text.
        FieldCase{"f'{lambda x: x}'",
                  R"(f({Lambda(Params([][x] []) <missing>)} " x"))",
                  {"Expected an expression at byte range 12..14",
                   "f-string: lambda expressions are not allowed without parentheses at byte range 3..12",
                   "f-string: expecting `}` at byte range 12..14",
                   "Expected an element of or the end of the f-string at byte range 14..15"}},
        FieldCase{"f'{(lambda x: x)}'", "f({Lambda(Params([][x] []) x)})"},
        // The quote after an unclosed field is the string's end, not a new
        // string: the missing-quote error is dropped.
        FieldCase{"f'{x'", "f({x})", {"f-string: expecting `}` at byte range 4..5"}},
        FieldCase{"f'{x!r'", "f({x !r})", {"f-string: expecting `}` at byte range 6..7"}},
        FieldCase{"f'{x:y'", R"(f({x :["y"]}))", {"f-string: expecting `}` at byte range 6..7"}},
        FieldCase{"f'abc", R"(f("abc"))",
                  {"f-string: unterminated string at byte range 2..5", "Expected FStringEnd, found newline at byte range 5..5"}},
        FieldCase{"f'a}b'", R"(f("a" "b"))", {"f-string: single `}` is not allowed at byte range 3..4"}},
        FieldCase{"f'{}'", "f({<missing>})", {"Expected an expression at byte range 3..4"}}));

// Separates two kinds of broken string: one whose closing quote is absent, and one whose field is
// unclosed but whose quote is there. Only the first sets the flag.
TEST(PythonParserInterpolated, UnclosedStringFlag) {
  const auto parsed = parser_test::parse_expr("f'abc");
  const auto* fstring = parsed.expression()->body->as<ast::ExprFString>();
  ASSERT_NE(fstring, nullptr);
  // Getting the single-part alternative throws if the value were a concatenation, so this also
  // asserts that the string has one part.
  const auto& part = std::get<ast::FString>(std::get<ast::FStringPart>(fstring->value.inner));
  EXPECT_TRUE(part.flags.unclosed());
  const auto closed = parser_test::parse_expr("f'{x'");
  const auto& closed_part =
      std::get<ast::FString>(std::get<ast::FStringPart>(closed.expression()->body->as<ast::ExprFString>()->value.inner));
  EXPECT_FALSE(closed_part.flags.unclosed());
  // The text is five bytes long, so the range shows that the closing quote was taken into the
  // string.
  EXPECT_EQ(closed_part.range.to_debug_string(), "0..5");
}

TEST(PythonParserInterpolated, DebugTextRendering) {
  const auto parsed = parser_test::parse_expr("f'{ x = }'");
  const std::string text = ast::debug_expr(*parsed.expression()->body);
  EXPECT_NE(text.find(R"(debug_text: Some(DebugText { leading: " ", expression: "x", trailing: " = " }))"),
            std::string::npos)
      << text;
  const auto* fstring = parsed.expression()->body->as<ast::ExprFString>();
  const auto& part = std::get<ast::FString>(std::get<ast::FStringPart>(fstring->value.inner));
  const auto& field = std::get<ast::InterpolatedElement>(part.elements[0]);
  // These offsets count from the start of the debug text, just after the `{`, and not from the
  // source. The text is ` x = `, so `x` is 1..2 there, although it stands at 4..5 in the source.
  EXPECT_EQ(field.debug_text->expression_start, 1u);
  EXPECT_EQ(field.debug_text->expression_end, 2u);
  EXPECT_EQ(field.range.to_debug_string(), "2..9");
}

TEST(PythonParserInterpolated, FormatSpecRanges) {
  const auto parsed = parser_test::parse_expr("f'{x:>{w}}'");
  const auto& part = std::get<ast::FString>(
      std::get<ast::FStringPart>(parsed.expression()->body->as<ast::ExprFString>()->value.inner));
  const auto& field = std::get<ast::InterpolatedElement>(part.elements[0]);
  // The field's range takes in both braces, while the spec's runs from after the colon to before
  // the closing brace: `>{w}` is 5..9 inside 2..10.
  EXPECT_EQ(field.range.to_debug_string(), "2..10");
  EXPECT_EQ(field.format_spec->range.to_debug_string(), "5..9");
  const auto empty = parser_test::parse_expr("f'{x:}'");
  const auto& empty_field = std::get<ast::InterpolatedElement>(
      std::get<ast::FString>(std::get<ast::FStringPart>(empty.expression()->body->as<ast::ExprFString>()->value.inner))
          .elements[0]);
  // An empty spec still has a position, the empty range right after the colon.
  EXPECT_EQ(empty_field.format_spec->range.to_debug_string(), "5..5");
}

// Returns each version note as a kind and payload pair, in recorded order. Ranges are appended to
// the caller's list, which is never cleared here, so a caller reusing a list must clear it between
// calls.
std::vector<std::pair<int, int>> notes(std::string_view source, std::vector<std::string>* ranges = nullptr) {
  const auto parsed = parser_test::parse_expr(source);
  std::vector<std::pair<int, int>> out;
  for (const auto& note : parsed.version_notes) {
    out.emplace_back(note.kind, note.payload);
    if (ranges != nullptr) ranges->push_back(note.range.to_debug_string());
  }
  return out;
}

TEST(PythonParserInterpolated, VersionNotes) {
  using Notes = std::vector<std::pair<int, int>>;
  std::vector<std::string> ranges;
  // Each t-string of a concatenation gets a note of its own, with its own range.
  EXPECT_EQ(notes("t'a' t'b'", &ranges), (Notes{{19, 0}, {19, 0}}));
  EXPECT_EQ(ranges, (std::vector<std::string>{"0..4", "5..9"}));
  ranges.clear();
  // The note points at the first reused quote, byte 5; with the other quote character, as two
  // checks below, there is no note.
  EXPECT_EQ(notes("f'{d['k']}'", &ranges), (Notes{{12, 3}}));
  EXPECT_EQ(ranges, std::vector<std::string>{"5..6"});
  EXPECT_EQ(notes("f'{d[\"k\"]}'"), Notes{});
  ranges.clear();
  EXPECT_EQ(notes("f'{\"\\n\"}'", &ranges), (Notes{{12, 0}}));
  EXPECT_EQ(ranges, std::vector<std::string>{"4..5"});
  // The field holds both a comment and a line break, but only the comment is noted, as the string
  // is triple-quoted. The single-quoted case below is noted for its line break.
  EXPECT_EQ(notes("f'''{x # c\n}'''"), (Notes{{12, 1}}));
  EXPECT_EQ(notes("f'{x\n}'"), (Notes{{12, 2}}));
  // Only the part before the format spec is scanned.
  EXPECT_EQ(notes("f'{x:\\n}'"), Notes{});
}

}  // namespace
