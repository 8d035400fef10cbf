// Classification of single comments: suppression comments and pragmas.
//
// `suppression_kind_from_comment` tells whether a comment switches
// formatting off (`fmt: off`, `yapf: disable`), on again (`fmt: on`,
// `yapf: enable`), or asks that one statement be left as written
// (`fmt: skip`, which may also be one `#`-separated part of a longer
// comment). Letter case matters, no whitespace may stand before the colon,
// and only Python whitespace (space, tab, form feed) is trimmed.
//
// `is_pragma_comment` tells whether a comment instructs another tool (`noqa`
// in any case, `nosec`, or `type:`, `pylint:` and similar tool prefixes);
// such comments keep their exact form. Leading whitespace there is anything
// with the Unicode White_Space property.
//
// Both take the comment's text including its `#`; they keep no state and
// allocate nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk::python_trivia {

enum class SuppressionKind : uint8_t {
  Off = 0,   // formatting is switched off from here
  On = 1,    // formatting is switched on again from here
  Skip = 2,  // the statement or clause header carrying the comment stays as written
};

std::string_view suppression_kind_name(SuppressionKind kind);

std::optional<SuppressionKind> suppression_kind_from_comment(std::string_view comment);

bool is_pragma_comment(std::string_view comment);

}  // namespace vesk::python_trivia
