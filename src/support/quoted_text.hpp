// The quoted text form: how a text or a character is written inside the
// reprs of the template classes and in the catalog side's error messages.
//
// A text is written in double quotes, a character in single quotes, with
// `\\`, `\t`, `\r`, `\n`, `\0` and the quote itself escaped. A character the
// caller's test picks (by default: general categories Cc, Cf, Cs, Co, Cn, Zl,
// Zp, Zs other than the space, and the characters that extend a grapheme,
// from ICU's properties) is written as `\u{hex}`; a byte sequence that is
// not UTF-8 reads as U+FFFD, one replacement per ill-formed subsequence.
#pragma once

#include <string>
#include <string_view>

namespace zarvo::support {

// Whether a character is written as `\u{hex}`.
using NeedsUnicodeEscape = bool (*)(char32_t);

// The default test, from ICU's character properties (see above).
bool needs_unicode_escape_by_icu(char32_t code_point);

void append_quoted_text(std::string& out, std::string_view text,
                        NeedsUnicodeEscape needs_escape = &needs_unicode_escape_by_icu);
// The same between single quotes (a single quote inside escaped), for
// messages that quote a caller's value between single quotes.
void append_single_quoted_text(std::string& out, std::string_view text,
                               NeedsUnicodeEscape needs_escape = &needs_unicode_escape_by_icu);
// The same of the text's excerpt (`text_excerpt.hpp`), for messages that
// quote a caller's text: its head and tail quoted, the mark between them.
void append_quoted_excerpt(std::string& out, std::string_view text,
                           NeedsUnicodeEscape needs_escape = &needs_unicode_escape_by_icu);
void append_single_quoted_excerpt(std::string& out, std::string_view text,
                                  NeedsUnicodeEscape needs_escape = &needs_unicode_escape_by_icu);
void append_quoted_char(std::string& out, char32_t character,
                        NeedsUnicodeEscape needs_escape = &needs_unicode_escape_by_icu);

}  // namespace zarvo::support
