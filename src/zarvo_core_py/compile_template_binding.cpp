// Binding of `template_parser.compile_template(template, lang=None)`.
//
// In this order: `template` must be a `Template` (or a subclass), whose
// record is compiled where it is (the compiler only reads it, so the
// caller's object never changes); `lang` must be None or a str; the
// language is checked (its ValueError has no prefix); then the record is
// compiled and the source generated. A compile error
// raises SyntaxError (kind `Syntax`) or ValueError (kind `Value`, and every
// refusal of the code generator), with "Compile error: " before the message.
// The source is written into the str returned (`StrSourceBuffer`).
#include "zarvo_core_py/compile_template_binding.hpp"

#include <algorithm>
#include <cstring>
#include <new>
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

// The generated source written straight into the str that is returned: a
// compact ASCII str is made of the room the compile asks for and shrunk to
// the source when it is done, so the source is neither copied nor decoded
// afterwards. Source with a byte outside ASCII (template text in other
// scripts) is decoded from it into a str of its own instead.
class StrSourceBuffer final : public tp::SourceBuffer {
 public:
  ~StrSourceBuffer() = default;

  PyResult<PyRef> finish() {
    if (!object_) return new_text(std::string_view());
    if (!ascii()) return new_text(view());
    PyObject* object = object_.get();
    if (PyUnicode_Resize(&object, static_cast<Py_ssize_t>(size_)) != 0) return PyErrorValue::fetch();
    object_.release();
    return PyRef::steal(object);
  }

 private:
  // A larger str is made and the bytes copied into it, rather than the str
  // resized in place, as it may hold bytes an ASCII str may not.
  void grow(size_t needed, size_t wanted) override {
    const size_t capacity = std::max(needed, wanted);
    if (capacity > static_cast<size_t>(PY_SSIZE_T_MAX) - 1) throw std::bad_alloc();
    PyRef larger = PyRef::steal(PyUnicode_New(static_cast<Py_ssize_t>(capacity), 127));
    if (!larger) {
      PyErr_Clear();
      throw std::bad_alloc();
    }
    char* data = static_cast<char*>(PyUnicode_DATA(larger.get()));
    if (size_ != 0) std::memcpy(data, data_, size_);
    object_ = std::move(larger);
    data_ = data;
    capacity_ = capacity;
  }

  PyRef object_;
};

PyObject* compile_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kCompileTemplate, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(const tp::Template* record, convert_argument("template", slots[0], borrow_template));
    ZARVO_ASSIGN_OR_RETURN(std::optional<std::string_view> lang,
                           convert_argument("lang", slots[1], borrow_optional_text));
    auto language = tp::parse_language_argument(lang);
    if (const std::string* message = std::get_if<std::string>(&language)) return lazy_value_error(*message);
    StrSourceBuffer source;
    tp::CompileStatus status = tp::compile_template_into(*record, std::get<tp::ExpressionLanguage>(language), source);
    if (!status.ok()) {
      std::string message = tp::compile_error_display(status.error());
      return status.error().kind == tp::CompileErrorKind::Syntax ? lazy_syntax_error(std::move(message))
                                                                 : lazy_value_error(std::move(message));
    }
    return source.finish();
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
    "- ValueError: If compilation fails or an unknown language is specified.\n"
    "- SyntaxError: If a tag that compilation reads is misused (such as a\n"
    "  `<c-element>` whose `is` names no valid HTML tag).",
};

}  // namespace

PyStatus add_compile_template_function(PyObject* module) { return add_function(module, &compile_template_definition); }

}  // namespace zarvo::py
