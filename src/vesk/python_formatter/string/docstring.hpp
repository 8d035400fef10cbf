// Docstrings: the string of a module's, class's or function's docstring
// statement, re-indented line by line.
//
// The first line loses its surrounding white space; every following line
// is written relative to the smallest indentation among the non-blank
// following lines (`common_indent`, in columns with tab stops of 8), so
// the printer's block indentation replaces it; blank lines become empty
// lines and trailing blanks go. A line keeps its own characters when
// cutting the common indentation leaves exactly its extra columns, laid
// out from a tab stop; any other line (a tab under the space style, a mix
// that does not divide cleanly) is re-spaced with blanks for its extra
// columns. A text holding a backslash followed by blanks and a line feed
// is written as the normalised literal, unchanged, and so is one whose
// value as `help()` shows it (`python_ast/docstring_value.hpp`) would
// change once re-indented: a line that an escaped line break starts does
// not move with the others, a tab inside a line that moves by other than
// 8 columns lands on another stop, a form feed or no-break space that
// starts a line is indentation to Python 3.12 but not to 3.13. Only a text
// with an escape, a tab, a CR, such a blank or U+001C to U+001F is
// checked, by writing it out and comparing the cleaned values. Nothing
// here looks at the line width.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "python_formatter/context.hpp"
#include "python_formatter/string/normalize.hpp"

namespace vesk::python_formatter {

enum class LeadingIndentKind : uint8_t { SpacesOnly, TabsOnly, TabsThenSpaces, SpacesThenTabs, Irregular };

struct LeadingIndent {
  LeadingIndentKind kind = LeadingIndentKind::SpacesOnly;
  size_t tabs = 0;
  size_t spaces = 0;
  size_t width = 0;   // columns, tab stops of 8
  size_t length = 0;  // bytes

  size_t visual_width() const { return width; }
  size_t byte_len() const { return length; }
};

// The leading White_Space of `text` (`measure_white_space_indent`): spaces,
// then tabs, then spaces; any other mixture, and any run that holds other
// White_Space (a form feed, a vertical tab, a no-break space), is Irregular.
LeadingIndent measure_leading_indent(std::string_view text);

// Writes the lines after the first: each relative to the common
// indentation, then a line break unless it is the last.
class DocstringWriter {
 public:
  DocstringWriter(BufferRef& f, LeadingIndent common, bool from_source);

  FormatResult write_line(std::string_view text, TextSize offset, bool last_line);
  // Appends the text `write_line` writes for a line that is not blank,
  // without the indentation the printer puts before it.
  void append_line_text(std::string_view text, std::string& out) const;
  // Once an example was re-formatted, lines no longer match the source.
  void stop_source_slices() { from_source_ = false; }
  const LeadingIndent& common_indent() const { return common_; }
  BufferRef& buffer() { return f_; }

 private:
  // The number of bytes to cut when the line keeps its own characters.
  std::optional<size_t> kept_cut(const LeadingIndent& own, std::string_view indent) const;

  BufferRef& f_;
  LeadingIndent common_;
  bool from_source_;
  bool space_style_;
};

// The docstring `part` (already normalised) with its prefix and quotes.
FormatResult format_docstring(BufferRef& f, const NormalizedStringPart& part);

}  // namespace vesk::python_formatter
