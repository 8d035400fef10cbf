// The timing loop of the native benchmark drivers.
#pragma once

#include <algorithm>
#include <chrono>

namespace zarvo::bench {

// The best of `repeat` runs of `body`, in seconds.
template <typename F>
double best_seconds(int repeat, F&& body) {
  double best = 1e300;
  for (int i = 0; i < repeat; ++i) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

}  // namespace zarvo::bench
