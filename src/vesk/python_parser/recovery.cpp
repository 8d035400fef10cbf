// Recovery token sets and messages of the list kinds, one table row each.
#include "python_parser/recovery.hpp"

#include <array>

namespace vesk::python_parser {
namespace {

using K = PythonTokenKind;
using namespace token_sets;

// Answers what a list rule asks when it meets a token: which tokens its kind recovers at, whether
// some list in a context can use the token, and which error to record. Both tables are indexed by
// the number of the RecoveryFlag, so their rows must stay in the order of the enum. A context is a
// 32-bit mask with one bit per flag, which leaves no room for a flag numbered above 31.
constexpr TokenSet kSequencePattern = TokenSet{K::Name,  K::Int,  K::Float, K::Complex, K::String,
                                               K::Lpar,  K::Lsqb, K::Plus,  K::Minus,   K::Star,
                                               K::Lbrace, K::False, K::None, K::True}
                                          .united(kSoftKeyword);
// Shared by function and lambda parameters, whose rows differ only in the closing token, `)` or
// `:`.
constexpr TokenSet kFunctionParameters =
    TokenSet{K::Name, K::Star, K::Slash, K::DoubleStar, K::At, K::Rarrow, K::Async, K::Class,
             K::Def,  K::For,  K::If,    K::Try,        K::While, K::With}
        .united(kSoftKeyword);
// Rows 6 and 7 both use this set, so `)` is a recovery token of the unparenthesized form too.
constexpr TokenSet kImportFromNames =
    TokenSet{K::Name, K::Newline, K::Rpar, K::Semi, K::Star}.united(kSoftKeyword);

// Filled at compile time from empty sets. A row left unassigned would still compile, and its list
// would then recover at no token but the end of the file.
constexpr std::array<TokenSet, 32> kRecoveryTokens = [] {
  std::array<TokenSet, 32> t{};
  t[0] = kStatementStart;
  // A block also ends at a dedent, which the module row leaves out.
  t[1] = kStatementStart.united(TokenSet{K::Dedent});
  t[2] = TokenSet{K::Elif, K::Else};
  t[3] = TokenSet{K::Else, K::Except, K::Finally};
  t[4] = TokenSet{K::Newline, K::Semi, K::Equal};
  t[5] = TokenSet{K::Name, K::Newline, K::Lpar, K::Rsqb, K::Colon, K::Star, K::Equal, K::DoubleStar}.united(kKeyword);
  t[6] = kImportFromNames;
  t[7] = kImportFromNames;
  t[8] = TokenSet{K::Name, K::Newline, K::Semi}.united(kSoftKeyword);
  t[9] = kExpressionStart.united(TokenSet{K::Rsqb, K::Colon});
  t[10] = kExpressionStart.united(TokenSet{K::Rsqb});
  t[11] = kExpressionStart.united(TokenSet{K::Rbrace});
  t[12] = kExpressionStart.united(TokenSet{K::Rbrace});
  t[13] = kExpressionStart.united(TokenSet{K::Rpar});
  // An unparenthesized tuple has no closing bracket of its own, so the row lists tokens that can
  // follow one, such as `=`, `in`, `for` or the closer of an outer bracket.
  t[14] = kExpressionStart.united(TokenSet{K::Newline, K::Dedent, K::Exclamation, K::Rpar, K::Rsqb, K::Colon,
                                           K::Semi, K::Equal, K::Rbrace, K::As, K::Async, K::Else, K::For,
                                           K::From, K::If, K::In});
  // Without brackets, the sequence ends at the `:` of the case or at the `if` of its guard.
  t[15] = kSequencePattern.united(TokenSet{K::Colon, K::If});
  t[16] = kSequencePattern.united(TokenSet{K::Rsqb});
  t[17] = kSequencePattern.united(TokenSet{K::Rpar});
  t[18] = TokenSet{K::Name,   K::Int,        K::Float, K::Complex, K::String, K::Minus, K::Star,
                   K::Rbrace, K::DoubleStar, K::False, K::None,    K::True}
              .united(kSoftKeyword);
  // Matches row 17 except that Plus is absent, so building it from kSequencePattern would change
  // where an argument list stops.
  t[19] = TokenSet{K::Name, K::Int,  K::Float,  K::Complex, K::String, K::Lpar,  K::Rpar, K::Lsqb,
                   K::Minus, K::Star, K::Lbrace, K::False,  K::None,   K::True}
              .united(kSoftKeyword);
  t[20] = kExpressionStart.united(TokenSet{K::Rpar});
  t[21] = kExpressionStart.united(TokenSet{K::Newline, K::Semi});
  t[22] = TokenSet{K::Name, K::Newline, K::Semi}.united(kSoftKeyword);
  t[23] = kFunctionParameters.united(TokenSet{K::Rpar});
  t[24] = kFunctionParameters.united(TokenSet{K::Colon});
  t[25] = kExpressionStart.united(TokenSet{K::Rpar, K::Colon});
  t[26] = kExpressionStart.united(TokenSet{K::Colon});
  t[27] = kExpressionStart.united(TokenSet{K::Newline, K::Colon});
  t[28] = TokenSet{K::FStringMiddle, K::FStringEnd, K::Newline, K::Lbrace};
  t[29] = TokenSet{K::TStringMiddle, K::TStringEnd, K::Newline, K::Lbrace};
  // Inside a format spec the elements end at `}`, where rows 28 and 29 have the end token of the
  // string instead.
  t[30] = TokenSet{K::FStringMiddle, K::Newline, K::Lbrace, K::Rbrace};
  t[31] = TokenSet{K::TStringMiddle, K::Newline, K::Lbrace, K::Rbrace};
  return t;
}();

// A message left out would shift the later ones onto the wrong flags and leave the last entry
// empty, without a build error.
constexpr std::array<std::string_view, 32> kMessages = {
    "Expected a statement",
    "Expected a statement",
    "Expected an `elif` or `else` clause, or the end of the `if` statement.",
    "Expected an `except` or `finally` clause or the end of the `try` statement.",
    "Expected an assignment target",
    "Expected a type parameter or the end of the type parameter list",
    "Expected an import name or a ')'",
    "Expected an import name",
    "Expected an import name",
    "Expected an expression or the end of the slice list",
    "Expected an expression or a ']'",
    "Expected an expression or a '}'",
    "Expected an expression or a '}'",
    "Expected an expression or a ')'",
    "Expected an expression",
    "Expected a pattern or the end of the sequence pattern",
    "Expected a pattern or the end of the sequence pattern",
    "Expected a pattern or the end of the sequence pattern",
    "Expected a mapping pattern or the end of the mapping pattern",
    "Expected a pattern or a ')'",
    "Expected an expression or a ')'",
    "Expected a delete target",
    "Expected an identifier",
    "Expected a parameter or the end of the parameter list",
    "Expected a parameter or the end of the parameter list",
    "Expected an expression or a ')'",
    "Expected an expression or the end of the with item list",
    "Expected an expression or the end of the with item list",
    "Expected an element of or the end of the f-string",
    "Expected an element of or the end of the t-string",
    "Expected an f-string element or a '}'",
    "Expected an t-string element or a '}'",
};

}  // namespace

TokenSet recovery_tokens(RecoveryFlag flag) { return kRecoveryTokens[static_cast<uint8_t>(flag)]; }

bool is_recovery_point(PythonTokenKind kind, uint32_t context) {
  // The end of the file is in no row, so it is decided here: it stops any running list, and with
  // an empty context the answer is false.
  if (kind == K::EndOfFile) return context != 0;
  // Visits the set bits from the lowest up, clearing one per pass. Context 18 (flags 1 and 4)
  // tests row 1, becomes 16, tests row 4, then becomes 0. The loop condition also keeps zero away
  // from __builtin_ctz, whose result is undefined for it.
  for (uint32_t rest = context; rest != 0; rest &= rest - 1) {
    if (kRecoveryTokens[static_cast<unsigned>(__builtin_ctz(rest))].contains(kind)) return true;
  }
  return false;
}

PythonParseError recovery_context_error(RecoveryFlag flag, PythonTokenKind found, TextRange range) {
  // Only statement lists and assignment targets look at the token found; when it is not their
  // special case they break out to the table message, as the other flags do.
  switch (flag) {
    case RecoveryFlag::ModuleStatements:
    case RecoveryFlag::BlockStatements:
      if (found == K::Indent) return PythonParseError::simple(ParseErrorKind::UnexpectedIndentation, range);
      break;
    case RecoveryFlag::AssignmentTargets:
      if (is_keyword(found)) {
        return PythonParseError::message("The keyword is not allowed as a variable declaration name", range);
      }
      break;
    default:
      break;
  }
  return PythonParseError::message(std::string(kMessages[static_cast<uint8_t>(flag)]), range);
}

}  // namespace vesk::python_parser
