// Line start and line-break queries.
#include "source_file/line_ranges.hpp"

#include "source_file/byte_scan.hpp"
#include "support/internal_failure.hpp"

namespace vesk::source_file {

using zarvo::support::check_invariant;

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}

TextSize line_start(std::string_view text, TextSize offset) {
  size_t at = offset.to_size();
  check_invariant(detail::is_char_boundary(text, at), "offset is not on a character boundary of the text");
  if (at != 0) {
    size_t found = detail::rfind_line_break(text, at);
    if (found != std::string_view::npos) return TextSize(static_cast<uint32_t>(found + 1));
  }
  // First line: skip a byte-order mark, but never return a start past the
  // offset (which would make the range start..offset invalid).
  if (text.starts_with(kByteOrderMark) && at >= kByteOrderMark.size()) {
    return TextSize(static_cast<uint32_t>(kByteOrderMark.size()));
  }
  return TextSize(0);
}

bool contains_line_break(std::string_view text, TextRange range) {
  check_invariant(detail::is_char_boundary(text, range.start().to_size()) &&
                      detail::is_char_boundary(text, range.end().to_size()),
                  "range is not on character boundaries of the text");
  std::string_view inside = range.slice(text);
  return detail::find_line_break(inside, 0) < inside.size();
}

}  // namespace vesk::source_file
