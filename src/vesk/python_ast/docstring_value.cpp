// A docstring's cleaned value; see docstring_value.hpp.
#include "python_ast/docstring_value.hpp"

#include <algorithm>
#include <vector>

#include "support/white_space.hpp"

namespace vesk::python_ast {

namespace {

// Cleans docstrings in the manner of Python's `inspect.cleandoc`. Tabs are expanded first, then
// the text is split into lines, the common indent of the later lines is removed, line ends are
// stripped and blank lines at both ends are dropped. Indents are counted in characters, not bytes,
// so the helpers step over whole UTF-8 sequences. The blanks mode decides only what counts as
// leading white space.
constexpr size_t kTabWidth = 8;

// `at` must be inside the text. A stray continuation byte counts as one, and a sequence cut off by
// the end is shortened to what is left, so callers cannot step past it.
size_t sequence_length(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(length, text.size() - at);
}

// The length of the blank at `at`, or 0.
size_t blank_at(std::string_view text, size_t at, CleandocBlanks blanks) {
  if (blanks == CleandocBlanks::Spaces) return text[at] == ' ' ? 1 : 0;
  // `str.isspace`: White_Space and the four separators U+001C to U+001F.
  if (text[at] >= 0x1C && text[at] <= 0x1F) return 1;
  return zarvo::support::white_space_length_at(text, at);
}

// The text after its leading blanks, and how many characters they were.
std::string_view strip_start(std::string_view line, CleandocBlanks blanks, size_t* characters) {
  size_t at = 0;
  size_t count = 0;
  while (at < line.size()) {
    const size_t length = blank_at(line, at, blanks);
    if (length == 0) break;
    at += length;
    ++count;
  }
  if (characters != nullptr) *characters = count;
  return line.substr(at);
}

// Takes no blanks mode: trailing white space of every kind goes in both modes. The loop alternates
// because separators and other blanks may be mixed.
std::string_view strip_end(std::string_view line) {
  size_t end = line.size();
  for (;;) {
    if (end > 0 && line[end - 1] >= 0x1C && line[end - 1] <= 0x1F) {
      --end;
      continue;
    }
    const size_t length = zarvo::support::white_space_length_before(line, end);
    if (length == 0) break;
    end -= length;
  }
  return line.substr(0, end);
}

// `line` without its first `count` characters.
std::string_view drop_characters(std::string_view line, size_t count) {
  size_t at = 0;
  for (size_t i = 0; i < count && at < line.size(); ++i) at += sequence_length(line, at);
  return line.substr(at);
}

}  // namespace

void append_cleaned_docstring(std::string_view value, CleandocBlanks blanks, std::string& out) {
  // Tabs expanded, columns counted in characters from each line start.
  std::string expanded;
  expanded.reserve(value.size());
  size_t column = 0;
  for (size_t at = 0; at < value.size();) {
    const char c = value[at];
    if (c == '\t') {
      // From column 3 this adds 5 spaces and reaches column 8. The column is updated afterwards,
      // since the padding depends on its old value.
      expanded.append(kTabWidth - column % kTabWidth, ' ');
      column += kTabWidth - column % kTabWidth;
      ++at;
      continue;
    }
    const size_t length = sequence_length(value, at);
    expanded.append(value.substr(at, length));
    // A carriage return resets the column too, although lines are split at '\n' only.
    column = c == '\n' || c == '\r' ? 0 : column + 1;
    at += length;
  }
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    // Without a further newline `find` gives `npos`, which the minimum turns into the end of the
    // text. Even an empty value yields one line, so `lines[0]` exists.
    const size_t end = std::min(expanded.find('\n', start), expanded.size());
    lines.push_back(std::string_view(expanded).substr(start, end - start));
    if (end == expanded.size()) break;
    start = end + 1;
  }
  size_t margin = SIZE_MAX;
  // The first line and blank lines do not count: in "A\n    b\n      c" the indents are 4 and 6,
  // so the margin is 4 and the result is "A\nb\n  c".
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t indent = 0;
    if (!strip_start(lines[i], blanks, &indent).empty()) margin = std::min(margin, indent);
  }
  lines[0] = strip_start(lines[0], blanks, nullptr);
  // `SIZE_MAX` means that no later line had content, so there is no margin to remove.
  for (size_t i = 1; i < lines.size() && margin != SIZE_MAX; ++i) lines[i] = drop_characters(lines[i], margin);
  for (std::string_view& line : lines) line = strip_end(line);
  size_t first = 0;
  size_t last = lines.size();
  while (last > 0 && lines[last - 1].empty()) --last;
  while (first < last && lines[first].empty()) ++first;
  for (size_t i = first; i < last; ++i) {
    if (i > first) out += '\n';
    out.append(lines[i]);
  }
}

std::string cleaned_docstring(std::string_view value) {
  std::string out;
  append_cleaned_docstring(value, CleandocBlanks::PythonWhiteSpace, out);
  std::string spaces;
  append_cleaned_docstring(value, CleandocBlanks::Spaces, spaces);
  // Both cleanings are kept when they differ: U+001C followed by "x" gives "x", a null character,
  // then the text with U+001C still in front.
  if (spaces != out) {
    out += '\0';
    out += spaces;
  }
  return out;
}

}  // namespace vesk::python_ast
