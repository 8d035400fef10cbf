#pragma once

#include <cstdint>

namespace zarvo::sandbox_wire::pickle_op {

// The opcodes that make a call, read by the scan and written by the call
// plan.
inline constexpr uint8_t kReduce = 0x52;
inline constexpr uint8_t kNewObj = 0x81;
inline constexpr uint8_t kNewObjEx = 0x92;
inline constexpr uint8_t kTuple2 = 0x86;

}  // namespace zarvo::sandbox_wire::pickle_op
