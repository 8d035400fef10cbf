// Message arguments handed over as Python values: a mapping of argument
// name -> (type, value), read by the rules of the JSON wire format.
//
// Each value is what `json.loads` makes of a TaggedArg: a tuple or list of
// exactly two str [type, value], or a dict with exactly the keys "type" and
// "value", both str. The mapping is a dict (read directly) or any
// `collections.abc.Mapping` (read through its items). What the JSON reader
// would refuse is refused with the same code, I18N_ARGUMENT_JSON "invalid
// message args: ...", the message naming the argument ("$name: ...") where
// the reader's gives a position; a text holding a lone surrogate, which JSON
// cannot carry either, is one of them. The checks of the values themselves
// (wire types, bidi controls, value syntax) are the engine's, as for JSON.
#pragma once

#include <variant>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/runtime/message_args.hpp"
#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

// The arguments in the engine's order (by name), or the catalog error for
// the first entry at fault in the mapping's order. A Python error raised
// while iterating a mapping other than a dict is passed on.
PyResult<std::variant<i18n::WireArguments, i18n::I18nError>> read_argument_map(PyObject* mapping);

}  // namespace zarvo::py
