// `analyze_component_script`: facts about the initializers that a component
// script hands the global `$component`, gathered in one pass.
//
// The script is analysed as module code as it stands (no wrapper). Every
// call of the global `$component` (a name that resolves to no declaration,
// optional calls included) whose first argument is not a spread makes that
// argument a candidate: an arrow or function expression is an initializer;
// an object literal's `init` properties are candidates in turn. Per
// initializer: its span, the bindings its first parameter destructures
// (with every reference to each), and its scope writes (scope_writes.hpp).
// The free references inside some initializer's span are reported too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "template_parser/browser/browser_source.hpp"
#include "template_parser/browser/scope_writes.hpp"

namespace zarvo::template_parser::browser {

struct InitializerFact {
  std::string key_name;
  std::string local_name;
  uint64_t start;
  uint64_t end;
  std::vector<std::pair<uint64_t, uint64_t>> reference_spans;

  bool operator==(const InitializerFact&) const = default;
};

struct ComponentAnalysis {
  bool ok = false;
  std::vector<BrowserReference> references;
  std::vector<InitializerFact> facts;
  std::vector<ScopeWrite> writes;
};

class JavascriptParser;

// The analysis on `parser` (reset and reused), or on a parser of its own.
ComponentAnalysis analyze_component_script(std::string_view input, JavascriptParser& parser);
ComponentAnalysis analyze_component_script(std::string_view input);

}  // namespace zarvo::template_parser::browser
