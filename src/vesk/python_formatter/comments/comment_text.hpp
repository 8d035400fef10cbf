// The normalised text of a comment.
//
// `#x` becomes `# x`; comments whose text already starts with a blank, or
// with one of `!`, `:`, `#`, `'`, `|`, keep their form; trailing white space
// (Unicode White_Space, not just ASCII blanks) is dropped; a leading
// non-breaking space is resolved as the rules of `normalize_comment` say.
// A text that equals a part of the source stays a view of the source; only
// rewritten texts own their characters.
#pragma once

#include <string>
#include <string_view>

#include "formatter/result.hpp"
#include "python_formatter/comments/source_comment.hpp"
#include "support/white_space.hpp"

namespace vesk::python_formatter {

struct NormalizedComment {
  // The source-slice form: the comment's first `length` bytes.
  bool from_source = true;
  uint32_t length = 0;
  // The rewritten form.
  std::string owned;

  std::string_view text(std::string_view source, const SourceComment& comment) const {
    if (!from_source) return owned;
    return std::string_view(source).substr(comment.slice.start().to_size(), length);
  }
};

// The error text is "Didn't find expected comment token `#`".
formatter::Result<NormalizedComment, std::string_view> normalize_comment(const SourceComment& comment,
                                                                         std::string_view source);

// Unicode White_Space trimming of UTF-8 text (the shared support piece).
using zarvo::support::is_unicode_white_space;
inline std::string_view trim_end_unicode_white_space(std::string_view text) {
  return zarvo::support::trim_end_white_space(text);
}
inline std::string_view trim_start_unicode_white_space(std::string_view text) {
  return zarvo::support::trim_start_white_space(text);
}

}  // namespace vesk::python_formatter
