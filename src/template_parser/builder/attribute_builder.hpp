// Attributes of one start tag: key, value with and without quotes, quote
// character, kind, names read and comments.
//
// Three families by exact key prefix: meta keys ("#c-", only `#c-key` and
// `#c-ignore` exist), directive keys ("c-"), and every other key (static).
// A directive key must name an attribute: a bare "c-" is refused. So is a
// `{{ }}` expression written where attributes go: a key that starts with
// "{{", or an unquoted value holding a "{{" that white space or the tag's ">"
// cut short (`x={{ a }}`, `x={{a>b}}`); attributes are computed with `c-bind`
// and `c-<name>`.
// A directive value is an expression, or a nested template when it is a
// `<>...</>` fragment or looks like markup (its trimmed text starts with "<"
// and a letter, parses as a template, and its last element is a complete
// tag). A `c-for` value that is not a template is a loop clause, which the
// directive rework reads; here it is an expression attribute with no names.
// A nested template is parsed with a child context in document
// coordinates; its names, comments and slots are kept, its elements are not
// (the attribute keeps its value as text), and the variables it binds are
// recorded under the attribute's range for the scope walk.
//
// Values are re-parsed only there: the markup test parses the trimmed value
// once, and a template value is parsed once more as the nested template.
// Nesting is shallow by construction (a quoted value cannot hold its own
// quote, and an unquoted value cannot hold "<"), so nested parses go at most
// two levels below the document.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"
#include "template_parser/grammar/template_grammar.hpp"

namespace zarvo::template_parser {

// The pairs after the tag name: attributes, with spacing between them,
// built in place at the end of `attrs` (reserved once); the slots of
// template-valued attributes are appended to `slots`.
BuildStatus build_attributes(std::span<const GrammarPair> pairs, const TemplateParseContext& context,
                             std::vector<HtmlAttr>& attrs, std::vector<StaticNamedSlot>& slots);

// The hint for an unquoted value that ends in "/" (`x=y/>` written for a
// self-closed tag): ". A '/' does not end an unquoted value, so its last
// '/' is part of it: write x=\"y\"".
std::string unquoted_slash_hint(const HtmlAttr& attr);

// The tag's last attribute when its unquoted value ends in "/" right before
// the tag's ">": the tag was meant to close itself, and is left open.
const HtmlAttr* slash_ended_unquoted_value(const HtmlStartTag& tag);

struct Fragment {
  std::string_view inner;
  size_t start = 0;  // byte offsets in the given text
  size_t end = 0;
};

// The inside of a `<>...</>` fragment (after trimming White_Space), or none.
std::optional<Fragment> detect_fragment(std::string_view text);

// Whether the trimmed text is markup whose last element is a complete tag.
bool looks_like_markup(std::string_view text);

// Parses the content of `value` (a token in document coordinates) as a
// template in a child context of `context`.
BuildResult<Template> parse_nested_template(const Token& value, const TemplateParseContext& context);

}  // namespace zarvo::template_parser
