// Name tables of one tag's rules (see the header). A name that a group
// lists twice is recorded once for that group.
#include "template_parser/builder/tag_rule_index.hpp"

#include "template_parser/builder/parse_context.hpp"

namespace zarvo::template_parser {

namespace {

void index_groups(const std::vector<std::vector<std::string>>& groups,
                  std::unordered_map<std::string_view, std::vector<uint32_t>>& by_name) {
  for (size_t group = 0; group < groups.size(); ++group) {
    for (const std::string& name : groups[group]) {
      std::vector<uint32_t>& holders = by_name[name];
      if (holders.empty() || holders.back() != group) holders.push_back(static_cast<uint32_t>(group));
    }
  }
}

}  // namespace

TagRuleIndex::TagRuleIndex(const TagRules& rules) {
  if (rules.allowed_attrs) {
    index_groups(*rules.allowed_attrs, allowed_attr_groups);
    allowed_counted_by.assign(rules.allowed_attrs->size(), 0);
    allowed_count.assign(rules.allowed_attrs->size(), 0);
  }
  index_groups(rules.required_attrs, required_attr_groups);
  required_satisfied_by.assign(rules.required_attrs.size(), 0);
  if (rules.allowed_slots) allowed_slots.insert(rules.allowed_slots->begin(), rules.allowed_slots->end());
  for (const auto& [slot, fields] : rules.slot_data_fields) {
    slot_data_fields[slot].insert(fields.begin(), fields.end());
  }
}

TagRuleIndex& TagRuleIndexCache::index_of(const TagRules& rules) {
  std::unique_ptr<TagRuleIndex>& index = built_[&rules];
  if (!index) index = std::make_unique<TagRuleIndex>(rules);
  return *index;
}

TagRuleIndex& TemplateParseContext::rule_index(const TagRules& rules) const {
  return rule_indexes->index_of(rules);
}

}  // namespace zarvo::template_parser
