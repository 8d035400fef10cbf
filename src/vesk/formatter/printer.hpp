// Printing a document: `print_document` turns a finished element list
// (after propagate_expand) into text within a line width.
//
// It decides the indentation, line endings and which groups print flat,
// moves line suffixes to the end of their line, and records a source map
// (source offset -> output offset) and the output ranges of copied
// verbatim text. A malformed list gives a PrintError ("Invalid document:
// ..."); a broken caller contract (a slice outside the source, an output of
// 4 GiB) throws InternalFailure.
//
// The whole run is linear in the elements it visits: shared lists are
// walked in place, never copied, and nesting of any depth (groups, shared
// lists, best fittings, fills) costs heap, not C stack.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formatter/format_element.hpp"
#include "formatter/format_error.hpp"
#include "formatter/result.hpp"
#include "text_size/text_size.hpp"

namespace vesk::formatter {

enum class LineEnding : uint8_t { LineFeed = 0, CarriageReturnLineFeed = 1, CarriageReturn = 2 };

// Tab: one tab per level; Space: indent_width blanks per level. Alignment
// is always blanks.
enum class IndentStyle : uint8_t { Tab = 0, Space = 1 };

struct PrinterOptions {
  uint16_t line_width = 80;
  uint8_t indent_width = 2;
  LineEnding line_ending = LineEnding::LineFeed;
  IndentStyle indent_style = IndentStyle::Space;
};

struct SourceMarker {
  TextSize source;
  uint32_t dest = 0;  // byte offset in the output
  friend bool operator==(SourceMarker, SourceMarker) = default;
};

struct Printed {
  std::string code;
  std::vector<SourceMarker> sourcemap;
  std::vector<TextRange> verbatim_ranges;
  std::optional<TextRange> range;  // always empty here
};

using PrintResult = Result<Printed, PrintError>;

// The elements a print read: those it printed or passed over, those its
// measurements read and those it read to learn that a shared list may be
// passed over whole. Tests count it to show that printing is linear in
// the document, shared lists counted once.
struct PrintWork {
  uint64_t elements_read = 0;
};

// `source` is the text that SourceCodeSlice elements refer to; the output
// is reserved with its length. `work`, when given, receives the count.
PrintResult print_document(std::string_view source, const PrinterOptions& options,
                           std::span<const FormatElement> elements, PrintWork* work = nullptr);

}  // namespace vesk::formatter
