// embedded_scan_bench script BYTES | division BYTES: prints one JSON object
// {"seconds": best of 5 scans, "bytes": the text's size, "hazard": result}.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "template_formatter/embedded/body_scan.hpp"

namespace tf = zarvo::template_formatter;

namespace {

// Appends whole blocks only, so no statement is cut in the middle and the text can pass `size` by
// up to one block less a byte. A size of 0 gives an empty text.
std::string script_text(size_t size) {
  const std::string_view block =
      "function render(items, total) {\n"
      "  const rows = items.map((item) => `<li>${item.name}: ${item.price}</li>`);\n"
      "  if (!/^[a-z]+$/i.test(items[0].name)) { return 'none'; } // no name\n"
      "  /* totals */ let sum = 0; for (let i = 0; i < items.length; i++) sum += items[i].price;\n"
      "  return rows.join(\"\\n\") + sum / total;\n"
      "}\n";
  std::string text;
  while (text.size() < size) text += block;
  return text;
}

// One long chain of divisions in which each slash follows an operand. The seed is 3 bytes and each
// step adds 2, so the length is always odd: for 10 the text grows 3, 5, 7, 9, 11 and stops at 11.
std::string division_text(size_t size) {
  std::string text = "x=a";
  while (text.size() < size) text += "/b";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embedded_scan_bench script|division BYTES\n");
    return 2;
  }
  const std::string_view mode = argv[1];
  const size_t size = std::strtoull(argv[2], nullptr, 10);
  // Built before the clock starts, so the rounds time the scan alone.
  const std::string text = mode == "division" ? division_text(size) : script_text(size);
  double best = 1e9;
  bool hazard = false;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    hazard = tf::scan_reframing_hazards(text, tf::EmbeddedLanguage::JavaScript);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  // Prints the real length of the text, not the BYTES asked for, because both generators can
  // overshoot; a rate must be worked out from this number.
  std::printf("{\"seconds\": %.9f, \"bytes\": %zu, \"hazard\": %s}\n", best, text.size(), hazard ? "true" : "false");
  return 0;
}
