// A value-or-error result for the HTML transform entry points.
//
// Errors on input travel as values up to the binding, which raises one Python
// exception. Reading the wrong alternative is a broken invariant and throws
// the shared InternalFailure instead of invoking undefined behaviour.
#pragma once

#include <utility>
#include <variant>

#include "support/internal_failure.hpp"

namespace zarvo::html_transform {

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & {
    support::check_invariant(ok(), "html_transform: value() read from an error result");
    return *std::get_if<0>(&state_);
  }
  const T& value() const& {
    support::check_invariant(ok(), "html_transform: value() read from an error result");
    return *std::get_if<0>(&state_);
  }
  T&& value() && {
    support::check_invariant(ok(), "html_transform: value() read from an error result");
    return std::move(*std::get_if<0>(&state_));
  }
  const E& error() const& {
    support::check_invariant(!ok(), "html_transform: error() read from a success result");
    return *std::get_if<1>(&state_);
  }
  E&& error() && {
    support::check_invariant(!ok(), "html_transform: error() read from a success result");
    return std::move(*std::get_if<1>(&state_));
  }

 private:
  std::variant<T, E> state_;
};

}  // namespace zarvo::html_transform
