// Test helpers for statements: parse in module or IPython mode, and print
// statements and patterns as compact S-expressions (expressions through
// parser_test_support.hpp), so that tables can state trees.
//
// Forms: `Assign([a! b!] c)`, `If(x [Pass] [Elif(y [Pass]) Else([Pass])])`,
// patterns as `Seq[..]`, `Map{k:p **rest}`, `Class(cls [pos] [k=p])`,
// `Star(a)`, `As(p n)`, `Or[..]`, `Value(e)`, `_` for the wildcard. The
// printers recurse; they are only used on small trees.
#pragma once

#include <string>
#include <string_view>

#include "parser_test_support.hpp"

namespace parser_test {

// Parses in IPython mode, where a line such as `a.a?` becomes an escape command statement. Syntax
// errors are collected in the result's `errors` next to the tree, so a test has to check them
// itself.
inline pp::ParsedPython parse_ipython(std::string_view source) {
  return pp::parse_python_unchecked(source, pp::ParseOptions::make(pp::Mode::Ipython));
}

// Declared ahead because statements and bodies print each other: `body_sexpr` calls this for each
// statement, and compound statements call `body_sexpr` for their blocks.
void stmt_sexpr(std::string& out, const ast::PythonStmt& s);

// The brackets are written even around an empty list, so a missing clause still fills its slot: a
// `while` loop without `else` ends in ` [])`. Expected strings rely on this to tell the loop body
// from the `else` body by position.
inline void body_sexpr(std::string& out, const ast::StmtList& body) {
  out += '[';
  for (uint32_t i = 0; i < body.size(); ++i) {
    if (i > 0) out += ' ';
    stmt_sexpr(out, body[i]);
  }
  out += ']';
}

// Appends to `out` instead of returning a string, so nested patterns build one buffer in a single
// left-to-right pass. Nothing is cleared first; text already in `out` stays in front.
inline void pattern_sexpr(std::string& out, const ast::PythonPattern& p) {
  // Joins patterns with single spaces and adds no brackets, because the callers need different
  // ones: `Seq[..]`, `Or[..]`, and the positional list of `Class(..)`.
  auto list = [&](const ast::NodeList<ast::PythonPattern>& patterns) {
    for (uint32_t i = 0; i < patterns.size(); ++i) {
      if (i > 0) out += ' ';
      pattern_sexpr(out, patterns[i]);
    }
  };
  // The generic lambda is instantiated once per node type, and `if constexpr` drops the branches
  // for the other types. That is what lets each branch use fields that only its own node has; a
  // plain `if` would not compile.
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, ast::PatternMatchValue>) {
          out += "Value(";
          sexpr(out, *n.value);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::PatternMatchSingleton>) {
          out += fmt::format("Single({})", ast::variant_name(n.value));
        } else if constexpr (std::is_same_v<T, ast::PatternMatchSequence>) {
          out += "Seq[";
          list(n.patterns);
          out += ']';
        } else if constexpr (std::is_same_v<T, ast::PatternMatchMapping>) {
          out += "Map{";
          // Keys and patterns are parallel lists: entry i of one belongs to entry i of the other.
          // The loop is bounded by the keys, so there must be at least as many patterns. A
          // `**rest` name is not among them and is printed separately below.
          for (uint32_t i = 0; i < n.keys.size(); ++i) {
            if (i > 0) out += ' ';
            sexpr(out, n.keys[i]);
            out += ':';
            pattern_sexpr(out, n.patterns[i]);
          }
          // The space is needed only after a key: `{1: a, **r}` gives `Map{Int(1):a **r}`, while
          // `{**r}` gives `Map{**r}`.
          if (n.rest) out += fmt::format("{}**{}", n.keys.empty() ? "" : " ", n.rest->id.text);
          out += '}';
        } else if constexpr (std::is_same_v<T, ast::PatternMatchClass>) {
          out += "Class(";
          sexpr(out, *n.cls);
          out += " [";
          // Positional and keyword arguments get separate lists, both printed even when empty:
          // `C(a, k=b)` gives `Class(C [a] [k=b])` and `C()` gives `Class(C [] [])`.
          list(n.arguments.patterns);
          out += "] [";
          for (uint32_t i = 0; i < n.arguments.keywords.size(); ++i) {
            if (i > 0) out += ' ';
            out += fmt::format("{}=", n.arguments.keywords[i].attr.id.text);
            pattern_sexpr(out, n.arguments.keywords[i].pattern);
          }
          out += "])";
        } else if constexpr (std::is_same_v<T, ast::PatternMatchStar>) {
          // A star without a name is the `*_` form, so `[*_]` prints as `Seq[Star(_)]`.
          out += fmt::format("Star({})", n.name ? n.name->id.text : std::string_view("_"));
        } else if constexpr (std::is_same_v<T, ast::PatternMatchAs>) {
          // One node type covers three source forms. With no inner pattern it is either a capture,
          // printed as the bare name, or the wildcard `_`, which has no name. With an inner
          // pattern it is `p as n`, printed as `As(p n)`.
          if (n.pattern == nullptr) {
            out += n.name ? std::string(n.name->id.text) : std::string("_");
          } else {
            out += "As(";
            pattern_sexpr(out, *n.pattern);
            out += fmt::format(" {})", n.name ? n.name->id.text : std::string_view("_"));
          }
        } else {
          // What is left after the checks above is the or-pattern. A node type newly added to the
          // variant would also land here, and would compile only if it had a matching `patterns`
          // list, so give it a branch of its own before this one.
          out += "Or[";
          list(n.patterns);
          out += ']';
        }
      },
      p.node);
}

// Convenience overload for a single pattern; it starts from an empty buffer and hands over to the
// appending version.
inline std::string pattern_sexpr(const ast::PythonPattern& p) {
  std::string out;
  pattern_sexpr(out, p);
  return out;
}

// Dispatches on the statement type in the same way as `pattern_sexpr`, and also only appends.
// Optional parts go through `sexpr_opt`, which writes `_` when there is none, so the slots keep
// their places.
inline void stmt_sexpr(std::string& out, const ast::PythonStmt& s) {
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, ast::StmtExpr>) {
          // An expression statement has no wrapper of its own, so `if x: a; b` shows its body as
          // `[a b]`.
          sexpr(out, *n.value);
        } else if constexpr (std::is_same_v<T, ast::StmtAssign>) {
          out += "Assign(";
          // Each `=` adds one target, while unpacking stays within one: `a = b = 1` lists `[a!
          // b!]`, but `a, *b = c` lists the single target `[Tuple[a! *b!]]`.
          sexpr_list(out, n.targets);
          out += ' ';
          sexpr(out, *n.value);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::StmtAugAssign>) {
          out += fmt::format("AugAssign({} ", ast::variant_name(n.op));
          sexpr(out, *n.target);
          out += ' ';
          sexpr(out, *n.value);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::StmtAnnAssign>) {
          // `simple` separates `x: int` from `(x): int`. The target expression prints as `x!` in
          // both, so without this word the two trees would look alike.
          out += n.simple ? "AnnAssign(simple " : "AnnAssign(";
          sexpr(out, *n.target);
          out += ' ';
          sexpr(out, *n.annotation);
          out += ' ';
          sexpr_opt(out, n.value);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::StmtPass>) {
          out += "Pass";
        } else if constexpr (std::is_same_v<T, ast::StmtBreak>) {
          out += "Break";
        } else if constexpr (std::is_same_v<T, ast::StmtContinue>) {
          out += "Continue";
        } else if constexpr (std::is_same_v<T, ast::StmtReturn>) {
          out += "Return(";
          sexpr_opt(out, n.value);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::StmtDelete>) {
          out += "Del";
          // `sexpr_list` brings its own brackets, which is why `Del` has no parentheses: `del a,
          // b,` gives `Del[a b]`.
          sexpr_list(out, n.targets);
        } else if constexpr (std::is_same_v<T, ast::StmtRaise>) {
          out += "Raise(";
          sexpr_opt(out, n.exc);
          out += ' ';
          sexpr_opt(out, n.cause);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::StmtAssert>) {
          out += "Assert(";
          sexpr(out, *n.test);
          out += ' ';
          sexpr_opt(out, n.msg);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::StmtGlobal> || std::is_same_v<T, ast::StmtNonlocal>) {
          // Both statements hold just a list of names, so they share the loop and differ only in
          // the label.
          out += std::is_same_v<T, ast::StmtGlobal> ? "Global[" : "Nonlocal[";
          for (uint32_t i = 0; i < n.names.size(); ++i) out += fmt::format("{}{}", i ? " " : "", n.names[i].id.text);
          out += ']';
        } else if constexpr (std::is_same_v<T, ast::StmtImport> || std::is_same_v<T, ast::StmtImportFrom>) {
          // The two import forms share the alias loop below, and only their heads differ. The
          // inner test must be `constexpr` too, since `level` and `module` are read for the `from`
          // form alone.
          if constexpr (std::is_same_v<T, ast::StmtImport>) {
            out += n.is_lazy ? "LazyImport[" : "Import[";
          } else {
            // `level` is the number of leading dots and `_` stands for no module name: `from ...a
            // import b` gives `From(3 a)[b]`, and `from . import x` gives `From(1 _)[x]`.
            out += fmt::format("{}From({} {})[", n.is_lazy ? "Lazy" : "", n.level,
                               n.module ? n.module->id.text : std::string_view("_"));
          }
          for (uint32_t i = 0; i < n.names.size(); ++i) {
            out += fmt::format("{}{}", i ? " " : "", n.names[i].name.id.text);
            if (n.names[i].asname) out += fmt::format(" as {}", n.names[i].asname->id.text);
          }
          out += ']';
        } else if constexpr (std::is_same_v<T, ast::StmtTypeAlias>) {
          out += "TypeAlias(";
          sexpr(out, *n.name);
          // Type parameters are only counted here, and the count is written even without a list,
          // as 0. Functions and classes differ: they write `tpN` only when a list is present.
          out += fmt::format(" {} ", n.type_params ? n.type_params->type_params.size() : 0);
          sexpr(out, *n.value);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::StmtIf>) {
          out += "If(";
          sexpr(out, *n.test);
          out += ' ';
          body_sexpr(out, n.body);
          out += " [";
          // The `elif` and `else` clauses form one flat list in source order, not nested `If`
          // nodes. A clause without a test is the `else`.
          for (uint32_t i = 0; i < n.elif_else_clauses.size(); ++i) {
            const ast::ElifElseClause& c = n.elif_else_clauses[i];
            if (i > 0) out += ' ';
            if (c.test) {
              out += "Elif(";
              sexpr(out, *c.test);
              out += ' ';
            } else {
              out += "Else(";
            }
            body_sexpr(out, c.body);
            out += ')';
          }
          out += "])";
        } else if constexpr (std::is_same_v<T, ast::StmtWhile>) {
          out += "While(";
          sexpr(out, *n.test);
          out += ' ';
          body_sexpr(out, n.body);
          out += ' ';
          body_sexpr(out, n.orelse);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::StmtFor>) {
          out += n.is_async ? "AsyncFor(" : "For(";
          sexpr(out, *n.target);
          out += ' ';
          sexpr(out, *n.iter);
          out += ' ';
          body_sexpr(out, n.body);
          out += ' ';
          body_sexpr(out, n.orelse);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::StmtWith>) {
          out += n.is_async ? "AsyncWith([" : "With([";
          for (uint32_t i = 0; i < n.items.size(); ++i) {
            if (i > 0) out += ' ';
            sexpr(out, n.items[i].context_expr);
            if (n.items[i].optional_vars != nullptr) {
              out += " as ";
              sexpr(out, *n.items[i].optional_vars);
            }
            // Items are the one list here with commas, since ` as ` already puts spaces inside an
            // item. The space after the comma comes from the next turn of the loop. `with (a, b):`
            // therefore shows two items as `[a, b]`, distinct from one tuple item `[TupleP[a b]]`.
            if (i + 1 < n.items.size()) out += ',';
          }
          out += "] ";
          body_sexpr(out, n.body);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::StmtTry>) {
          out += n.is_star ? "TryStar(" : "Try(";
          // Four slots in fixed order: body, handlers, `else`, `finally`. Empty ones still print,
          // so a plain `try`/`finally` gives `Try([Pass] [] [] [Pass])`.
          body_sexpr(out, n.body);
          out += " [";
          for (uint32_t i = 0; i < n.handlers.size(); ++i) {
            const ast::ExceptHandler& h = n.handlers[i];
            if (i > 0) out += ' ';
            out += "Except(";
            // A bare `except:` has neither type nor name and prints as `Except(_ _ [..])`.
            sexpr_opt(out, h.type);
            out += fmt::format(" {} ", h.name ? h.name->id.text : std::string_view("_"));
            body_sexpr(out, h.body);
            out += ')';
          }
          out += "] ";
          body_sexpr(out, n.orelse);
          out += ' ';
          body_sexpr(out, n.finalbody);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::StmtFunctionDef>) {
          out += fmt::format("{}Def({}", n.is_async ? "Async" : "", n.name.id.text);
          // Decorators follow the name in the output although they precede `def` in the source;
          // their order among themselves is kept.
          for (const ast::Decorator& d : n.decorator_list) {
            out += " @";
            sexpr(out, d.expression);
          }
          if (n.type_params != nullptr) out += fmt::format(" tp{}", n.type_params->type_params.size());
          out += ' ';
          sexpr_parameters(out, n.parameters);
          out += " -> ";
          sexpr_opt(out, n.returns);
          out += ' ';
          body_sexpr(out, n.body);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::StmtClassDef>) {
          out += fmt::format("Class({}", n.name.id.text);
          for (const ast::Decorator& d : n.decorator_list) {
            out += " @";
            sexpr(out, d.expression);
          }
          if (n.type_params != nullptr) out += fmt::format(" tp{}", n.type_params->type_params.size());
          // Null arguments mean that no parentheses were written, which differs from an empty
          // pair: `class A` prints nothing here, `class B()` prints `[] kw0`. Keywords are only
          // counted, so a wrong keyword name or value would not show in the tree.
          if (n.arguments != nullptr) {
            out += ' ';
            sexpr_list(out, n.arguments->args);
            out += fmt::format(" kw{}", n.arguments->keywords.size());
          }
          out += ' ';
          body_sexpr(out, n.body);
          out += ')';
        } else if constexpr (std::is_same_v<T, ast::StmtMatch>) {
          out += "Match(";
          sexpr(out, *n.subject);
          for (const ast::MatchCase& c : n.cases) {
            out += " Case(";
            pattern_sexpr(out, c.pattern);
            // The guard goes between pattern and body, and nothing marks its absence.
            if (c.guard != nullptr) {
              out += " if ";
              sexpr(out, *c.guard);
            }
            out += ' ';
            body_sexpr(out, c.body);
            out += ')';
          }
          out += ')';
        } else {
          // Keeps the chain exhaustive: a statement type added to the variant without a branch
          // above stops the build here instead of being printed as an escape command.
          static_assert(std::is_same_v<T, ast::StmtIpyEscapeCommand>);
          out += fmt::format("Escape({} \"{}\")", ast::variant_name(n.kind), n.value);
        }
      },
      s.node);
}

// The module's statements, space-separated.
inline std::string module_sexpr(const pp::ParsedPython& parsed) {
  std::string out;
  // The result of `module()` is dereferenced unchecked, so the source must have been parsed in
  // module or IPython mode, not as a single expression.
  const ast::StmtList& body = parsed.module()->body;
  for (uint32_t i = 0; i < body.size(); ++i) {
    if (i > 0) out += ' ';
    stmt_sexpr(out, body[i]);
  }
  return out;
}

}  // namespace parser_test
