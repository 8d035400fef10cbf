// The native compile entry: compile the nodes, then generate the language's
// source.
//
// For Python each value of the body list is written out as soon as it is
// complete and released, so a large template never holds its whole value
// tree (the bracket count decides only after the last value, so that a
// compile error anywhere still comes first). For the other languages the
// values are dropped as they come, and the refusal follows a compile that
// succeeds. Either way the outcome is that of `compile_nodes` followed by
// `generate_code`.
#include "template_parser/compiler/compile_template.hpp"

#include <optional>

#include "template_parser/compiler/node_compiler.hpp"
#include "template_parser/compiler/python_codegen.hpp"

namespace zarvo::template_parser {

namespace {

class DroppingSink final : public ValueSink {
 public:
  void take(CodegenValue) override {}
};

}  // namespace

CompileResult<std::string> compile_template(const Template& template_value, ExpressionLanguage language) {
  if (std::optional<std::string> refusal = code_generation_refusal(language)) {
    DroppingSink sink;
    COMPILE_RETURN_IF_ERROR(compile_nodes_into(template_value, sink));
    return compile_value_error(std::move(*refusal));
  }
  std::string out(kPythonSourceHead);
  PythonListWriter writer(out);
  COMPILE_RETURN_IF_ERROR(compile_nodes_into(template_value, writer));
  const size_t deepest = writer.finish();
  return finish_python_source(std::move(out), deepest);
}

std::string compile_error_display(const CompileError& error) { return "Compile error: " + error.message; }

}  // namespace zarvo::template_parser
