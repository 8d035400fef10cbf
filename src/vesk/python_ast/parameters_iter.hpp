// Source-order iteration over a parameter list.
//
// `Parameters` keeps the starred parameters (`vararg`, `kwarg`) apart from
// the three lists (`posonlyargs`, `args`, `kwonlyargs`). The iterator reads
// the lists in that order and slips each starred parameter in before the
// first list element that starts after it; the two starred ones are ordered
// by start offset, `vararg` first on a tie.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "python_ast/expression.hpp"

namespace vesk::python_ast {

// A starred parameter or an element of one of the three lists.
using ParameterItem = std::variant<const Parameter*, const ParameterWithDefault*>;

class ParametersIter {
 public:
  explicit ParametersIter(const Parameters& parameters);

  // The next parameter in source order, or nothing at the end.
  std::optional<ParameterItem> next();

 private:
  const ParameterWithDefault* peek_list();

  NodeList<ParameterWithDefault> lists_[3];
  uint32_t list_ = 0;
  uint32_t position_ = 0;
  const ParameterWithDefault* pending_ = nullptr;
  const Parameter* extras_[2] = {nullptr, nullptr};
  uint32_t extras_emitted_ = 0;
};

}  // namespace vesk::python_ast
