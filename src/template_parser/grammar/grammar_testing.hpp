// Test hooks of the template grammar: the plain matching mode and the step
// counter. Not for production callers, which use TemplateGrammar::parse.
//
// Plain mode matches every rule body through the rule table, with no fast
// path and no cache; it is the oracle that fast mode must equal, pair for
// pair and error for error. The step count (node matches, rule invocations
// and bytes scanned) is how the tests show that work is linear in the text.
#pragma once

#include <cstdint>
#include <string_view>

#include "template_parser/grammar/template_grammar.hpp"

namespace zarvo::template_parser {

enum class MatchMode : uint8_t { Fast, Plain };

struct ParseProbe {
  MatchMode mode = MatchMode::Fast;
  uint64_t steps = 0;  // set by parse_probed
};

GrammarResult parse_probed(TemplateRule start, std::string_view text, ParseProbe& probe);

}  // namespace zarvo::template_parser
