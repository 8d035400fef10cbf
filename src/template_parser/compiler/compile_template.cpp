// The native compile entry: compile the nodes, then generate the language's
// source.
//
// For Python the body list is written straight into the output as the
// nodes are compiled, so no value tree is built (the bracket count decides
// only after the last value, so that a compile error anywhere still comes
// first). For the other languages the text written is dropped, and the
// refusal follows a compile that succeeds. Either way the outcome is that of `compile_nodes` followed by
// `generate_code`.
#include "template_parser/compiler/compile_template.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <variant>

#include "support/control_escapes.hpp"
#include "template_parser/compiler/node_compiler.hpp"
#include "template_parser/compiler/python_codegen.hpp"
#include "template_parser/compiler/source_writer.hpp"

namespace zarvo::template_parser {

namespace {

// Room for the source up front: it comes to three times the template text
// or a little more (whose end the last top-level element marks), so four
// times is kept, which a large output leaves partly untouched rather than
// growing and copying it at the end (capped, since a hand-built tree may
// carry any offsets).
size_t expected_source_size(const Template& template_value) {
  if (template_value.elements.empty()) return 0;
  const uint64_t extent = std::visit(
      [](const auto& element) -> uint64_t {
        using T = std::decay_t<decltype(element)>;
        if constexpr (std::is_same_v<T, Box<Node>>) {
          if (const auto* with_body = std::get_if<NodeWithBody>(&element->value)) {
            return with_body->end_tag.token.end_index();
          }
          return node_start_tag(*element).token.end_index();
        } else if constexpr (std::is_same_v<T, Box<Expr>>) {
          return element->token.end_index();
        } else {
          return element.token.end_index();
        }
      },
      template_value.elements.back().value);
  constexpr uint64_t kCap = uint64_t{1} << 26;
  return static_cast<size_t>(std::min(extent, kCap) * 4);
}

}  // namespace

CompileStatus compile_template_into(const Template& template_value, ExpressionLanguage language, SourceBuffer& out) {
  if (std::optional<std::string> refusal = code_generation_refusal(language)) {
    StringSourceBuffer dropped;
    PythonSourceWriter writer(dropped);
    writer.drop_values();
    COMPILE_RETURN_IF_ERROR(compile_nodes_into(template_value, writer));
    return compile_value_error(std::move(*refusal));
  }
  out.reserve(out.size() + kPythonSourceHead.size() + expected_source_size(template_value));
  out.append(kPythonSourceHead);
  PythonSourceWriter writer(out);
  writer.open_list();
  COMPILE_RETURN_IF_ERROR(compile_nodes_into(template_value, writer));
  writer.close();
  return finish_python_source(out, writer.deepest());
}

CompileResult<std::string> compile_template(const Template& template_value, ExpressionLanguage language) {
  StringSourceBuffer out;
  COMPILE_RETURN_IF_ERROR(compile_template_into(template_value, language, out));
  return out.take();
}

// The message bounded as every message is (its quoted names are cut
// already; this bounds what else it may quote), its controls escaped.
std::string compile_error_display(const CompileError& error) {
  return "Compile error: " + support::shown_message(error.message);
}

}  // namespace zarvo::template_parser
