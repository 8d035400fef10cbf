// The checks that judge one tag from its name and attributes alone: which
// rules apply (`find_tag_rules`), the lower-case rules for component and
// structural tag names, the client props directive, the allowed, exclusive
// and required attributes of the rules, and where `#c-key` and `#c-ignore`
// may stand.
//
// Each check returns the first failure, in attribute order where it walks
// attributes, and changes nothing. Names are compared byte for byte unless a
// rule says ASCII case is ignored, and then only A-Z fold. The attribute
// lists are short; the rule checks are linear in the attributes times the
// rule's names.
#pragma once

#include <string_view>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"

namespace zarvo::template_parser {

// The built-in row of the tag (c-component and c-element matched in any
// ASCII case, every other name exactly), else the user rule stored under the
// tag name in ASCII lower case, else none.
const TagRules* find_tag_rules(std::string_view tag_name, const UserTagRules& user_rules);

// "C-" prefixes and reserved names not written in lower case; `name` is the
// start or end tag's name token.
BuildStatus check_tag_name_case(const Token& name, bool is_end_tag, const TemplateParseContext& context);
// Whether the case rules look at the name at all: it starts with "c-" or
// "C-" (any other name passes them).
inline bool is_case_checked_name(std::string_view name) {
  return name.size() >= 2 && (name[0] == 'c' || name[0] == 'C') && name[1] == '-';
}

// `$c-props` / `c-$c-props`: spelled in lower case, `$c-props` with a value,
// and only on a component tag.
BuildStatus validate_client_directives(const HtmlStartTag& tag, const TemplateParseContext& context);

// Allowed names, then one name per group, then the required groups (skipped
// when a `c-bind` is present), over the judged attribute names.
BuildStatus check_tag_rule_attributes(const HtmlStartTag& tag, const TemplateParseContext& context);

// `#c-key` and `#c-ignore` are refused on the reserved structural tags.
BuildStatus validate_meta_placement(const HtmlStartTag& tag, const TemplateParseContext& context);

// The three checks of a tag, in order: client directives, rule attributes,
// meta placement (all that `<c-raw>` gets).
BuildStatus check_tag_attributes(const HtmlStartTag& tag, const TemplateParseContext& context);

}  // namespace zarvo::template_parser
