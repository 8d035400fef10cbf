// The value a browser reads from an attribute as written.
//
// Tracking and placeholder ids report attribute values as the page's script
// would see them: newlines normalised (CR LF and CR become LF), NUL replaced
// by U+FFFD, and character references decoded with the rules that hold
// inside attribute values. A named reference is matched longest first
// against the standard's list; one written without its ";" (the legacy
// names) is left as written when an "=" or an ASCII letter or digit follows
// it. A numeric reference needs at least one digit; zero, surrogates and
// values past U+10FFFF become U+FFFD and the C1 range takes the
// windows-1252 characters. Anything that is not a reference stays text.
#pragma once

#include <string>
#include <string_view>

namespace zarvo::html_transform {

// True when `raw` reads as itself: it holds no "&", CR or NUL.
bool attribute_value_is_literal(std::string_view raw) noexcept;

// The decoded value of `raw`, the text between an attribute value's quotes
// (or the unquoted value). Linear in the length of `raw`.
std::string decode_attribute_value(std::string_view raw);

}  // namespace zarvo::html_transform
