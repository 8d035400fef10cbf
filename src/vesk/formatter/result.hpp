// A value or an error, for the framework's results.
#pragma once

#include <utility>
#include <variant>

#include "support/internal_failure.hpp"

namespace vesk::formatter {

// Holds either a success value or an error in one variant, whose index says which: 0 for T, 1 for
// E. The accessors check that index before they read, so asking for the side that is not there
// fails an invariant check.
template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : storage_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : storage_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return storage_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    zarvo::support::check_invariant(ok(), "value of a failed result");
    return std::get<0>(storage_);
  }
  const T& value() const& {
    zarvo::support::check_invariant(ok(), "value of a failed result");
    return std::get<0>(storage_);
  }
  // Moves the value out but leaves the index alone, so ok() still says true afterwards.
  T&& value() && {
    zarvo::support::check_invariant(ok(), "value of a failed result");
    return std::get<0>(std::move(storage_));
  }
  const E& error() const {
    zarvo::support::check_invariant(!ok(), "error of a successful result");
    return std::get<1>(storage_);
  }

 private:
  std::variant<T, E> storage_;
};

}  // namespace vesk::formatter
