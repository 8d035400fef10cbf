// The Python source generator: one expression tree back to Python source.
//
// The generated text is valid Python meaning what the tree means; where
// parentheses go, the blanks around operators, quotes, escapes and number
// spellings are fixed. Every expression is written at a precedence level,
// the binding strength its context demands; a construct binding more loosely
// than that level is wrapped in parentheses. The top level is 0.
//
// The walk is iterative (an explicit stack of pending pieces), so operator,
// attribute and call chains of any length are written without recursion.
// Trees the parser cannot produce (a negative or NaN float, a NaN complex
// part, a comparison whose operator and comparator counts differ) are
// internal failures, never silently wrong text.
#pragma once

#include <cstdint>
#include <string>

#include "python_ast/nodes.hpp"

namespace vesk::python_codegen {

// Precedence levels used by the generator.
namespace level {
inline constexpr uint8_t kTop = 0;
inline constexpr uint8_t kNamedTarget = 1;
inline constexpr uint8_t kYieldValue = 8;
inline constexpr uint8_t kSubscript = 13;
inline constexpr uint8_t kTuple = 19;  // also comprehension targets and replacement fields
inline constexpr uint8_t kElement = 21;  // list/tuple/set/dict items, arguments, defaults
inline constexpr uint8_t kTest = 27;     // lambda bodies, comprehension elements, conditional orelse
inline constexpr uint8_t kAtom = 63;     // called functions, attribute and subscript values
}  // namespace level

// Writes the expressions that stand for more than themselves in a tree its
// owner built (a rewriting may leave nodes marked, say, to be written as
// calls): asked for every expression the generation meets, it appends the
// expression's source and returns true, or returns false for the expression
// to be written as usual. What it writes must bind as tightly as an atom (a
// name, a call).
class ExprSource {
 public:
  virtual ~ExprSource() = default;
  virtual bool write(const python_ast::PythonExpr& expr, std::string& out) const = 0;
};

// One generation: the output text, which only grows.
class Generator {
 public:
  // Writes `expr` at `precedence` (level::kTop for a whole expression).
  void unparse_expr(const python_ast::PythonExpr& expr, uint8_t precedence);

  const std::string& output() const { return out_; }
  std::string take_output() { return std::move(out_); }

 private:
  std::string out_;
};

// Appends the source of `expr` (written at the top level) to `out`; `source`,
// when given, writes the expressions it claims.
void generate_expr(const python_ast::PythonExpr& expr, std::string& out, const ExprSource* source = nullptr);
std::string generate_expr(const python_ast::PythonExpr& expr);

}  // namespace vesk::python_codegen
