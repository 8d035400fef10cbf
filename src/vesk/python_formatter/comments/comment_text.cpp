// Comment normalisation and White_Space trimming over UTF-8.
//
// White_Space is a small, stable property (tab to carriage return, space,
// U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000), so it is spelled out here instead of asked of a library.
#include "python_formatter/comments/comment_text.hpp"

#include "formatter/text_width.hpp"

namespace vesk::python_formatter {

namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// The start of the character that ends at `end` (> 0).
size_t previous_char_start(std::string_view text, size_t end) {
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

bool starts_with_kept_marker(std::string_view content) {
  const char c = content.front();
  return c == ' ' || c == '!' || c == ':' || c == '#' || c == '\'' || c == '|';
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_end_unicode_white_space(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    const size_t start = previous_char_start(text, end);
    const formatter::DecodedChar c = formatter::decode_char(text, start);
    if (start + c.length != end || !is_unicode_white_space(c.code_point)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_start_unicode_white_space(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    const formatter::DecodedChar c = formatter::decode_char(text, start);
    if (!is_unicode_white_space(c.code_point)) break;
    start += c.length;
  }
  return text.substr(start);
}

formatter::Result<NormalizedComment, std::string_view> normalize_comment(const SourceComment& comment,
                                                                         std::string_view source) {
  const std::string_view text = trim_end_unicode_white_space(comment.slice.slice(source));
  if (text.empty() || text.front() != '#') return std::string_view("Didn't find expected comment token `#`");
  const std::string_view content = text.substr(1);
  if (content.empty()) return NormalizedComment{true, 1, {}};
  if (starts_with_kept_marker(content)) return NormalizedComment{true, static_cast<uint32_t>(text.size()), {}};
  if (content.starts_with(kNoBreakSpace)) {
    std::string_view rest = content;
    while (rest.starts_with(kNoBreakSpace)) rest.remove_prefix(kNoBreakSpace.size());
    if (trim_start_unicode_white_space(rest).starts_with("type:")) {
      return NormalizedComment{false, 0, "# " + std::string(content)};
    }
    if (!rest.empty() && rest.front() == ' ') return NormalizedComment{false, 0, "# " + std::string(rest)};
    return NormalizedComment{false, 0, "# " + std::string(content.substr(kNoBreakSpace.size()))};
  }
  return NormalizedComment{false, 0, "# " + std::string(content)};
}

}  // namespace vesk::python_formatter
