// The Unicode White_Space set (U+0009–U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) and
// trimming of UTF-8 text by it. Malformed bytes are never White_Space, so
// trimming stops at them and never splits a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace zarvo::support {

bool is_unicode_white_space(char32_t c);

// The byte length of the White_Space character that starts at `offset`, or
// 0 when none does.
size_t white_space_length_at(std::string_view text, size_t offset);

// The byte length of the White_Space character that ends at `end`, or 0
// when none does.
size_t white_space_length_before(std::string_view text, size_t end);

std::string_view trim_start_white_space(std::string_view text);
std::string_view trim_end_white_space(std::string_view text);

// `text` without White_Space at either end; `leading`, when given,
// receives the number of bytes cut from the front.
std::string_view trim_white_space(std::string_view text, size_t* leading = nullptr);

// The run of White_Space that starts `text`, read as indentation: its byte
// length, and the columns it stands for with tab stops of 8 (a tab moves
// to the next multiple of 8 above the column, any other ASCII White_Space
// character counts 1, any other its UTF-8 length). Docstring layout and the
// module comparison form share this reading.
struct WhiteSpaceIndent {
  size_t columns = 0;
  size_t length = 0;
};
WhiteSpaceIndent measure_white_space_indent(std::string_view text);

}  // namespace zarvo::support
