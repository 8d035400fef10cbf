// Recovery contexts: the kinds of list the parser can be inside.
//
// While a list rule runs, its flag is in the parser's recovery set. Each
// flag has the tokens that end such a list or start one of its elements
// (its recovery tokens) and the message a list of that kind records for a
// token it cannot use. A list that meets a token which some enclosing list
// can use stops there instead of skipping it.
#pragma once

#include <cstdint>
#include <string_view>

#include "python_parser/parse_error.hpp"
#include "python_parser/token_kind.hpp"
#include "text_size/text_size.hpp"

namespace vesk::python_parser {

enum class RecoveryFlag : uint8_t {
  ModuleStatements = 0,
  BlockStatements = 1,
  Elif = 2,
  Except = 3,
  AssignmentTargets = 4,
  TypeParams = 5,
  ImportFromAsNamesParenthesized = 6,
  ImportFromAsNamesUnparenthesized = 7,
  ImportNames = 8,
  Slices = 9,
  ListElements = 10,
  SetElements = 11,
  DictElements = 12,
  TupleElementsParenthesized = 13,
  TupleElementsUnparenthesized = 14,
  SequenceMatchPattern = 15,
  SequenceMatchPatternList = 16,
  SequenceMatchPatternTuple = 17,
  MatchPatternMapping = 18,
  MatchPatternClassArguments = 19,
  Arguments = 20,
  Delete = 21,
  Identifiers = 22,
  FunctionParameters = 23,
  LambdaParameters = 24,
  WithItemsParenthesized = 25,
  WithItemsParenthesizedExpression = 26,
  WithItemsUnparenthesized = 27,
  FStringElements = 28,
  TStringElements = 29,
  FStringElementsInFormatSpec = 30,
  TStringElementsInFormatSpec = 31,
};

constexpr uint32_t recovery_bit(RecoveryFlag flag) { return uint32_t{1} << static_cast<uint8_t>(flag); }

// The tokens that end a list of this kind or start one of its elements
// (`EndOfFile` is always one, and is not in the set).
TokenSet recovery_tokens(RecoveryFlag flag);

// Whether `kind` is a recovery token of at least one flag of `context`.
bool is_recovery_point(PythonTokenKind kind, uint32_t context);

// The error a list of this kind records for an unusable token.
PythonParseError recovery_context_error(RecoveryFlag flag, PythonTokenKind found, TextRange range);

}  // namespace vesk::python_parser
