// Slices of the source text being formatted.
//
// A writer checks a range with `SourceCode::slice` before it stores it in a
// `SourceCodeSlice` element; printing and measuring read the text back with
// `SourceCodeSlice::text`. A range that does not belong to the source is a
// broken caller contract: both throw InternalFailure with the fixed texts.
#pragma once

#include <string_view>

#include "text_size/text_size.hpp"

namespace vesk::formatter {

class SourceCode {
 public:
  explicit SourceCode(std::string_view text) : text_(text) {}
  std::string_view text() const { return text_; }

  // `range` unchanged, after checking that it lies inside the source and
  // on character boundaries.
  TextRange slice(TextRange range) const;

 private:
  std::string_view text_;
};

struct SourceCodeSlice {
  // The text of `range` in `source`.
  static std::string_view text(TextRange range, std::string_view source);
};

}  // namespace vesk::formatter
