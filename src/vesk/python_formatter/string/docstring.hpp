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
// is written as the normalised literal, unchanged. Nothing here looks at
// the line width.
#pragma once

#include <cstddef>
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

// The leading white space of `text`: spaces, then tabs, then spaces; any
// other mixture (or other White_Space after such a start) is Irregular.
LeadingIndent measure_leading_indent(std::string_view text);

// The docstring `part` (already normalised) with its prefix and quotes.
FormatResult format_docstring(BufferRef& f, const NormalizedStringPart& part);

}  // namespace vesk::python_formatter
