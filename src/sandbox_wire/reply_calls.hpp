// What the reader needs to build a reply whose declared calls' results are
// filled, and to check, as it builds, that each of those calls made a new
// object.
//
// The host's unpickler calls NEWOBJ's class itself, which the reader can't
// watch. `calls_as_reduce` writes the stream again with every declared call
// a REDUCE (NEWOBJ_EX's arguments and keywords put in a pair first) and no
// FRAME opcodes, so that each goes through the callable the reader gives
// for its class; `call_plan` says, for each in turn, how to call the class
// and whether what it returns must be new (only the reader holds it).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sandbox_wire/reply_scan.hpp"

namespace zarvo::sandbox_wire {

// A step of the plan: how the class is called, and whether the result must
// be new.
inline constexpr uint8_t kCallClass = 0;   // kind(*args)
inline constexpr uint8_t kNewObject = 1;   // kind.__new__(kind, *args)
inline constexpr uint8_t kNewObjectEx = 2; // kind.__new__(kind, *args, **kwargs), given (args, kwargs)
inline constexpr uint8_t kCallHow = 3;     // the bits that say how
inline constexpr uint8_t kMustBeNew = 4;

// One byte a declared call, in the order of the stream.
std::string call_plan(const ScanResult& scan);

// The stream of a passed scan with its declared calls as REDUCEs and
// without its frames.
std::vector<uint8_t> calls_as_reduce(std::span<const uint8_t> data, const ScanResult& scan);

}  // namespace zarvo::sandbox_wire
