// The value tree of the template compiler, and its error and result types.
//
// A `CodegenValue` describes one Python expression of the generated
// `generate_template()` body: a name read from the surroundings (`Code`), a
// template text (`Text`), a short name (`Str`), a number, a truth value, a
// tuple, a list, or a call of a runtime constructor with positional
// arguments. A span, the pair of offsets most calls carry, is a leaf of its
// own that renders as the tuple of two integers (bracket included), so the
// most frequent tuple needs no item list. `compile_template` writes its
// output without building values; the value-list form of `compile_nodes`
// builds them (`source_writer.hpp`), and `python_codegen.hpp` writes them
// out. A value owns its children. Component and control-flow calls nest
// their bodies, so a tree is as deep as the template's structure: the
// destructor frees the first levels below a value directly (a fixed number
// of frames) and anything deeper with a work list instead of recursing, and
// the type is move-only so that nothing copies a tree by accident.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zarvo::template_parser {

enum class CodegenKind : uint8_t {
  Code = 0,
  Text = 1,
  Str = 2,
  Int = 3,
  Bool = 4,
  Tuple = 5,
  List = 6,
  Call = 7,
  Span = 8,
};

struct CodegenValue {
  CodegenKind kind = CodegenKind::Code;
  std::string text;                 // Code, Text and Str payloads
  std::string_view callee;          // a Call's runtime class: always static text
  uint64_t number = 0;              // Int; Bool as 0 or 1; a Span's start
  uint64_t end = 0;                 // a Span's end
  std::vector<CodegenValue> items;  // Tuple and List items; Call arguments

  CodegenValue() = default;
  CodegenValue(CodegenValue&&) noexcept = default;
  CodegenValue& operator=(CodegenValue&&) noexcept = default;
  CodegenValue(const CodegenValue&) = delete;
  CodegenValue& operator=(const CodegenValue&) = delete;
  ~CodegenValue();

  static CodegenValue code(std::string text);
  static CodegenValue text_value(std::string text);
  static CodegenValue str(std::string text);
  static CodegenValue integer(uint64_t number);
  static CodegenValue boolean(bool value);
  static CodegenValue tuple(std::vector<CodegenValue> items);
  static CodegenValue list(std::vector<CodegenValue> items);
  static CodegenValue call(std::string_view callee, std::vector<CodegenValue> arguments);
};

// The span leaf, written as `Tuple(Int(start), Int(end))` is.
CodegenValue span_value(uint64_t start, uint64_t end);

// `Value` errors become ValueError, `Syntax` errors SyntaxError.
enum class CompileErrorKind : uint8_t {
  Value = 0,
  Syntax = 1,
};

struct CompileError {
  CompileErrorKind kind = CompileErrorKind::Value;
  std::string message;
};

inline CompileError compile_value_error(std::string message) { return {CompileErrorKind::Value, std::move(message)}; }
inline CompileError compile_syntax_error(std::string message) { return {CompileErrorKind::Syntax, std::move(message)}; }

// A value or a CompileError.
template <class T>
class [[nodiscard]] CompileResult {
 public:
  CompileResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  CompileResult(CompileError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T take() { return std::move(std::get<0>(state_)); }
  const CompileError& error() const { return std::get<1>(state_); }
  CompileError take_error() { return std::move(std::get<1>(state_)); }

 private:
  std::variant<T, CompileError> state_;
};

struct CompileOk {};
using CompileStatus = CompileResult<CompileOk>;
inline CompileStatus compile_ok() { return CompileStatus(CompileOk{}); }

#define COMPILE_CONCAT_INNER(a, b) a##b
#define COMPILE_CONCAT(a, b) COMPILE_CONCAT_INNER(a, b)
// Binds the value of a CompileResult, or returns its error.
#define COMPILE_ASSIGN_OR_RETURN(lhs, expression)                  \
  auto COMPILE_CONCAT(compile_result_, __LINE__) = (expression);   \
  if (!COMPILE_CONCAT(compile_result_, __LINE__).ok())             \
    return COMPILE_CONCAT(compile_result_, __LINE__).take_error(); \
  lhs = COMPILE_CONCAT(compile_result_, __LINE__).take()
// Returns the error of a CompileStatus.
#define COMPILE_RETURN_IF_ERROR(expression)                              \
  do {                                                                   \
    auto compile_status_ = (expression);                                 \
    if (!compile_status_.ok()) return compile_status_.take_error();      \
  } while (false)

}  // namespace zarvo::template_parser
