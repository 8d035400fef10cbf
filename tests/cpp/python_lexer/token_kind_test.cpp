// Token kind numbering, names, display texts, classes and error messages.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "python_parser/parse_error.hpp"
#include "python_parser/token.hpp"
#include "python_parser/token_kind.hpp"

namespace vesk::python_parser {
namespace {

using K = PythonTokenKind;

// Gives the number of an error kind, which the message test below needs to recognise `Lexical`
// inside a numeric loop.
constexpr unsigned to_underlying_error(ParseErrorKind kind) { return static_cast<unsigned>(kind); }

// Spot checks rather than a full list: inserting or removing a kind shifts the numbers of those
// behind it, so a change shows at the next anchor. `And` to `Yield` spans 67 to 101, and the loops
// further down depend on such runs being contiguous.
TEST(PythonLexerTokenKind, NumbersFollowTheBuildOrder) {
  const std::pair<K, int> cases[] = {
      {K::Name, 0},     {K::Comment, 12},  {K::Newline, 13}, {K::EndOfFile, 17}, {K::Question, 18},
      {K::Lpar, 20},    {K::Rpar, 21},     {K::Comma, 25},   {K::Ellipsis, 66},  {K::And, 67},
      {K::False, 80},   {K::Yield, 101},   {K::Case, 102},   {K::Type, 105},     {K::Unknown, 106},
  };
  for (const auto& [kind, number] : cases) {
    EXPECT_EQ(to_underlying(kind), number) << token_kind_name(kind);
  }
}

// The name is the identifier used in the stream dumps, so renaming a kind also breaks the expected
// texts there. The display text is for messages: source text in backticks where a kind has one,
// otherwise a phrase such as `end of file` or the plain name. The differing capitals in
// `CircumFlex` and `CircumflexEqual` are part of the names.
TEST(PythonLexerTokenKind, NamesAndDisplayTexts) {
  const struct {
    K kind;
    std::string_view name;
    std::string_view display;
  } cases[] = {
      {K::Lpar, "Lpar", "`(`"},
      {K::Name, "Name", "name"},
      {K::EndOfFile, "EndOfFile", "end of file"},
      {K::FStringStart, "FStringStart", "FStringStart"},
      {K::TStringEnd, "TStringEnd", "TStringEnd"},
      {K::IpyEscapeCommand, "IpyEscapeCommand", "IPython escape command"},
      {K::NonLogicalNewline, "NonLogicalNewline", "NonLogicalNewline"},
      {K::CircumFlex, "CircumFlex", "`^`"},
      {K::CircumflexEqual, "CircumflexEqual", "`^=`"},
      {K::DoubleStarEqual, "DoubleStarEqual", "`**=`"},
      {K::Rarrow, "Rarrow", "`->`"},
      {K::And, "And", "`and`"},
      {K::None, "None", "`None`"},
      {K::Nonlocal, "Nonlocal", "`nonlocal`"},
      {K::Match, "Match", "`match`"},
      {K::Unknown, "Unknown", "Unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(token_kind_name(c.kind), c.name);
    EXPECT_EQ(token_kind_display(c.kind), c.display);
  }
  // Every operator and keyword displays its source text in backticks, and
  // no two kinds share a name.
  std::set<std::string_view> names;
  // Casting each number back to a kind relies on the values running from 0 to the count without
  // holes.
  for (unsigned i = 0; i < kPythonTokenKindCount; ++i) {
    const auto kind = static_cast<K>(i);
    // `insert` reports false in `second` if the name is already in the set, which is how a
    // duplicate is found.
    EXPECT_TRUE(names.insert(token_kind_name(kind)).second) << token_kind_name(kind);
    // Question to Type, 18 to 105, is the stretch of operators and keywords. Kinds outside it,
    // such as `Name` or `Unknown`, are left out because their display is not a quoted source text.
    if (i >= to_underlying(K::Question) && i <= to_underlying(K::Type)) {
      EXPECT_EQ(token_kind_display(kind), "`" + std::string(token_kind_source_text(kind)) + "`");
    }
  }
}

// Compares neighbours with a strict less-than, so a repeated keyword fails like a misplaced one.
TEST(PythonLexerTokenKind, KeywordsAreAlphabeticalIgnoringCase) {
  // Stops before `Yield` because each step also reads `i + 1`. The soft keywords start a new run:
  // `case`, number 102, follows `yield`, number 101, and would break the order.
  for (unsigned i = to_underlying(K::And); i < to_underlying(K::Yield); ++i) {
    std::string a(token_kind_source_text(static_cast<K>(i)));
    std::string b(token_kind_source_text(static_cast<K>(i + 1)));
    // Folding is needed for `False`, `None` and `True`, since in ASCII capitals sort before small
    // letters and `False` would come before `except`. The cast to `unsigned char` matters because
    // `tolower` is undefined for negative values other than EOF.
    for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_LT(a, b);
  }
}

TEST(PythonLexerTokenKind, Classes) {
  // `match` belongs to both groups because its role depends on what follows: it can open a match
  // statement or be a plain name, as in `match = 1`. A caller that tests just one group would miss
  // the other reading.
  EXPECT_TRUE(is_simple_statement_start(K::Match));
  EXPECT_TRUE(is_compound_statement_start(K::Match));
  // A `case` clause stands inside a `match` block and does not open a statement of its own.
  EXPECT_FALSE(is_compound_statement_start(K::Case));
  // Soft keywords can be ordinary names, so they may begin an expression.
  EXPECT_TRUE(is_expression_start(K::Type));
  EXPECT_TRUE(is_expression_start(K::Lazy));
  EXPECT_FALSE(is_expression_start(K::Rpar));
  EXPECT_TRUE(is_simple_statement_start(K::Pass));
  EXPECT_FALSE(is_expression_start(K::Pass));
  // `@` begins a decorator, which comes ahead of a function or class definition.
  EXPECT_TRUE(is_statement_start(K::At));
  EXPECT_TRUE(is_keyword(K::And));
  EXPECT_TRUE(is_keyword(K::Type));
  // The two negative checks sit right at the edges of the keyword range: `Ellipsis` is 66, just
  // before `And` at 67, and `Unknown` is 106, just after `Type` at 105. An off-by-one in either
  // bound shows here.
  EXPECT_FALSE(is_keyword(K::Ellipsis));
  EXPECT_FALSE(is_keyword(K::Unknown));
  EXPECT_TRUE(is_soft_keyword(K::Lazy));
  EXPECT_FALSE(is_soft_keyword(K::Yield));
  EXPECT_TRUE(is_trivia(K::Comment));
  // A logical `Newline` must reach the parser, so it may not be skipped along with comments.
  EXPECT_FALSE(is_trivia(K::Newline));
  EXPECT_TRUE(is_range_neutral(K::Semi));
  EXPECT_FALSE(is_range_neutral(K::Comma));
}

TEST(PythonLexerTokenKind, RawStringIsBothRawFlags) {
  // 0x0C0 is 0x040 plus 0x080, one bit for each letter case of the prefix.
  EXPECT_EQ(PythonTokenFlags::RAW_STRING, 0x0C0);
  PythonTokenFlags flags(PythonTokenFlags::F_STRING | PythonTokenFlags::RAW_STRING_LOWERCASE);
  EXPECT_TRUE(flags.is_raw());
  EXPECT_TRUE(flags.is_interpolated());
  // `contains` asks for both bits, and a string has just the one for the case it was written in.
  // Code that wants to know whether a string is raw therefore has to use `is_raw`, not
  // `contains(RAW_STRING)`.
  EXPECT_FALSE(flags.contains(PythonTokenFlags::RAW_STRING));
}

// Checks fixed texts that need no payload, together with the range suffix that `display` adds. The
// second half compares the messages with one another, so a text copied to a new kind without a
// change is caught.
TEST(PythonLexerErrorText, EveryFixedParseErrorMessage) {
  const TextRange range(TextSize(4), TextSize(5));
  const std::pair<ParseErrorKind, std::string_view> cases[] = {
      {ParseErrorKind::ExpectedIndexOrSlice, "Expected index or slice expression"},
      {ParseErrorKind::UnderscoreTarget, "cannot use '_' as a target"},
      {ParseErrorKind::VarParameterWithDefault, "Parameter with `*` or `**` cannot have default value"},
      {ParseErrorKind::ExpectedKeywordParameter, "Expected one or more keyword parameter after `*` separator"},
      {ParseErrorKind::IpythonEscapeOutsideIpython, "IPython escape commands are only allowed in `Mode::Ipython`"},
      {ParseErrorKind::ExpectedExpression, "Expected an expression"},
      {ParseErrorKind::TooDeeplyNested, "Source is too deeply nested"},
  };
  for (const auto& [kind, message] : cases) {
    EXPECT_EQ(PythonParseError::simple(kind, range).display(), std::string(message) + " at byte range 4..5");
  }
  // Every kind but the three that show their payload alone has a message
  // of its own.
  std::set<std::string_view> messages;
  // Starts at 2 to leave out the first two kinds and skips `Lexical` by name. If kinds are
  // reordered, this start value has to follow.
  for (unsigned i = 2; i < kParseErrorKindCount; ++i) {
    if (i == to_underlying_error(ParseErrorKind::Lexical)) {
      continue;
    }
    const auto& text = parse_error_kind_text(static_cast<ParseErrorKind>(i));
    EXPECT_TRUE(messages.insert(text.message).second) << text.name;
  }
}

// Messages that are assembled from arguments. `message_text` gives the bare text, while `display`
// appends the range, which is printed even when empty, as in 7..7. Token kinds inside a message
// use their display text, so a comma appears in backticks and a name as the word `name`.
TEST(PythonLexerErrorText, PayloadMessages) {
  const TextRange range(TextSize(7), TextSize(7));
  EXPECT_EQ(PythonParseError::expected_token(K::Comma, K::Name, range).display(),
            "Expected `,`, found name at byte range 7..7");
  EXPECT_EQ(PythonParseError::expected_token(K::Rpar, K::Newline, TextRange(TextSize(3), TextSize(4))).display(),
            "Expected `)`, found newline at byte range 3..4");
  EXPECT_EQ(PythonParseError::unexpected_token_after_async(K::Class, range).message_text(),
            "Expected `def`, `with` or `for` to follow `async`, found `class`");
  EXPECT_EQ(PythonParseError::duplicate_keyword_argument("a", range).message_text(),
            "Duplicate keyword argument \"a\"");
  EXPECT_EQ(PythonParseError::duplicate_keyword_argument("a\"\\\t\xCC\x81\xC2\xA0\xC3\xA9", range).message_text(),
            "Duplicate keyword argument \"a\\\"\\\\\\t\\u{301}\\u{a0}\xC3\xA9\"");
  EXPECT_EQ(PythonParseError::message("free text", range).message_text(), "free text");
  EXPECT_EQ(PythonParseError::static_message("fixed text", range).message_text(), "fixed text");
  // The same inner kinds serve f-strings and t-strings; the factory used decides the prefix.
  EXPECT_EQ(PythonParseError::fstring(InterpolatedStringErrorKind::BareLambda, range).message_text(),
            "f-string: lambda expressions are not allowed without parentheses");
  EXPECT_EQ(PythonParseError::tstring(InterpolatedStringErrorKind::ExpectingCloseBrace, range).message_text(),
            "t-string: expecting `}`");
}

// Each text is checked on the lexical error itself and again after wrapping it in a parse error,
// where it must come through unchanged apart from the range.
TEST(PythonLexerErrorText, LexicalMessages) {
  const TextRange range(TextSize(0), TextSize(1));
  const std::pair<LexicalErrorKind, std::string_view> cases[] = {
      {LexicalErrorKind::UnexpectedString, "Got unexpected string"},
      {LexicalErrorKind::MissingClosingQuote, "missing closing quote in string literal"},
      {LexicalErrorKind::UnexpectedUnicode, "Got unexpected unicode"},
      {LexicalErrorKind::MissingUnicodeOpenBrace, "Missing `{` in Unicode escape sequence"},
      {LexicalErrorKind::MissingUnicodeCloseBrace, "Missing `}` in Unicode escape sequence"},
      {LexicalErrorKind::UnindentMismatch, "unindent does not match any outer indentation level"},
      {LexicalErrorKind::NonAsciiBytes, "bytes can only contain ASCII literal characters"},
      {LexicalErrorKind::MissingNewlineAfterContinuation, "Expected a newline after line continuation character"},
      {LexicalErrorKind::UnexpectedEof, "unexpected EOF while parsing"},
  };
  for (const auto& [kind, message] : cases) {
    EXPECT_EQ(LexicalError::simple(kind, range).message(), message);
    EXPECT_EQ(PythonParseError::from_lexical(LexicalError::simple(kind, range)).display(),
              std::string(message) + " at byte range 0..1");
  }
  // `simple` takes just a kind and a range. Kinds whose message depends on more need a further
  // field set afterwards: `character` here, `interpolated` or `text` below.
  LexicalError token = LexicalError::simple(LexicalErrorKind::UnexpectedToken, range);
  token.character = U'\u00A0';
  // The character is held as a code point and written as UTF-8, so U+00A0 becomes the bytes C2 A0.
  EXPECT_EQ(token.message(), "Got unexpected token \xC2\xA0");
  LexicalError fstring = LexicalError::simple(LexicalErrorKind::FStringError, range);
  // Names the inner message; the prefix `f-string: ` comes from the outer kind, as the t-string
  // case below shows with its own.
  fstring.interpolated = InterpolatedStringErrorKind::UnterminatedString;
  EXPECT_EQ(PythonParseError::from_lexical(fstring).display(), "f-string: unterminated string at byte range 0..1");
  LexicalError tstring = LexicalError::simple(LexicalErrorKind::TStringError, range);
  tstring.interpolated = InterpolatedStringErrorKind::NewlineInFormatSpec;
  EXPECT_EQ(tstring.message(), "t-string: newlines are not allowed in format specifiers when using single quotes");
  LexicalError free = LexicalError::simple(LexicalErrorKind::FreeText, range);
  // For free text the message is the field itself. The lexer gives this same text for the number
  // `1._5`.
  free.text = "Invalid Syntax";
  EXPECT_EQ(PythonParseError::from_lexical(free).message_text(), "Invalid Syntax");
}

TEST(PythonLexerErrorText, InterpolatedAndClauseTexts) {
  // Listed in the order of the enum's numbers, because the loop uses the same index for both. A
  // new kind needs its text at the matching place, as the loop bound comes from the enum's count.
  const std::string_view interpolated[] = {
      "expecting `}`",
      "invalid conversion character",
      "single `}` is not allowed",
      "unterminated string",
      "unterminated triple-quoted string",
      "lambda expressions are not allowed without parentheses",
      "conversion type must come right after the exclamation mark",
      "newlines are not allowed in format specifiers when using single quotes",
  };
  for (unsigned i = 0; i < kInterpolatedStringErrorKindCount; ++i) {
    EXPECT_EQ(interpolated_string_error_message(static_cast<InterpolatedStringErrorKind>(i)), interpolated[i]);
  }
  // The noun differs by construct: `if` is a statement, `finally` a clause, and a function
  // definition is described in words without backticks.
  EXPECT_EQ(clause_display(Clause::If), "`if` statement");
  EXPECT_EQ(clause_display(Clause::FunctionDef), "function definition");
  EXPECT_EQ(clause_display(Clause::Finally), "`finally` clause");
}

}  // namespace
}  // namespace vesk::python_parser
