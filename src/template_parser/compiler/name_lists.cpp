// Scratch for the name tuples (see the header).
#include "template_parser/compiler/name_lists.hpp"

#include <algorithm>

#include "template_parser/builder/text_rules.hpp"

namespace zarvo::template_parser {

void NameLists::begin_distinct() {
  names_.clear();
  // The set holds names only after a tuple reached `kSearched`; otherwise it is already empty.
  if (set_used_) set_.clear();
  set_used_ = false;
  forms_.clear();
}

bool NameLists::add_distinct(std::string_view name) {
  if (!set_used_) {
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) return false;
    names_.push_back(name);
    // The 16th distinct name copies all 16 into the set; from the 17th on, only the set is
    // searched and grown.
    if (names_.size() == kSearched) {
      set_.insert(names_.begin(), names_.end());
      set_used_ = true;
    }
    return true;
  }
  return set_.insert(name).second;
}

std::string_view NameLists::normalized(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return text;
  // A deque leaves earlier strings in place as it grows, so views already returned, and held in
  // `names_` or `set_`, stay valid.
  return forms_.emplace_back(nfkc_form(text));
}

}  // namespace zarvo::template_parser
