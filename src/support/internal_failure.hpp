// The one exception type that signals a broken internal invariant.
//
// Errors caused by input are values (see each engine's result types); this
// type is thrown only when the code's own assumptions fail. The binding's
// call runner catches it, like any other C++ exception, and raises the
// module's InternalError with the message, so a bug never becomes a wrong
// result or a crash.
#pragma once

#include <stdexcept>
#include <string>

namespace zarvo::support {

class InternalFailure : public std::runtime_error {
 public:
  explicit InternalFailure(const std::string& message) : std::runtime_error(message) {}
};

// Throws InternalFailure with `message` unless `condition` holds.
inline void check_invariant(bool condition, const char* message) {
  if (!condition) [[unlikely]] {
    throw InternalFailure(message);
  }
}

}  // namespace zarvo::support
