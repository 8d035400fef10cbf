// Random bytes from the operating system: the C library's getrandom (flags
// 0), retried after EINTR and continued after a short read; /dev/urandom
// where the call is missing (at build time, or ENOSYS at run time). Holds no
// state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zarvo::support {

// Fills `bytes`, or returns a description of the failure.
std::optional<std::string> fill_system_random(std::span<uint8_t> bytes);

}  // namespace zarvo::support
