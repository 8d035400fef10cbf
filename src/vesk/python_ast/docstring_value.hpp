// A docstring's value as `help()` shows it: what `inspect.cleandoc` makes of
// it, with each line's trailing blanks and the blank lines at either end
// dropped (a formatter may drop those, and nothing shows them).
//
// `inspect.cleandoc` expands tabs (stops of 8, counted in characters from
// each line start; a CR starts a column count too), strips the first line's
// leading blanks, and removes from every later line the smallest indentation
// of the later lines that hold more than blanks. What counts as a blank
// there differs: up to Python 3.12 any character `str.isspace` accepts,
// from 3.13 on the space alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::python_ast {

enum class CleandocBlanks : uint8_t {
  PythonWhiteSpace,  // `str.lstrip()`: Python 3.10 to 3.12
  Spaces,            // `str.lstrip(' ')`: Python 3.13
};

// Appends the cleaned form of `value` (UTF-8) under one reading of blanks.
void append_cleaned_docstring(std::string_view value, CleandocBlanks blanks, std::string& out);

// The cleaned form under both readings: the first, then, only when the
// second differs, a NUL and the second.
std::string cleaned_docstring(std::string_view value);

}  // namespace vesk::python_ast
