// Message tables of every syntax-error kind and the display of an error.
//
// The three tables below are indexed by kind number. A message template
// holds at most one "{}", filled by `write_message` with the kind's payload:
// a token kind's display text, an interpolated-string sub-message, a
// character or a quoted name. The display form adds " at byte range " and
// the range as "start..end" in decimal.
#include "python_parser/parse_error.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <utility>

#include "python_parser/cursor.hpp"

namespace vesk::python_parser {

namespace {

// Rows are looked up by enum value, so a new kind must be inserted at the same position here and
// in `ParseErrorKind`. Rows with an empty message belong to kinds whose text comes wholly from the
// payload, and `write_message` handles those before its default case. `ExpectedToken` has two
// holes, filled from left to right.
constexpr ErrorKindText kParseErrorKinds[] = {
    {"Message", ""},
    {"StaticMessage", ""},
    {"ExpectedIndexOrSlice", "Expected index or slice expression"},
    {"GlobalWithoutNames", "Global statement must have at least one name"},
    {"NonlocalWithoutNames", "Nonlocal statement must have at least one name"},
    {"DeleteWithoutTargets", "Delete statement must have at least one target"},
    {"ImportWithoutNames", "Expected one or more symbol names after import"},
    {"EmptyTypeParameterList", "Type parameter list cannot be empty"},
    {"UnparenthesizedNamedExpr", "Unparenthesized named expression cannot be used here"},
    {"UnparenthesizedTuple", "Unparenthesized tuple expression cannot be used here"},
    {"UnparenthesizedGenerator", "Unparenthesized generator expression cannot be used here"},
    {"MisplacedLambda", "Lambda expression cannot be used here"},
    {"MisplacedYield", "Yield expression cannot be used here"},
    {"MisplacedStarred", "Starred expression cannot be used here"},
    {"MisplacedStarPattern", "Star pattern cannot be used here"},
    {"UnderscoreTarget", "cannot use '_' as a target"},
    {"ParameterAfterVarKeyword", "Parameter cannot follow var-keyword parameter"},
    {"NonDefaultAfterDefault", "Parameter without a default cannot follow a parameter with a default"},
    {"VarParameterWithDefault", "Parameter with `*` or `**` cannot have default value"},
    {"DuplicateKeywordArgument", "Duplicate keyword argument {}"},
    {"InvalidAssignmentTarget", "Invalid assignment target"},
    {"InvalidNamedTarget", "Assignment expression target must be an identifier"},
    {"InvalidAnnotatedTarget", "Invalid annotated assignment target"},
    {"InvalidAugmentedTarget", "Invalid augmented assignment target"},
    {"InvalidDeleteTarget", "Invalid delete target"},
    {"PositionalAfterKeyword", "Positional argument cannot follow keyword argument"},
    {"PositionalAfterKeywordUnpacking", "Positional argument cannot follow keyword argument unpacking"},
    {"IterableUnpackingAfterKeywordUnpacking", "Iterable argument unpacking cannot follow keyword argument unpacking"},
    {"UnpackingInComprehension", "Iterable unpacking cannot be used in a comprehension"},
    {"SimpleStatementsOnSameLine", "Simple statements must be separated by newlines or semicolons"},
    {"CompoundAfterSimpleStatement", "Compound statements are not allowed on the same line as simple statements"},
    {"ExpectedKeywordParameter", "Expected one or more keyword parameter after `*` separator"},
    {"ExpectedRealNumber", "Expected a real number in complex literal pattern"},
    {"ExpectedImaginaryNumber", "Expected an imaginary number in complex literal pattern"},
    {"ExpectedExpression", "Expected an expression"},
    {"ExpectedToken", "Expected {}, found {}"},
    {"UnexpectedIndentation", "Unexpected indentation"},
    {"UnexpectedTokenAfterAsync", "Expected `def`, `with` or `for` to follow `async`, found {}"},
    {"IpythonEscapeOutsideIpython", "IPython escape commands are only allowed in `Mode::Ipython`"},
    {"TrailingExpressionToken", "Unexpected token at the end of an expression"},
    {"FStringError", "f-string: {}"},
    {"TStringError", "t-string: {}"},
    {"Lexical", ""},
    {"TooDeeplyNested", "Source is too deeply nested"},
};
// This catches a missing or extra row, but not two rows in the wrong order, which would compile
// and show the wrong message.
static_assert(std::size(kParseErrorKinds) == kParseErrorKindCount);

// Indexed by `LexicalErrorKind`. The two interpolated-string rows repeat the templates of the
// parse-level table, so such an error reads the same whether the lexer or the parser recorded it.
constexpr ErrorKindText kLexicalErrorKinds[] = {
    {"UnexpectedString", "Got unexpected string"},
    {"MissingClosingQuote", "missing closing quote in string literal"},
    {"UnexpectedUnicode", "Got unexpected unicode"},
    {"MissingUnicodeOpenBrace", "Missing `{` in Unicode escape sequence"},
    {"MissingUnicodeCloseBrace", "Missing `}` in Unicode escape sequence"},
    {"UnindentMismatch", "unindent does not match any outer indentation level"},
    {"UnexpectedToken", "Got unexpected token {}"},
    {"FStringError", "f-string: {}"},
    {"TStringError", "t-string: {}"},
    {"NonAsciiBytes", "bytes can only contain ASCII literal characters"},
    {"MissingNewlineAfterContinuation", "Expected a newline after line continuation character"},
    {"UnexpectedEof", "unexpected EOF while parsing"},
    {"FreeText", ""},
};
static_assert(std::size(kLexicalErrorKinds) == kLexicalErrorKindCount);

// These texts are fragments: they are put into the hole of an "f-string: {}" or "t-string: {}"
// template, which supplies the start of the message.
constexpr ErrorKindText kInterpolatedStringErrorKinds[] = {
    {"ExpectingCloseBrace", "expecting `}`"},
    {"InvalidConversion", "invalid conversion character"},
    {"SingleCloseBrace", "single `}` is not allowed"},
    {"UnterminatedString", "unterminated string"},
    {"UnterminatedTripleQuotedString", "unterminated triple-quoted string"},
    {"BareLambda", "lambda expressions are not allowed without parentheses"},
    {"ConversionNotAfterBang", "conversion type must come right after the exclamation mark"},
    {"NewlineInFormatSpec", "newlines are not allowed in format specifiers when using single quotes"},
    {"NestedTooDeeply", "expressions nested too deeply"},
};
static_assert(std::size(kInterpolatedStringErrorKinds) == kInterpolatedStringErrorKindCount);

// The index runs along each row and then on to the next, four entries to a row, so `Clause::Case`
// (8) is the first entry of the third row.
constexpr std::string_view kClauses[] = {
    "`if` statement",      "`else` clause",     "`elif` clause", "`for` statement",
    "`with` statement",    "`class` definition", "`while` statement", "function definition",
    "`case` block",        "`try` statement",   "`except` clause", "`finally` clause",
};
static_assert(std::size(kClauses) == kClauseCount);

// Appends `message` with each "{}" replaced by the next of `fills`.
template <typename... Fill>
void fill_template(std::string& out, std::string_view message, const Fill&... fills) {
  // Copies the text before the next hole, lets the fill append straight to `out`, then drops both
  // from the front of `message`. There must be a hole for every fill: without one, `find` gives
  // `npos` and `hole + 2` wraps around. Filled text is not searched again, so a payload that
  // itself contains "{}" comes out unchanged.
  const auto fill_one = [&](const auto& fill) {
    const size_t hole = message.find("{}");
    out.append(message.substr(0, hole));
    fill(out);
    message.remove_prefix(hole + 2);
  };
  (fill_one(fills), ...);
  // What is left after the last hole; with "Expected {}, found {}" this is empty.
  out.append(message);
}

// Decides by Unicode general category. The ASCII space needs its own test because it is a space
// separator, a category that is otherwise rejected; a no-break space (U+00A0) is therefore
// unprintable here.
bool is_printable(char32_t c) {
  if (c == U' ') {
    return true;
  }
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
      return false;
    default:
      return true;
  }
}

// Writes the code point in lowercase hex without leading zeros.
void append_hex_escape(std::string& out, char32_t c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u{";
  int shift = 28;
  while (shift > 0 && ((c >> shift) & 0xF) == 0) {
    shift -= 4;
  }
  for (; shift >= 0; shift -= 4) {
    out += kDigits[(c >> shift) & 0xF];
  }
  out += '}';
}

// Shared by the lexical and the parse-level kinds. With the f-string template and
// `ExpectingCloseBrace` it appends "f-string: expecting `}`".
void write_interpolated(std::string& out, std::string_view prefix_template, InterpolatedStringErrorKind kind) {
  fill_template(out, prefix_template,
                [&](std::string& sink) { sink.append(interpolated_string_error_message(kind)); });
}

}  // namespace

// The reference points into a table with static storage, so callers may keep it. The index is not
// checked, so `kind` must be one of the declared enumerators; the same holds for the lookups
// below.
const ErrorKindText& parse_error_kind_text(ParseErrorKind kind) {
  return kParseErrorKinds[static_cast<uint8_t>(kind)];
}
const ErrorKindText& lexical_error_kind_text(LexicalErrorKind kind) {
  return kLexicalErrorKinds[static_cast<uint8_t>(kind)];
}
const ErrorKindText& interpolated_string_error_kind_text(InterpolatedStringErrorKind kind) {
  return kInterpolatedStringErrorKinds[static_cast<uint8_t>(kind)];
}
std::string_view interpolated_string_error_message(InterpolatedStringErrorKind kind) {
  return interpolated_string_error_kind_text(kind).message;
}
std::string_view clause_display(Clause clause) { return kClauses[static_cast<uint8_t>(clause)]; }

void append_quoted_debug_text(std::string& out, std::string_view text) {
  out += '"';
  size_t offset = 0;
  while (offset < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) {
      ++offset;
      switch (byte) {
        case '\t': out += "\\t"; continue;
        case '\r': out += "\\r"; continue;
        case '\n': out += "\\n"; continue;
        case '\\': out += "\\\\"; continue;
        case '"': out += "\\\""; continue;
        case '\0': out += "\\0"; continue;
        default: break;
      }
      if (is_printable(byte)) {
        out += static_cast<char>(byte);
      } else {
        append_hex_escape(out, byte);
      }
      continue;
    }
    const DecodedChar decoded = decode_utf8(text, offset);
    const bool extends = decoded.code_point >= 0x300 &&
                         u_hasBinaryProperty(static_cast<UChar32>(decoded.code_point), UCHAR_GRAPHEME_EXTEND);
    if (!decoded.valid || extends || !is_printable(decoded.code_point)) {
      // The code point of an invalid sequence is not used; the replacement character stands in for
      // it.
      append_hex_escape(out, decoded.valid ? decoded.code_point : U'\uFFFD');
    } else {
      out.append(text.substr(offset, decoded.length));
    }
    // The loop advances only by this length, so `decode_utf8` has to report at least one byte for
    // invalid input too.
    offset += decoded.length;
  }
  out += '"';
}

// Appends to `out` without clearing it, which lets callers build a longer line around the message.
// Only the payload field that belongs to `kind` is read.
void LexicalError::write_message(std::string& out) const {
  const std::string_view message = lexical_error_kind_text(kind).message;
  switch (kind) {
    case LexicalErrorKind::UnexpectedToken:
      // The character is encoded as UTF-8 and not escaped or quoted: for a dollar sign the text is
      // "Got unexpected token $".
      fill_template(out, message, [&](std::string& sink) { append_utf8(sink, character); });
      return;
    case LexicalErrorKind::FStringError:
    case LexicalErrorKind::TStringError:
      write_interpolated(out, message, interpolated);
      return;
    case LexicalErrorKind::FreeText:
      out += text;
      return;
    default:
      out += message;
      return;
  }
}

std::string LexicalError::message() const {
  std::string out;
  write_message(out);
  return out;
}

// The other factories start from this one and add their payload. Fields that a kind does not use
// keep their defaults, which matters for the defaulted `operator==`: it compares every field,
// including unused ones.
PythonParseError PythonParseError::simple(ParseErrorKind kind, TextRange range) {
  PythonParseError error;
  error.kind = kind;
  error.range = range;
  return error;
}

PythonParseError PythonParseError::message(std::string text, TextRange range) {
  PythonParseError error = simple(ParseErrorKind::Message, range);
  error.text = std::move(text);
  return error;
}

// Stores only the view, so `text` must outlive the error and all its copies. Text built at run
// time belongs in `message`, which owns its string.
PythonParseError PythonParseError::static_message(std::string_view text, TextRange range) {
  PythonParseError error = simple(ParseErrorKind::StaticMessage, range);
  error.static_text = text;
  return error;
}

// The name is stored bare; quotes and escapes are added when the message is written, so `x`
// yields: Duplicate keyword argument "x".
PythonParseError PythonParseError::duplicate_keyword_argument(std::string name, TextRange range) {
  PythonParseError error = simple(ParseErrorKind::DuplicateKeywordArgument, range);
  error.text = std::move(name);
  return error;
}

// Both kinds have the same type, so swapped arguments would compile and reverse the message.
PythonParseError PythonParseError::expected_token(PythonTokenKind expected, PythonTokenKind found,
                                                  TextRange range) {
  PythonParseError error = simple(ParseErrorKind::ExpectedToken, range);
  error.expected = expected;
  error.found = found;
  return error;
}

PythonParseError PythonParseError::unexpected_token_after_async(PythonTokenKind found, TextRange range) {
  PythonParseError error = simple(ParseErrorKind::UnexpectedTokenAfterAsync, range);
  error.found = found;
  return error;
}

// Only the sub-kind is stored; the "f-string: " prefix comes from the template, as "t-string: "
// does for `tstring`.
PythonParseError PythonParseError::fstring(InterpolatedStringErrorKind kind, TextRange range) {
  PythonParseError error = simple(ParseErrorKind::FStringError, range);
  error.interpolated = kind;
  return error;
}

PythonParseError PythonParseError::tstring(InterpolatedStringErrorKind kind, TextRange range) {
  PythonParseError error = simple(ParseErrorKind::TStringError, range);
  error.interpolated = kind;
  return error;
}

// Flattens the lexer's error into the fields of this struct. The payload fields are copied
// whatever the lexical kind is, since unused ones just carry their defaults. The argument is taken
// by value so that its text can be moved out.
PythonParseError PythonParseError::from_lexical(LexicalError lexical_error) {
  PythonParseError error = simple(ParseErrorKind::Lexical, lexical_error.range);
  error.lexical = lexical_error.kind;
  error.interpolated = lexical_error.interpolated;
  error.character = lexical_error.character;
  error.text = std::move(lexical_error.text);
  return error;
}

// Appends like `LexicalError::write_message`. Each kind with a payload needs its own case here.
void PythonParseError::write_message(std::string& out) const {
  const std::string_view message = parse_error_kind_text(kind).message;
  switch (kind) {
    case ParseErrorKind::Message:
      out += text;
      return;
    case ParseErrorKind::StaticMessage:
      out += static_text;
      return;
    case ParseErrorKind::DuplicateKeywordArgument:
      fill_template(out, message, [&](std::string& sink) { append_quoted_debug_text(sink, text); });
      return;
    case ParseErrorKind::ExpectedToken:
      // The order of the two fills must follow the template: expected first, then found.
      fill_template(
          out, message, [&](std::string& sink) { sink += token_kind_display(expected); },
          [&](std::string& sink) { sink += token_kind_display(found); });
      return;
    case ParseErrorKind::UnexpectedTokenAfterAsync:
      fill_template(out, message, [&](std::string& sink) { sink += token_kind_display(found); });
      return;
    case ParseErrorKind::FStringError:
    case ParseErrorKind::TStringError:
      write_interpolated(out, message, interpolated);
      return;
    // Undoes `from_lexical` far enough to reuse the lexical formatter. The range is not set
    // because the message does not use it.
    case ParseErrorKind::Lexical: {
      LexicalError inner;
      inner.kind = lexical;
      inner.interpolated = interpolated;
      inner.character = character;
      // Free text is appended straight from this error, which avoids copying the string into
      // `inner`.
      if (lexical == LexicalErrorKind::FreeText) {
        out += text;
        return;
      }
      inner.write_message(out);
      return;
    }
    // The template is the whole message here. A kind whose template has a hole would show a
    // literal "{}" if it fell through to this case.
    default:
      out += message;
      return;
  }
}

std::string PythonParseError::message_text() const {
  std::string out;
  write_message(out);
  return out;
}

// For a missing expression at bytes 4 to 5 this gives "Expected an expression at byte range 4..5".
// The message comes first and may contain any text, so code that splits the line again should look
// for the last " at byte range ".
void PythonParseError::write_display(std::string& out) const {
  write_message(out);
  out += " at byte range ";
  range.debug(out);
}

std::string PythonParseError::display() const {
  std::string out;
  write_display(out);
  return out;
}

}  // namespace vesk::python_parser
