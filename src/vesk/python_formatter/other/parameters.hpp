// Parameter lists of function definitions (in brackets) and lambdas
// (without).
//
// In brackets: `()` never breaks; a single ordinary parameter, `*args` or
// `**kwargs` breaks only with the header around it (it has no group of its
// own, so its trailing comma follows the header's group); longer lists get
// their own group. A magic trailing comma keeps the list expanded. A
// lambda keeps a trailing comma exactly when it has one. The `/` and `*`
// markers carry the comments placed on them: own-line ones before, end-of-
// line ones after.
#pragma once

#include <cstdint>

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

enum class ParametersBrackets : uint8_t { Default = 0, Never = 1 };

FormatResult format_parameters_node(BufferRef& f, const python_ast::Parameters& parameters,
                                    ParametersBrackets brackets);

FormatResult format_parameter(BufferRef& f, const python_ast::Parameter& parameter);
FormatResult format_parameter_with_default(BufferRef& f, const python_ast::ParameterWithDefault& parameter);

// Whether a comma follows the last parameter (for a list of positional-only
// parameters alone: after the `/`). `last_end` is the end of the last
// parameter written.
bool has_parameter_trailing_comma(const PythonFormatContext& context, const python_ast::Parameters& parameters,
                                  TextSize last_end);

}  // namespace vesk::python_formatter
