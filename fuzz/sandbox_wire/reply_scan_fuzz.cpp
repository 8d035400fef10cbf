// The reply scan over any bytes: the first byte picks the limits (a depth
// of 1 to 16, a size of 2**6 to 2**21), the rest is the stream. The scan
// never fails to answer, answers the same twice (its key table's seed is
// its own), and says why it refuses. A passed stream that fills what a
// declared call makes is written again with its calls as REDUCEs and no
// frames: as long as the stream, less nine bytes a frame and plus one a
// NEWOBJ_EX, with as many declared calls when scanned again (its classes
// then the makers the host calls).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "sandbox_wire/reply_calls.hpp"
#include "sandbox_wire/reply_scan.hpp"

namespace {

using zarvo::sandbox_wire::ClassLookup;
using zarvo::sandbox_wire::NamedClass;

// Decimal an atom, app.Point declared, app.Tags a declared set subclass,
// app.Account a declared class with a property, broken.* a failing lookup. In a
// stream written again, app.Point stands for the host's maker, which is
// called.
class Classes final : public ClassLookup {
 public:
  explicit Classes(bool rewritten = false) : rewritten_(rewritten) {}
  NamedClass find(std::string_view module, std::string_view name) override {
    if (module == "decimal" && name == "Decimal") return NamedClass::kAtom;
    if (module == "app" && name == "Point") return rewritten_ ? NamedClass::kDeclaredBuiltin : NamedClass::kDeclared;
    if (module == "app" && name == "Tags") return NamedClass::kDeclaredSet;
    if (module == "app" && name == "Account") return NamedClass::kDeclaredGuarded;
    if (module == "broken") return NamedClass::kFailed;
    return NamedClass::kRefused;
  }
  NamedClass bytearray_allowed() override { return NamedClass::kDeclared; }

 private:
  bool rewritten_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const zarvo::sandbox_wire::ReplyLimits limits{uint64_t{1} << (6 + (data[0] >> 4)), 1U + (data[0] & 0xF)};
  const std::span<const uint8_t> stream(data + 1, size - 1);
  Classes classes;
  const auto first = zarvo::sandbox_wire::scan_reply(stream, limits, classes);
  const auto second = zarvo::sandbox_wire::scan_reply(stream, limits, classes);
  if (first.status != second.status || first.refusal != second.refusal || first.names_class != second.names_class ||
      first.check_key_hashes != second.check_key_hashes) {
    std::abort();
  }
  if ((first.status == zarvo::sandbox_wire::ScanStatus::kRefused) == first.refusal.empty()) std::abort();
  if (first.fills_a_call != second.fills_a_call || first.declared_calls.size() != second.declared_calls.size() ||
      first.frames != second.frames || zarvo::sandbox_wire::call_plan(first) != zarvo::sandbox_wire::call_plan(second)) {
    std::abort();
  }
  if (first.status != zarvo::sandbox_wire::ScanStatus::kPassed || !first.fills_a_call) return 0;
  const std::vector<uint8_t> rewritten = zarvo::sandbox_wire::calls_as_reduce(stream, first);
  size_t expected = stream.size() - 9 * first.frames.size();
  for (const auto& call : first.declared_calls) expected += call.op == 0x92 ? 1 : 0;
  if (rewritten.size() != expected) std::abort();
  // NEWOBJ_EX's pair adds to sizes and depths: scanned without limits.
  const zarvo::sandbox_wire::ReplyLimits roomy{UINT64_MAX, UINT32_MAX};
  Classes makers(true);
  const auto again = zarvo::sandbox_wire::scan_reply(rewritten, roomy, makers);
  if (again.status != zarvo::sandbox_wire::ScanStatus::kPassed ||
      again.declared_calls.size() != first.declared_calls.size()) {
    std::abort();
  }
  return 0;
}
