// The native entry of the template compiler: a template (only read, never
// changed) and a language in, the generated source or one CompileError
// out. The Python `compile_template` checks its `Template` argument and
// `lang`, and comes through here with the record inside the argument.
//
// Steps: `compile_nodes`, then `generate_code` of the language. A compile
// error wins over the language: the "not yet implemented" messages of the
// other languages appear only for templates that compile. Linear in the
// template plus the output; any nesting depth compiles (Python source
// nested deeper than 200 brackets is refused with a clean error).
#pragma once

#include <string>

#include "template_parser/builder/language_backend.hpp"
#include "template_parser/compiler/codegen_value.hpp"
#include "template_parser/compiler/source_buffer.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

CompileResult<std::string> compile_template(const Template& template_value,
                                            ExpressionLanguage language = ExpressionLanguage::Python);
// The same, the source appended to `out` (which asks it for the room it
// expects to use up front). After an error, what `out` holds beyond what
// it held before is no part of any source.
CompileStatus compile_template_into(const Template& template_value, ExpressionLanguage language,
                                    SourceBuffer& out);

// "Compile error: " and the message.
std::string compile_error_display(const CompileError& error);

}  // namespace zarvo::template_parser
