// libFuzzer target over the template compiler: every text that the native
// `parse_template` accepts is compiled.
//
// Input: one option byte (its value modulo 5 is the expression language,
// Python first), then the template text; texts that are not valid UTF-8 or
// that do not parse are skipped. A compile must not throw and must give
// either one error with a message, or, for Python, source of exactly this
// shape: the fixed frame around one list display in which, outside string
// literals, only the runtime constructors, `source`, True, False, decimal
// digits and the punctuation of calls, tuples and lists appear; literals
// hold no raw U+0000 or carriage return (and a double-quoted one no line
// feed); brackets balance and nest at most 200 deep. Compiling a copy of
// the same tree gives the same result.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "template_parser/builder/parse_template.hpp"
#include "template_parser/compiler/compile_template.hpp"
#include "vesk/python_literal/printable.hpp"

namespace {

namespace tp = zarvo::template_parser;

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::array<std::string_view, 15> kNames = {
    "ExprNode", "IfNode", "ForNode", "SlotNode", "FillNode", "ComponentNode", "ElementKeyNode", "ElementAttrsNode",
    "StaticHtmlAttr", "ExprHtmlAttr", "TemplateHtmlAttr", "FillDataBinding", "source", "True", "False",
};

bool is_word_char(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Skips a string literal starting at `at` (on its first quote) and returns
// the offset after it.
size_t skip_literal(std::string_view body, size_t at) {
  const bool triple = body.substr(at, 3) == "\"\"\"";
  at += triple ? 3 : 1;
  while (true) {
    check(at < body.size());
    const char c = body[at];
    check(c != '\0' && c != '\r' && (triple || c != '\n'));
    if (c == '\\') {
      at += 2;
      continue;
    }
    if (c == '"' && (!triple || body.substr(at, 3) == "\"\"\"")) return at + (triple ? 3 : 1);
    ++at;
  }
}

void check_body(std::string_view body) {
  size_t depth = 0;
  size_t at = 0;
  while (at < body.size()) {
    const char c = body[at];
    if (c == '"') {
      at = skip_literal(body, at);
    } else if (c == '(' || c == '[') {
      check(++depth <= 200);
      ++at;
    } else if (c == ')' || c == ']') {
      check(depth-- > 0);
      ++at;
    } else if (c >= '0' && c <= '9') {
      while (at < body.size() && body[at] >= '0' && body[at] <= '9') ++at;
    } else if (is_word_char(c)) {
      const size_t start = at;
      while (at < body.size() && is_word_char(body[at])) ++at;
      const std::string_view word = body.substr(start, at - start);
      bool known = false;
      for (const std::string_view name : kNames) known = known || word == name;
      check(known);
    } else {
      check(c == ',' || c == ' ');
      ++at;
    }
  }
  check(depth == 0);
}

void check_source(const std::string& source) {
  constexpr std::string_view kHead = "def generate_template():\n    body = [";
  constexpr std::string_view kTail = "]\n    return body\n";
  const std::string_view text = source;
  check(text.starts_with(kHead) && text.ends_with(kTail));
  check_body(text.substr(kHead.size() - 1, text.size() - kHead.size() - kTail.size() + 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto language = static_cast<tp::ExpressionLanguage>(data[0] % 5);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!vesk::python_literal::is_valid_utf8(text)) return 0;
  tp::BuildResult<tp::Template> parsed = tp::parse_template(text);
  if (!parsed.ok()) return 0;

  tp::CompileResult<std::string> again = tp::compile_template(tp::clone_template(parsed.value()), language);
  tp::CompileResult<std::string> result = tp::compile_template(parsed.take(), language);
  check(result.ok() == again.ok());
  if (!result.ok()) {
    check(!result.error().message.empty() && result.error().message == again.error().message);
    check(result.error().kind == again.error().kind);
    return 0;
  }
  check(language == tp::ExpressionLanguage::Python && result.value() == again.value());
  check_source(result.value());
  return 0;
}
