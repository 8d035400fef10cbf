// Where a Python comment sits inside an expression, as the contract
// projection records it: its text, its neighbouring tokens and whether it
// trails a token on its line.
//
// Neighbours pass over trivia and commas, and literals are named by kind
// alone, so that the formatter's own respellings (a trailing comma added
// before the comment, `0XFF` written `0xFF`, `.5` written `0.5`, a `u`
// prefix dropped, parentheses around the whole expression or around a
// group added or removed) do not count as a moved comment. `trailing` still looks
// at the nearest non-trivia token, commas and wrapping parentheses
// included.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python_parser/token.hpp"

namespace zarvo::template_formatter {

struct PythonCommentPlace {
  // The comment's text after one leading "#", trimmed of Unicode
  // White_Space.
  std::string body;
  std::optional<std::string> before;
  bool trailing = false;
  std::optional<std::string> after;

  friend bool operator==(const PythonCommentPlace&, const PythonCommentPlace&) = default;
};

// A mark for every token that belongs to a pair of parentheses around the
// whole expression, or to a pair that only groups (not a call's, a tuple's
// or a generator's: `-(x**2)`). Such pairs are layout (the formatter adds
// them to break a long expression or to show a power's operand, and drops
// them where they are not needed), so comments look past them like
// trivia.
std::vector<char> wrapping_parentheses(const vesk::python_parser::PythonTokens& tokens);

// The place of the comment token `tokens[index]` of `text`; `wrapping` is
// `wrapping_parentheses` of `tokens`.
PythonCommentPlace python_comment_place(std::string_view text, const vesk::python_parser::PythonTokens& tokens,
                                        size_t index, const std::vector<char>& wrapping);

// "body|before|trailing|after", the optional texts as `None` or
// `Some("...")`.
std::string project_python_comment(const PythonCommentPlace& place);

}  // namespace zarvo::template_formatter
