// Name tables of one tag's rules (see the header). A name that a group
// lists twice is recorded once for that group.
#include "template_parser/builder/tag_rule_index.hpp"

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/text_rules.hpp"

namespace zarvo::template_parser {

namespace {

// Records the groups of one kind (`first` and `rest` select the kind's
// fields of the entry) in group order.
void index_groups(const std::vector<std::vector<std::string>>& groups, TagRuleIndex& index,
                  uint32_t RuleNameEntry::*first, uint32_t RuleNameEntry::*rest) {
  for (size_t number = 0; number < groups.size(); ++number) {
    const auto group = static_cast<uint32_t>(number);
    for (const std::string& name : groups[number]) {
      // Entries are shared by both kinds: a name listed only in a required group keeps
      // `allowed_first` at kNoGroup, so a tag with allowed groups refuses it.
      RuleNameEntry& entry = index.attribute_names[name];
      if (entry.*first == kNoGroup) {
        entry.*first = group;
        continue;
      }
      if (entry.*first == group) continue;
      if (entry.*rest == kNoGroup) {
        // A position in `more` stays right as that list grows. A name in groups 0, 2 and 5 gets
        // first = 0 and a list holding 2 and 5.
        entry.*rest = static_cast<uint32_t>(index.more.size());
        index.more.emplace_back();
      }
      std::vector<uint32_t>& later = index.more[entry.*rest];
      // Groups come in ascending order, so a repeat within one group can only match the last
      // number; the lists stay ascending, which `check_tag_rule_attributes` needs to stop early.
      if (later.empty() || later.back() != group) later.push_back(group);
    }
  }
}

size_t name_count(const std::vector<std::vector<std::string>>& groups) {
  size_t count = 0;
  for (const auto& group : groups) count += group.size();
  return count;
}

}  // namespace

TagRuleIndex::TagRuleIndex(const TagRules& rules, uint64_t* steps) : steps(steps) {
  // An upper bound, since a name in several groups is counted each time.
  attribute_names.reserve((rules.allowed_attrs ? name_count(*rules.allowed_attrs) : 0) +
                          name_count(rules.required_attrs));
  if (rules.allowed_attrs) {
    index_groups(*rules.allowed_attrs, *this, &RuleNameEntry::allowed_first, &RuleNameEntry::more_allowed);
    // A stamp that differs from the current check's number makes the group's count stale, so
    // nothing is cleared between tags.
    allowed_counted_by.assign(rules.allowed_attrs->size(), 0);
    allowed_count.assign(rules.allowed_attrs->size(), 0);
  }
  index_groups(rules.required_attrs, *this, &RuleNameEntry::required_first, &RuleNameEntry::more_required);
  required_satisfied_by.assign(rules.required_attrs.size(), 0);
  if (rules.allowed_slots) {
    allowed_slots.reserve(rules.allowed_slots->size());
    allowed_slots.insert(rules.allowed_slots->begin(), rules.allowed_slots->end());
  }
  count(attribute_names.size() + allowed_slots.size() + rules.required_attrs.size() + allowed_count.size());
  for (const auto& [slot, fields] : rules.slot_data_fields) {
    count(1 + fields.size());
    std::unordered_set<std::string>& declared = slot_data_fields[slot];
    declared.reserve(fields.size());
    // Fields are stored normalized, so a lookup must normalize its name the same way.
    for (const std::string& field : fields) declared.insert(nfkc_form(field));
  }
}

// Keyed by address, so `rules` must stay in place while the cache is used. `steps` matters only on
// the call that builds the tables.
TagRuleIndex& TagRuleIndexCache::index_of(const TagRules& rules, uint64_t* steps) {
  std::unique_ptr<TagRuleIndex>& index = built_[&rules];
  if (!index) index = std::make_unique<TagRuleIndex>(rules, steps);
  return *index;
}

TagRuleIndex& TemplateParseContext::rule_index(const TagRules& rules) const {
  return rule_indexes->index_of(rules, steps);
}

}  // namespace zarvo::template_parser
