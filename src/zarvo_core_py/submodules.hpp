// The members of each submodule, one function per submodule binding file.
#pragma once

#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

// html_transform: transform_html, mark_html.
PyStatus add_html_transform_members(PyObject* module);

// template_parser: analyze_browser_source, analyze_component_scope_writes,
// analyze_component_source.
PyStatus add_browser_analysis_functions(PyObject* module);

// i18n: canonicalize_locale, locale_direction.
PyStatus add_i18n_locale_functions(PyObject* module);

// safe_eval: safe_eval.
PyStatus add_safe_eval_members(PyObject* module);

// template_formatter: format_template.
PyStatus add_template_formatter_members(PyObject* module);
// The embedded-format protocol of template_formatter: python_expression_provider,
// prepare_embedded_format, finish_embedded_format, _EmbeddedFormatPlan.
PyStatus add_embedded_format_members(PyObject* module);

// The parent module's private reply scan of the isolated evaluator:
// _scan_reply, in no `__all__`.
PyStatus add_reply_scan_function(PyObject* module);
// Its makers of a reply's declared calls: _reply_calls and _reply_maker,
// and its counted keys, _counted_keys, in no `__all__`.
PyStatus add_reply_call_functions(PyObject* module);
// Its receipt of a worker's socket: _receive_socket, in no `__all__`.
PyStatus add_socket_receive_function(PyObject* module);

}  // namespace zarvo::py
