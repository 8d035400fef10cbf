// A count of the elementary steps of a run (bytes scanned, items visited,
// index steps), kept when the caller asks for it. Tests read it to show that
// a run's work grows linearly with its input; production calls pass none.
#pragma once

#include <cstdint>

namespace zarvo::template_formatter {

struct WorkCounter {
  uint64_t steps = 0;
};

inline void count_work(WorkCounter* counter, uint64_t steps) {
  if (counter != nullptr) counter->steps += steps;
}

}  // namespace zarvo::template_formatter
