// Range checks of source slices.
#include "formatter/source_code.hpp"

#include <fmt/format.h>

#include "support/internal_failure.hpp"

namespace vesk::formatter {

namespace {

// Guards ranges that cut the source text: both entry points check the bounds first, then that each
// end sits on the start of a UTF-8 character, and throw otherwise. Bytes 0x80 to 0xBF continue a
// character, so in "é" (C3 A9) offset 1 is refused while 0 and 2 pass.
bool is_char_boundary(std::string_view text, uint32_t offset) {
  if (offset == 0 || offset >= text.size()) return true;
  const auto byte = static_cast<unsigned char>(text[offset]);
  return byte < 0x80 || byte > 0xBF;
}

void check_boundaries(std::string_view text, TextRange range) {
  if (!is_char_boundary(text, range.start().raw)) {
    throw zarvo::support::InternalFailure(
        fmt::format("The range start position {} is not a char boundary.", range.start().raw));
  }
  if (!is_char_boundary(text, range.end().raw)) {
    throw zarvo::support::InternalFailure(
        fmt::format("The range end position {} is not a char boundary.", range.end().raw));
  }
}

}  // namespace

TextRange SourceCode::slice(TextRange range) const {
  // Has to come before the boundary check, which accepts an offset past the end.
  if (range.end().raw > text_.size()) {
    throw zarvo::support::InternalFailure(
        fmt::format("Range end {} out of bounds {}.", range.end().raw, text_.size()));
  }
  check_boundaries(text_, range);
  return range;
}

std::string_view SourceCodeSlice::text(TextRange range, std::string_view source) {
  if (source.size() < range.end().raw) {
    throw zarvo::support::InternalFailure(
        "The range of this slice is out of bounds. Did you provide the correct source code for this slice?");
  }
  check_boundaries(source, range);
  return source.substr(range.start().raw, range.len().raw);
}

}  // namespace vesk::formatter
