// Binding of the `safe_eval` submodule: `safe_eval(source)`.
//
// The body borrows the source text for the call, runs the rewriter of
// src/python_safe_eval and returns the rewritten expression as Python source;
// a parse error or a refused construct becomes one SyntaxError whose first
// argument is the rewriter's message. A refusal that names a construct's
// range (await, yield, a refused comprehension target) also has the
// exception's location, in its arguments as CPython makes its own (so it
// pickles whole): 1-based lines (ended by "\n", "\r\n" or a lone "\r") and
// 1-based columns in characters, and the text of the construct's first line.
#include <optional>
#include <string_view>

#include "python_safe_eval/safe_eval.hpp"
#include "zarvo_core_py/exceptions.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "zarvo_core_py/submodules.hpp"

namespace zarvo::py {

namespace {

struct SourcePlace {
  uint32_t line = 1;
  uint32_t column = 1;
  size_t line_start = 0;
};

// The line and column of the byte `offset` of `source`.
SourcePlace place_of(std::string_view source, uint32_t offset) {
  SourcePlace place;
  for (size_t at = 0; at < offset && at < source.size(); ++at) {
    const char c = source[at];
    if (c == '\n' || (c == '\r' && (at + 1 == source.size() || source[at + 1] != '\n'))) {
      ++place.line;
      place.column = 1;
      place.line_start = at + 1;
    } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++place.column;
    }
  }
  return place;
}

PyErrorValue refusal(std::string_view source, const std::string& message,
                     const std::optional<python_safe_eval::RefusedRange>& range) {
  PyErrorValue lazy = lazy_syntax_error(message);
  if (!range) return lazy;
  PyRef instance = lazy.instance();
  if (!PyErr_GivenExceptionMatches(instance.get(), PyExc_SyntaxError)) return PyErrorValue::from_instance(instance);
  const SourcePlace start = place_of(source, range->start);
  const SourcePlace end = place_of(source, range->end);
  const size_t line_end = source.find_first_of("\r\n", start.line_start);
  const std::string_view line = source.substr(start.line_start, line_end == std::string_view::npos
                                                                     ? std::string_view::npos
                                                                     : line_end - start.line_start);
  // Made with its location in its arguments, as CPython makes its own, so
  // that it pickles (and crosses from a worker process) whole.
  PyResult<PyRef> located = new_located_syntax_error(message, {start.line, start.column, end.line, end.column, line});
  if (!located.ok()) return located.take_error();
  return PyErrorValue::from_instance(std::move(located.value()));
}

constexpr std::string_view kSafeEvalParameters[] = {"source"};
constexpr FunctionDescription kSafeEval{"safe_eval()", kSafeEvalParameters, 1};

PyObject* safe_eval(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kSafeEval, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view source, convert_argument("source", slots[0], borrow_text_argument));
    auto rewritten = zarvo::python_safe_eval::safe_eval_source(source);
    if (!rewritten.ok()) return refusal(source, rewritten.error(), rewritten.error_range());
    return new_text(rewritten.value());
  });
}

PyMethodDef safe_eval_definition = {
    "safe_eval",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&safe_eval)),
    METH_FASTCALL | METH_KEYWORDS,
    "safe_eval(source)\n--\n\n"
    "Rewrite one Python expression so that it can only act through sandbox\n"
    "functions that the host supplies.\n\n"
    "Every read of a free variable, call, attribute access, subscript, slice,\n"
    "assignment expression, f-string and t-string of `source` becomes a call\n"
    "of a sandbox function. Names bound by the expression's own comprehensions\n"
    "and lambdas stay plain names. The host evaluates the result with `eval`.\n\n"
    "Args:\n"
    "    source: The expression text; it may span several lines.\n\n"
    "Returns:\n"
    "    The rewritten expression as Python source.\n\n"
    "Raises:\n"
    "    SyntaxError: `source` is not one valid expression (\"Parse error: ...\",\n"
    "        byte ranges relative to `source`), or it holds a construct that\n"
    "        cannot be made safe: await, yield, an async comprehension, a\n"
    "        comprehension target other than names and tuples of names, an\n"
    "        assignment expression that rebinds a comprehension variable or a\n"
    "        lambda parameter, or a comprehension target or lambda parameter\n"
    "        named like one of the eleven names below (\"Validation Error: ...\",\n"
    "        \"SyntaxError: ...\"). The message is the first argument; a refusal\n"
    "        of a construct has its location as the second, as CPython's own.\n\n"
    "The rewriting, shown without the leading `context, source, (start, end)`\n"
    "arguments that every sandbox call takes first:\n"
    "    x             -> variable('x')\n"
    "    f(a, *b, k=c) -> call(f', a', *b', k=c')     (** arguments stay **)\n"
    "    obj.attr      -> attribute(obj', 'attr')\n"
    "    obj[key]      -> subscript(obj', key')\n"
    "    a:b:c         -> slice(a', b', c')           (absent parts are None)\n"
    "    (x := v)      -> assign('x', v')\n"
    "    f'..{v!r:>{w}}..' -> format(template, (v', 'r', spec), ...)\n"
    "    t'..{v}..'    -> template('..', interpolation(v', '', conv, spec), ...)\n"
    "where a prime marks a rewritten part and (start, end) is the replaced\n"
    "node's range as UTF-8 byte offsets into `source`.\n\n"
    "Host contract:\n"
    "- Bind all eleven names `variable`, `call`, `attribute`, `subscript`,\n"
    "  `slice`, `assign`, `format`, `template`, `interpolation`, `context` and\n"
    "  `source` in the *globals* of `eval`: lambda bodies and comprehensions do\n"
    "  not see eval's locals, and would reach the builtins `format` and `slice`.\n"
    "- Make the leading parameters positional-only, for example\n"
    "  `def call(context, source, span, function, /, *args, **kwargs)`, so that\n"
    "  user keywords such as `context=` land in **kwargs.\n"
    "- `format` receives a template in `str.format` syntax whose literal braces\n"
    "  are doubled and whose fields are `{}`; each field argument is a tuple\n"
    "  (value, conversion or None, spec), where spec is a str or a tuple\n"
    "  (spec_template, values...) to be expanded with spec_template.format(*values).\n"
    "  A t-string spec with fields arrives as a `format` call of the same shape.\n"
    "- By design, these run without a sandbox function, as Python's own\n"
    "  protocols on values the sandbox already handed out: `{**m}` and `f(**m)`\n"
    "  (keys() and __getitem__), operators, comparisons and truth tests, and\n"
    "  iteration by comprehensions and `*` unpacking.\n\n"
    "Examples:\n"
    "    >>> safe_eval('my_var + 1')\n"
    "    \"variable(context, source, (0, 6), 'my_var') + 1\"\n"
    "    >>> safe_eval('user.name.upper()')\n"
    "    \"call(context, source, (0, 17), attribute(context, source, (0, 15), "
    "attribute(context, source, (0, 9), variable(context, source, (0, 4), 'user'), 'name'), 'upper'))\"\n",
};

}  // namespace

PyStatus add_safe_eval_members(PyObject* module) { return add_function(module, &safe_eval_definition); }

}  // namespace zarvo::py
