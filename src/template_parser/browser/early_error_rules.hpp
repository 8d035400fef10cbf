// Helpers of the static-semantics pass (early_errors.cpp) that look at one
// construct at a time: assignment and binding targets, optional chains, line
// breaks between tokens, property names, and the member lists of classes
// and object literals. Internal to the browser analysis.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "template_parser/browser/early_errors.hpp"

namespace zarvo::template_parser::browser {

// An assignment, update or for-in/of target without a declaration. Patterns
// are allowed when `allow_pattern` (plain `=` and for-in/of), never inside
// parentheses; simple targets are names and non-optional member
// expressions, also inside parentheses. Walks nested patterns with a work
// list.
std::optional<EarlyError> check_assignment_target(const SyntaxTree& tree, const IdentifierTable& names,
                                                  uint32_t target, bool allow_pattern);

// A declared target: a name, an object or array pattern of declared targets,
// a default-value wrapper or a rest element (of a name, or of a pattern in an
// array). No member expressions, no parentheses, no `eval` or `arguments`.
std::optional<EarlyError> check_binding_target(const SyntaxTree& tree, const IdentifierTable& names,
                                               uint32_t target);

// A binding name: an identifier that is not `eval` or `arguments`.
std::optional<EarlyError> check_binding_name(const SyntaxTree& tree, const IdentifierTable& names, uint32_t name);

// Whether a rest element is followed by no other element and no comma.
bool rest_is_last(const SyntaxTree& tree, uint32_t rest);

// Whether a member, subscript or call chain holds an optional link (`?.`)
// below `node`, not looking through parentheses.
bool chain_has_optional(const SyntaxTree& tree, uint32_t node);

// Whether `text` holds a line terminator (LF, CR, U+2028, U+2029).
bool has_line_terminator(std::string_view text);
// Whether a line terminator stands between the end of `before` and the start
// of `after`, comments included.
bool line_break_between(const SyntaxTree& tree, uint32_t before, uint32_t after);

// The name that a non-computed property key (identifier, string or number)
// denotes, into `out`; false for a computed key or a key without a name.
bool static_property_name(const SyntaxTree& tree, const IdentifierTable& names, uint32_t key, std::string& out);

// The member rules of one class body: one plain constructor, no special
// one, no static `prototype`, no field named `constructor`, private names
// declared once (a getter and a setter of the same staticness may share
// one) and never `#constructor`.
std::optional<EarlyError> check_class_members(const SyntaxTree& tree, const IdentifierTable& names,
                                              uint32_t class_body);

// No empty element (`{a,,b}`, `{,a}`, `f(,a)`) in an object literal or
// pattern, an argument list or a parameter list, and at most one
// `__proto__: value` property in an object literal.
std::optional<EarlyError> check_object_literal(const SyntaxTree& tree, const IdentifierTable& names,
                                               uint32_t object);

// The parameter count of a getter (none) or a setter (exactly one, not a
// rest element).
std::optional<EarlyError> check_accessor_parameters(const SyntaxTree& tree, uint32_t method);

// A literal's own rules: numbers (and what follows them), strings, untagged
// templates and regular-expression flags.
std::optional<EarlyError> check_literal(const SyntaxTree& tree, uint32_t node);

}  // namespace zarvo::template_parser::browser
