/*
 * Both functions walk the scan's declared calls in stream order, so the nth plan byte belongs to
 * the nth declared call of the rewritten stream; an atom class's REDUCE is copied as it stands and
 * gets no plan byte.
 */
#include "sandbox_wire/reply_calls.hpp"

#include <cstring>

#include "sandbox_wire/pickle_opcodes.hpp"

namespace zarvo::sandbox_wire {

namespace {

using pickle_op::kNewObj;
using pickle_op::kNewObjEx;
using pickle_op::kReduce;
using pickle_op::kTuple2;
constexpr uint64_t kFrameLength = 9;  // FRAME and its 8-byte length

}  // namespace

std::string call_plan(const ScanResult& scan) {
  std::string plan;
  plan.reserve(scan.declared_calls.size());
  for (const DeclaredCall& call : scan.declared_calls) {
    uint8_t step = call.op == kNewObj ? kNewObject : call.op == kNewObjEx ? kNewObjectEx : kCallClass;
    // The scan settles `filled` only at STOP; a filled NEWOBJ gives 1 | 4 = 5.
    if (call.filled) step |= kMustBeNew;
    plan += static_cast<char>(step);
  }
  return plan;
}

std::vector<uint8_t> calls_as_reduce(std::span<const uint8_t> data, const ScanResult& scan) {
  std::vector<uint8_t> out;
  // An upper bound: a call grows by one byte at most, and frames only shrink the stream.
  out.reserve(data.size() + scan.declared_calls.size());
  uint64_t copied = 0;
  const auto copy_to = [&](uint64_t end) {
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(copied),
               data.begin() + static_cast<std::ptrdiff_t>(end));
  };
  // Frames and calls, each in the order of the stream, merged.
  auto frame = scan.frames.begin();
  auto call = scan.declared_calls.begin();
  while (frame != scan.frames.end() || call != scan.declared_calls.end()) {
    if (call == scan.declared_calls.end() || (frame != scan.frames.end() && *frame < call->position)) {
      copy_to(*frame);
      // A frame at 2 resumes the copy at 11.
      copied = *frame + kFrameLength;
      ++frame;
      continue;
    }
    copy_to(call->position);
    // REDUCE takes one tuple, so the top two values are paired; the pair isn't memoized, so later
    // memo indexes still hold.
    if (call->op == kNewObjEx) out.push_back(kTuple2);
    out.push_back(kReduce);
    copied = call->position + 1;
    ++call;
  }
  copy_to(data.size());
  return out;
}

}  // namespace zarvo::sandbox_wire
