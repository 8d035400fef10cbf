// Key literal names: the name that an object-literal or object-pattern key
// denotes without evaluating anything.
//
// An identifier key gives its name; a string key (plain or in brackets) its
// value; a numeric key its value in plain decimal (`0x10` "16", `1.50`
// "1.5"); a BigInt key its decimal digits without the `n`; `[null]` "null";
// a regular expression `/pattern/flags`; a template in brackets with no
// substitution its cooked text. Any other bracketed expression has none.
#pragma once

#include <optional>
#include <string>

#include "template_parser/browser/identifier_table.hpp"
#include "template_parser/browser/syntax_tree.hpp"

namespace zarvo::template_parser::browser {

std::optional<std::string> key_literal_name(const SyntaxTree& tree, const IdentifierTable& names, uint32_t key);

// The cooked text of a template literal without substitutions, if it has one.
std::optional<std::string> plain_template_text(const SyntaxTree& tree, uint32_t template_string);

// The value of a string literal node.
std::string string_literal_value(const SyntaxTree& tree, uint32_t string);

}  // namespace zarvo::template_parser::browser
