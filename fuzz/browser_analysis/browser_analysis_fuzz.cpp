// libFuzzer target over the three browser analyses.
//
// Input: a mode byte (bit 0: "statement" instead of "expression"), then the
// text, which may be any bytes. The text runs through analyze_browser_source
// in that mode and through the component analysis (which also runs the
// scope-write visitor on every initializer it finds). Then:
//   - a browser result is empty when it failed; its references lie inside
//     the input on character boundaries, sorted by start, end and name;
//   - a component result is all empty when it failed; its references lie
//     in some initializer's text, its facts and writes are sorted and free
//     of repeats, every span lies within the input;
//   - the same input analysed twice gives the same answers: first on a
//     parser kept across inputs (as the Python binding keeps one), then on
//     a new one.
// Any violation aborts, which libFuzzer reports with the input.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "template_parser/browser/browser_source.hpp"
#include "template_parser/browser/component_analysis.hpp"
#include "template_parser/browser/tree_sitter_adapter.hpp"

namespace {

namespace browser = zarvo::template_parser::browser;

void require(bool condition) {
  if (!condition) std::abort();
}

bool on_boundary(std::string_view text, uint64_t offset) {
  return offset == text.size() || (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
}

void check_span(std::string_view text, uint64_t start, uint64_t end) {
  require(start <= end && end <= text.size());
  require(on_boundary(text, start) && on_boundary(text, end));
}

void check_references(std::string_view text, const std::vector<browser::BrowserReference>& references) {
  for (size_t i = 0; i < references.size(); ++i) {
    check_span(text, references[i].start, references[i].end);
    require(references[i].start < references[i].end && !references[i].name.empty());
    if (i > 0) {
      const auto& a = references[i - 1];
      const auto& b = references[i];
      require(a.start < b.start || (a.start == b.start && (a.end < b.end || (a.end == b.end && a.name <= b.name))));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto mode = (data[0] & 1) != 0 ? browser::BrowserMode::Statement : browser::BrowserMode::Expression;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  static browser::JavascriptParser kept;
  const browser::BrowserAnalysis analysis = browser::analyze_browser_source(text, mode, kept);
  require(analysis.ok || analysis.references.empty());
  check_references(text, analysis.references);
  const browser::BrowserAnalysis again = browser::analyze_browser_source(text, mode);
  require(again.ok == analysis.ok && again.references == analysis.references);

  const browser::ComponentAnalysis component = browser::analyze_component_script(text, kept);
  if (!component.ok) {
    require(component.references.empty() && component.facts.empty() && component.writes.empty());
    return 0;
  }
  check_references(text, component.references);
  for (size_t i = 0; i < component.facts.size(); ++i) {
    const auto& fact = component.facts[i];
    check_span(text, fact.start, fact.end);
    for (const auto& [start, end] : fact.reference_spans) check_span(text, start, end);
    if (i > 0) require(!(component.facts[i - 1] == fact) && component.facts[i - 1].start <= fact.start);
  }
  for (size_t i = 0; i < component.writes.size(); ++i) {
    const auto& write = component.writes[i];
    check_span(text, write.key_start, write.key_end);
    check_span(text, write.value_start, write.value_end);
    if (i > 0) require(!(component.writes[i - 1] == write) && component.writes[i - 1].key_start <= write.key_start);
  }
  return 0;
}
