// Where Slot markers get their randomness: an interface, so tests can
// force collisions and failures, and the operating system's source.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zarvo::i18n {

using MarkerBytes = std::array<uint8_t, 16>;

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills `bytes`, or returns a description of the failure.
  virtual std::optional<std::string> fill(MarkerBytes& bytes) = 0;
};

// The C library's getrandom (flags 0), retried after EINTR and continued
// after a short read; /dev/urandom where the call is missing (at build time
// or ENOSYS at run time). Holds no state.
class SystemRandom final : public RandomSource {
 public:
  std::optional<std::string> fill(MarkerBytes& bytes) override;
};

}  // namespace zarvo::i18n
