// Merging the starred parameters into the three parameter lists by start
// offset. An absent starred parameter counts as starting at 2^32 - 1, so it
// sorts last and is never emitted.
#include "python_ast/parameters_iter.hpp"

namespace vesk::python_ast {
namespace {

constexpr uint32_t kAbsent = 0xFFFFFFFFu;

uint32_t start_of(const Parameter* p) { return p == nullptr ? kAbsent : p->range.start().raw; }

}  // namespace

ParametersIter::ParametersIter(const Parameters& parameters)
    : lists_{parameters.posonlyargs, parameters.args, parameters.kwonlyargs} {
  const Parameter* vararg = parameters.vararg;
  const Parameter* kwarg = parameters.kwarg;
  if (start_of(kwarg) < start_of(vararg)) {
    extras_[0] = kwarg;
    extras_[1] = vararg;
  } else {
    extras_[0] = vararg;
    extras_[1] = kwarg;
  }
}

const ParameterWithDefault* ParametersIter::peek_list() {
  if (pending_ != nullptr) return pending_;
  while (list_ < 3) {
    if (position_ < lists_[list_].size()) {
      pending_ = &lists_[list_][position_++];
      return pending_;
    }
    ++list_;
    position_ = 0;
  }
  return nullptr;
}

std::optional<ParameterItem> ParametersIter::next() {
  const ParameterWithDefault* element = peek_list();
  uint32_t next_start = element == nullptr ? kAbsent : element->range.start().raw;
  if (extras_emitted_ < 2) {
    const Parameter* extra = extras_[extras_emitted_];
    if (extra != nullptr && extra->range.start().raw < next_start) {
      ++extras_emitted_;
      return ParameterItem(extra);
    }
  }
  if (element != nullptr) {
    pending_ = nullptr;
    return ParameterItem(element);
  }
  return std::nullopt;
}

}  // namespace vesk::python_ast
