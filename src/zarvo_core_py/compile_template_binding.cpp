// Binding of `template_parser.compile_template(template, lang=None)`.
//
// In this order: `template` must be a `Template` (or a subclass), whose
// record is compiled where it is (the compiler only reads it, so the
// caller's object never changes); `lang` must be None or a str; the
// language is checked (its ValueError has no prefix); then the record is
// compiled and the source generated. A compile error
// raises SyntaxError (kind `Syntax`) or ValueError (kind `Value`, and every
// refusal of the code generator), with "Compile error: " before the message.
#include "zarvo_core_py/compile_template_binding.hpp"

#include <optional>
#include <string>

#include "template_parser/compiler/compile_template.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "zarvo_core_py/template_tree_classes.hpp"

namespace zarvo::py {

namespace {

namespace tp = zarvo::template_parser;

constexpr std::string_view kCompileTemplateParameters[] = {"template", "lang"};
constexpr FunctionDescription kCompileTemplate{"compile_template()", kCompileTemplateParameters, 1};

PyResult<std::optional<std::string_view>> borrow_optional_text(PyObject* object) {
  if (object == nullptr || object == Py_None) return std::optional<std::string_view>();
  ZARVO_ASSIGN_OR_RETURN(std::string_view text, borrow_text_argument(object));
  return std::optional<std::string_view>(text);
}

PyObject* compile_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kCompileTemplate, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(const tp::Template* record, convert_argument("template", slots[0], borrow_template));
    ZARVO_ASSIGN_OR_RETURN(std::optional<std::string_view> lang,
                           convert_argument("lang", slots[1], borrow_optional_text));
    auto language = tp::parse_language_argument(lang);
    if (const std::string* message = std::get_if<std::string>(&language)) return lazy_value_error(*message);
    tp::CompileResult<std::string> source =
        tp::compile_template(*record, std::get<tp::ExpressionLanguage>(language));
    if (!source.ok()) {
      std::string message = tp::compile_error_display(source.error());
      return source.error().kind == tp::CompileErrorKind::Syntax ? lazy_syntax_error(std::move(message))
                                                                 : lazy_value_error(std::move(message));
    }
    return new_text(source.value());
  });
}

PyMethodDef compile_template_definition = {
    "compile_template",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&compile_template)),
    METH_FASTCALL | METH_KEYWORDS,
    "compile_template(template, lang=None)\n--\n\n"
    "Compile a parsed Template AST into host-language source code.\n"
    "\n"
    "For Python (the default), the output is a `generate_template()` function\n"
    "that returns a list of runtime node objects.\n"
    "\n"
    "**Args:**\n"
    "\n"
    "- template (Template): The parsed AST from `parse_template`.\n"
    "- lang (str, optional): Target language. One of \"python\" (default),\n"
    "  \"js\", \"php\", \"go\", \"rust\".\n"
    "\n"
    "**Returns:**\n"
    "\n"
    "- str: The generated source code.\n"
    "\n"
    "**Raises:**\n"
    "\n"
    "- ValueError: If compilation fails or an unknown language is specified.",
};

}  // namespace

PyStatus add_compile_template_function(PyObject* module) { return add_function(module, &compile_template_definition); }

}  // namespace zarvo::py
