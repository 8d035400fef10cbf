// Parse options, version notes and the result of one Python parse.
//
// `ParseOptions` is the packed 64-bit word every caller builds (target
// version, nesting budget, mode). `ParsedPython` owns everything a parse
// produced: the arena that holds the tree and a copy of the source text (so
// every name in the tree may point into the source), the token list, the
// errors and the notes on syntax newer than the target version.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "python_ast/nodes.hpp"
#include "python_parser/mode.hpp"
#include "python_parser/parse_error.hpp"
#include "python_parser/token.hpp"
#include "text_size/text_size.hpp"

namespace vesk::python_parser {

// Bits 0..7 target major, 8..15 target minor, 16..31 nesting budget,
// 32..39 mode.
struct ParseOptions {
  uint64_t bits = 0;

  static constexpr ParseOptions make(Mode mode, uint8_t major = 3, uint8_t minor = 10, uint16_t budget = 202) {
    return ParseOptions{uint64_t{major} | (uint64_t{minor} << 8) | (uint64_t{budget} << 16) |
                        (uint64_t{static_cast<uint8_t>(mode)} << 32)};
  }
  constexpr uint8_t target_major() const { return static_cast<uint8_t>(bits); }
  constexpr uint8_t target_minor() const { return static_cast<uint8_t>(bits >> 8); }
  constexpr uint16_t nesting_budget() const { return static_cast<uint16_t>(bits >> 16); }
  constexpr Mode mode() const { return static_cast<Mode>(static_cast<uint8_t>(bits >> 32)); }
  // Whether the target version is before major.minor.
  constexpr bool target_before(uint8_t major, uint8_t minor) const {
    return target_major() < major || (target_major() == major && target_minor() < minor);
  }
};

// Every caller of the system: target 3.10, budget 202.
inline constexpr ParseOptions kExpressionOptions = ParseOptions::make(Mode::Expression);
inline constexpr ParseOptions kModuleOptions = ParseOptions::make(Mode::Module);
static_assert(kExpressionOptions.bits == 0x1'00CA'0A03ull);

// A source given in three pieces: a wrapper's prefix, the text it wraps
// and the wrapper's suffix. The parse sees their concatenation, which it
// copies once, straight into the tree's arena.
struct SourcePieces {
  std::string_view prefix;
  std::string_view text;
  std::string_view suffix;

  size_t size() const { return prefix.size() + text.size() + suffix.size(); }
};

// One use of syntax that the target version lacks. Never an error.
struct TargetVersionNote {
  uint8_t kind = 0;     // 0..19
  uint8_t payload = 0;  // for the kinds that have one (3, 5, 16)
  std::string text;     // kind 6 only: what the decorator part is
  TextRange range;
  uint8_t target_major = 3;
  uint8_t target_minor = 10;

  friend bool operator==(const TargetVersionNote&, const TargetVersionNote&) = default;
};

// What one parse returns. Move-only; the tree lives in `arena`.
struct ParsedPython {
  std::unique_ptr<python_ast::Arena> arena;
  std::string_view source;  // the arena's copy of the parsed text
  python_ast::PythonModule syntax;
  PythonTokens tokens;
  std::vector<PythonParseError> errors;
  std::vector<TargetVersionNote> version_notes;

  // The expression form (expression modes) or the statement list (module
  // modes); null for the other form.
  const python_ast::ModExpression* expression() const { return std::get_if<python_ast::ModExpression>(&syntax.node); }
  const python_ast::ModModule* module() const { return std::get_if<python_ast::ModModule>(&syntax.node); }
};

}  // namespace vesk::python_parser
