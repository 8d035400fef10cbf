// Binding of the embedded-format protocol of the `template_formatter`
// submodule: `python_expression_provider()`, `prepare_embedded_format(source)`,
// the `_EmbeddedFormatPlan` class and `finish_embedded_format(plan, results)`.
//
// A plan holds its four fields and hands out new objects on every read.
// `results` is converted whole, through the spine's converters, before the
// engine tests any reply.
#include "template_formatter/embedded/embedded_plan.hpp"
#include "template_formatter/embedded/finish.hpp"
#include "zarvo_core_py/arguments.hpp"
#include "zarvo_core_py/call_runner.hpp"
#include "zarvo_core_py/class_registry.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "zarvo_core_py/submodules.hpp"
#include "zarvo_core_py/template_format_error_binding.hpp"

#ifndef ZARVO_PYTHON_PROVIDER_IDENTITY
#error "ZARVO_PYTHON_PROVIDER_IDENTITY is set by the build"
#endif

namespace zarvo::py {

namespace {

namespace tf = zarvo::template_formatter;

using Plan = tf::EmbeddedFormatPlan;

// Goes through the unsigned conversion, so a value above the signed 64-bit range stays positive in
// Python. A null result leaves a Python error pending, which fetch takes over as the returned
// error.
PyResult<PyRef> new_unsigned(uint64_t value) {
  PyRef number = PyRef::steal(PyLong_FromUnsignedLongLong(value));
  if (!number) return PyErrorValue::fetch();
  return number;
}

PyResult<PyRef> new_optional_text(const std::optional<std::string>& text) {
  // An absent text becomes None while an empty one becomes an empty str, so Python code can tell
  // them apart. None is a shared object that no call here has created, hence borrow and not steal.
  if (!text) return PyRef::borrow(Py_None);
  return new_text(*text);
}

// Builds a tuple from borrowed items; the callers keep their own references and release them as
// usual. The items must not be null, because each one is counted up without a test.
PyResult<PyRef> new_tuple(std::initializer_list<PyObject*> items) {
  PyRef tuple = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  if (!tuple) return PyErrorValue::fetch();
  Py_ssize_t k = 0;
  for (PyObject* item : items) {
    // PyTuple_SET_ITEM takes over a reference without adding one. An item held once by a caller's
    // PyRef goes to two here and back to one when that PyRef ends; without this line the tuple
    // would be left with a freed object.
    Py_INCREF(item);
    PyTuple_SET_ITEM(tuple.get(), k++, item);
  }
  return tuple;
}

// Python code reads these items by position, so their order is part of the protocol. If a
// conversion fails, the function returns its error and the PyRefs made so far release their
// objects.
PyResult<PyRef> request_tuple(const tf::EmbeddedRequest& request) {
  ZARVO_ASSIGN_OR_RETURN(PyRef region_id, new_text(request.region_id));
  // The language text is dereferenced without a test, so a language used in a request must have a
  // text in embedded_language_text. A new language needs its text there first.
  ZARVO_ASSIGN_OR_RETURN(PyRef language, new_text(*tf::embedded_language_text(request.language)));
  ZARVO_ASSIGN_OR_RETURN(PyRef context, new_text(tf::embedded_context_text(request.context)));
  ZARVO_ASSIGN_OR_RETURN(PyRef source, new_text(request.source));
  ZARVO_ASSIGN_OR_RETURN(PyRef text, new_text(request.text));
  ZARVO_ASSIGN_OR_RETURN(PyRef start, new_unsigned(request.start));
  ZARVO_ASSIGN_OR_RETURN(PyRef end, new_unsigned(request.end));
  // The two offsets are packed as a pair and become the sixth of eight items: a start of 10 and an
  // end of 25 arrive as (10, 25), not as two separate items.
  ZARVO_ASSIGN_OR_RETURN(PyRef range, new_tuple({start.get(), end.get()}));
  ZARVO_ASSIGN_OR_RETURN(PyRef indent, new_unsigned(request.indent));
  ZARVO_ASSIGN_OR_RETURN(PyRef newline, new_text(request.newline));
  return new_tuple({region_id.get(), language.get(), context.get(), source.get(), text.get(), range.get(),
                    indent.get(), newline.get()});
}

// The code and message are present in every row, while the region id and language are None for a
// notice that has none. The tuple has four items in either case, so callers can unpack it without
// looking at its length.
PyResult<PyRef> notice_tuple(const tf::NoticeRow& row) {
  ZARVO_ASSIGN_OR_RETURN(PyRef code, new_text(row.code));
  ZARVO_ASSIGN_OR_RETURN(PyRef message, new_text(row.message));
  ZARVO_ASSIGN_OR_RETURN(PyRef region_id, new_optional_text(row.region_id));
  ZARVO_ASSIGN_OR_RETURN(PyRef language, new_optional_text(row.language));
  return new_tuple({code.get(), message.get(), region_id.get(), language.get()});
}

// Serves both the `notices` attribute of a plan and the second item of the finish result, so the
// two have the same row layout.
PyResult<PyRef> notice_list(const std::vector<tf::EmbeddedNotice>& notices) {
  return new_list(tf::build_notice_rows(notices), notice_tuple);
}

// ---- the class ------------------------------------------------------------

enum class Field : uint8_t { Id, FormattedSource, Requests, Notices };

// One getter serves all four attributes, and the closure says which is wanted. Lists are built
// from the C++ fields on each read, so Python code that changes a returned list alters neither the
// plan nor what finish_embedded_format later reads.
PyObject* read_field(PyObject* self, void* closure) {
  return run_python_call([&]() -> PyResult<PyRef> {
    const Plan& plan = value_of<Plan>(self);
    // Undoes the cast of field_closure. The pointer is a number in disguise and must not be
    // dereferenced; a null closure is valid and means Field::Id, whose value is 0.
    switch (static_cast<Field>(reinterpret_cast<uintptr_t>(closure))) {
      case Field::Id:
        return new_text(plan.id);
      case Field::FormattedSource:
        return new_text(plan.formatted_source);
      case Field::Requests:
        return new_list(plan.requests, request_tuple);
      case Field::Notices:
        return notice_list(plan.notices);
    }
    // The four cases above all return, so this is reached just for a number outside the enum. It
    // gives the lambda a result on every path.
    return new_text(plan.id);
  });
}

void* field_closure(Field field) { return reinterpret_cast<void*>(static_cast<uintptr_t>(field)); }

// Setters are null, so assigning to an attribute raises AttributeError in Python. The all-null row
// ends the table for the interpreter, which keeps pointers into it, so the table must live as long
// as the class.
PyGetSetDef getters[] = {
    {"id", read_field, nullptr, nullptr, field_closure(Field::Id)},
    {"formatted_source", read_field, nullptr, nullptr, field_closure(Field::FormattedSource)},
    {"requests", read_field, nullptr, nullptr, field_closure(Field::Requests)},
    {"notices", read_field, nullptr, nullptr, field_closure(Field::Notices)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The deallocator is instantiated for Plan, the type whose Instance size the description gives and
// which value_of reads. These have to change together, or the object's memory would be read or
// destroyed as the wrong type.
const PyType_Slot slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Plan>)},
    {Py_tp_getset, getters},
};

const ClassDescription description{
    "_EmbeddedFormatPlan",
    "builtins._EmbeddedFormatPlan",
    "Opaque source-bound handle used to finish an embedded-formatting pass.",
    nullptr,
    false,
    false,
    sizeof(Instance<Plan>),
    slots,
    {},
};

// Creation, type check and module registration all go through this one cell. They must share it: a
// second type object made from the same description would not match the plans of the first.
TypeCell& cell() {
  static TypeCell type_cell;
  return type_cell;
}

// Takes the plan by value and moves it into the new object, so its texts and requests are not
// copied again. The class is looked up first, and a failure there returns before the plan is
// moved.
PyResult<PyRef> new_plan(Plan plan) {
  ZARVO_ASSIGN_OR_RETURN(PyTypeObject * type, get_type_object(description, cell()));
  return new_instance(type, std::move(plan));
}

// The stored fields of a plan object, or the cast error naming the class.
PyResult<const Plan*> extract_embedded_format_plan(PyObject* object) {
  ZARVO_ASSIGN_OR_RETURN(PyTypeObject * type, get_type_object(description, cell()));
  // The check accepts subclasses too. It must come before value_of, which reads the object's
  // memory as an Instance<Plan>.
  if (!PyObject_TypeCheck(object, type)) return cast_error(object, "_EmbeddedFormatPlan");
  // The pointer leads into the Python object and is valid as long as that object lives. In
  // finish_embedded_format the caller's arguments keep it alive for the whole call.
  return &value_of<Plan>(object);
}

// ---- arguments of finish --------------------------------------------------

PyResult<std::optional<std::string>> extract_optional_text(PyObject* object) {
  // None is tested first because the text converter is meant for str. An empty str passes through
  // it and stays a present, empty text.
  if (object == Py_None) return std::optional<std::string>();
  ZARVO_ASSIGN_OR_RETURN(std::string text, extract_text_argument(object));
  return std::optional<std::string>(std::move(text));
}

PyResult<tf::EmbeddedReplyInput> extract_reply(PyObject* object) {
  // Tuples and their subclasses pass; a list of the same six items is refused.
  if (!PyTuple_Check(object)) return cast_error(object, "tuple");
  const auto size = static_cast<size_t>(PyTuple_GET_SIZE(object));
  // The length must be exactly six, and the test has to precede the reads below, as
  // PyTuple_GET_ITEM checks no bounds. A tuple of five items gives tuple_length_error(6, 5).
  if (size != 6) return tuple_length_error(6, size);
  tf::EmbeddedReplyInput reply;
  // The reply owns copies of its texts, so it does not depend on the tuple after this function
  // returns. The first three items must be texts, the last three may be None. What a status or
  // plan id says is left to the engine.
  ZARVO_ASSIGN_OR_RETURN(reply.status, extract_text_argument(PyTuple_GET_ITEM(object, 0)));
  ZARVO_ASSIGN_OR_RETURN(reply.plan_id, extract_text_argument(PyTuple_GET_ITEM(object, 1)));
  ZARVO_ASSIGN_OR_RETURN(reply.region_id, extract_text_argument(PyTuple_GET_ITEM(object, 2)));
  ZARVO_ASSIGN_OR_RETURN(reply.text, extract_optional_text(PyTuple_GET_ITEM(object, 3)));
  ZARVO_ASSIGN_OR_RETURN(reply.provider_identity, extract_optional_text(PyTuple_GET_ITEM(object, 4)));
  ZARVO_ASSIGN_OR_RETURN(reply.message, extract_optional_text(PyTuple_GET_ITEM(object, 5)));
  return reply;
}

PyResult<std::vector<tf::EmbeddedReplyInput>> extract_replies(PyObject* object) {
  // One bad item fails the whole conversion, so the engine is not called with part of the replies.
  return convert_sequence<tf::EmbeddedReplyInput>(object, extract_reply);
}

// ---- functions ------------------------------------------------------------

constexpr FunctionDescription kProvider{"python_expression_provider()", {}, 0};

PyObject* python_expression_provider(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The identity is fixed by the build, so the call needs no slots and the lambda no captures.
  return call_with_arguments<0>(kProvider, args, nargs, kwnames,
                                [](CallSlots) -> PyResult<PyRef> { return new_text(ZARVO_PYTHON_PROVIDER_IDENTITY); });
}

constexpr std::string_view kPrepareParameters[] = {"source"};
constexpr FunctionDescription kPrepare{"prepare_embedded_format()", kPrepareParameters, 1};

PyObject* prepare_embedded_format(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kPrepare, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view source, convert_argument("source", slots[0], borrow_text_argument));
    auto plan = tf::prepare_embedded_format(source);
    if (!plan.ok()) return raise_template_format_error(plan.error());
    // The plan is moved out of the result, which is possible as nothing reads it afterwards. The
    // test above must come first, since a failed result holds an error in place of a plan.
    return new_plan(std::move(plan).value());
  });
}

constexpr std::string_view kFinishParameters[] = {"plan", "results"};
constexpr FunctionDescription kFinish{"finish_embedded_format()", kFinishParameters, 2};

PyObject* finish_embedded_format(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kFinish, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    // The plan is converted before the results, so a wrong first argument is reported even when
    // the replies are malformed too.
    ZARVO_ASSIGN_OR_RETURN(const Plan* plan, convert_argument("plan", slots[0], extract_embedded_format_plan));
    ZARVO_ASSIGN_OR_RETURN(std::vector<tf::EmbeddedReplyInput> replies,
                           convert_argument("results", slots[1], extract_replies));
    // The engine gets the plan as a constant reference, so the Python object keeps its fields
    // after the call, whether it succeeds or fails.
    auto finished = tf::finish_embedded_format(*plan, replies);
    if (!finished.ok()) return raise_template_format_error(finished.error());
    ZARVO_ASSIGN_OR_RETURN(PyRef composed, new_text(finished.value().composed));
    ZARVO_ASSIGN_OR_RETURN(PyRef notices, notice_list(finished.value().notices));
    ZARVO_ASSIGN_OR_RETURN(PyRef identities,
                           new_list(finished.value().provider_identities,
                                    [](const std::string& identity) { return new_text(identity); }));
    // The items are the composed text, the notices and the provider identities, in that order.
    // They are all made before the tuple, so a failure in one returns an error and no partial
    // result.
    return new_tuple({composed.get(), notices.get(), identities.get()});
  });
}

// The detour through void (*)() avoids the compiler's warning about casting between unlike
// function types. The interpreter calls the function with its real signature because of the
// METH_FASTCALL | METH_KEYWORDS flags, so the flags must stay in step with it.
template <auto Function>
PyCFunction fast_call() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Function));
}

// The definitions are static because a function object keeps a pointer to its definition. In the
// doc text, the part before the "--" line is what Python reports as the signature.
PyMethodDef provider_definition = {
    "python_expression_provider", fast_call<&python_expression_provider>(), METH_FASTCALL | METH_KEYWORDS,
    "python_expression_provider()\n--\n\nReturn the pinned identity of the built-in Python expression formatter."};

PyMethodDef prepare_definition = {
    "prepare_embedded_format", fast_call<&prepare_embedded_format>(), METH_FASTCALL | METH_KEYWORDS,
    "prepare_embedded_format(source)\n--\n\n"
    "Prepare structural Zarvo output and discover safe embedded provider regions."};

PyMethodDef finish_definition = {
    "finish_embedded_format", fast_call<&finish_embedded_format>(), METH_FASTCALL | METH_KEYWORDS,
    "finish_embedded_format(plan, results)\n--\n\n"
    "Validate provider replies and atomically compose the prepared plan."};

}  // namespace

// The first failure ends the registration and is returned; members added before it stay on the
// module. The class uses the same description and cell as new_plan, so the name on the module is
// the type of the plans handed out.
PyStatus add_embedded_format_members(PyObject* module) {
  ZARVO_RETURN_IF_ERROR(add_function(module, &provider_definition));
  ZARVO_RETURN_IF_ERROR(add_function(module, &prepare_definition));
  ZARVO_RETURN_IF_ERROR(add_function(module, &finish_definition));
  return add_class(module, description, cell());
}

}  // namespace zarvo::py
