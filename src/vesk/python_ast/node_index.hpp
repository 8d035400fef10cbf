// The index slot that every syntax-tree node carries.
//
// A node's `node_index` is an unsigned 32-bit value. The parser stores the
// none value (0xFFFFFFFE) in every node it builds; 0 is never stored, and
// reading a slot that holds it is a broken invariant reported as an
// internal failure.
#pragma once

#include <cstdint>

#include "support/internal_failure.hpp"

namespace vesk::python_ast {

struct NodeIndex {
  static constexpr uint32_t kNone = 0xFFFFFFFEu;

  uint32_t raw = kNone;

  static constexpr NodeIndex none() { return NodeIndex{kNone}; }

  // The stored value; an internal failure when the slot holds 0.
  uint32_t load() const {
    zarvo::support::check_invariant(raw != 0, "value stored was a valid `NodeIndex`");
    return raw;
  }
  bool is_none() const { return load() == kNone; }

  // Loads both slots (each checked as above), then compares the values.
  static bool eq(const NodeIndex& a, const NodeIndex& b) { return a.load() == b.load(); }
};

}  // namespace vesk::python_ast
