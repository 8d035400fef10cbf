// Comment normalisation.
#include "python_formatter/comments/comment_text.hpp"

namespace vesk::python_formatter {

namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// Reads `content.front()`, so the content must not be empty; `normalize_comment` answers a bare
// `#` before it asks.
bool starts_with_kept_marker(std::string_view content) {
  const char c = content.front();
  return c == ' ' || c == '!' || c == ':' || c == '#' || c == '\'' || c == '|';
}

}  // namespace

formatter::Result<NormalizedComment, std::string_view> normalize_comment(const SourceComment& comment,
                                                                         std::string_view source) {
  const std::string_view text = trim_end_unicode_white_space(comment.slice.slice(source));
  if (text.empty() || text.front() != '#') return std::string_view("Didn't find expected comment token `#`");
  const std::string_view content = text.substr(1);
  if (content.empty()) return NormalizedComment{true, 1, {}};
  // The length is that of the trimmed text, so trailing white space falls away without a copy.
  if (starts_with_kept_marker(content)) return NormalizedComment{true, static_cast<uint32_t>(text.size()), {}};
  if (content.starts_with(kNoBreakSpace)) {
    std::string_view rest = content;
    while (rest.starts_with(kNoBreakSpace)) rest.remove_prefix(kNoBreakSpace.size());
    // Before `type:` the no-break spaces are kept and only `# ` goes in front, so the content
    // itself stays unchanged.
    if (trim_start_unicode_white_space(rest).starts_with("type:")) {
      return NormalizedComment{false, 0, "# " + std::string(content)};
    }
    if (!rest.empty() && rest.front() == ' ') return NormalizedComment{false, 0, "# " + std::string(rest)};
    // Just one no-break space is swapped for the blank: with two of them before `x`, the result is
    // `# `, the second no-break space, then `x`.
    return NormalizedComment{false, 0, "# " + std::string(content.substr(kNoBreakSpace.size()))};
  }
  return NormalizedComment{false, 0, "# " + std::string(content)};
}

}  // namespace vesk::python_formatter
