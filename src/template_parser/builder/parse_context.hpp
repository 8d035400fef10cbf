// `TemplateParseContext`: what every builder and check of one parse reads.
//
// The top-level parse and each nested parse of a template-valued attribute
// value have a context of their own. They share the user rules, the
// backend, the whole source text and the table of nested-template bindings;
// each adds its own offsets to the tokens it makes, so every token lands in
// whole-document coordinates: `base_offset` is added to byte offsets,
// `line_offset` to lines, and `column_offset` to the column of a token on
// the first line of the text being parsed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "template_parser/builder/language_backend.hpp"
#include "template_parser/builder/tag_rule_index.hpp"
#include "template_parser/tag_rules.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

// User rules keyed by tag name, keys as the caller wrote them.
using UserTagRules = std::unordered_map<std::string, TagRules>;

// The variables bound inside a template-valued attribute value, keyed by the
// attribute's document range (start, end).
using NestedBindingTable = std::map<std::pair<uint64_t, uint64_t>, std::vector<Token>>;

struct TemplateParseContext {
  std::shared_ptr<const UserTagRules> rules;
  std::shared_ptr<const LanguageBackend> backend;
  std::shared_ptr<const std::string> source_text;
  std::shared_ptr<NestedBindingTable> nested_bindings;
  // The name tables of the rules this parse has met (see
  // tag_rule_index.hpp): a new context starts an empty cache, a copy (a
  // nested parse's) shares it.
  std::shared_ptr<TagRuleIndexCache> rule_indexes = std::make_shared<TagRuleIndexCache>();
  // Where the names an attribute reads wait for its node to complete (see
  // gathered_lists.hpp), shared with the nested parses; without one, an
  // attribute keeps a list of its own.
  StoreRef waiting_names;
  uint64_t line_offset = 0;
  uint64_t column_offset = 0;
  uint64_t base_offset = 0;
  // The text this context parses: the whole source, or a nested value (a
  // token's content, alive for the nested parse).
  std::string_view text;
  // The parse's work tally, for growth tests (unset otherwise): the steps
  // of every grammar run and the work of the tag rules' tables, shared with
  // the nested parses.
  uint64_t* steps = nullptr;

  std::string_view source() const { return *source_text; }
  void count(uint64_t n = 1) const {
    if (steps != nullptr) *steps += n;
  }
  // The name tables of `rules`, built on their first use in this parse.
  TagRuleIndex& rule_index(const TagRules& rules) const;
};

}  // namespace zarvo::template_parser
