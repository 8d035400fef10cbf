// The safe-expression rewriter's entry points and outputs.
//
// `rewrite_safe_expression` parses one Python expression written by someone
// the host may not trust, wrapped as "(\n" + text + "\n)" so that it may span
// lines, and rewrites it so that evaluating the result touches nothing on
// its own: every free-variable read, call, attribute access, subscript,
// slice, assignment expression, f-string and t-string becomes a call of one
// of the nine sandbox functions, whose first three arguments are the names
// `context` and `source` and the (start, end) range of the replaced node in
// the caller's text. Besides the rewritten tree it reports the names the
// expression reads (`used`) and assigns with `:=` (`assigned`), and its `#`
// comments, all with offsets, lines and columns in the caller's text.
//
// `parse_expression_mapped` is the parse half alone, for callers with a
// wrapper of their own (the template side's `c-for` clause wraps its text as
// "(None for " + text + "\n)", prefix 10): syntax errors come back as
// "Parse error: ..." with every "byte range A..B" moved into the caller's
// text, and so does a text whose `)` closes the wrapper's opening
// parenthesis ("Unmatched ')'"): joined with the wrapper it may parse, but
// not as the text the caller wrote.
//
// Both are linear in the text and use no recursion over its depth, except
// where the parser's nesting budget (202) bounds it. An expression nested
// past `kMaxNestingDepth` levels of the rewritten expression (transformer.hpp)
// is refused, so that CPython compiles whatever is accepted; flat lists of
// any length (100,000 arguments) are fine. Errors on input are values (a message); only broken
// invariants throw `zarvo::support::InternalFailure`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "python_ast/nodes.hpp"
#include "python_parser/parse_options.hpp"
#include "support/control_escapes.hpp"

namespace zarvo::python_safe_eval {

// The eleven names the evaluating host binds: the nine sandbox functions,
// then `context` and `source`. No comprehension target or lambda parameter
// may take one of them.
inline constexpr std::array<std::string_view, 11> kSandboxNames = {
    "variable", "call", "attribute", "subscript", "slice", "assign",
    "format",   "template", "interpolation", "context", "source"};
inline constexpr size_t kSandboxFunctionCount = 9;

bool is_sandbox_name(std::string_view name);

// A value or a failure message.
// The byte range, in the caller's text, of the construct a refusal names.
struct RefusedRange {
  uint32_t start = 0;
  uint32_t end = 0;
};

template <class T>
class SafeEvalResult {
 public:
  SafeEvalResult(T value) : value_(std::move(value)) {}
  // The message shows no control character of the caller's text: they are
  // written as escapes (support/control_escapes.hpp), whatever quoted them.
  static SafeEvalResult failure(std::string message, std::optional<RefusedRange> range = std::nullopt) {
    if (support::has_control(message)) message = support::controls_escaped(message, support::ControlsShown::InMessage);
    return SafeEvalResult(Failure{std::move(message), range});
  }

  bool ok() const { return value_.index() == 0; }
  T& value() { return std::get<0>(value_); }
  const T& value() const { return std::get<0>(value_); }
  const std::string& error() const { return std::get<1>(value_).message; }
  // The range of the construct a refusal names (await, yield, a refused
  // comprehension target), when it names one.
  const std::optional<RefusedRange>& error_range() const { return std::get<1>(value_).range; }

 private:
  struct Failure {
    std::string message;
    std::optional<RefusedRange> range;
  };
  explicit SafeEvalResult(Failure failure) : value_(std::move(failure)) {}
  std::variant<T, Failure> value_;
};

// One read or assigned name. `text` is the name as written in the source;
// offsets are UTF-8 bytes into the caller's text; line and column are
// 1-based, the column counted in characters.
struct NameUse {
  std::string text;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t line = 1;
  uint32_t column = 1;

  friend bool operator==(const NameUse&, const NameUse&) = default;
};

// One `#` comment: `text` runs from the `#` to the line break (or the end of
// the text); `body` is the part after the `#`.
struct SafeEvalComment {
  std::string text;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t line = 1;
  uint32_t column = 1;
  std::string body;
  uint32_t body_start = 0;
  uint32_t body_end = 0;
  uint32_t body_line = 1;
  uint32_t body_column = 1;

  friend bool operator==(const SafeEvalComment&, const SafeEvalComment&) = default;
};

// The bytes of the wrapper ahead of the text ("(\n"): what a wrapped-text
// range is ahead of the caller's.
inline constexpr uint32_t kWrappedTextPrefix = 2;

struct SafeEvalOutput {
  std::vector<NameUse> used;      // by start, stable
  std::vector<NameUse> assigned;  // by start, stable
  std::vector<SafeEvalComment> comments;  // in text order
  // The rewritten expression; it lives in `arena` (with the parsed text its
  // names point into). Its node ranges are wrapped-text ranges; the ranges
  // passed to the sandbox functions are the caller's.
  std::unique_ptr<vesk::python_ast::Arena> arena;
  const vesk::python_ast::PythonExpr* expr = nullptr;
};

// Parses and rewrites `text` (see the file comment). The failure message is
// the mapped parse error ("Parse error: ...", also for a text that holds no
// expression, only White_Space and comments) or the refusal of the last
// construct that could not be made safe ("Validation Error: ..." or
// "SyntaxError: ...").
SafeEvalResult<SafeEvalOutput> rewrite_safe_expression(std::string_view text);

// The same check, names and comments without the rewrite, for callers that
// only read those: the same outcome in every case, with `expr` the tree as
// parsed.
//
// `steps`, when given, has the call's work added to it, for growth tests:
// the parse's tokens, the bytes the tree and the rewrite take in the arena,
// the bytes the position walks cross and, for `safe_eval_source`, the
// bytes written.
SafeEvalResult<SafeEvalOutput> check_safe_expression(std::string_view text, uint64_t* steps = nullptr);

// One name a subexpression reads: the name as written, and its byte range in
// the subexpression's own text.
struct NameSpan {
  std::string text;
  uint32_t start = 0;
  uint32_t end = 0;

  friend bool operator==(const NameSpan&, const NameSpan&) = default;
};

// `check_safe_expression` over a subtree of a tree already parsed, for a
// caller that parsed a larger text around it: `expr` lies in `arena`, and its
// ranges are offsets into `source`, the text that parse read. Its text (the
// source at its range) parses on its own to the same tree, so the check
// accepts and refuses as `check_safe_expression` of that text does; the
// names it reads come back sorted by start, in that text's offsets. A
// refusal's message shows node ranges, which are the standalone parse's, so
// on a refusal the text is checked on its own and that outcome returned.
SafeEvalResult<std::vector<NameSpan>> check_safe_subexpression(vesk::python_ast::Arena& arena,
                                                               vesk::python_ast::PythonExpr& expr,
                                                               std::string_view source);

// What CPython refuses of a comprehension as a whole, for a loop clause
// whose parts each passed `check_safe_subexpression`: `generator` (in
// `arena`) is the clause parsed as a generator expression, its ranges
// offsets into a text whose first `wrap_prefix_len` bytes precede the
// clause. An assignment expression that rebinds an iteration variable or
// stands in an iterable, a starred target alone or two in one tuple; a
// starred target is otherwise a name here. The first such refusal, in
// CPython's words, or none.
std::optional<std::string> loop_clause_refusal(vesk::python_ast::Arena& arena, vesk::python_ast::PythonExpr& generator,
                                               uint32_t wrap_prefix_len, uint32_t clause_length);

// `rewrite_safe_expression` followed by the Python source of the rewritten
// expression: what the `safe_eval` binding returns. It rewrites into a
// smaller tree made only to be written out (see sandbox_nodes.hpp), whose
// source is that of the full tree.
SafeEvalResult<std::string> safe_eval_source(std::string_view text, uint64_t* steps = nullptr);

// The source of a rewritten expression as `rewrite_safe_expression` gives
// it, written as `safe_eval_source` writes (a top-level tuple with a starred
// element in parentheses): the same text as `safe_eval_source`.
std::string rewritten_source(const vesk::python_ast::PythonExpr& expr);

// Parses `wrapped` (which holds `user_text` after `prefix_length` bytes of
// wrapper) as one expression; on failure, the mapped message.
SafeEvalResult<vesk::python_parser::ParsedPython> parse_expression_mapped(std::string_view wrapped,
                                                                          std::string_view user_text,
                                                                          uint32_t prefix_length);
// The same with the wrapper in pieces (`pieces.text` is the user text): the
// parse copies the whole once, so the caller builds no wrapped string.
SafeEvalResult<vesk::python_parser::ParsedPython> parse_expression_mapped(
    const vesk::python_parser::SourcePieces& pieces);

// "Parse error: " + `display`, with every "byte range A..B" rewritten as
// "byte range S..E" (S = A - prefix, E = B - prefix, never below 0) and, when
// S < E <= the user text's length, followed by ": '" + the user text from S
// to E + "'".
std::string map_parse_error_message(std::string_view display, std::string_view user_text, uint32_t prefix_length);

}  // namespace zarvo::python_safe_eval
