// Lookups over one tag's `TagRules`, built the first time a parse checks a
// tag under those rules and kept for the rest of the parse.
//
// The checks of a tag look every attribute name up in the allowed and the
// required groups, every static fill name in the allowed slots and every
// slot-data field in its slot's declared fields. Host-supplied rules may
// list thousands of names, so each list is turned once into a hash table
// from name to where it stands; a tag then costs its own attributes and
// fills (times the groups each name is in), whatever the size of its rules.
// The nested parses of template-valued attributes share their parent's
// cache.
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

inline constexpr uint32_t kNoGroup = UINT32_MAX;

// Where one attribute name stands in a tag's rules: the first allowed and
// the first required group that lists it, and, for a name listed in more
// than one group of a kind, the rest (ascending) in `TagRuleIndex::more`.
struct RuleNameEntry {
  uint32_t allowed_first = kNoGroup;
  uint32_t required_first = kNoGroup;
  uint32_t more_allowed = kNoGroup;
  uint32_t more_required = kNoGroup;
};

// The tables are keyed by the rules' own names (the caller's configuration,
// not template text): a name a template looks up walks a chain only as long
// as the rules make it, so they keep the standard hash.
struct TagRuleIndex {
  // Every attribute name of the allowed and the required groups.
  std::unordered_map<std::string_view, RuleNameEntry> attribute_names;
  std::vector<std::vector<uint32_t>> more;
  // The allowed slot names (empty when `allowed_slots` is none).
  std::unordered_set<std::string_view> allowed_slots;
  // Per slot with declared data fields, the set of those fields in NFKC
  // form (a fill reads a field by the NFKC form of its name).
  std::unordered_map<std::string_view, std::unordered_set<std::string>> slot_data_fields;

  // Scratch of the attribute check, reused from tag to tag (a parse runs on
  // one thread), so a check allocates nothing once the parse has seen its
  // widest tag and resets nothing: the judged names of the tag and their
  // entries; per allowed group the number of the check that last counted in
  // it and its count there; per required group the number of the check that
  // last found it satisfied.
  uint32_t check_number = 0;
  std::vector<std::string_view> judged_names;
  std::vector<const RuleNameEntry*> judged_entries;
  std::vector<uint32_t> allowed_counted_by;
  std::vector<uint32_t> allowed_count;
  std::vector<uint32_t> required_satisfied_by;

  // `steps`, when given, receives the work of building the tables and of
  // every lookup and group visit through them (for growth tests).
  TagRuleIndex(const TagRules& rules, uint64_t* steps);

  void count(uint64_t n = 1) const {
    if (steps != nullptr) *steps += n;
  }

  const RuleNameEntry* find(std::string_view name) const {
    count();
    const auto found = attribute_names.find(name);
    return found == attribute_names.end() ? nullptr : &found->second;
  }

  // Calls `visit(group)` for each allowed (or required) group that lists
  // the entry's name, ascending, until it returns false.
  template <class Visit>
  void for_each_group(const RuleNameEntry& entry, bool required, Visit&& visit) const {
    const uint32_t first = required ? entry.required_first : entry.allowed_first;
    count();
    if (first == kNoGroup || !visit(first)) return;
    const uint32_t rest = required ? entry.more_required : entry.more_allowed;
    if (rest == kNoGroup) return;
    for (const uint32_t group : more[rest]) {
      count();
      if (!visit(group)) return;
    }
  }

  uint64_t* steps = nullptr;
};

// The indexes of one parse, by the address of the rules they index (the
// user rules and the built-in table both outlive the parse).
class TagRuleIndexCache {
 public:
  TagRuleIndex& index_of(const TagRules& rules, uint64_t* steps);

 private:
  std::unordered_map<const TagRules*, std::unique_ptr<TagRuleIndex>> built_;
};

}  // namespace zarvo::template_parser
