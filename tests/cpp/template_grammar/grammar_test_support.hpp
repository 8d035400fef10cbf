// Helpers of the grammar tests: every parse runs in fast and in plain mode,
// the two must agree, and the outcome is one comparable line.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "template_parser/grammar/grammar_testing.hpp"
#include "template_parser/grammar/template_grammar.hpp"

namespace grammar_test {

using zarvo::template_parser::GrammarPair;
using zarvo::template_parser::GrammarResult;
using zarvo::template_parser::GrammarTree;
using zarvo::template_parser::MatchMode;
using zarvo::template_parser::ParseProbe;
using zarvo::template_parser::TemplateRule;

// A text and what parsing it gives: a one-line tree, the elements' pairs or
// an error line (see below).
struct Case {
  const char* text;
  std::string outcome;
};

// "error@12: expected EOI or template_element" or the pair tree's one line.
inline std::string outcome_text(const GrammarResult& result) {
  if (result.ok()) return zarvo::template_parser::pair_tree_text(result.value());
  return "error@" + std::to_string(result.error().position) + ": " + result.error().message;
}

// The plain-mode outcome, after checking that fast mode gives the same
// pairs, position, lists and message.
inline std::string parse_checked(TemplateRule start, std::string_view text) {
  ParseProbe fast{MatchMode::Fast};
  ParseProbe plain{MatchMode::Plain};
  const GrammarResult fast_result = zarvo::template_parser::parse_probed(start, text, fast);
  const GrammarResult plain_result = zarvo::template_parser::parse_probed(start, text, plain);
  const std::string plain_text = outcome_text(plain_result);
  EXPECT_EQ(outcome_text(fast_result), plain_text) << "fast and plain differ on: " << text;
  if (!fast_result.ok() && !plain_result.ok()) {
    EXPECT_EQ(fast_result.error(), plain_result.error()) << "fast and plain differ on: " << text;
  }
  return plain_text;
}

inline std::string parse_template(std::string_view text) { return parse_checked(TemplateRule::template_, text); }

// The pairs of the elements of a template (the child of each
// template_element), space-separated; or the error line.
inline std::string elements(std::string_view text) {
  parse_checked(TemplateRule::template_, text);
  const GrammarResult result = zarvo::template_parser::TemplateGrammar::parse(TemplateRule::template_, text);
  if (!result.ok()) return outcome_text(result);
  std::string out;
  for (GrammarPair element : result.value().root().children()) {
    if (element.rule() == TemplateRule::EOI) continue;
    if (!out.empty()) out += ' ';
    out += zarvo::template_parser::pair_tree_text(result.value(), element.children().front());
  }
  return out;
}

}  // namespace grammar_test
