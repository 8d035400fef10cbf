// Test helpers: parse without the entry points' error filter, and print an
// expression as a compact S-expression so that tables can state trees.
//
// Form: `Name(a)`, `Int(1)`, `BinOp(Add a b)` with names printed bare, calls
// as `Call(f [args] [k=v])`, tuples with a trailing `p` when parenthesized.
// The printer recurses; it is only used on small trees.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "python_parser/parser.hpp"
#include "python_parser/python_parse.hpp"

namespace parser_test {

namespace ast = vesk::python_ast;
namespace pp = vesk::python_parser;

// A table row: a source and every error recorded for it, in order.
struct ErrorCase {
  // Converted to a string_view for parsing, so the source ends at its first NUL byte.
  const char* source;
  // Full display texts with their byte ranges. An empty list states that the source parses without
  // errors.
  std::vector<std::string> errors;
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase. Without it, a failing row would be shown as raw bytes.
inline void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.source; }

// A table row: a source and its tree written as an S-expression.
struct TreeCase {
  const char* source;
  // Compared character by character with the printer's output, so a change to the printer's format
  // changes the tables too.
  const char* tree;
};

// Gives back the tree and the errors together and does not fail on a broken source, so a caller
// that expects valid input has to look at `errors` itself.
inline pp::ParsedPython parse_expr(std::string_view source) {
  return pp::parse_python_unchecked(source, pp::kExpressionOptions);
}

inline pp::ParsedPython parse_module(std::string_view source) {
  return pp::parse_python_unchecked(source, pp::kModuleOptions);
}

// Keeps the recorded order, which the error tables rely on.
inline std::vector<std::string> error_displays(const pp::ParsedPython& parsed) {
  std::vector<std::string> out;
  for (const auto& error : parsed.errors) out.push_back(error.display());
  return out;
}

// Declared ahead because the list, generator and parameter helpers call it and it calls them in
// turn.
void sexpr(std::string& out, const ast::PythonExpr& e);

inline void sexpr_list(std::string& out, const ast::NodeList<ast::PythonExpr>& list) {
  out += '[';
  for (uint32_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ' ';
    sexpr(out, list[i]);
  }
  out += ']';
}

// An absent child prints as `_` and keeps its place, so `x[a:]` gives Slice(a _ _) and can't be
// confused with `x[:a]`, which gives Slice(_ a _).
inline void sexpr_opt(std::string& out, const ast::PythonExpr* e) {
  if (e == nullptr) {
    out += '_';
  } else {
    sexpr(out, *e);
  }
}

// Each clause brings its own leading space, so the result can be appended straight after the
// element. The conditions follow the clause they belong to, before the next `for`.
inline void sexpr_generators(std::string& out, const ast::NodeList<ast::Comprehension>& gens) {
  for (const ast::Comprehension& g : gens) {
    out += g.is_async ? " async-for " : " for ";
    sexpr(out, g.target);
    out += " in ";
    sexpr(out, g.iter);
    for (const ast::PythonExpr& cond : g.ifs) {
      out += " if ";
      sexpr(out, cond);
    }
  }
}

inline void sexpr_parameters(std::string& out, const ast::Parameters* p) {
  // A lambda without parameters has none at all, not an empty set: `lambda: 0` prints Lambda(_
  // Int(0)).
  if (p == nullptr) {
    out += "_";
    return;
  }
  // Prints one parameter group. Defaults go back through sexpr, so a lambda used as a default is
  // printed in full inside the brackets.
  auto group = [&](const ast::NodeList<ast::ParameterWithDefault>& list) {
    out += '[';
    for (uint32_t i = 0; i < list.size(); ++i) {
      if (i > 0) out += ' ';
      out += list[i].parameter.name.id.text;
      if (list[i].default_ != nullptr) {
        out += '=';
        sexpr(out, *list[i].default_);
      }
    }
    out += ']';
  };
  out += "Params(";
  group(p->posonlyargs);
  group(p->args);
  // Both branches end in a space, which separates the keyword-only group whether or not there is a
  // `*` parameter. A bare `*` is not printed; it shows only in what follows it landing in the last
  // group, as in `lambda a=1, *, b: 0`, which gives Params([][a=Int(1)] [b]).
  out += p->vararg != nullptr ? fmt::format(" *{} ", p->vararg->name.id.text) : std::string(" ");
  group(p->kwonlyargs);
  if (p->kwarg != nullptr) out += fmt::format(" **{}", p->kwarg->name.id.text);
  out += ')';
}

inline void sexpr(std::string& out, const ast::PythonExpr& e) {
  // The visitor is instantiated for each node type, and `if constexpr` discards the branches that
  // don't match, so every branch may use fields that only its own type has.
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, ast::ExprName>) {
          // A name with empty text stands out as `<missing>` and would otherwise vanish from the
          // tree.
          out += n.id.text.empty() ? std::string("<missing>") : std::string(n.id.text);
          if (n.ctx == ast::ExprContext::Store) out += "!";
        } else if constexpr (std::is_same_v<T, ast::ExprNumberLiteral>) {
          if (const auto* i = std::get_if<ast::Int>(&n.value)) {
            // An Int prints its value and not its spelling, so `0o17` gives Int(15). A Big has no
            // 64-bit value and prints its stored text.
            out += i->is_big() ? fmt::format("Big({})", i->big_text) : fmt::format("Int({})", i->small);
          } else if (const auto* f = std::get_if<ast::Float>(&n.value)) {
            out += fmt::format("Float({})", f->value);
          } else {
            // std::get throws if the value is none of the three kinds, so a new kind of number
            // needs its own branch above.
            out += fmt::format("Complex({}j)", std::get<ast::Complex>(n.value).imag);
          }
        } else if constexpr (std::is_same_v<T, ast::ExprBinOp>) {
          out += fmt::format("BinOp({} ", ast::variant_name(n.op));
          sexpr(out, *n.left);
          out += ' ';
          sexpr(out, *n.right);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::ExprUnaryOp>) {
          out += fmt::format("Unary({} ", ast::variant_name(n.op));
          sexpr(out, *n.operand);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::ExprBoolOp>) {
          out += fmt::format("BoolOp({} ", ast::variant_name(n.op));
          sexpr_list(out, n.values);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::ExprCompare>) {
          out += "Compare(";
          sexpr(out, *n.left);
          // ops[i] belongs to comparators[i], and the first operand is held apart in `left`: `a <
          // b == c` has left `a`, then the pairs Lt b and Eq c.
          for (uint32_t i = 0; i < n.ops.size(); ++i) {
            out += fmt::format(" {} ", ast::variant_name(n.ops[i]));
            sexpr(out, n.comparators[i]);
          }
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::ExprNamed>) {
          out += "Named(";
          sexpr(out, *n.target);
          out += ' ';
          sexpr(out, *n.value);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::ExprIf>) {
          out += "If(";
          sexpr(out, *n.body);
          out += ' ';
          sexpr(out, *n.test);
          out += ' ';
          sexpr(out, *n.orelse);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::ExprLambda>) {
          out += "Lambda(";
          sexpr_parameters(out, n.parameters);
          out += ' ';
          sexpr(out, *n.body);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::ExprCall>) {
          out += "Call(";
          sexpr(out, *n.func);
          out += ' ';
          sexpr_list(out, n.arguments.args);
          out += " [";
          for (uint32_t i = 0; i < n.arguments.keywords.size(); ++i) {
            const ast::Keyword& k = n.arguments.keywords[i];
            if (i > 0) out += ' ';
            // A keyword without a name is an unpacking, so `**d` prints as `**d` and `c=1` as
            // c=Int(1).
            out += k.arg ? fmt::format("{}=", k.arg->id.text) : std::string("**");
            sexpr(out, k.value);
          }
          out += "])";
        } else if constexpr (std::is_same_v<T, ast::ExprAttribute>) {
          out += "Attr(";
          sexpr(out, *n.value);
          out += fmt::format(" {})", n.attr.id.text);
        } else if constexpr (std::is_same_v<T, ast::ExprSubscript>) {
          out += "Sub(";
          sexpr(out, *n.value);
          out += ' ';
          sexpr(out, *n.slice);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::ExprSlice>) {
          out += "Slice(";
          sexpr_opt(out, n.lower);
          out += ' ';
          sexpr_opt(out, n.upper);
          out += ' ';
          sexpr_opt(out, n.step);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::ExprStarred>) {
          out += "*";
          sexpr(out, *n.value);
        } else if constexpr (std::is_same_v<T, ast::ExprTuple>) {
          // The two spellings are kept apart, since `a, b` and `(a, b)` otherwise have the same
          // elements.
          out += n.parenthesized ? "TupleP" : "Tuple";
          sexpr_list(out, n.elts);
        } else if constexpr (std::is_same_v<T, ast::ExprList>) {
          out += "List";
          sexpr_list(out, n.elts);
        } else if constexpr (std::is_same_v<T, ast::ExprSet>) {
          out += "Set";
          sexpr_list(out, n.elts);
        } else if constexpr (std::is_same_v<T, ast::ExprDict>) {
          out += "Dict[";
          for (uint32_t i = 0; i < n.items.size(); ++i) {
            if (i > 0) out += ' ';
            // An item without a key is an unpacking and prints as `**value`, where a normal item
            // prints as `key:value`.
            if (n.items[i].key) {
              sexpr(out, *n.items[i].key);
              out += ':';
            } else {
              out += "**";
            }
            sexpr(out, n.items[i].value);
          }
          out += ']';
        } else if constexpr (std::is_same_v<T, ast::ExprListComp> || std::is_same_v<T, ast::ExprSetComp> ||
                             std::is_same_v<T, ast::ExprGenerator>) {
          // The three kinds share the same fields, so one branch serves them all and only the
          // label depends on the type.
          out += std::is_same_v<T, ast::ExprListComp> ? "ListComp(" : std::is_same_v<T, ast::ExprSetComp> ? "SetComp(" : "Gen(";
          sexpr(out, *n.elt);
          sexpr_generators(out, n.generators);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::ExprDictComp>) {
          out += "DictComp(";
          // The key is absent for `{**a for a in b}`, which prints as `_:a`.
          sexpr_opt(out, n.key);
          out += ':';
          sexpr(out, *n.value);
          sexpr_generators(out, n.generators);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::ExprAwait>) {
          out += "Await(";
          sexpr(out, *n.value);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::ExprYield>) {
          out += "Yield(";
          sexpr_opt(out, n.value);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::ExprYieldFrom>) {
          out += "YieldFrom(";
          sexpr(out, *n.value);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::ExprBooleanLiteral>) {
          out += n.value ? "True" : "False";
        } else if constexpr (std::is_same_v<T, ast::ExprNoneLiteral>) {
          out += "None";
        } else if constexpr (std::is_same_v<T, ast::ExprEllipsisLiteral>) {
          out += "...";
        } else {
          // Any other node prints only its variant name without its children, so a tree with such
          // a node says nothing about what is inside it.
          out += ast::expr_variant_name(e.tag());
        }
      },
      e.node);
}

inline std::string sexpr(const ast::PythonExpr& e) {
  std::string out;
  sexpr(out, e);
  return out;
}

// Dereferences the expression root without a check, so it takes results of an expression parse and
// not of a module parse.
inline std::string sexpr_of(const pp::ParsedPython& parsed) { return sexpr(*parsed.expression()->body); }

}  // namespace parser_test
