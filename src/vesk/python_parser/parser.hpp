// The Python parser: one object per parse, error-recovering recursive
// descent over the lexer's tokens.
//
// `Parser` embeds the lexer and shows the grammar rules one current token
// that is never trivia (token_source.cpp). Every rule records problems
// through `add_error` (one error per start offset among neighbours,
// recovery.cpp) and always returns a complete node, using placeholders where
// input was missing. Recursion on user input is bounded by the nesting
// budget: every rule that recurses spends one unit for the duration of the
// call, and at 0 the parse records "Source is too deeply nested" and skips
// the rest of the input. Lists collect their elements on scratch stacks
// shared by nested rules and move each finished run into the arena once (a
// long run of expressions is handed over as it stands, see ScratchStack).
//
// Files: parser.cpp (construction, the parse by mode, finishing),
// token_source.cpp, recovery.cpp (error recording, list procedure),
// statement*.cpp (the statement driver, blocks, simple statements, imports,
// `with`), pattern*.cpp (`match`), ipython.cpp, expression.cpp (precedence and
// prefix forms), expression_atom.cpp, expression_postfix.cpp,
// comprehension.cpp, parameters.cpp, identifier.cpp, number_literal.cpp,
// string_atom.cpp and interpolated_string_parse.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python_ast/nodes.hpp"
#include "python_parser/lexer.hpp"
#include "python_parser/parse_error.hpp"
#include "python_parser/parse_options.hpp"
#include "python_parser/recovery.hpp"
#include "python_parser/token.hpp"

namespace vesk::python_parser {

namespace ast = vesk::python_ast;

// Flags passed down the expression rules.
using ExprFlags = uint8_t;
inline constexpr ExprFlags kNoIn = 0x01;            // `in` does not continue a comparison
inline constexpr ExprFlags kStarredAllowed = 0x02;  // `*x` accepted at binding power 0
inline constexpr ExprFlags kStarredBitOr = 0x04;    // the operand of `*` is a star operand
inline constexpr ExprFlags kYieldAllowed = 0x08;    // `yield` accepted at binding power 0
inline constexpr ExprFlags kNoForName = 0x10;       // `for` / `async for` are not keyword names

// A tuple written without parentheses of its own (`a, b`).
inline bool is_unparenthesized_tuple(const ast::PythonExpr& e) {
  const auto* tuple = e.as<ast::ExprTuple>();
  return tuple != nullptr && !tuple->parenthesized;
}

// What every expression rule returns.
struct ExprOutcome {
  ast::PythonExpr expr;
  // The first atom was a parenthesized single expression `( x )`.
  bool in_parens = false;
};

// A `yield` or `yield from` expression without parentheses of its own: it is
// only ever a whole expression, never an operand, a branch or an element.
inline bool is_bare_yield(const ExprOutcome& outcome) {
  return !outcome.in_parens && (outcome.expr.is<ast::ExprYield>() || outcome.expr.is<ast::ExprYieldFrom>());
}

// Everything `rewind` needs to take back a trial parse.
struct ParserCheckpoint {
  LexerCheckpoint lexer;
  size_t tokens = 0;
  size_t errors = 0;
  size_t notes = 0;
  uint32_t bump_count = 0;
  TextSize prev_token_end;
  uint32_t recovery_context = 0;
};

enum class ParameterListKind : uint8_t { Lambda = 0, Function = 1 };

// What one argument list has seen so far.
struct ArgumentListState {
  bool seen_keyword = false;
  bool seen_unpacking = false;
};

class Parser {
 public:
  // The parser over `source` from `start_offset`. A source of 4 GiB or more,
  // or a start offset past the end or inside a character, throws
  // `zarvo::support::InternalFailure`.
  Parser(std::string_view source, uint32_t start_offset, ParseOptions options);
  // The parser over the concatenation of `pieces` from offset 0, copied once
  // (into the tree's arena).
  Parser(const SourcePieces& pieces, ParseOptions options);

  // Runs the whole parse by mode; the parser is spent afterwards.
  ParsedPython parse();

  // ---- Token source (token_source.cpp) ----
  PythonTokenKind current_kind() const { return lexer_.current_kind(); }
  TextRange current_range() const { return lexer_.current_range(); }
  PythonTokenFlags current_flags() const { return lexer_.current_flags(); }
  TextSize current_start() const { return lexer_.current_range().start(); }
  bool at(PythonTokenKind kind) const { return current_kind() == kind; }
  void bump_any();
  void bump(PythonTokenKind kind);
  // Consumes a soft keyword and records it in the token list as `Name`.
  void bump_soft_keyword_as_name();
  bool eat(PythonTokenKind kind);
  bool expect(PythonTokenKind kind);
  void expect_comma();
  PythonTokenKind peek();
  std::pair<PythonTokenKind, PythonTokenKind> peek2();
  ParserCheckpoint checkpoint() const;
  void rewind(const ParserCheckpoint& checkpoint);
  void relex_logical_newline();
  std::string_view source_text(TextRange range) const { return range.slice(source_); }
  TextSize prev_token_end() const { return prev_token_end_; }
  uint32_t bump_count() const { return bump_count_; }
  // From `start` to the end of the last consumed token, or the empty range
  // there when nothing was consumed since `start`.
  TextRange node_range(TextSize start) const;

  // ---- Errors, notes, budget (recovery.cpp) ----
  void add_error(PythonParseError error);
  void add_error(ParseErrorKind kind, TextRange range) { add_error(PythonParseError::simple(kind, range)); }
  void add_message(std::string_view text, TextRange range) {
    add_error(PythonParseError::message(std::string(text), range));
  }
  void add_error_at(ParseErrorKind kind, const ast::PythonExpr& expr) { add_error(kind, expr.range()); }
  void abort_too_deeply_nested(TextRange range);
  // Spends one unit of the nesting budget; at 0 records the too-deep error
  // over the current token and answers false (nothing spent).
  bool enter_nested();
  void leave_nested() { ++budget_left_; }
  // Whether a note of `kind` is due for the target version.
  bool note_due(uint8_t kind) const;
  void add_note(uint8_t kind, uint8_t payload, TextRange range);
  const ParseOptions& options() const { return options_; }

  // The comma-separated list procedure. `starts`: kinds that start an
  // element; `terminators`: kinds that end the list (with `EndOfFile`).
  // `trailing_comma`, when given, tells whether the last element was
  // followed by a comma.
  template <class Element>
  void parse_comma_separated_list(RecoveryFlag flag, TokenSet starts, TokenSet terminators, Element&& element,
                                  bool* trailing_comma = nullptr);

  // ---- Statements (statement.cpp, statement_compound.cpp) ----
  ast::StmtList parse_module_statements();
  ast::PythonStmt parse_statement();
  ast::PythonStmt parse_simple_statement();
  ast::PythonStmt parse_decorated();
  ast::PythonStmt parse_async_statement();
  ast::PythonStmt parse_if_statement();
  ast::PythonStmt parse_while_statement();
  ast::PythonStmt parse_try_statement();
  ast::PythonStmt parse_match_or_simple_statement();
  // Below 3.9: notes a decorator expression that is not a dotted name.
  void note_decorator_expression(const ast::PythonExpr& expression);
  // The separators after a simple statement (newline, `;`).
  void finish_simple_statement();
  // Statements pushed on the shared work stack since `mark`, moved into a list.
  ast::StmtList take_statements(size_t mark);
  // ---- Blocks and definitions (statement_block.cpp) ----
  ast::StmtList parse_block(Clause clause);
  ast::ElifElseClause parse_elif_else_clause(bool is_else);
  ast::StmtFor parse_for_statement(TextSize start);
  ast::StmtClassDef parse_class_def(ast::NodeList<ast::Decorator> decorators, TextSize start);
  ast::StmtFunctionDef parse_function_def(ast::NodeList<ast::Decorator> decorators, TextSize start);
  // ---- Simple statements (statement_simple.cpp, statement_import.cpp) ----
  ast::PythonStmt parse_expression_statement(TextSize start);
  ast::PythonStmt parse_delete_statement(TextSize start);
  ast::PythonStmt parse_raise_statement(TextSize start);
  ast::PythonStmt parse_type_alias(TextSize start);
  ast::StmtImport parse_import(TextSize start, bool lazy);
  ast::StmtImportFrom parse_from_import(TextSize start, bool lazy);
  ast::Alias parse_alias(bool from_import);
  ast::Identifier parse_dotted_name();
  ast::NodeList<ast::Identifier> parse_name_list();
  void validate_delete_target(const ast::PythonExpr& target);
  ast::TypeParams* parse_type_params();
  // ---- With statement (statement_with.cpp) ----
  ast::StmtWith parse_with_statement(TextSize start);
  // The item and whether its context expression was written in parentheses.
  std::pair<ast::WithItem, bool> parse_with_item(bool parenthesized_form);
  // ---- IPython escapes (ipython.cpp) ----
  // Consumes the current `IpyEscapeCommand` token; its kind and value.
  std::pair<ast::IpyEscapeKind, std::string_view> read_ipython_escape_command(bool statement_position);
  ast::PythonStmt parse_help_end_escape(ExprOutcome expression, TextSize start);
  // ---- Match statement and patterns (pattern.cpp) ----
  ast::PythonExpr parse_match_subject();
  ast::NodeList<ast::MatchCase> parse_match_body();
  ast::PythonPattern parse_or_pattern(bool star_forbidden);
  ast::PythonPattern parse_match_pattern(bool star_forbidden);
  ast::PythonPattern parse_sequence_pattern_rest(ast::PythonPattern first, TextSize start, uint8_t form);
  ast::PythonPattern parse_mapping_pattern();
  ast::PythonPattern parse_class_pattern(ast::PythonPattern cls, TextSize start);
  ast::PythonPattern parse_complex_literal_pattern(ast::PythonPattern left, TextSize start);
  ast::Identifier parse_capture_name();

  // ---- Expressions (expression.cpp) ----
  ExprOutcome parse_named_expression(ExprFlags flags);
  ExprOutcome parse_conditional_expression(ExprFlags flags);
  ExprOutcome parse_expression_list(ExprFlags flags);
  // The expression at binding power `power`: operand and operator chain.
  ExprOutcome parse_expression_at(unsigned power, ExprFlags flags);
  ExprOutcome parse_operand(unsigned power, ExprFlags flags);
  ExprOutcome parse_operator_chain(ExprOutcome left, unsigned power, ExprFlags flags, TextSize start);
  ExprOutcome parse_expression(unsigned power, ExprFlags flags, PythonTokenKind kind);
  ExprOutcome parse_unary_expression(ast::UnaryOperator op, ExprFlags flags);
  ExprOutcome parse_star_operand();
  void note_starred_tuple_elements(const ast::PythonExpr& expr, uint8_t kind, uint8_t payload);

  // ---- Atoms (expression_atom.cpp) ----
  ExprOutcome parse_atom(ExprFlags flags);
  ExprOutcome parse_name(ExprFlags flags);
  ExprOutcome parse_parenthesized_expression();
  ExprOutcome parse_list_display();
  ExprOutcome parse_brace_display();
  ExprOutcome parse_generator_expression(ExprOutcome element, TextSize start, bool in_call);
  ExprOutcome parse_ipython_escape_expression();

  // ---- Postfix chain, calls, subscripts, lambda (expression_postfix.cpp) ----
  ExprOutcome parse_postfix_chain(ExprOutcome atom, TextSize start, ExprFlags flags);
  ast::Arguments parse_arguments(bool class_bases);
  void parse_argument(ArgumentListState& state);
  ast::PythonExpr parse_subscript_slice();
  ast::PythonExpr parse_slice();
  ExprOutcome parse_lambda();

  // ---- Comprehensions and dict displays (comprehension.cpp) ----
  ast::NodeList<ast::Comprehension> parse_generators();
  ast::PythonExpr parse_dict_display_rest(std::optional<ast::PythonExpr> key, ast::PythonExpr value, TextSize start);
  ast::PythonExpr parse_dict_comprehension(std::optional<ast::PythonExpr> key, ast::PythonExpr value,
                                           TextSize start);
  void validate_assignment_target(const ast::PythonExpr& expr);

  // ---- Parameters (parameters.cpp) ----
  ast::Parameters parse_parameters(ParameterListKind kind);

  // ---- Identifiers and numbers (identifier.cpp, number_literal.cpp) ----
  ast::Identifier parse_identifier(ExprFlags flags);
  // The text of the current `Name` token (NFKC when it is non-ASCII); the
  // token is consumed.
  std::string_view normalize_identifier();
  ExprOutcome parse_number();

  // ---- Strings (string_atom.cpp, interpolated_string_parse.cpp) ----
  ExprOutcome parse_strings();
  // One f-string (or t-string, `tstring`) from its start token through its
  // end token; a t-string's flags are returned in the f-string record (same
  // bit layout).
  ast::FString parse_interpolated_string(bool tstring);
  ast::NodeList<ast::InterpolatedStringElement> parse_interpolated_elements(PythonTokenFlags string_flags,
                                                                            bool format_spec, bool tstring);
  ast::InterpolatedElement parse_interpolation(PythonTokenFlags string_flags, bool tstring);
  void note_interpolation_versions(PythonTokenFlags string_flags, TextSize start, TextSize end, size_t first_token);
  // Decode errors of literals, recorded as lexical errors of the parse.
  void add_lexical_error(LexicalError error) { add_error(PythonParseError::from_lexical(std::move(error))); }

  // ---- Tree building helpers ----
  ast::Arena& arena() { return *arena_; }
  ast::PythonExpr* box(ast::PythonExpr expr) { return arena_->make(std::move(expr)); }
  // An `ExprName` with empty text, context `Invalid`, at `prev_token_end`.
  ast::PythonExpr placeholder() const;
  size_t expr_mark() const { return expr_stack_.size(); }
  void push_expr(ast::PythonExpr expr) { expr_stack_.push_back(std::move(expr)); }
  // Moves the expressions pushed since `mark` into a new list.
  ast::NodeList<ast::PythonExpr> take_exprs(size_t mark);

  std::vector<ast::Keyword>& keyword_stack() { return keyword_stack_; }
  std::vector<ast::PythonStmt>& stmt_stack() { return stmt_stack_; }
  std::vector<ast::Alias>& alias_stack() { return alias_stack_; }
  std::vector<ast::ParameterWithDefault>& parameter_stack() { return parameter_stack_; }
  std::string& text_buffer() { return text_buffer_; }

 private:
  // The rest of construction: token list, budget, the first token.
  void start();
  ExprOutcome finish_named_expression(ExprOutcome target, TextSize start);
  ExprOutcome finish_conditional_expression(ExprOutcome body, TextSize start);
  ExprOutcome parse_prefix_expression(unsigned power, ExprFlags flags, PythonTokenKind kind);
  ast::PythonExpr parse_expression_mode();
  std::vector<PythonParseError> merge_errors();
  void record_token(PythonTokenKind kind);
  void advance();

  std::unique_ptr<ast::Arena> arena_;
  std::string_view source_;
  ParseOptions options_;
  PythonLexer lexer_;
  PythonTokens tokens_;
  std::vector<PythonParseError> errors_;
  std::vector<TargetVersionNote> version_notes_;
  ast::ScratchStack<ast::PythonExpr> expr_stack_;  // a long list is handed to the arena, not copied
  std::vector<ast::InterpolatedStringElement> interpolated_stack_;  // f-string and t-string elements
  std::vector<ast::Keyword> keyword_stack_;
  std::vector<ast::ParameterWithDefault> parameter_stack_;
  std::string text_buffer_;
  std::vector<ast::PythonStmt> stmt_stack_;
  std::vector<ast::Alias> alias_stack_;
  uint32_t bump_count_ = 0;
  TextSize prev_token_end_;
  uint32_t recovery_context_ = 0;
  TextSize start_offset_;
  uint32_t nesting_limit_ = 0;
  uint16_t budget_left_ = 0;
  // Format specs open around the current field of the innermost f-string or
  // t-string (a string nested in a field starts again at 0).
  uint8_t format_spec_depth_ = 0;

 public:
  uint32_t recovery_context() const { return recovery_context_; }
  uint32_t nesting_limit() const { return nesting_limit_; }
  uint32_t lexer_nesting() const { return lexer_.nesting(); }
  Mode mode() const { return options_.mode(); }
  friend class RecoveryScope;
};

// Adds a flag to the parser's recovery set for its lifetime.
class RecoveryScope {
 public:
  RecoveryScope(Parser& parser, RecoveryFlag flag) : parser_(parser), saved_(parser.recovery_context_) {
    parser.recovery_context_ |= recovery_bit(flag);
  }
  ~RecoveryScope() { parser_.recovery_context_ = saved_; }
  RecoveryScope(const RecoveryScope&) = delete;
  RecoveryScope& operator=(const RecoveryScope&) = delete;

 private:
  Parser& parser_;
  uint32_t saved_;
};

}  // namespace vesk::python_parser

#include "python_parser/list_procedure.hpp"

namespace vesk::python_parser {

// Sets the load/store/delete context of a target: names, attributes and
// subscripts take it; starred, list and tuple expressions take it and pass
// it to their elements; a unary operation passes it to its operand. Runs on
// an explicit stack.
void set_expr_context(python_ast::PythonExpr& expr, python_ast::ExprContext ctx);

// Tokens after which a sequence's first element needs no comma: the end of
// an expression (newline, closing brackets, `:`, `=`, `for`, `if`, ...).
inline constexpr TokenSet kSequenceEnd{
    PythonTokenKind::Newline, PythonTokenKind::Dedent, PythonTokenKind::EndOfFile, PythonTokenKind::Exclamation,
    PythonTokenKind::Rpar,    PythonTokenKind::Rsqb,   PythonTokenKind::Colon,     PythonTokenKind::Semi,
    PythonTokenKind::Equal,   PythonTokenKind::Rbrace, PythonTokenKind::As,        PythonTokenKind::Async,
    PythonTokenKind::Else,    PythonTokenKind::For,    PythonTokenKind::From,      PythonTokenKind::If,
    PythonTokenKind::In};

}  // namespace vesk::python_parser
