// Identifier names of JavaScript source: their escapes, their characters
// and the words that module code reserves.
//
// A name is read from its source text: `\uXXXX` and `\u{...}` escapes are
// decoded, and every character, escaped or not, must be ID_Start (first) or
// ID_Continue (the rest) by ICU's Unicode properties, or `$`, `_`, and after
// the first also U+200C and U+200D. Names are compared and sorted as the
// UTF-8 bytes of the decoded text.
#pragma once

#include <string>
#include <string_view>

namespace zarvo::template_parser::browser {

struct IdentifierText {
  bool valid = false;
  bool escaped = false;  // the source held at least one \u escape
};

// Decodes `raw` (the source text of one identifier, without a leading `#`)
// into `out` (cleared first) and checks its characters.
IdentifierText decode_identifier(std::string_view raw, std::string& out);

// Whether the character at `text[offset]` could continue an identifier
// (ID_Continue, `$`, `_`, a backslash, U+200C, U+200D): what may not stand
// right after a numeric literal or a regular expression's flags.
bool continues_identifier(std::string_view text, size_t offset);

// Words that can never name a binding or a reference in module code: the
// keywords, `enum`, the strict-mode future reserved words (`implements`,
// `interface`, `let`, `package`, `private`, `protected`, `public`,
// `static`, `yield`) and `await`; and the literals `null`, `true`, `false`.
bool is_reserved_in_module(std::string_view name);

// The same words without the contextual ones (`let`, `static`, `yield`,
// `await`, `implements`, ...): the words that an escape may never spell even
// where any IdentifierName is allowed as a keyword stand-in.
bool is_keyword_or_literal(std::string_view name);

}  // namespace zarvo::template_parser::browser
