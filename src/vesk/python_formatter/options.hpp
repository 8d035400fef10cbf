// The options of one Python formatting run.
//
// `PythonFormatOptions` is a plain value of one- and two-byte fields, in the
// order every caller fills it. The printer's own settings (line width,
// indent width, line ending, indent style) are read from it when the
// finished document is printed; the rest steer the format rules. The field
// defaults are the common Python setting: width 88, indent 4, double quotes,
// blanks, line feeds.
#pragma once

#include <cstdint>

#include "formatter/printer.hpp"

namespace vesk::python_formatter {

enum class PythonSourceType : uint8_t { Python = 0, Stub = 1, Notebook = 2 };
enum class QuoteStyle : uint8_t { Single = 0, Double = 1, Preserve = 2 };
enum class MagicTrailingComma : uint8_t { Respect = 0, Ignore = 1 };
enum class NestedStringQuoteStyle : uint8_t { Alternating = 0, Preferred = 1 };

struct PythonFormatOptions {
  uint8_t target_major = 3;
  uint8_t target_minor = 10;
  uint16_t docstring_code_line_width = 0;  // 0: derived from line_width
  uint16_t line_width = 88;
  uint8_t indent_width = 4;
  PythonSourceType source_type = PythonSourceType::Python;
  formatter::LineEnding line_ending = formatter::LineEnding::LineFeed;
  QuoteStyle quote_style = QuoteStyle::Double;
  formatter::IndentStyle indent_style = formatter::IndentStyle::Space;
  MagicTrailingComma magic_trailing_comma = MagicTrailingComma::Respect;
  bool source_map_generation = false;
  bool docstring_code = false;
  bool preview = false;
  NestedStringQuoteStyle nested_string_quote_style = NestedStringQuoteStyle::Alternating;

  bool is_stub() const { return source_type == PythonSourceType::Stub; }
  bool is_notebook() const { return source_type == PythonSourceType::Notebook; }
  // Major > 3, or 3 with minor > 11.
  bool target_at_least_3_12() const { return target_major > 3 || (target_major == 3 && target_minor > 11); }

  formatter::PrinterOptions printer_options() const {
    return formatter::PrinterOptions{line_width, indent_width, line_ending, indent_style};
  }
};

}  // namespace vesk::python_formatter
