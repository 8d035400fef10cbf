// Decoded values of string and bytes literals, escape errors with their
// ranges, Unicode names and aliases, lone surrogates, and implicit
// concatenation of decoded parts.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "parser_test_support.hpp"
#include "python_ast/debug_text.hpp"

namespace {

namespace ast = vesk::python_ast;

// The value of a plain string expression (joined) or a bytes expression
// (as chars); "<not a string>" for any other expression.
std::string value_of(const ast::PythonExpr& e) {
  if (const auto* s = e.as<ast::ExprStringLiteral>()) return std::string(s->value.text());
  if (const auto* b = e.as<ast::ExprBytesLiteral>()) {
    std::string out;
    // Adjacent literals are separate parts, so their bytes are appended in source order.
    // `std::get` expects each part of a bytes expression to be a bytes literal and throws
    // otherwise.
    for (const ast::StringPart& part : ast::string_parts(b->value)) {
      for (uint8_t byte : std::get<const ast::BytesLiteral*>(part.part)->value) out += static_cast<char>(byte);
    }
    return out;
  }
  return "<not a string>";
}

// `value` is a `std::string` because decoded text may contain NUL; such cases pass an explicit
// length, as a plain literal would be cut at the first NUL. `source` is a C string, so a NUL can
// only be written there as an escape.
struct DecodeCase {
  const char* source;
  std::string value;
  const char* error = "";  // the only error's display, or none
};

// Shared by the escape, name and surrogate suites below.
class PythonParserStringDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PythonParserStringDecode, DecodesLikePython) {
  const DecodeCase& c = GetParam();
  const auto parsed = parser_test::parse_expr(c.source);
  const std::vector<std::string> errors = parser_test::error_displays(parsed);
  if (*c.error == '\0') {
    // `errors.front()` is evaluated only when the check fails, and then the list has an entry;
    // gtest skips the streamed message on success.
    EXPECT_TRUE(errors.empty()) << c.source << ": " << errors.front();
  } else {
    // Has to be an ASSERT, since the next line reads the first element.
    ASSERT_EQ(errors.size(), 1u) << c.source;
    EXPECT_EQ(errors.front(), c.error) << c.source;
  }
  // Runs for the failing sources too: an error still leaves an expression in the tree, and its
  // value is part of what is tested.
  EXPECT_EQ(value_of(*parsed.expression()->body), c.value) << c.source;
}

// Octal escapes take at most three digits, so `\1234` is `\123` (`S`) followed by `4`. `\777` is
// 511, which is U+01FF in a string, but bytes keep the low eight bits: 0xFF, and 0x00 for `\400`.
// An error range marks the first character that does not fit, or is empty where a digit is
// missing: in `'\x4'` the closing quote sits at 4, giving 4..4. Only the faulty part loses its
// value, so `'ok' '\x4'` still yields `ok`.
INSTANTIATE_TEST_SUITE_P(
    Escapes, PythonParserStringDecode,
    ::testing::Values(
        DecodeCase{"'a\\\nb'", "ab"}, DecodeCase{"'a\\\r\nb'", "ab"}, DecodeCase{"'a\\\rb'", "ab"},
        DecodeCase{"'\\q'", "\\q"}, DecodeCase{"'\\8\\9'", "\\8\\9"}, DecodeCase{"'\\\\\\'\\\"'", "\\'\""},
        DecodeCase{"'\\a\\b\\f\\n\\r\\t\\v'", "\a\b\f\n\r\t\v"},
        DecodeCase{"'\\0\\12\\1234'", std::string("\0\nS4", 4)}, DecodeCase{"'\\777'", "\u01FF"},
        DecodeCase{"b'\\777\\400'", std::string("\xFF\x00", 2)}, DecodeCase{"'\\xff\\u00e9\\U0001F600'", "ÿé😀"},
        DecodeCase{"'\\xE9'", "é"}, DecodeCase{"b'\\x80\\u1234\\U00012345'", "\x80\\u1234\\U00012345"},
        DecodeCase{"'\\é'", "\\é"}, DecodeCase{"r'\\n'", "\\n"}, DecodeCase{"rb'\\x41'", "\\x41"},
        DecodeCase{"R'\\N{x}'", "\\N{x}"}, DecodeCase{"'abc", "abc", "missing closing quote in string literal at byte range 0..4"},
        DecodeCase{"'''a\"b\"\"c'''", "a\"b\"\"c"}, DecodeCase{"u'\\x41'", "A"},
        // Line breaks written as CR LF or CR read as LF (escaped ones stay).
        DecodeCase{"'''a\r\nb\rc\\r'''", "a\nb\nc\r"}, DecodeCase{"r'''a\r\n\\\r\nb'''", "a\n\\\nb"},
        DecodeCase{"b'''a\r\nb'''", "a\nb"}, DecodeCase{"rb'''\r'''", "\n"},
        // Errors empty the value.
        DecodeCase{"'\\x4'", "", "Got unexpected unicode at byte range 4..4"},
        DecodeCase{"'\\x4g'", "", "Got unexpected unicode at byte range 4..5"},
        DecodeCase{"'\\uzzzz'", "", "Got unexpected unicode at byte range 3..4"},
        DecodeCase{"'\\U00110000'", "", "Got unexpected unicode at byte range 11..11"},
        DecodeCase{"b'\\x'", "", "Got unexpected unicode at byte range 4..4"},
        DecodeCase{"b'é'", "", "bytes can only contain ASCII literal characters at byte range 2..4"},
        DecodeCase{"rb'é'", "", "bytes can only contain ASCII literal characters at byte range 3..5"},
        DecodeCase{"'ok' '\\x4'", "ok", "Got unexpected unicode at byte range 9..9"}));

// Letter case in names is ignored, but a leading space is not trimmed. For an unknown name the
// range covers the text between the braces: `NOPE` starts at 4, after the quote and `\N{`, and
// ends at 8. In bytes `\N` is no escape and stays as written.
INSTANTIATE_TEST_SUITE_P(
    Names, PythonParserStringDecode,
    ::testing::Values(
        DecodeCase{"'\\N{LATIN SMALL LETTER A}'", "a"}, DecodeCase{"'\\N{latin small letter a}'", "a"},
        DecodeCase{"'\\N{EM DASH}'", "—"}, DecodeCase{"'\\N{HANGUL SYLLABLE GA}'", "가"},
        DecodeCase{"'\\N{CJK UNIFIED IDEOGRAPH-4E00}'", "一"},
        // A correction alias that ICU knows, and aliases only the generated
        // table knows (control, abbreviation, alternate).
        DecodeCase{"'\\N{LATIN CAPITAL LETTER GHA}'", "\u01A2"}, DecodeCase{"'\\N{LINE FEED}'", "\n"},
        DecodeCase{"'\\N{lf}'", "\n"}, DecodeCase{"'\\N{NBSP}'", "\u00A0"}, DecodeCase{"'\\N{BOM}'", "\uFEFF"},
        DecodeCase{"'\\N{ZWSP}'", "\u200B"}, DecodeCase{"'\\N{NULL}'", std::string("\0", 1)},
        DecodeCase{"'\\N{NOPE}'", "", "Got unexpected unicode at byte range 4..8"},
        DecodeCase{"'\\N{<control-000A>}'", "", "Got unexpected unicode at byte range 4..18"},
        DecodeCase{"'\\N{ LATIN SMALL LETTER A}'", "", "Got unexpected unicode at byte range 4..25"},
        DecodeCase{"'\\N{}'", "", "Got unexpected unicode at byte range 4..4"},
        DecodeCase{"'\\Nx'", "", "Missing `{` in Unicode escape sequence at byte range 3..3"},
        DecodeCase{"'\\N{abc'", "", "Missing `}` in Unicode escape sequence at byte range 7..7"},
        DecodeCase{"b'\\N{DASH}'", "\\N{DASH}"}));

// Lone surrogates keep their code points, each in its own three-byte form,
// never joined into one astral character.
INSTANTIATE_TEST_SUITE_P(
    Surrogates, PythonParserStringDecode,
    ::testing::Values(DecodeCase{"'\\ud800'", "\xED\xA0\x80"}, DecodeCase{"'\\udfff'", "\xED\xBF\xBF"},
                      DecodeCase{"'\\ud83d\\ude00'", "\xED\xA0\xBD\xED\xB8\x80"},
                      DecodeCase{"'\\U0000d800x'", "\xED\xA0\x80x"}, DecodeCase{"'\\ud83d' '\\ude00'", "\xED\xA0\xBD\xED\xB8\x80"}));

// The part's range covers prefix and quotes, all five bytes of `u'\x'`. The `invalid` flag is what
// separates a value emptied by an error from a literal that really is empty, and the `u` prefix
// survives the error.
TEST(PythonParserStringDecode, InvalidPartKeepsRangeAndFlags) {
  const auto parsed = parser_test::parse_expr("u'\\x'");
  const auto& part = std::get<ast::StringLiteral>(parsed.expression()->body->as<ast::ExprStringLiteral>()->value.inner);
  EXPECT_EQ(part.range.to_debug_string(), "0..5");
  EXPECT_TRUE(part.flags.invalid());
  EXPECT_EQ(part.flags.prefix().kind, ast::StringLiteralPrefix::Kind::Unicode);
  EXPECT_TRUE(part.value.empty());
}

TEST(PythonParserStringDecode, DebugTextShowsSurrogatesAsCodePoints) {
  const auto parsed = parser_test::parse_expr("'\\ud83d\\ude00\\u0301\\xa0\\t\"'");
  const std::string text = ast::debug_expr(*parsed.expression()->body);
  EXPECT_NE(text.find(R"(value: "\u{d83d}\u{de00}\u{301}\u{a0}\t\"")"), std::string::npos) << text;
}

// Mixing bytes and text reports one error over the whole concatenation, 0..8, and not over the
// part that clashes. An expression still results, and its value holds only the text part's `b`.
TEST(PythonParserStringDecode, MixedConcatenationKeepsPlaceholders) {
  const auto bytes_mix = parser_test::parse_expr("b'a' 'b'");
  EXPECT_EQ(parser_test::error_displays(bytes_mix),
            std::vector<std::string>{"Bytes literal cannot be mixed with non-bytes literals at byte range 0..8"});
  EXPECT_EQ(value_of(*bytes_mix.expression()->body), "b");
  const auto all_bytes = parser_test::parse_expr("b'a\\x00' rb'\\n'");
  // The explicit length keeps the NUL inside the expected value: `a`, NUL, then a backslash and
  // `n`, which the raw part leaves undecoded. Each part is decoded by its own prefix before
  // joining.
  EXPECT_EQ(value_of(*all_bytes.expression()->body), std::string("a\0\\n", 4));
}

}  // namespace
