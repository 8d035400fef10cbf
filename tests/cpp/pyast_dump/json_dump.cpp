// The JSON writer of the dump tool: one function per record type.
#include "json_dump.hpp"
#include "json_dump_statements.hpp"
#include "json_dump_strings.hpp"

#include <fmt/format.h>

namespace pyast_dump {

namespace ast = vesk::python_ast;

namespace {

// Limit on nested expr() calls, which bounds the native stack they use. Statements are not counted
// by this class.
constexpr int kMaxDepth = 3000;

// Streams nodes as JSON straight into the caller's string, with no tree in between. An object is
// begun by open(), filled by key() followed by exactly one value, and closed by a '}' that the
// calling method appends itself. Keeping that order is what keeps the output valid JSON.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void expr(const ast::PythonExpr& e);
  // Writes null for an absent child, so its key still appears and objects of one type keep the
  // same set of keys.
  void expr_or_null(const ast::PythonExpr* e) {
    if (e == nullptr) {
      out_ += "null";
    } else {
      expr(*e);
    }
  }
  void exprs(const ast::NodeList<ast::PythonExpr>& list) {
    out_ += '[';
    for (uint32_t i = 0; i < list.size(); ++i) {
      if (i > 0) out_ += ',';
      expr(list[i]);
    }
    out_ += ']';
  }
  void stmt(const ast::PythonStmt& s);
  void module(const ast::PythonModule& m);

 private:
  // Leaves the object open after the range, so the caller must append the closing brace. The type
  // is copied without escaping and must not contain quotes or backslashes.
  void open(std::string_view type, vesk::TextRange range) {
    out_ += "{\"_type\":\"";
    out_ += type;
    out_ += "\",\"range\":[";
    out_ += std::to_string(range.start().raw);
    out_ += ',';
    out_ += std::to_string(range.end().raw);
    out_ += ']';
  }
  // Starts with a comma, so it is only valid once the object has a member, as it does after
  // open(). Objects begun by hand write their first key themselves.
  void key(std::string_view name) {
    out_ += ",\"";
    out_ += name;
    out_ += "\":";
  }
  void text(std::string_view value) { write_json_string(out_, value); }
  void identifier(const ast::Identifier& id) {
    open("Identifier", id.range);
    key("id");
    text(id.id.text);
    out_ += '}';
  }
  void number(const ast::Number& n);
  void comprehensions(const ast::NodeList<ast::Comprehension>& list);
  void parameters(const ast::Parameters* p);
  void parameter(const ast::Parameter* p);
  void arguments(const ast::Arguments& a);

  // Held by reference: the string must outlive the writer, and text already in it is kept.
  std::string& out_;
  // Number of expr() calls now active on this writer.
  int depth_ = 0;
};

void Writer::number(const ast::Number& n) {
  if (const auto* i = std::get_if<ast::Int>(&n)) {
    out_ += i->is_big() ? "{\"_type\":\"Int\",\"big\":" : "{\"_type\":\"Int\",\"small\":";
    // Both arms are made std::string so that the conditional has one type; the temporary lives
    // until text() returns.
    text(i->is_big() ? std::string(i->big_text) : std::to_string(i->small));
  } else if (const auto* f = std::get_if<ast::Float>(&n)) {
    out_ += "{\"_type\":\"Float\",\"hex\":";
    text(fmt::format("{:a}", f->value));
  } else {
    const auto& c = std::get<ast::Complex>(n);
    out_ += "{\"_type\":\"Complex\",\"real\":";
    text(fmt::format("{:a}", c.real));
    out_ += ",\"imag\":";
    text(fmt::format("{:a}", c.imag));
  }
  out_ += '}';
}

void Writer::comprehensions(const ast::NodeList<ast::Comprehension>& list) {
  out_ += '[';
  for (uint32_t i = 0; i < list.size(); ++i) {
    if (i > 0) out_ += ',';
    const ast::Comprehension& c = list[i];
    open("Comprehension", c.range);
    key("target");
    expr(c.target);
    key("iter");
    expr(c.iter);
    key("ifs");
    exprs(c.ifs);
    key("is_async");
    out_ += c.is_async ? "true" : "false";
    out_ += '}';
  }
  out_ += ']';
}

// Takes a pointer because the vararg and kwarg slots may be empty, which is written as null.
void Writer::parameter(const ast::Parameter* p) {
  if (p == nullptr) {
    out_ += "null";
    return;
  }
  open("Parameter", p->range);
  key("name");
  identifier(p->name);
  key("annotation");
  expr_or_null(p->annotation);
  out_ += '}';
}

void Writer::parameters(const ast::Parameters* p) {
  if (p == nullptr) {
    out_ += "null";
    return;
  }
  // Shared by the three parameter lists, which differ only in key. A parameter without a default
  // gets "default":null, so for (a, b=1) the first entry has null and the second has the
  // expression 1. An empty list is still written, as [].
  auto group = [&](std::string_view name, const ast::NodeList<ast::ParameterWithDefault>& list) {
    key(name);
    out_ += '[';
    for (uint32_t i = 0; i < list.size(); ++i) {
      if (i > 0) out_ += ',';
      open("ParameterWithDefault", list[i].range);
      key("parameter");
      parameter(&list[i].parameter);
      key("default");
      expr_or_null(list[i].default_);
      out_ += '}';
    }
    out_ += ']';
  };
  open("Parameters", p->range);
  group("posonlyargs", p->posonlyargs);
  group("args", p->args);
  key("vararg");
  parameter(p->vararg);
  group("kwonlyargs", p->kwonlyargs);
  key("kwarg");
  parameter(p->kwarg);
  out_ += '}';
}

void Writer::arguments(const ast::Arguments& a) {
  open("Arguments", a.range);
  key("args");
  exprs(a.args);
  key("keywords");
  out_ += '[';
  for (uint32_t i = 0; i < a.keywords.size(); ++i) {
    if (i > 0) out_ += ',';
    const ast::Keyword& k = a.keywords[i];
    open("Keyword", k.range);
    key("arg");
    // A keyword may have no name, as in Python's f(**d); null keeps it apart from a named one.
    if (k.arg) {
      identifier(*k.arg);
    } else {
      out_ += "null";
    }
    key("value");
    expr(k.value);
    out_ += '}';
  }
  // Closes the keywords array and then the Arguments object.
  out_ += "]}";
}

// Writes the type and range shared by all expressions, then lets the visitor add the members of
// the concrete node type. A type that matches no branch is written with type and range alone.
void Writer::expr(const ast::PythonExpr& e) {
  // Replaces a subtree that is too deep by a marker object, so the output stays valid JSON.
  // Returning before the increment keeps depth_ balanced. With the limit at 3000, the 3001st
  // nested call writes the marker.
  if (depth_ >= kMaxDepth) {
    out_ += "{\"_type\":\"TooDeep\"}";
    return;
  }
  ++depth_;
  open(ast::expr_variant_name(e.tag()), e.range());
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, ast::ExprBoolOp>) {
          key("op");
          text(ast::variant_name(n.op));
          key("values");
          exprs(n.values);
        } else if constexpr (std::is_same_v<T, ast::ExprNamed>) {
          key("target");
          expr(*n.target);
          key("value");
          expr(*n.value);
        } else if constexpr (std::is_same_v<T, ast::ExprBinOp>) {
          key("left");
          expr(*n.left);
          key("op");
          text(ast::variant_name(n.op));
          key("right");
          expr(*n.right);
        } else if constexpr (std::is_same_v<T, ast::ExprUnaryOp>) {
          key("op");
          text(ast::variant_name(n.op));
          key("operand");
          expr(*n.operand);
        } else if constexpr (std::is_same_v<T, ast::ExprLambda>) {
          key("parameters");
          parameters(n.parameters);
          key("body");
          expr(*n.body);
        } else if constexpr (std::is_same_v<T, ast::ExprIf>) {
          key("test");
          expr(*n.test);
          key("body");
          expr(*n.body);
          key("orelse");
          expr(*n.orelse);
        } else if constexpr (std::is_same_v<T, ast::ExprDict>) {
          key("items");
          out_ += '[';
          for (uint32_t i = 0; i < n.items.size(); ++i) {
            if (i > 0) out_ += ',';
            out_ += "{\"key\":";
            // The key may be absent, as for **other in a Python dict display; the address of the
            // contained expression is taken only when there is one.
            expr_or_null(n.items[i].key ? &*n.items[i].key : nullptr);
            out_ += ",\"value\":";
            expr(n.items[i].value);
            out_ += '}';
          }
          out_ += ']';
        } else if constexpr (std::is_same_v<T, ast::ExprSet>) {
          key("elts");
          exprs(n.elts);
        } else if constexpr (std::is_same_v<T, ast::ExprListComp> || std::is_same_v<T, ast::ExprSetComp>) {
          key("elt");
          expr(*n.elt);
          key("generators");
          comprehensions(n.generators);
        } else if constexpr (std::is_same_v<T, ast::ExprGenerator>) {
          key("elt");
          expr(*n.elt);
          key("generators");
          comprehensions(n.generators);
          key("parenthesized");
          out_ += n.parenthesized ? "true" : "false";
        } else if constexpr (std::is_same_v<T, ast::ExprDictComp>) {
          key("key");
          expr_or_null(n.key);
          key("value");
          expr(*n.value);
          key("generators");
          comprehensions(n.generators);
        } else if constexpr (std::is_same_v<T, ast::ExprAwait> || std::is_same_v<T, ast::ExprYieldFrom>) {
          key("value");
          expr(*n.value);
        } else if constexpr (std::is_same_v<T, ast::ExprYield>) {
          key("value");
          expr_or_null(n.value);
        } else if constexpr (std::is_same_v<T, ast::ExprCompare>) {
          key("left");
          expr(*n.left);
          key("ops");
          out_ += '[';
          // Operators are kept apart from operands: a < b < c has left a, two ops, and comparators
          // b and c. The op at index i stands before the comparator at index i.
          for (uint32_t i = 0; i < n.ops.size(); ++i) {
            if (i > 0) out_ += ',';
            text(ast::variant_name(n.ops[i]));
          }
          out_ += ']';
          key("comparators");
          exprs(n.comparators);
        } else if constexpr (std::is_same_v<T, ast::ExprCall>) {
          key("func");
          expr(*n.func);
          key("arguments");
          arguments(n.arguments);
        } else if constexpr (std::is_same_v<T, ast::ExprStringLiteral> || std::is_same_v<T, ast::ExprBytesLiteral> ||
                             std::is_same_v<T, ast::ExprFString> || std::is_same_v<T, ast::ExprTString>) {
          // open() ended after the range, so this comma has to come before the members that
          // write_string_parts adds. The callback leads back to this writer, so expressions inside
          // the string count towards the same depth limit.
          out_ += ',';
          write_string_parts(out_, e, [this](const ast::PythonExpr& inner) { expr(inner); });
        } else if constexpr (std::is_same_v<T, ast::ExprNumberLiteral>) {
          key("value");
          number(n.value);
        } else if constexpr (std::is_same_v<T, ast::ExprBooleanLiteral>) {
          key("value");
          out_ += n.value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, ast::ExprAttribute>) {
          key("value");
          expr(*n.value);
          key("attr");
          identifier(n.attr);
          key("ctx");
          text(ast::variant_name(n.ctx));
        } else if constexpr (std::is_same_v<T, ast::ExprSubscript>) {
          key("value");
          expr(*n.value);
          key("slice");
          expr(*n.slice);
          key("ctx");
          text(ast::variant_name(n.ctx));
        } else if constexpr (std::is_same_v<T, ast::ExprStarred>) {
          key("value");
          expr(*n.value);
          key("ctx");
          text(ast::variant_name(n.ctx));
        } else if constexpr (std::is_same_v<T, ast::ExprName>) {
          key("id");
          text(n.id.text);
          key("ctx");
          text(ast::variant_name(n.ctx));
        } else if constexpr (std::is_same_v<T, ast::ExprList>) {
          key("elts");
          exprs(n.elts);
          key("ctx");
          text(ast::variant_name(n.ctx));
        } else if constexpr (std::is_same_v<T, ast::ExprTuple>) {
          key("elts");
          exprs(n.elts);
          key("ctx");
          text(ast::variant_name(n.ctx));
          key("parenthesized");
          out_ += n.parenthesized ? "true" : "false";
        } else if constexpr (std::is_same_v<T, ast::ExprSlice>) {
          key("lower");
          expr_or_null(n.lower);
          key("upper");
          expr_or_null(n.upper);
          key("step");
          expr_or_null(n.step);
        } else if constexpr (std::is_same_v<T, ast::ExprIpyEscapeCommand>) {
          key("kind");
          text(ast::variant_name(n.kind));
          key("value");
          text(n.value);
        }
      },
      e.node);
  // Closes the object begun by open() and gives back the level taken on entry, so siblings start
  // at the same depth.
  out_ += '}';
  --depth_;
}

// Hands the statement to write_statement, with hooks that lead back here for the parts this class
// knows how to write. As they capture this writer, their output goes to the same string and their
// expressions use the same depth count.
void Writer::stmt(const ast::PythonStmt& s) {
  const StatementHooks hooks{[this](const ast::PythonExpr& e) { expr(e); },
                             [this](const ast::Parameters* p) { parameters(p); },
                             [this](const ast::Arguments& a) { arguments(a); }};
  write_statement(out_, s, hooks);
}

void Writer::module(const ast::PythonModule& m) {
  // A tree parsed as a single expression has one node as its body; a module has an array of
  // statements.
  if (const auto* e = std::get_if<ast::ModExpression>(&m.node)) {
    open("ModExpression", e->range);
    key("body");
    expr(*e->body);
    out_ += '}';
    return;
  }
  const auto& mod = std::get<ast::ModModule>(m.node);
  open("ModModule", mod.range);
  key("body");
  out_ += '[';
  for (uint32_t i = 0; i < mod.body.size(); ++i) {
    if (i > 0) out_ += ',';
    stmt(mod.body[i]);
  }
  out_ += "]}";
}

// Decodes UTF-8 leniently: surrogate code points encoded in three bytes come
// back as themselves; a byte that starts no sequence becomes U+FFFD.
char32_t next_code_point(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  // Checks the bound before reading, so a sequence cut off by the end of the text fails the test
  // and falls through to the replacement character.
  auto continuation = [&](size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // Joins five bits of the first byte and six of the second: C3 A9 gives (0x03 << 6) | 0x29 =
  // 0xE9.
  if ((b0 & 0xE0) == 0xC0 && continuation(i + 1)) {
    const char32_t c = ((b0 & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
    i += 2;
    return c;
  }
  // No check for surrogates here, which is how they come back as themselves: ED A0 80 gives
  // 0xD800.
  if ((b0 & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2)) {
    const char32_t c = ((b0 & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
    i += 3;
    return c;
  }
  if ((b0 & 0xF8) == 0xF0 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
    const char32_t c = ((b0 & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6) |
                       (byte(i + 3) & 0x3Fu);
    i += 4;
    return c;
  }
  // Steps over one byte only, so the next one is tried as a new start: E2 82 at the end of the
  // text yields two replacement characters. Since each path moves i forward, the loop in
  // write_json_string ends.
  ++i;
  return 0xFFFD;
}

}  // namespace

// Output is pure ASCII whatever the input, so dumps can be compared without regard to encoding.
void write_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const char32_t c = next_code_point(text, i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0x10000) {
      out += fmt::format("\\u{:04x}", static_cast<uint32_t>(c));
    } else {
      // JSON escapes hold 16 bits, so higher code points need a surrogate pair. For U+1F600, v is
      // 0xF600: the upper bits give 0xD800 + 0x3D = D83D and the lower ten give 0xDC00 + 0x200 =
      // DE00.
      const uint32_t v = static_cast<uint32_t>(c) - 0x10000;
      out += fmt::format("\\u{:04x}\\u{:04x}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
    }
  }
  out += '"';
}

// Uses a new writer for each module, so the depth count starts at zero.
void write_module(std::string& out, const ast::PythonModule& module) { Writer(out).module(module); }

void write_errors(std::string& out, const std::vector<vesk::python_parser::PythonParseError>& errors) {
  out += '[';
  for (size_t i = 0; i < errors.size(); ++i) {
    if (i > 0) out += ',';
    const auto& error = errors[i];
    out += "{\"kind\":";
    // Written as the number behind the enumerator, so renumbering the kinds changes the dump.
    out += std::to_string(static_cast<unsigned>(error.kind));
    out += ",\"message\":";
    write_json_string(out, error.message_text());
    // The doubled brace is fmt's escape for a single '}', which closes the error object.
    out += fmt::format(",\"range\":[{},{}]}}", error.range.start().raw, error.range.end().raw);
  }
  out += ']';
}

}  // namespace pyast_dump
