// Raising `TemplateFormatError` from a formatter error: `code`, `message`,
// `range` and `diagnostic` set in this order.
#pragma once

#include <optional>
#include <string>

#include "template_formatter/format_error.hpp"
#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

// The exception to raise for `error`, or the Python error of building it.
PyErrorValue raise_template_format_error(template_formatter::FormatError error);

// "zarvo.format.provider-invalid" with the message and range, no diagnostic.
PyErrorValue raise_provider_invalid(std::optional<template_formatter::Span> range, std::string message);

}  // namespace zarvo::py
