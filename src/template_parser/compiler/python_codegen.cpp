// Writing the value tree as Python source (see the header for the forms).
//
// A value list is written as the events of `source_writer.hpp`, which the
// Python writer turns into text.
#include "template_parser/compiler/python_codegen.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <fmt/format.h>

#include "template_parser/compiler/source_writer.hpp"

namespace zarvo::template_parser {

namespace {

constexpr std::string_view kTripleQuote = "\"\"\"";

// Whether a byte needs an escape: backslash, double quote, carriage
// return, U+0000, and (in a `Str`) line feed.
constexpr std::array<bool, 256> escaped_bytes(bool line_feed) {
  std::array<bool, 256> table{};
  table['\\'] = table['"'] = table['\r'] = table[0] = true;
  table['\n'] = line_feed;
  return table;
}

// Appends `text`, replacing backslash, double quote, carriage return and
// U+0000 by their escapes, and a line feed too when `kEscapeLineFeed`.
// Clean runs, found with one table look-up a byte, are copied whole; the
// bytes read on the way tell the buffer whether any is outside ASCII.
template <bool kEscapeLineFeed>
void append_escaped(SourceBuffer& out, std::string_view text) {
  static constexpr std::array<bool, 256> kEscaped = escaped_bytes(kEscapeLineFeed);
  const char* clean = text.data();
  const char* const end = text.data() + text.size();
  unsigned char seen = 0;
  for (const char* at = clean; at != end; ++at) {
    const auto byte = static_cast<unsigned char>(*at);
    seen |= byte;
    if (!kEscaped[byte]) continue;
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
        replacement = "\\n";
        break;
      default:
        replacement = "\\x00";
        break;
    }
    out.append_seen(std::string_view(clean, static_cast<size_t>(at - clean)));
    out.append_ascii(replacement);
    clean = at + 1;
  }
  out.append_seen(std::string_view(clean, static_cast<size_t>(end - clean)));
  out.see(seen);
}

// Writes one value that is not a container.
void write_leaf(const CodegenValue& value, SourceWriter& writer) {
  switch (value.kind) {
    case CodegenKind::Code:
      writer.code(value.text);
      return;
    case CodegenKind::Text:
      writer.text(value.text);
      return;
    case CodegenKind::Str:
      writer.str(value.text);
      return;
    case CodegenKind::Int:
      writer.integer(value.number);
      return;
    case CodegenKind::Span:
      writer.span(value.number, value.end);
      return;
    case CodegenKind::Bool:
      writer.boolean(value.number != 0);
      return;
    default:
      return;
  }
}

bool is_container(const CodegenValue& value) {
  return value.kind == CodegenKind::Tuple || value.kind == CodegenKind::List || value.kind == CodegenKind::Call;
}

void open_container(const CodegenValue& value, SourceWriter& writer) {
  if (value.kind == CodegenKind::Call) {
    writer.open_call(value.callee);
  } else if (value.kind == CodegenKind::List) {
    writer.open_list();
  } else {
    writer.open_tuple();
  }
}

}  // namespace

void append_text_literal(SourceBuffer& out, std::string_view text) {
  out.append(kTripleQuote);
  append_escaped<false>(out, text);
  out.append(kTripleQuote);
}

void append_str_literal(SourceBuffer& out, std::string_view text) {
  out.push_back('"');
  append_escaped<true>(out, text);
  out.push_back('"');
}

void append_text_literal_body(SourceBuffer& out, std::string_view text) { append_escaped<false>(out, text); }

void append_decimal(SourceBuffer& out, uint64_t number) {
  char digits[20];
  const auto written = std::to_chars(digits, digits + sizeof digits, number);
  out.append_ascii(std::string_view(digits, static_cast<size_t>(written.ptr - digits)));
}

// The walk keeps a stack of the containers being written, each with the
// index of its next child.
void write_values(const std::vector<CodegenValue>& values, SourceWriter& writer) {
  struct Pending {
    const CodegenValue* value;
    size_t next;
  };
  std::vector<Pending> open;
  for (const CodegenValue& root : values) {
    if (!is_container(root)) {
      write_leaf(root, writer);
      continue;
    }
    open_container(root, writer);
    open.push_back({&root, 0});
    while (!open.empty()) {
      Pending& top = open.back();
      if (top.next == top.value->items.size()) {
        writer.close();
        open.pop_back();
        continue;
      }
      const CodegenValue& child = top.value->items[top.next++];
      if (!is_container(child)) {
        write_leaf(child, writer);
        continue;
      }
      open_container(child, writer);
      open.push_back({&child, 0});
    }
  }
}

size_t render_python_list(const std::vector<CodegenValue>& values, SourceBuffer& out) {
  PythonSourceWriter writer(out);
  writer.open_list();
  write_values(values, writer);
  writer.close();
  return writer.deepest();
}

size_t render_python_list(const std::vector<CodegenValue>& values, std::string& out) {
  StringSourceBuffer buffer(std::move(out));
  const size_t deepest = render_python_list(values, buffer);
  out = buffer.take();
  return deepest;
}

std::string render_python_list(const std::vector<CodegenValue>& values) {
  std::string out;
  render_python_list(values, out);
  return out;
}

CompileStatus finish_python_source(SourceBuffer& out, size_t deepest) {
  if (deepest > kMaxPythonBracketDepth) {
    return compile_value_error(fmt::format(
        "Template nesting too deep: the generated source would nest {} brackets, Python accepts at most {}", deepest,
        kMaxPythonBracketDepth));
  }
  out.append("\n    return body\n");
  return compile_ok();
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
  StringSourceBuffer out;
  out.append(kPythonSourceHead);
  const size_t deepest = render_python_list(values, out);
  COMPILE_RETURN_IF_ERROR(finish_python_source(out, deepest));
  return out.take();
}

}  // namespace zarvo::template_parser
