// The heap a process holds through operator new, counted by the replaced
// allocation functions of counted_heap.cpp (linked into a binary of its
// own: a binary that links it counts every allocation it makes). Each
// block counts its usable size. Single-threaded: for drivers and tests that
// measure one call at a time.
#pragma once

#include <cstddef>

namespace counted_heap {

// The bytes held now.
size_t current_bytes();

// The most held at once since the last `reset_peak` (from the start, before
// the first).
size_t peak_bytes();

// Starts a new peak at what is held now.
void reset_peak();

}  // namespace counted_heap
