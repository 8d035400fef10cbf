// Lookups over one tag's `TagRules`, built the first time a parse checks a
// tag under those rules and kept for the rest of the parse.
//
// The checks of a tag look every attribute name up in the allowed and the
// required groups, every static fill name in the allowed slots and every
// slot-data field in its slot's declared fields. Host-supplied rules may
// list thousands of names, so each list is turned once into a hash table
// from name to where it stands; a tag then costs its own attributes and
// fills, whatever the size of its rules. The nested parses of
// template-valued attributes share their parent's cache.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "template_parser/tag_rules.hpp"

namespace zarvo::template_parser {

struct TagRuleIndex {
  // Each allowed attribute name to the groups that hold it, ascending
  // (empty when `allowed_attrs` is none).
  std::unordered_map<std::string_view, std::vector<uint32_t>> allowed_attr_groups;
  // Each required attribute name to the required groups that hold it,
  // ascending.
  std::unordered_map<std::string_view, std::vector<uint32_t>> required_attr_groups;
  // The allowed slot names (empty when `allowed_slots` is none).
  std::unordered_set<std::string_view> allowed_slots;
  // Per slot with declared data fields, the set of those fields.
  std::unordered_map<std::string_view, std::unordered_set<std::string_view>> slot_data_fields;

  // Scratch of the attribute check, reused from tag to tag (a parse runs on
  // one thread), so a check allocates nothing and resets nothing: per
  // allowed group the number of the check that last counted in it and its
  // count there, and per required group the number of the check that last
  // found it satisfied.
  uint32_t check_number = 0;
  std::vector<uint32_t> allowed_counted_by;
  std::vector<uint32_t> allowed_count;
  std::vector<uint32_t> required_satisfied_by;

  explicit TagRuleIndex(const TagRules& rules);
};

// The indexes of one parse, by the address of the rules they index (the
// user rules and the built-in table both outlive the parse).
class TagRuleIndexCache {
 public:
  TagRuleIndex& index_of(const TagRules& rules);

 private:
  std::unordered_map<const TagRules*, std::unique_ptr<TagRuleIndex>> built_;
};

}  // namespace zarvo::template_parser
