// Writing the value tree as Python source (see the header for the forms).
//
// The walk keeps a stack of open containers, each with the index of its
// next child. A container writes its opening bracket when pushed, one ", "
// before every child after the first, and its closing text when its
// children are done; the stack's height is the bracket nesting, whose
// maximum the walk returns.
#include "template_parser/compiler/python_codegen.hpp"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>

namespace zarvo::template_parser {

namespace {

// Appends `text`, replacing backslash, double quote, carriage return and
// U+0000 by their escapes, and a line feed too when `kEscapeLineFeed`.
// Clean runs are copied whole.
template <bool kEscapeLineFeed>
void append_escaped(std::string& out, std::string_view text) {
  const char* clean = text.data();
  const char* const end = text.data() + text.size();
  for (const char* at = clean; at != end; ++at) {
    std::string_view replacement;
    switch (*at) {
      case '\\':
        replacement = "\\\\";
        break;
      case '"':
        replacement = "\\\"";
        break;
      case '\r':
        replacement = "\\r";
        break;
      case '\n':
        if (!kEscapeLineFeed) continue;
        replacement = "\\n";
        break;
      case '\0':
        replacement = "\\x00";
        break;
      default:
        continue;
    }
    out.append(clean, at);
    out.append(replacement);
    clean = at + 1;
  }
  out.append(clean, end);
}

void append_integer(std::string& out, uint64_t number) {
  char digits[20];
  const auto written = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, written.ptr);
}

void append_leaf(std::string& out, const CodegenValue& value) {
  switch (value.kind) {
    case CodegenKind::Code:
      out.append(value.text);
      return;
    case CodegenKind::Text:
      append_text_literal(out, value.text);
      return;
    case CodegenKind::Str:
      append_str_literal(out, value.text);
      return;
    case CodegenKind::Int:
      append_integer(out, value.number);
      return;
    case CodegenKind::Span:
      out.push_back('(');
      append_integer(out, value.number);
      out.append(", ");
      append_integer(out, value.end);
      out.append(",)");
      return;
    case CodegenKind::Bool:
      out.append(value.number != 0 ? "True" : "False");
      return;
    default:
      return;
  }
}

bool is_container(const CodegenValue& value) {
  return value.kind == CodegenKind::Tuple || value.kind == CodegenKind::List || value.kind == CodegenKind::Call;
}

void append_opening(std::string& out, const CodegenValue& value) {
  if (value.kind == CodegenKind::Call) {
    out.append(value.callee);
    out.push_back('(');
  } else {
    out.push_back(value.kind == CodegenKind::List ? '[' : '(');
  }
}

void append_closing(std::string& out, const CodegenValue& value) {
  const bool list = value.kind == CodegenKind::List;
  if (value.kind != CodegenKind::Call && !value.items.empty()) out.push_back(',');
  out.push_back(list ? ']' : ')');
}

// Writes `root` (a container) and returns the deepest nesting below and
// including it, counted from `depth` for the root's own bracket. `open` is
// an empty work stack, lent by the caller so that it is allocated once.
size_t append_container(std::string& out, const CodegenValue& root, size_t depth,
                        std::vector<PythonListWriter::OpenContainer>& open) {
  open.push_back({&root, 0});
  append_opening(out, root);
  size_t deepest = depth;
  while (!open.empty()) {
    PythonListWriter::OpenContainer& top = open.back();
    if (top.next == top.value->items.size()) {
      append_closing(out, *top.value);
      open.pop_back();
      continue;
    }
    if (top.next > 0) out.append(", ");
    const CodegenValue& child = top.value->items[top.next++];
    if (!is_container(child)) {
      // A span's own bracket sits one level below the open container.
      if (child.kind == CodegenKind::Span) deepest = std::max(deepest, depth + open.size());
      append_leaf(out, child);
      continue;
    }
    append_opening(out, child);
    open.push_back({&child, 0});
    deepest = std::max(deepest, depth + open.size() - 1);
  }
  return deepest;
}

}  // namespace

void append_text_literal(std::string& out, std::string_view text) {
  out.append("\"\"\"");
  append_escaped<false>(out, text);
  out.append("\"\"\"");
}

void append_str_literal(std::string& out, std::string_view text) {
  out.push_back('"');
  append_escaped<true>(out, text);
  out.push_back('"');
}

void PythonListWriter::add(const CodegenValue& value) {
  out_.append(empty_ ? "[" : ", ");
  empty_ = false;
  if (is_container(value)) {
    // The item's own bracket sits inside the list's.
    deepest_ = std::max(deepest_, append_container(out_, value, 2, open_));
  } else {
    if (value.kind == CodegenKind::Span) deepest_ = std::max<size_t>(deepest_, 2);
    append_leaf(out_, value);
  }
}

void PythonListWriter::open_text() {
  out_.append(empty_ ? "[" : ", ");
  empty_ = false;
  out_.append("\"\"\"");
}

// Each character escapes on its own, so the pieces escaped one by one give
// the escaped whole.
void PythonListWriter::text_piece(std::string_view text) { append_escaped<false>(out_, text); }

void PythonListWriter::close_text() { out_.append("\"\"\""); }

size_t PythonListWriter::finish() {
  out_.append(empty_ ? "[]" : ",]");
  return deepest_;
}

size_t render_python_list(const std::vector<CodegenValue>& values, std::string& out) {
  PythonListWriter writer(out);
  for (const CodegenValue& value : values) writer.add(value);
  return writer.finish();
}

std::string render_python_list(const std::vector<CodegenValue>& values) {
  std::string out;
  render_python_list(values, out);
  return out;
}

CompileResult<std::string> finish_python_source(std::string out, size_t deepest) {
  if (deepest > kMaxPythonBracketDepth) {
    return compile_value_error(fmt::format(
        "Template nesting too deep: the generated source would nest {} brackets, Python accepts at most {}", deepest,
        kMaxPythonBracketDepth));
  }
  out.append("\n    return body\n");
  return out;
}

std::optional<std::string> code_generation_refusal(ExpressionLanguage language) {
  switch (language) {
    case ExpressionLanguage::Php:
      return "PHP code generation is not yet implemented";
    case ExpressionLanguage::JavaScript:
      return "JavaScript code generation is not yet implemented";
    case ExpressionLanguage::Go:
      return "Go code generation is not yet implemented";
    case ExpressionLanguage::Rust:
      return "Rust code generation is not yet implemented";
    case ExpressionLanguage::Python:
      break;
  }
  return std::nullopt;
}

CompileResult<std::string> generate_code(ExpressionLanguage language, std::vector<CodegenValue> values) {
  if (std::optional<std::string> refusal = code_generation_refusal(language)) {
    return compile_value_error(std::move(*refusal));
  }
  std::string out(kPythonSourceHead);
  const size_t deepest = render_python_list(values, out);
  return finish_python_source(std::move(out), deepest);
}

}  // namespace zarvo::template_parser
