// Message arguments, their checks and the rich cut on any bytes. See
// README.md for the three modes and what each checks.
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "i18n/artifact/loader.hpp"
#include "i18n/runtime/message_format.hpp"
#include "i18n/runtime/rich_message.hpp"
#include "support/sha256.hpp"

namespace {

using namespace zarvo::i18n;

void require(bool condition) {
  if (!condition) std::abort();
}

// U8_NEXT advances the index itself and yields a negative code point for an ill-formed sequence,
// which ends the scan.
bool valid_utf8(std::string_view text) {
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// Built on the first call and kept for the whole run, so later inputs pay nothing for it. It is
// written and loaded through the library's own functions, and a refusal there aborts, since the
// modes using it would otherwise test nothing.
const CompiledRuntime& catalog() {
  static const std::unique_ptr<CompiledRuntime> runtime = [] {
    CompileResult r;
    r.schema_version = 1;
    r.compiler_version = "0.1.0";
    // The one message uses six variables, and each has its own type in the table below. A variable
    // added here needs an entry there too.
    r.artifacts["en"] =
        "m = {ZARVO_TEXT($s)} {NUMBER($d, profile: \"p\")} {ZARVO_PLURAL($i) ->\n [one] one\n *[other] {$t}\n}"
        " {ZARVO_TEXT($x)} {SLOT($slot)}\n";
    ManifestEntry& e = r.manifest["en"]["m"];
    e.owner = e.owner_source_locale = e.definition_path = e.selected_layer = e.selected_path = "x";
    e.definition_end = 1;
    e.bundle_locale = "en";
    e.internal_id = "m";
    for (const auto& [name, type] : {std::pair{"d", "Decimal"}, {"i", "int"}, {"s", "str"}, {"slot", "Slot"},
                                     {"t", "datetime"}, {"x", "scalar"}}) {
      e.contract[name] = type;
      e.interface[name] = ParameterMetadata{type, true, {}};
    }
    // Defines the profile that the NUMBER call in the message names.
    r.formats.number["p"] = NumberProfile{};
    auto loaded = load_compiled_artifact(std::get<std::string>(write_sealed_compile_result(std::move(r))));
    if (loaded.index() != 0) std::abort();
    return std::get<std::unique_ptr<CompiledRuntime>>(std::move(loaded));
  }();
  return *runtime;
}

// Every draw differs: a counter in the bytes.
class CountingRandom final : public RandomSource {
 public:
  std::optional<std::string> fill(MarkerBytes& bytes) override {
    bytes.fill(0);
    // Writes the counter low byte first and leaves the rest zero: the third draw starts with 2,
    // and the one for counter 256 starts with 0, 1.
    for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(next_ >> (8 * i));
    ++next_;
    return std::nullopt;
  }

 private:
  uint64_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      // The input stands in for the arguments' JSON. Whether it is accepted or refused, the
      // resulting text must be valid UTF-8, even when the input is not, because an error message
      // could otherwise carry raw bytes through.
      auto result = format_compiled_message(catalog(), "en", "m", text, std::nullopt);
      if (auto* resolution = std::get_if<MessageResolution>(&result)) {
        require(valid_utf8(resolution->text));
        require(valid_utf8(resolution_json(*resolution)));
      } else {
        require(valid_utf8(std::get<I18nError>(result).message));
      }
      break;
    }
    case 1: {
      // Created anew for each input, so the draws restart at zero and a failing input behaves the
      // same when replayed.
      CountingRandom random;
      const CatalogMarkerWindows windows;
      // The five plain arguments are fixed and only the slot is absent from them; the input is
      // passed separately, after them. An error is an accepted outcome.
      auto result = resolve_rich_json(catalog(), windows, random, "en", "m",
                                      R"({"d":["decimal","1"],"i":["int","1"],"s":["str","a"],)"
                                      R"("t":["datetime","T+"],"x":["str","b"]})",
                                      text, std::nullopt);
      if (auto* json = std::get_if<std::string>(&result)) require(valid_utf8(*json));
      break;
    }
    default: {
      MarkerBytes a{};
      MarkerBytes b{};
      // Gives the second marker different bytes from the first, so the two can be told apart. Both
      // are constant across runs, so a saved input that contains a marker keeps matching.
      b.fill(0x11);
      const std::vector<SlotMarker> slots = {{"a", slot_marker(a, zarvo::support::sha256_hex("a"))},
                                             {"b", slot_marker(b, zarvo::support::sha256_hex("b"))}};
      auto result = resolve_rich_message(text, slots);
      if (auto* segments = std::get_if<std::vector<RichSegment>>(&result)) {
        std::string joined;
        for (const RichSegment& segment : *segments) {
          require(!segment.text.empty());
          // A slot segment's text is the slot's name, so it is turned back into its marker. For
          // "X", marker a, "Y", the segments "X", "a", "Y" must join to the exact input, which
          // shows that the cut lost, added and reordered nothing.
          joined += segment.slot ? slots[segment.text == "a" ? 0 : 1].marker : std::string(segment.text);
        }
        require(joined == text);
      }
      break;
    }
  }
  return 0;
}
