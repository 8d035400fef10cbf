// The native entry of the template parser.
//
// `parse_template` makes one backend for the language (Python when none is
// given), shares the user rules (an empty map when none are given), copies
// the text as the source every error is located in, and builds the tree.
// The Python `parse_template` and the template formatter both come through
// here; the formatter passes no language and no rules and turns a failure
// into its diagnostic with `to_parse_diagnostic`.
//
// `text` must be valid UTF-8. The call is linear in the text plus the tree
// it returns, holds no global state, and survives any nesting depth.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "template_parser/builder/language_backend.hpp"
#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"

namespace zarvo::template_parser {

// `steps`, when given, receives the parse's work (see
// `TemplateParseContext::steps`), for growth tests.
BuildResult<Template> parse_template(std::string_view text, std::optional<ExpressionLanguage> language = std::nullopt,
                                     std::shared_ptr<const UserTagRules> user_rules = nullptr,
                                     uint64_t* steps = nullptr);

}  // namespace zarvo::template_parser
