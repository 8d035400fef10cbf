// Room in the parser's nesting budget for parentheses that the layout adds.
//
// Some layouts put parentheses around a part that had none in the source: a
// lambda body that breaks (or a call body that only fits inside a pair of
// its own), and the power operand of a unary operator (`-(x**2)`). Each
// pair is one more unit of the parser's nesting budget for everything
// inside it, so a chain that adds one per level (`lambda: lambda: ...`,
// `-x**-x**...`) can print a text the parser refuses although the source
// was well within the budget. Joining `'' f'{x}'` into `f'{x}'` does the
// same: the joined f-string starts an operand, the plain first part did
// not. Before such a pair is written (or such a string joined), `has_room`
// asks whether the deepest path through the part still fits when the pair
// and the pairs already added around it are counted; when it does not, the
// part is written without the pair and on one line (it stays valid Python:
// a lambda body needs no parentheses, and `-x**2` reads as `-(x**2)`), or
// the string as its parts.
//
// The depth of a path is an upper bound of what the printed text spends
// along it, counted per node from the tree. The parser counts twice: units
// of its budget, and open brackets, of which a call or subscript allows
// the budget less 2; a path's depth is the larger of its units and its
// brackets plus 2. Units: a unit for every source
// parenthesis pair (the printer keeps at most one), every bracketed or
// prefixed operand (displays, tuples, generators, unary operators,
// starred, `await`, `yield`, f- and t-strings and their parts and fields),
// the right operand of `**`, the `else` branch, a lambda's parameters and
// body, a call's arguments, a subscript's slice, every pattern, every
// statement inside a block, and the optional parentheses a statement may
// put around its expressions (at most one pair there: an unparenthesized
// tuple counts one more). Brackets: source parentheses, statement-level
// pairs, displays, tuples, generators, arguments, slices, parameter and
// type parameter lists, f- and t-strings, their fields and format specs,
// and patterns. A joinable f-string is counted joined. On
// first use, one pass over the tokens bounds the depth of the whole text
// with every added pair written; only when that bound passes the budget is
// the table built, by one walk over the root on an explicit stack,
// recording the deepest path through every lambda body, unary operand, f-
// and t-string and expression at a statement's level. Runs that never ask
// do neither.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "python_ast/node_kind.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

// The deepest path (in nesting units) through every lambda body, unary
// operand, f- and t-string and expression at a statement's level of a
// root, keyed by the node's record.
struct NestingRoom {
  // Set when the tokens alone show that every added pair fits; the table
  // is then not built.
  bool everywhere = false;
  std::unordered_map<const void*, uint32_t> deepest_through;
};

// Builds the table of `root`; `context` gives the source parentheses.
NestingRoom measure_nesting_room(const python_ast::PythonModule& root, const PythonFormatContext& context);

// Whether `extra` more units around `part` (a lambda body, a unary
// operand, an f- or t-string or an expression at a statement's level, for
// which the optional parentheses are already counted) keep every path through it within the
// parser's nesting budget, counting the pairs added around it so far.
// Measures the run's root on first use; without a root the answer is yes.
bool has_room(const PythonFormatContext& context, const python_ast::PythonExpr& part, uint32_t extra = 1);
bool has_room(const PythonFormatContext& context, python_ast::PythonNodeRef part, uint32_t extra = 1);

// `has_room` for no more units around an expression that a statement (or a
// clause) holds, where optional parentheses may go. Short of the table, an
// expression that nests at most its length in bytes, under the blocks
// around its statement, fits: only one about as long as the budget needs
// the tokens or the walk.
bool has_room_at_statement_level(const PythonFormatContext& context, python_ast::PythonNodeRef part);

// The content with its soft line breaks removed: a part written without
// the pair may stand where no bracket encloses it, so it must not break.
FormatResult write_on_one_line(BufferRef& f, formatter::FormatArgument content);

// Counts one added pair while the part inside it is written.
class AddedParenthesesScope {
 public:
  AddedParenthesesScope(BufferRef& f, bool added) : context_(&context_of(f)), added_(added) {
    if (added_) ++context_->added_parentheses;
  }
  AddedParenthesesScope(const AddedParenthesesScope&) = delete;
  AddedParenthesesScope& operator=(const AddedParenthesesScope&) = delete;
  ~AddedParenthesesScope() {
    if (added_) --context_->added_parentheses;
  }

 private:
  PythonFormatContext* context_;
  bool added_;
};

}  // namespace vesk::python_formatter
