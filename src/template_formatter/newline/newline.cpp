/*
 * Answers layout questions about line endings and character columns, and writes a formatted
 * expression back between its braces. LineIndex scans its text once in the constructor, recording
 * line starts and, when some byte is not ASCII, running character counts; its column and width
 * queries find the line with line_of and subtract two counts. The index only views the text, so
 * the text must outlive it unchanged. The free functions named like those queries walk the text
 * from the position instead, under the same line rule.
 */
#include "template_formatter/newline/newline.hpp"

#include <algorithm>
#include <cstring>

#include "python_formatter/comments/comment_text.hpp"

namespace zarvo::template_formatter {
namespace {

constexpr uint64_t kCheckpointStride = 64;

}  // namespace

// The result may view `storage`, so it lasts only until `storage` changes or dies; `text` must not
// itself view `storage`, which is cleared before the copy.
std::string_view normalize_line_endings(std::string_view text, std::string& storage) {
  if (text.find('\r') == std::string_view::npos) return text;
  storage.clear();
  storage.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      storage.push_back(text[i]);
      continue;
    }
    storage.push_back('\n');
    // Skipping the "\n" of a pair makes it one line ending: "a\r\r\nb" becomes "a\n\nb".
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return storage;
}

std::string_view document_newline(std::string_view text) {
  // Two vector scans: the first "\n", then a "\r" before it.
  const size_t feed = text.find('\n');
  // Without a "\n", `feed` is npos and the substring is the whole text, so a lone "\r" is still
  // found.
  const size_t ret = text.substr(0, feed).find('\r');
  if (ret == std::string_view::npos) return "\n";
  return ret + 1 < text.size() && text[ret + 1] == '\n' ? "\r\n" : "\r";
}

LineIndex::LineIndex(std::string_view text, WorkCounter* work) : text_(text), work_(work) {
  count_work(work_, text.size());
  line_starts_.push_back(0);
  // Line starts: by a vector scan for "\n" when the text has no "\r"
  // (after either, when it has).
  if (text.find('\r') == std::string_view::npos) {
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
      line_starts_.push_back(at + 1);
    }
  } else {
    for (uint64_t at = 0; at < text.size(); ++at) {
      // Both halves of "\r\n" open a line: "a\r\nb" has starts 0, 2 and 3. The "\n" is then a line
      // of its own, with column 0.
      if (text[at] == '\n' || text[at] == '\r') line_starts_.push_back(at + 1);
    }
  }
  // ASCII when no byte has its top bit set, read eight bytes at a time.
  uint64_t high = 0;
  size_t read = 0;
  for (; read + 8 <= text.size(); read += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + read, 8);
    high |= word;
  }
  // Leftover bytes land in the lowest byte of `high`, which the mask below tests as well.
  for (; read < text.size(); ++read) high |= static_cast<unsigned char>(text[read]);
  ascii_ = (high & 0x8080808080808080ull) == 0;
  if (ascii_) return;  // a character per byte: no checkpoints needed
  checkpoints_.reserve(text.size() / kCheckpointStride + 1);
  uint64_t characters = 0;
  for (uint64_t i = 0; i < text.size(); ++i) {
    if (i % kCheckpointStride == 0) checkpoints_.push_back(characters);
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so a two-byte character adds one.
    characters += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  }
  // The end of the text is a valid position too. With 128 bytes the loop stores entries for 0 and
  // 64 only, and position 128 needs entry 2.
  if (text.size() % kCheckpointStride == 0) checkpoints_.push_back(characters);
}

uint64_t LineIndex::characters_before(uint64_t position) const {
  if (ascii_) {
    count_work(work_, 1);
    return position;
  }
  const uint64_t block = position / kCheckpointStride;
  count_work(work_, position % kCheckpointStride + 1);
  // For position 150 this is checkpoint 2 plus the characters in bytes 128 to 149, so at most 63
  // bytes are counted per call.
  return checkpoints_[block] + count_characters(text_.substr(block * kCheckpointStride, position % kCheckpointStride));
}

uint64_t LineIndex::characters_between_slow(uint64_t start, uint64_t end) const {
  return characters_before(end) - characters_before(start);
}

// Writes last_line_ although const, so calls on one index from several threads need a lock around
// them.
size_t LineIndex::line_of(uint64_t position) const {
  const auto holds = [&](size_t line) {
    return line_starts_[line] <= position && (line + 1 == line_starts_.size() || position < line_starts_[line + 1]);
  };
  if (holds(last_line_)) return last_line_;
  if (last_line_ + 1 < line_starts_.size() && holds(last_line_ + 1)) return ++last_line_;
  // Galloping from the last answer toward the position, then a binary
  // search in the last step: the answer lies in [low, high).
  const size_t count = line_starts_.size();
  size_t low = 0;
  size_t high = count;
  size_t step = 1;
  if (line_starts_[last_line_] <= position) {
    low = last_line_;
    while (low + step < count && line_starts_[low + step] <= position) {
      low += step;
      step *= 2;
    }
    high = std::min(low + step, count);
  } else {
    high = last_line_;  // its start lies after the position
    while (high >= step && line_starts_[high - step] > position) {
      high -= step;
      step *= 2;
    }
    low = high >= step ? high - step : 0;
  }
  const auto first = line_starts_.begin();
  // Finds the first start after the position, or `high` if the range has none; the line before it
  // holds the position.
  last_line_ = static_cast<size_t>(std::upper_bound(first + static_cast<std::ptrdiff_t>(low),
                                                    first + static_cast<std::ptrdiff_t>(high), position) -
                                   first) -
               1;
  return last_line_;
}

uint64_t LineIndex::line_start_after(uint64_t position) const {
  count_work(work_, 1);
  const size_t next = line_of(position) + 1;
  // The last line counts as if a line ending stood at the end of the text: in "ab\ncd", position 1
  // gives 3 and position 3 gives 6.
  return next == line_starts_.size() ? text_.size() + 1 : line_starts_[next];
}

FormatResult<uint64_t> LineIndex::column_at(uint64_t position) const {
  if (!on_char_boundary(text_, position)) {
    return source_error({position, position}, "layout position is not valid UTF-8 source");
  }
  count_work(work_, 1);
  return characters_between(line_starts_[line_of(position)], position);
}

FormatResult<uint64_t> LineIndex::expression_suffix_width(uint64_t position) const {
  if (!on_char_boundary(text_, position)) {
    return source_error({position, position}, "expression suffix is not valid UTF-8 source");
  }
  const size_t next = line_of(position) + 1;
  // The next start less one is the line-ending byte itself, which stays out of the width.
  const uint64_t line_end = next == line_starts_.size() ? text_.size() : line_starts_[next] - 1;
  return characters_between(position, line_end);
}

FormatResult<uint64_t> column_at(std::string_view text, uint64_t position) {
  if (!on_char_boundary(text, position)) {
    return source_error({position, position}, "layout position is not valid UTF-8 source");
  }
  uint64_t start = position;
  while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') --start;
  return count_characters(text.substr(start, position - start));
}

FormatResult<uint64_t> expression_suffix_width(std::string_view text, uint64_t position) {
  if (!on_char_boundary(text, position)) {
    return source_error({position, position}, "expression suffix is not valid UTF-8 source");
  }
  uint64_t end = position;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  return count_characters(text.substr(position, end - position));
}

void append_indentation(std::string& out, uint64_t columns, std::string_view lead) {
  // Capping at `columns` keeps the subtraction below from wrapping. A lead of two tabs gives two
  // tabs and three spaces for 5 columns, and one tab for 1.
  const uint64_t from_lead = std::min<uint64_t>(lead.size(), columns);
  out.append(lead.substr(0, from_lead));
  out.append(columns - from_lead, ' ');
}

std::string render_indented_text(std::string_view text, uint64_t indent, std::string_view newline,
                                 bool force_block, std::span<const uint64_t> keep_unindented, std::string_view lead) {
  if (!force_block && !has_line_break(text)) {
    // A text between printable ASCII bytes has no White_Space to trim.
    const auto printable = [](char c) { return c > ' ' && c < '\x7f'; };
    const std::string_view trimmed =
        !text.empty() && printable(text.front()) && printable(text.back())
            ? text
            : vesk::python_formatter::trim_end_unicode_white_space(
                  vesk::python_formatter::trim_start_unicode_white_space(text));
    std::string out;
    out.reserve(trimmed.size() + 6);
    out += "{{ ";
    out += trimmed;
    out += " }}";
    return out;
  }
  std::string storage;
  // The offsets in `keep_unindented` refer to this normalised text, so the lines must be cut from
  // it and not from `text`.
  const std::string_view normalized = normalize_line_endings(text, storage);
  std::string prefix;
  append_indentation(prefix, indent + 2, lead);
  std::string out = "{{";
  out += newline;
  uint64_t line_start = 0;
  bool first = true;
  // A final "\n" opens no further line: "a\n" writes only "a". An empty text with `force_block`
  // writes no line, leaving an empty one between the braces.
  while (line_start < normalized.size()) {
    size_t line_end = normalized.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = normalized.size();
    if (!first) out += newline;
    first = false;
    // Blank lines get the prefix too unless listed. The search relies on the offsets being sorted.
    if (!std::binary_search(keep_unindented.begin(), keep_unindented.end(), line_start)) out += prefix;
    out += normalized.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
  }
  out += newline;
  append_indentation(out, indent, lead);
  out += "}}";
  return out;
}

}  // namespace zarvo::template_formatter
