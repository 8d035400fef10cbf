// The native compile entry: compile the nodes, then generate the language's
// source.
#include "template_parser/compiler/compile_template.hpp"

#include "template_parser/compiler/node_compiler.hpp"
#include "template_parser/compiler/python_codegen.hpp"

namespace zarvo::template_parser {

CompileResult<std::string> compile_template(Template template_value, ExpressionLanguage language) {
  COMPILE_ASSIGN_OR_RETURN(std::vector<CodegenValue> values, compile_nodes(std::move(template_value)));
  return generate_code(language, std::move(values));
}

std::string compile_error_display(const CompileError& error) { return "Compile error: " + error.message; }

}  // namespace zarvo::template_parser
