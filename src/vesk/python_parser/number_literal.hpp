// Helpers of the number-literal rules, exposed for tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::python_parser {

// `text` without its `_` digit separators: `text` itself when it holds none,
// else the stripped copy written into `storage`.
std::string_view strip_digit_separators(std::string_view text, std::string& storage);

// The nearest double to a decimal float text (no separators, no sign):
// infinity above the double range, 0.0 below it. Nullopt when the text is
// not a float.
std::optional<double> parse_float_text(std::string_view digits);

}  // namespace vesk::python_parser
