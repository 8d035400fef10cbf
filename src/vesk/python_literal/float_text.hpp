// The text of floating-point numbers in generated Python source.
//
// Both forms start from the shortest digits that read back to exactly the
// value (std::to_chars). `float_to_python_repr` lays them out the way Python
// writes a float: exponent form ("1e+16", "1.5e-07") when the decimal
// exponent is below -4 or above 15, otherwise positional, with ".0" after an
// integral value ("100.0") and the plain digits otherwise ("0.1"). A value
// counts as integral only when it equals its rounding exactly, so
// 0.9999999999999999 stays itself. The plain decimal text is always
// positional and has no point for an integral value ("2", "1e-07" reads
// "0.0000001"); the complex literals of the generator use it.
#pragma once

#include <string>

namespace vesk::python_literal {

// "inf", "-inf" and "nan" for the special values.
std::string float_to_python_repr(double value);
void float_to_python_repr(double value, std::string& out);

// Positional digits; "inf", "-inf", "NaN". With `explicit_sign` a value that
// is not negative starts with "+" ("+2", "+0", "+inf"); a negative value,
// negative zero included, always starts with "-".
std::string plain_decimal_text(double value, bool explicit_sign = false);
void plain_decimal_text(double value, bool explicit_sign, std::string& out);

}  // namespace vesk::python_literal
