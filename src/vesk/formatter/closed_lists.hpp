// Which shared lists pair up their own tags. Skipping the content of a
// branch that is not printed only needs its closing tag; a shared list
// whose tags pair up among themselves holds no such tag and can be passed
// over whole. Shared lists nest and repeat (every level of nested strings
// repeats the levels inside it in both of its branches), so passing over
// them element by element costs the document's unshared size, which grows
// exponentially with such nesting; each list is walked here once.
#pragma once

#include <span>
#include <unordered_map>
#include <vector>

#include "formatter/format_element.hpp"

namespace vesk::formatter {

class ClosedLists {
 public:
  // Whether the tags of `list`, with those of the shared lists it holds,
  // pair up in nesting order. Answered from memory for a list seen before.
  bool closed(std::span<const FormatElement> list);
  // How many elements the walks read.
  uint64_t walked() const { return walked_; }

 private:
  uint64_t walked_ = 0;
  std::unordered_map<ListIdentity, bool, ListIdentityHash> known_;
  std::vector<uint8_t> open_kinds_;
};

}  // namespace vesk::formatter
