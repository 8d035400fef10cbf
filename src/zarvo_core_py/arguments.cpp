// Matching calls against static descriptions and converting arguments.
#include "zarvo_core_py/arguments.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "support/internal_failure.hpp"
#include "support/text_excerpt.hpp"
#include "zarvo_core_py/once_cell.hpp"

namespace zarvo::py {

namespace {

PyErrorValue type_error(std::string message) { return lazy_type_error(message); }

// The view points into the UTF-8 buffer that the str object caches, so it is valid only while that
// object lives. A text with no UTF-8 form yields a placeholder and leaves no Python error set, so
// building an error message cannot fail here.
std::string_view utf8_of(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return "<unprintable>";
  }
  return std::string_view(data, static_cast<size_t>(size));
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'".
std::string quoted_name_list(const std::vector<std::string_view>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    }
    out += '\'';
    out += names[i];
    out += '\'';
  }
  return out;
}

PyErrorValue too_many_positional(const FunctionDescription& description, size_t given) {
  const char* verb = given == 1 ? "was" : "were";
  const size_t positional = description.positional_count();
  // With no optional positional parameter the message names one exact count, otherwise a range:
  // required 1, three positional and 4 given reads "takes from 1 to 3 positional arguments but 4
  // were given". The verb follows the number given, not the limit.
  if (description.required >= positional) {
    return type_error(fmt::format("{} takes {} positional arguments but {} {} given", description.display_name,
                                  positional, given, verb));
  }
  return type_error(fmt::format("{} takes from {} to {} positional arguments but {} {} given",
                                description.display_name, description.required, positional, given, verb));
}

// Places one keyword argument into its slot.
PyStatus place_keyword(const FunctionDescription& description, PyObject* name, PyObject* value,
                       std::span<PyObject*> slots) {
  std::string_view key = utf8_of(name);
  for (size_t i = 0; i < description.parameters.size(); ++i) {
    if (description.parameters[i] == key) {
      // A filled slot means that a positional argument or an earlier keyword already supplied this
      // parameter.
      if (slots[i] != nullptr) {
        return type_error(
            fmt::format("{} got multiple values for argument '{}'", description.display_name, key));
      }
      // The slot holds a borrowed pointer; no reference is taken, so the caller's arguments must
      // outlive the use of the slots.
      slots[i] = value;
      return ok_status();
    }
  }
  // The caller's key by its excerpt: a `**mapping` may hold any text.
  return type_error(fmt::format("{} got an unexpected keyword argument '{}'", description.display_name,
                                support::excerpt(key)));
}

PyStatus check_required(const FunctionDescription& description, std::span<PyObject*> slots) {
  std::vector<std::string_view> missing;
  // The required parameters are the first `required` entries, and slots share their indices with
  // the parameters. All missing names are gathered before reporting, so one error lists them all;
  // optional parameters that were not given simply stay null.
  for (size_t i = 0; i < description.required; ++i) {
    if (slots[i] == nullptr) {
      missing.push_back(description.parameters[i]);
    }
  }
  if (missing.empty()) {
    return ok_status();
  }
  return type_error(fmt::format("{} missing {} required positional {}: {}", description.display_name,
                                missing.size(), missing.size() == 1 ? "argument" : "arguments",
                                quoted_name_list(missing)));
}

PyErrorValue out_of_range_error() {
  // The exception class matters: prefix_argument_error gives an OverflowError a note and keeps its
  // message, where a plain TypeError is rewritten.
  PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
  return PyErrorValue::fetch();
}

// The object itself when it is an int, else the result of its __index__.
PyResult<PyRef> as_index(PyObject* object) {
  // Subclasses of int pass as they are, so True converts to 1. A float has no __index__ and ends
  // in a TypeError below instead of being truncated.
  if (PyLong_Check(object)) {
    return PyRef::borrow(object);
  }
  PyRef index = PyRef::steal(PyNumber_Index(object));
  if (!index) {
    return PyErrorValue::fetch();
  }
  return index;
}

}  // namespace

// Takes the vectorcall layout: `args` holds the positional values followed by the keyword values
// in the order of `kwnames`. For f(1, b=2), nargs is 1, kwnames is ("b",) and args[1] is the 2.
// `nargs` must be the plain count, without the vectorcall offset flag, because it is used directly
// as a number and an index.
PyStatus extract_call_arguments(const FunctionDescription& description, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames, std::span<PyObject*> slots) {
  support::check_invariant(slots.size() == description.parameters.size(), "argument slot count mismatch");
  // Null stands for "not given". The duplicate test in place_keyword and the final check_required
  // both rely on it, so values left from an earlier call must be wiped first.
  std::fill(slots.begin(), slots.end(), nullptr);
  const auto positional = static_cast<size_t>(nargs);
  // The count is tested before the copy below, which writes slots[i] with no bounds check of its
  // own.
  if (positional > description.positional_count()) {
    return too_many_positional(description, positional);
  }
  for (size_t i = 0; i < positional; ++i) {
    slots[i] = args[i];
  }
  if (kwnames != nullptr) {
    const Py_ssize_t keyword_count = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t i = 0; i < keyword_count; ++i) {
      ZARVO_RETURN_IF_ERROR(place_keyword(description, PyTuple_GET_ITEM(kwnames, i), args[nargs + i], slots));
    }
  }
  return check_required(description, slots);
}

// The same matching for a call that arrives as an argument tuple and an optional keyword dict.
// `args` must really be a tuple, since the size and item macros do not check, and the slots again
// borrow from both containers.
PyStatus extract_call_arguments(const FunctionDescription& description, PyObject* args, PyObject* kwargs,
                                std::span<PyObject*> slots) {
  support::check_invariant(slots.size() == description.parameters.size(), "argument slot count mismatch");
  std::fill(slots.begin(), slots.end(), nullptr);
  const auto positional = static_cast<size_t>(PyTuple_GET_SIZE(args));
  if (positional > description.positional_count()) {
    return too_many_positional(description, positional);
  }
  for (size_t i = 0; i < positional; ++i) {
    slots[i] = PyTuple_GET_ITEM(args, static_cast<Py_ssize_t>(i));
  }
  if (kwargs != nullptr) {
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    // PyDict_Next hands out borrowed references and needs the dict to keep its shape during the
    // loop; place_keyword only compares texts and stores the pointer.
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      ZARVO_RETURN_IF_ERROR(place_keyword(description, key, value, slots));
    }
  }
  return check_required(description, slots);
}

PyErrorValue cast_error(PyObject* object, std::string_view wanted_type_name) {
  std::string type_name = "<failed to extract type name>";
  // The name is looked up on the type, not on the object. If the lookup fails or gives something
  // other than a str, the placeholder above stays in the message.
  PyRef qualname = PyRef::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__qualname__"));
  if (qualname && PyUnicode_Check(qualname.get())) {
    Py_ssize_t size = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(qualname.get(), &size)) {
      type_name.assign(data, static_cast<size_t>(size));
    }
  }
  // A failed lookup or conversion above may have left a Python error set; it is dropped so that
  // only the new TypeError is reported.
  PyErr_Clear();
  return type_error(fmt::format("'{}' object cannot be cast as '{}'", support::excerpt(type_name), wanted_type_name));
}

PyErrorValue tuple_length_error(size_t wanted, size_t actual) {
  return lazy_value_error(fmt::format("expected tuple of length {}, but got tuple of length {}", wanted, actual));
}

namespace {

// Appends "argument 'x'" to the exception's notes (`__notes__`, the list
// that `BaseException.add_note` keeps and tracebacks print from 3.11 on), so
// an out-of-range integer, or a str holding a lone surrogate (which has no
// UTF-8 form), names its parameter while its type and message stay the
// interpreter's. A failure to attach the note leaves the error as
// it was.
void note_parameter(PyObject* exception, std::string_view parameter) {
  PyRef note = PyRef::steal(PyUnicode_FromString(fmt::format("argument '{}'", parameter).c_str()));
  if (!note) {
    PyErr_Clear();
    return;
  }
  PyRef notes = PyRef::steal(PyObject_GetAttrString(exception, "__notes__"));
  if (!notes) {
    PyErr_Clear();
    // An exception without notes has no such attribute yet. Setting the attribute takes its own
    // reference to the new list, so `notes` stays usable for the append below.
    notes = PyRef::steal(PyList_New(0));
    if (!notes || PyObject_SetAttrString(exception, "__notes__", notes.get()) != 0) {
      PyErr_Clear();
      return;
    }
  }
  // Python code can assign anything to `__notes__`; a value that is not a list is left alone and
  // the note is dropped.
  if (!PyList_Check(notes.get()) || PyList_Append(notes.get(), note.get()) != 0) {
    PyErr_Clear();
  }
}

}  // namespace

// Names the parameter in one of two ways. An overflow or encoding error keeps its identity and
// gets a note; a plain TypeError is replaced by one whose message starts with the parameter, such
// as "argument 'x': 'int' object cannot be cast as 'str'". Other exceptions pass through
// unchanged.
PyErrorValue prefix_argument_error(std::string_view parameter, PyErrorValue error) {
  PyRef original = error.instance();
  PyObject* const type = reinterpret_cast<PyObject*>(Py_TYPE(original.get()));
  // Subclasses match here too. A UnicodeEncodeError could not be rebuilt from a message alone, as
  // its constructor needs five arguments.
  if (PyErr_GivenExceptionMatches(type, PyExc_OverflowError) ||
      PyErr_GivenExceptionMatches(type, PyExc_UnicodeEncodeError)) {
    note_parameter(original.get(), parameter);
    return PyErrorValue::from_instance(std::move(original));
  }
  // The comparison is exact on purpose of the type: a subclass of TypeError would lose its class
  // and attributes if it were replaced by a plain TypeError.
  if (Py_TYPE(original.get()) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
    return PyErrorValue::from_instance(std::move(original));
  }
  // Taking the str of an exception can run Python code and raise; that new error is then returned
  // instead.
  PyRef text = PyRef::steal(PyObject_Str(original.get()));
  if (!text) {
    return PyErrorValue::fetch();
  }
  std::string message = fmt::format("argument '{}': {}", parameter, utf8_of(text.get()));
  PyRef prefixed = type_error(std::move(message)).instance();
  // The original becomes the cause, so its traceback stays reachable. PyException_SetCause steals
  // the reference, hence release(); if creating the instance produced another exception type, no
  // cause is attached.
  if (Py_TYPE(prefixed.get()) == reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
    PyException_SetCause(prefixed.get(), original.release());
  }
  return PyErrorValue::from_instance(std::move(prefixed));
}

// Nothing is copied: the view lies in the buffer cached by the str and lives only as long as
// `object`. A lone surrogate makes the conversion fail with the interpreter's UnicodeEncodeError.
PyResult<std::string_view> borrow_text_argument(PyObject* object) {
  if (!PyUnicode_Check(object)) {
    return cast_error(object, "str");
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(object, &size);
  if (data == nullptr) {
    return PyErrorValue::fetch();
  }
  return std::string_view(data, static_cast<size_t>(size));
}

PyResult<std::string> extract_text_argument(PyObject* object) {
  ZARVO_ASSIGN_OR_RETURN(std::string_view text, borrow_text_argument(object));
  // The copy frees the result from the lifetime of the Python object.
  return std::string(text);
}

PyResult<uint64_t> extract_unsigned_argument(PyObject* object) {
  ZARVO_ASSIGN_OR_RETURN(PyRef index, as_index(object));
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // The all-ones value is both the error signal and the valid result for 2**64 - 1, so only
  // PyErr_Occurred tells them apart. A negative int arrives here as an OverflowError.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    return PyErrorValue::fetch();
  }
  return static_cast<uint64_t>(value);
}

PyResult<int64_t> extract_signed_argument(PyObject* object) {
  ZARVO_ASSIGN_OR_RETURN(PyRef index, as_index(object));
  const long long value = PyLong_AsLongLong(index.get());
  // As above, -1 is also a valid value and counts as a failure only with an error set.
  if (value == -1 && PyErr_Occurred()) {
    return PyErrorValue::fetch();
  }
  return static_cast<int64_t>(value);
}

namespace {

// Converts through long long, which holds the full range of the three types used below, and then
// compares with the limits of Narrow. Thus 256 for uint8_t fails the comparison, while 2**70 sets
// `overflow` without raising; both end in the same out-of-range error.
template <class Narrow>
PyResult<Narrow> extract_narrow(PyObject* object) {
  ZARVO_ASSIGN_OR_RETURN(PyRef index, as_index(object));
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if (value == -1 && PyErr_Occurred()) {
    return PyErrorValue::fetch();
  }
  if (overflow != 0 || value < static_cast<long long>(std::numeric_limits<Narrow>::min()) ||
      value > static_cast<long long>(std::numeric_limits<Narrow>::max())) {
    return out_of_range_error();
  }
  return static_cast<Narrow>(value);
}

}  // namespace

PyResult<uint8_t> extract_u8_argument(PyObject* object) { return extract_narrow<uint8_t>(object); }
PyResult<int32_t> extract_i32_argument(PyObject* object) { return extract_narrow<int32_t>(object); }
PyResult<uint32_t> extract_u32_argument(PyObject* object) { return extract_narrow<uint32_t>(object); }

PyResult<bool> extract_bool_argument(PyObject* object) {
  // True and False are singletons and bool cannot be subclassed, so comparing pointers is enough.
  // Other truthy values, such as the int 1, are refused.
  if (object == Py_True) {
    return true;
  }
  if (object == Py_False) {
    return false;
  }
  // NumPy's boolean scalar (named numpy.bool_ before NumPy 2, numpy.bool
  // since) converts through its __bool__.
  const std::string_view type_name = Py_TYPE(object)->tp_name;
  // Matching by type name avoids importing NumPy just for this test.
  if (type_name == "numpy.bool_" || type_name == "numpy.bool") {
    const int truth = PyObject_IsTrue(object);
    if (truth < 0) {
      return PyErrorValue::fetch();
    }
    return truth == 1;
  }
  return cast_error(object, "bool");
}

namespace {

// A class of `collections.abc`, imported on first use and kept (borrowed).
PyResult<PyObject*> collections_abc_class(GilOnceCell<PyObject*>& cell, const char* name) {
  ZARVO_ASSIGN_OR_RETURN(PyObject* const* stored, cell.get_or_init([name]() -> PyResult<PyObject*> {
    PyRef module = PyRef::steal(PyImport_ImportModule("collections.abc"));
    if (!module) {
      return PyErrorValue::fetch();
    }
    PyObject* found = PyObject_GetAttrString(module.get(), name);
    if (found == nullptr) {
      return PyErrorValue::fetch();
    }
    return found;  // kept until the process ends
  }));
  return *stored;
}

// The class comes through a function, so the import happens only when the quick type checks of the
// callers have failed. The test honours classes registered with the abstract base class and may
// run Python code, hence the error case.
PyResult<bool> is_instance(PyObject* object, PyResult<PyObject*> (*abc_class)()) {
  ZARVO_ASSIGN_OR_RETURN(PyObject * type, abc_class());
  const int answer = PyObject_IsInstance(object, type);
  if (answer < 0) {
    return PyErrorValue::fetch();
  }
  return answer == 1;
}

}  // namespace

PyResult<PyObject*> sequence_abc_type() {
  static GilOnceCell<PyObject*> cell;
  return collections_abc_class(cell, "Sequence");
}

PyResult<PyObject*> mapping_abc_type() {
  static GilOnceCell<PyObject*> cell;
  return collections_abc_class(cell, "Mapping");
}

// Lists and tuples skip the import and the slower instance test. A str passes as well, because str
// is registered as a Sequence, so a caller that wants to refuse one must test for it separately.
PyResult<bool> is_sequence(PyObject* object) {
  if (PyList_Check(object) || PyTuple_Check(object)) {
    return true;
  }
  return is_instance(object, sequence_abc_type);
}

PyResult<bool> is_mapping(PyObject* object) {
  if (PyDict_Check(object)) {
    return true;
  }
  return is_instance(object, mapping_abc_type);
}

size_t sequence_capacity_hint(PyObject* object) {
  // Lists and tuples know their size; any other sequence's `__len__` is
  // only a hint: clamped (so `sys.maxsize` cannot ask for an impossible
  // reservation) and its error cleared (so it never resurfaces later).
  if (PyList_Check(object) || PyTuple_Check(object)) {
    return static_cast<size_t>(Py_SIZE(object));
  }
  const Py_ssize_t hint = PySequence_Size(object);
  if (hint < 0) {
    PyErr_Clear();
    return 0;
  }
  constexpr size_t kMaximumHint = 4096;
  // A `__len__` of 10000 gives 4096. The result is meant for reserving space only and must not be
  // taken as the number of items.
  return std::min(static_cast<size_t>(hint), kMaximumHint);
}

namespace {

// The texts of a list's or tuple's items as they stand, kept alive by
// `owner` (the tuple itself, or a tuple copied from a list) or, with none,
// by the caller's promise; the same two passes as for any sequence: every
// item's type, then every text.
PyResult<BorrowedTextList> borrow_sequence_items(PyObject* sequence, PyRef owner) {
  BorrowedTextList list;
  list.items = std::move(owner);
  // These macros are valid only for a list or a tuple, which both callers ensure. `items` points
  // into the sequence's own storage.
  const Py_ssize_t size = PySequence_Fast_GET_SIZE(sequence);
  PyObject** items = PySequence_Fast_ITEMS(sequence);
  for (Py_ssize_t i = 0; i < size; ++i) {
    if (!PyUnicode_Check(items[i])) {
      return cast_error(items[i], "str");
    }
  }
  list.texts.reserve(static_cast<size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    ZARVO_ASSIGN_OR_RETURN(std::string_view text, borrow_text_argument(items[i]));
    list.texts.push_back(text);
  }
  return list;
}

}  // namespace

PyResult<BorrowedTextList> borrow_text_list_in_place(PyObject* object) {
  if (PyList_Check(object)) {
    // No owner is stored, so the list must stay alive and unchanged while the texts are in use;
    // removing an item could free the str behind a view.
    return borrow_sequence_items(object, PyRef());
  }
  return borrow_text_list_argument(object);
}

PyResult<BorrowedTextList> borrow_text_list_argument(PyObject* object) {
  if (PyTuple_Check(object)) {
    // A tuple cannot change, so one reference to it keeps every item alive.
    return borrow_sequence_items(object, PyRef::borrow(object));
  }
  if (PyList_Check(object)) {
    // The list may change later, so its items are held through a tuple copy. The strs themselves
    // are shared, not copied.
    PyRef copy = PyRef::steal(PyList_AsTuple(object));
    if (!copy) {
      return PyErrorValue::fetch();
    }
    // The pointer is taken before the move: the order in which call arguments are evaluated is not
    // fixed, so copy.get() inside the call could see an already emptied reference.
    PyObject* tuple = copy.get();
    return borrow_sequence_items(tuple, std::move(copy));
  }
  BorrowedTextList list;
  // Another kind of sequence may create its items on request and hold no reference to them, so
  // each item gets its own owner. The types are checked here and the texts are read afterwards.
  ZARVO_ASSIGN_OR_RETURN(list.owners, convert_sequence<PyRef>(object, [](PyObject* item) -> PyResult<PyRef> {
    if (!PyUnicode_Check(item)) {
      return cast_error(item, "str");
    }
    return PyRef::borrow(item);
  }));
  list.texts.reserve(list.owners.size());
  for (const PyRef& owner : list.owners) {
    ZARVO_ASSIGN_OR_RETURN(std::string_view text, borrow_text_argument(owner.get()));
    list.texts.push_back(text);
  }
  return list;
}

PyResult<std::vector<std::string>> extract_text_list_argument(PyObject* object) {
  // The results are owned copies, so no Python object has to be kept alive, and each item is
  // checked and copied in one step.
  return convert_sequence<std::string>(object, [](PyObject* item) { return extract_text_argument(item); });
}

}  // namespace zarvo::py
