// Building the line table and answering line/column queries.
//
// Building reserves one start per 88 bytes (typical source lines are
// shorter, so few texts regrow), then jumps from break to break with the
// word-at-a-time search: a "\r" directly followed by "\n" pushes nothing,
// since the "\n" ends that line. Queries bisect the starts and count the
// characters of one line prefix.
#include "source_file/line_index.hpp"

#include <algorithm>

#include "source_file/byte_scan.hpp"
#include "support/internal_failure.hpp"

namespace vesk::source_file {

using zarvo::support::check_invariant;

LineIndex LineIndex::from_source_text(std::string_view text) {
  auto data = std::make_shared<Data>();
  (void)TextSize::of(text);  // the length must fit 32 bits
  data->line_starts.reserve(text.size() > 87 ? text.size() / 88 : 4);
  data->line_starts.push_back(TextSize(0));

  size_t at = detail::find_line_break(text, 0);
  while (at < text.size()) {
    bool crlf = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
    if (!crlf) data->line_starts.push_back(TextSize(static_cast<uint32_t>(at + 1)));
    at = detail::find_line_break(text, at + 1);
  }
  data->kind = detail::is_ascii(text) ? LineIndexKind::Ascii : LineIndexKind::Utf8;
  return LineIndex(std::move(data));
}

LineColumn LineIndex::line_column(TextSize offset, std::string_view text) const {
  check_invariant(offset.to_size() <= text.size(), "offset lies outside the text");
  const auto& starts = data_->line_starts;
  // The last start not after the offset; starts[0] is 0, so there is one.
  auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  size_t line_number = static_cast<size_t>(after - starts.begin());
  TextSize line_start = *(after - 1);
  TextRange prefix(line_start, offset);

  size_t count;
  if (data_->kind == LineIndexKind::Ascii) {
    count = prefix.len().to_size();
  } else {
    check_invariant(detail::is_char_boundary(text, line_start.to_size()) && detail::is_char_boundary(text, offset.to_size()),
                    "offset is not on a character boundary");
    count = detail::count_chars(prefix.slice(text));
  }

  if (line_number == 1 && text.starts_with("\xEF\xBB\xBF")) {
    // The byte-order mark counted as one character; it takes no column.
    return LineColumn{1, std::max<size_t>(count, 1)};
  }
  return LineColumn{line_number, count + 1};
}

}  // namespace vesk::source_file
