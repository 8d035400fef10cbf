// The statement writer of the dump tool: one branch per statement kind,
// then the clause, pattern and type-parameter records. Nested bodies recurse;
// the parser's nesting budget bounds their depth.
#include "json_dump_statements.hpp"

#include "json_dump.hpp"

namespace pyast_dump {

namespace ast = vesk::python_ast;

namespace {

// Appends one statement and all it contains to a string as JSON, in a single pass with no tree of
// its own. write_statement makes a short-lived writer and calls stmt, which picks a branch by the
// variant's type, opens an object, appends its fields and closes it. Nested bodies come back to
// stmt through body and list_of, while expressions, parameters and arguments leave through the
// hooks. Text is emitted strictly in call order, so every key must be followed by exactly one
// value, and every open by one closing brace.
class StatementWriter {
 public:
  // Keeps references to both arguments and copies neither, so the string and the hooks must
  // outlive the writer.
  StatementWriter(std::string& out, const StatementHooks& hooks) : out_(out), hooks_(hooks) {}

  void stmt(const ast::PythonStmt& s);

 private:
  // Leaves the object open: the caller adds the fields and then the closing brace. As "_type" and
  // "range" are in place first, each later field can begin with a comma. The type name is not
  // escaped, so pass plain names. A Pass over bytes 4 to 8 gives {"_type":"Pass","range":[4,8]
  // with no brace yet.
  void open(std::string_view type, vesk::TextRange range) {
    out_ += "{\"_type\":\"";
    out_ += type;
    out_ += "\",\"range\":[";
    out_ += std::to_string(range.start().raw);
    out_ += ',';
    out_ += std::to_string(range.end().raw);
    out_ += ']';
  }
  // Begins with a comma unconditionally, which is right only after open or after a finished value
  // in the same object. The name goes out unescaped.
  void key(std::string_view name) {
    out_ += ",\"";
    out_ += name;
    out_ += "\":";
  }
  void boolean(bool value) { out_ += value ? "true" : "false"; }
  // Text taken from the source goes through write_json_string for the escaping that open and key
  // leave out.
  void text(std::string_view value) { write_json_string(out_, value); }
  // The hook is not handed the string, so it must already be bound to the one out_ refers to; else
  // the key just written would have no value. An empty std::function throws std::bad_function_call
  // here.
  void expr(const ast::PythonExpr& e) { hooks_.expr(e); }
  // An absent child is written as null, not left out, so a reader finds the same keys on each
  // record of a kind.
  void expr_or_null(const ast::PythonExpr* e) {
    if (e == nullptr) {
      out_ += "null";
    } else {
      expr(*e);
    }
  }
  void exprs(const ast::NodeList<ast::PythonExpr>& list) {
    list_of(list, [&](const ast::PythonExpr& e) { expr(e); });
  }
  // Puts commas between elements only: an empty list gives [] and three elements give [a,b,c]. The
  // callback must append exactly one complete value per call.
  template <class T, class F>
  void list_of(const ast::NodeList<T>& list, F&& each) {
    out_ += '[';
    for (uint32_t i = 0; i < list.size(); ++i) {
      if (i > 0) out_ += ',';
      each(list[i]);
    }
    out_ += ']';
  }
  // Writes its own key, as decorators does, while exprs, type_params and pattern leave the key to
  // the caller. A key call just before this one would put two keys in a row.
  void body(std::string_view name, const ast::StmtList& list) {
    key(name);
    list_of(list, [&](const ast::PythonStmt& s) { stmt(s); });
  }
  // An object and not a bare string, so that the name keeps its own byte range.
  void identifier(const ast::Identifier& id) {
    open("Identifier", id.range);
    key("id");
    text(id.id.text);
    out_ += '}';
  }
  void identifier_or_null(const std::optional<ast::Identifier>& id) {
    if (id) {
      identifier(*id);
    } else {
      out_ += "null";
    }
  }
  void decorators(const ast::NodeList<ast::Decorator>& list) {
    key("decorator_list");
    list_of(list, [&](const ast::Decorator& d) {
      open("Decorator", d.range);
      key("expression");
      expr(d.expression);
      out_ += '}';
    });
  }
  void type_params(const ast::TypeParams* params);
  void pattern(const ast::PythonPattern& p);
  // For "import a" the "asname" field is null; for "import a as b" it holds the Identifier b.
  void alias(const ast::Alias& a) {
    open("Alias", a.range);
    key("name");
    identifier(a.name);
    key("asname");
    identifier_or_null(a.asname);
    out_ += '}';
  }

  std::string& out_;
  const StatementHooks& hooks_;
};

// Expects the caller to have written the key. A definition without a type parameter list gives
// null, and one with a list gives an object that carries the range of the list itself.
void StatementWriter::type_params(const ast::TypeParams* params) {
  if (params == nullptr) {
    out_ += "null";
    return;
  }
  open("TypeParams", params->range);
  key("type_params");
  list_of(params->type_params, [&](const ast::TypeParam& tp) {
    // The branches write only what differs, of which "bound" belongs to TypeVar alone. The default
    // and the closing brace are shared after the chain, so a branch must not close its object.
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, ast::TypeParamTypeVar>) {
            open("TypeVar", n.range);
            key("name");
            identifier(n.name);
            key("bound");
            expr_or_null(n.bound);
          } else if constexpr (std::is_same_v<T, ast::TypeParamTypeVarTuple>) {
            open("TypeVarTuple", n.range);
            key("name");
            identifier(n.name);
          } else {
            // Takes whatever the tests above did not match, so a kind added to the variant needs
            // its own branch before this one.
            open("ParamSpec", n.range);
            key("name");
            identifier(n.name);
          }
          key("default");
          expr_or_null(n.default_);
          out_ += '}';
        },
        tp.node);
  });
  out_ += '}';
}

// Calls itself for nested patterns, either directly or through list_of. Each branch opens one
// object and leaves it open for the shared brace at the end, so a branch must neither close it nor
// return early.
void StatementWriter::pattern(const ast::PythonPattern& p) {
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, ast::PatternMatchValue>) {
          open("MatchValue", n.range);
          key("value");
          // Dereferenced without a test, so the parser must have set it. Fields that may be null
          // go through expr_or_null instead.
          expr(*n.value);
        } else if constexpr (std::is_same_v<T, ast::PatternMatchSingleton>) {
          open("MatchSingleton", n.range);
          key("value");
          // Written as a quoted name, not as a bare JSON literal, so it cannot be mistaken for the
          // null of an absent field.
          text(ast::variant_name(n.value));
        } else if constexpr (std::is_same_v<T, ast::PatternMatchSequence>) {
          open("MatchSequence", n.range);
          key("patterns");
          list_of(n.patterns, [&](const ast::PythonPattern& q) { pattern(q); });
        } else if constexpr (std::is_same_v<T, ast::PatternMatchMapping>) {
          // Keys and patterns go out as two lists to be paired by index. For {"a": x, **r} each
          // list has one entry and "rest" holds r.
          open("MatchMapping", n.range);
          key("keys");
          exprs(n.keys);
          key("patterns");
          list_of(n.patterns, [&](const ast::PythonPattern& q) { pattern(q); });
          key("rest");
          identifier_or_null(n.rest);
        } else if constexpr (std::is_same_v<T, ast::PatternMatchClass>) {
          open("MatchClass", n.range);
          key("cls");
          expr(*n.cls);
          key("arguments");
          // A second object nested in MatchClass. It needs its own closing brace after the
          // keywords, because the shared brace at the end closes only MatchClass.
          open("PatternArguments", n.arguments.range);
          key("patterns");
          list_of(n.arguments.patterns, [&](const ast::PythonPattern& q) { pattern(q); });
          key("keywords");
          list_of(n.arguments.keywords, [&](const ast::PatternKeyword& k) {
            open("PatternKeyword", k.range);
            key("attr");
            identifier(k.attr);
            key("pattern");
            pattern(k.pattern);
            out_ += '}';
          });
          out_ += '}';
        } else if constexpr (std::is_same_v<T, ast::PatternMatchStar>) {
          open("MatchStar", n.range);
          key("name");
          identifier_or_null(n.name);
        } else if constexpr (std::is_same_v<T, ast::PatternMatchAs>) {
          open("MatchAs", n.range);
          key("pattern");
          if (n.pattern == nullptr) {
            out_ += "null";
          } else {
            pattern(*n.pattern);
          }
          key("name");
          identifier_or_null(n.name);
        } else {
          open("MatchOr", n.range);
          key("patterns");
          list_of(n.patterns, [&](const ast::PythonPattern& q) { pattern(q); });
        }
        out_ += '}';
      },
      p.node);
}

// The type tests run at compile time, so each branch is compiled only for its own record and may
// use fields the others lack. The order of calls in a branch is the order of fields in the JSON.
void StatementWriter::stmt(const ast::PythonStmt& s) {
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, ast::StmtFunctionDef>) {
          open("FunctionDef", n.range);
          key("is_async");
          boolean(n.is_async);
          decorators(n.decorator_list);
          key("name");
          identifier(n.name);
          key("type_params");
          type_params(n.type_params);
          key("parameters");
          // The pointer is passed on as it is, null included, so this hook has to write a value
          // for a missing parameter list too.
          hooks_.parameters(n.parameters);
          key("returns");
          expr_or_null(n.returns);
          body("body", n.body);
        } else if constexpr (std::is_same_v<T, ast::StmtClassDef>) {
          open("ClassDef", n.range);
          decorators(n.decorator_list);
          key("name");
          identifier(n.name);
          key("type_params");
          type_params(n.type_params);
          key("arguments");
          // The arguments hook takes a reference, so the null case has to be settled here before
          // the call.
          if (n.arguments == nullptr) {
            out_ += "null";
          } else {
            hooks_.arguments(*n.arguments);
          }
          body("body", n.body);
        } else if constexpr (std::is_same_v<T, ast::StmtReturn>) {
          open("Return", n.range);
          key("value");
          expr_or_null(n.value);
        } else if constexpr (std::is_same_v<T, ast::StmtDelete>) {
          open("Delete", n.range);
          key("targets");
          exprs(n.targets);
        } else if constexpr (std::is_same_v<T, ast::StmtTypeAlias>) {
          open("TypeAlias", n.range);
          key("name");
          // The alias name is held as an expression, unlike the Identifier names of functions and
          // classes, so it is written by the hook.
          expr(*n.name);
          key("type_params");
          type_params(n.type_params);
          key("value");
          expr(*n.value);
        } else if constexpr (std::is_same_v<T, ast::StmtAssign>) {
          open("Assign", n.range);
          key("targets");
          exprs(n.targets);
          key("value");
          expr(*n.value);
        } else if constexpr (std::is_same_v<T, ast::StmtAugAssign>) {
          open("AugAssign", n.range);
          key("target");
          expr(*n.target);
          key("op");
          text(ast::variant_name(n.op));
          key("value");
          expr(*n.value);
        } else if constexpr (std::is_same_v<T, ast::StmtAnnAssign>) {
          open("AnnAssign", n.range);
          key("target");
          expr(*n.target);
          key("annotation");
          expr(*n.annotation);
          key("value");
          expr_or_null(n.value);
          key("simple");
          boolean(n.simple);
        } else if constexpr (std::is_same_v<T, ast::StmtFor>) {
          open("For", n.range);
          key("is_async");
          boolean(n.is_async);
          key("target");
          expr(*n.target);
          key("iter");
          expr(*n.iter);
          body("body", n.body);
          // A loop without an else clause gives an empty list here, not null.
          body("orelse", n.orelse);
        } else if constexpr (std::is_same_v<T, ast::StmtWhile>) {
          open("While", n.range);
          key("test");
          expr(*n.test);
          body("body", n.body);
          body("orelse", n.orelse);
        } else if constexpr (std::is_same_v<T, ast::StmtIf>) {
          open("If", n.range);
          key("test");
          expr(*n.test);
          body("body", n.body);
          key("elif_else_clauses");
          // The clauses stay a flat list in source order and are not nested as inner ifs. "if a",
          // "elif b", "else" gives two clauses, the second with a null "test".
          list_of(n.elif_else_clauses, [&](const ast::ElifElseClause& c) {
            open("ElifElseClause", c.range);
            key("test");
            // Turns a test that is present into the plain pointer expr_or_null takes; a clause
            // without one passes nullptr and gets null.
            expr_or_null(c.test ? &*c.test : nullptr);
            body("body", c.body);
            out_ += '}';
          });
        } else if constexpr (std::is_same_v<T, ast::StmtWith>) {
          open("With", n.range);
          key("is_async");
          boolean(n.is_async);
          key("items");
          list_of(n.items, [&](const ast::WithItem& item) {
            open("WithItem", item.range);
            key("context_expr");
            expr(item.context_expr);
            key("optional_vars");
            expr_or_null(item.optional_vars);
            out_ += '}';
          });
          body("body", n.body);
        } else if constexpr (std::is_same_v<T, ast::StmtMatch>) {
          open("Match", n.range);
          key("subject");
          expr(*n.subject);
          key("cases");
          list_of(n.cases, [&](const ast::MatchCase& c) {
            open("MatchCase", c.range);
            key("pattern");
            pattern(c.pattern);
            key("guard");
            expr_or_null(c.guard);
            body("body", c.body);
            out_ += '}';
          });
        } else if constexpr (std::is_same_v<T, ast::StmtRaise>) {
          open("Raise", n.range);
          key("exc");
          expr_or_null(n.exc);
          key("cause");
          expr_or_null(n.cause);
        } else if constexpr (std::is_same_v<T, ast::StmtTry>) {
          open("Try", n.range);
          body("body", n.body);
          key("handlers");
          list_of(n.handlers, [&](const ast::ExceptHandler& h) {
            open("ExceptHandler", h.range);
            key("type");
            expr_or_null(h.type);
            key("name");
            identifier_or_null(h.name);
            body("body", h.body);
            out_ += '}';
          });
          body("orelse", n.orelse);
          body("finalbody", n.finalbody);
          key("is_star");
          boolean(n.is_star);
        } else if constexpr (std::is_same_v<T, ast::StmtAssert>) {
          open("Assert", n.range);
          key("test");
          expr(*n.test);
          key("msg");
          expr_or_null(n.msg);
        } else if constexpr (std::is_same_v<T, ast::StmtImport>) {
          open("Import", n.range);
          key("names");
          list_of(n.names, [&](const ast::Alias& a) { alias(a); });
          key("is_lazy");
          boolean(n.is_lazy);
        } else if constexpr (std::is_same_v<T, ast::StmtImportFrom>) {
          open("ImportFrom", n.range);
          key("module");
          identifier_or_null(n.module);
          key("names");
          list_of(n.names, [&](const ast::Alias& a) { alias(a); });
          key("level");
          // A bare number, so it skips text. "from ..a import b" gives 2 and "from a import b"
          // gives 0.
          out_ += std::to_string(n.level);
          key("is_lazy");
          boolean(n.is_lazy);
        } else if constexpr (std::is_same_v<T, ast::StmtGlobal> || std::is_same_v<T, ast::StmtNonlocal>) {
          // The two records have the same shape and share a branch; only the type name is chosen
          // by T.
          open(std::is_same_v<T, ast::StmtGlobal> ? "Global" : "Nonlocal", n.range);
          key("names");
          list_of(n.names, [&](const ast::Identifier& id) { identifier(id); });
        } else if constexpr (std::is_same_v<T, ast::StmtExpr>) {
          open("Expr", n.range);
          key("value");
          expr(*n.value);
        } else if constexpr (std::is_same_v<T, ast::StmtPass>) {
          open("Pass", n.range);
        } else if constexpr (std::is_same_v<T, ast::StmtBreak>) {
          open("Break", n.range);
        } else if constexpr (std::is_same_v<T, ast::StmtContinue>) {
          open("Continue", n.range);
        } else {
          // Keeps the chain exhaustive: a statement kind added to the variant without a branch
          // stops the build here, where a plain else would have dumped it under the wrong name.
          static_assert(std::is_same_v<T, ast::StmtIpyEscapeCommand>);
          open("IpyEscapeCommand", n.range);
          key("kind");
          text(ast::variant_name(n.kind));
          key("value");
          text(n.value);
        }
        // Closes the object that the chosen branch opened, including those such as Pass that add
        // no fields.
        out_ += '}';
      },
      s.node);
}

}  // namespace

// Appends to the string without clearing it. The writer is a temporary that ends with this
// statement, so its references cannot outlast the arguments.
void write_statement(std::string& out, const ast::PythonStmt& s, const StatementHooks& hooks) {
  StatementWriter(out, hooks).stmt(s);
}

}  // namespace pyast_dump
