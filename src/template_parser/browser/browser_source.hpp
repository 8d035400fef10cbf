// `analyze_browser_source`: the free identifiers of one Alpine expression
// or statement list, with exact UTF-8 spans in the caller's text.
//
// The input is wrapped in an async function (the mode picks the wrapper),
// analysed as module code, and the unresolved references that lie inside
// the input are reported, shifted back by the prefix length P. The input
// must not escape its wrapper: success also needs the wrapper function to
// be the program's only item, with a body exactly the wrapper's own (one
// `return` of one parenthesized expression spanning [P - 2, P + n + 2) in
// "expression" mode, a block spanning that range in "statement" mode).
// Otherwise `1); (b` would run statements in expression mode and
// `0); } var window; ... { (window` would hide a global.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::template_parser::browser {

enum class BrowserMode : uint8_t { Expression, Statement };

struct BrowserReference {
  std::string name;
  uint64_t start;
  uint64_t end;

  bool operator==(const BrowserReference&) const = default;
};

struct BrowserAnalysis {
  bool ok = false;
  std::vector<BrowserReference> references;
};

// The mode named exactly `text` ("expression" or "statement").
std::optional<BrowserMode> browser_mode_from_text(std::string_view text);

// The message for an unknown mode: `unknown browser analysis mode: "..."`
// with the mode quoted (\t \r \n \0 \\ \" by name; controls, characters that
// are not printable and Grapheme_Extend marks as \u{hex}).
std::string unknown_mode_message(std::string_view mode);

class JavascriptParser;

// The analysis on `parser` (reset and reused), or on a parser of its own.
// `steps`, when given, receives the analysis's work (for growth tests; see
// `analyze_javascript_outcome`).
BrowserAnalysis analyze_browser_source(std::string_view input, BrowserMode mode, JavascriptParser& parser,
                                       uint64_t* steps = nullptr);
BrowserAnalysis analyze_browser_source(std::string_view input, BrowserMode mode);

// The wrapper's text before and after the input.
std::string_view browser_prefix(BrowserMode mode);
std::string_view browser_suffix(BrowserMode mode);

// Sorts by start, end and name bytes (stable).
void sort_browser_references(std::vector<BrowserReference>& references);

}  // namespace zarvo::template_parser::browser
