// The reply scan over any bytes: the first byte picks the limits (a depth
// of 1 to 16, a size of 2**6 to 2**21), the rest is the stream. The scan
// never fails to answer, answers the same twice (its key table's seed is
// its own), and says why it refuses.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sandbox_wire/reply_scan.hpp"

namespace {

using zarvo::sandbox_wire::ClassLookup;
using zarvo::sandbox_wire::NamedClass;

// Decimal an atom, app.Point declared, broken.* a failing lookup.
class Classes final : public ClassLookup {
 public:
  NamedClass find(std::string_view module, std::string_view name) override {
    if (module == "decimal" && name == "Decimal") return NamedClass::kAtom;
    if (module == "app" && name == "Point") return NamedClass::kDeclared;
    if (module == "broken") return NamedClass::kFailed;
    return NamedClass::kRefused;
  }
  NamedClass bytearray_allowed() override { return NamedClass::kDeclared; }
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
  return 0;
}
