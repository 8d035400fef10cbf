// `TagRules`: which attributes and slots one tag accepts or requires, and
// which slot-data fields its slots offer. Stored as given: no consistency
// check; the validator applies the meaning.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zarvo::template_parser {

struct TagRules {
  // None: any attribute; []: none; else groups of mutually exclusive names.
  std::optional<std::vector<std::vector<std::string>>> allowed_attrs;
  // Groups of alternatives, one of each group required.
  std::vector<std::vector<std::string>> required_attrs;
  // None: any slot; []: no fills; else only these slot names.
  std::optional<std::vector<std::string>> allowed_slots;
  std::vector<std::string> required_slots;
  // Known slot-data fields per slot name, ordered by the names' bytes.
  std::map<std::string, std::vector<std::string>> slot_data_fields;

  friend bool operator==(const TagRules&, const TagRules&) = default;
};

}  // namespace zarvo::template_parser
