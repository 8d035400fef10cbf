// String, bytes, f-string and t-string literal records.
//
// A string-like expression holds a value record: one part (`Single`, the
// variant's first alternative) or an implicit concatenation of two or more
// parts (`Concatenated`, the second). Parts keep their decoded content and a
// flag record of their kind (string_flags.hpp). An f-string value may mix
// plain string parts with f-string parts; the other kinds hold parts of their
// own kind only.
//
// A concatenated plain string also keeps a compute-once cell with the joined
// text of its parts. It starts empty, the first reader (text(), the debug
// text) fills it, and every later reader gets the same text. Readers on
// several threads are safe: the first one computes under the arena's lock
// while the others wait for it. Equality never reads it. The cell lives in
// the arena and the record points at it, so every node stays trivially
// copyable; a plain struct copy shares the cell (as it shares the parts),
// a deep copy (copy.hpp) makes its own.
//
// Ownership: as everywhere in the tree, texts are views and children are
// pointers into the tree's arena (see nodes.hpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "python_ast/arena.hpp"
#include "python_ast/node_index.hpp"
#include "python_ast/operators.hpp"
#include "python_ast/string_flags.hpp"
#include "text_size/text_size.hpp"

namespace vesk::python_ast {

struct PythonExpr;

// Node kind 91.
struct StringLiteral {
  TextRange range{};
  NodeIndex node_index{};
  std::string_view value{};  // decoded content
  StringLiteralFlags flags{};
};

// Node kind 92.
struct BytesLiteral {
  TextRange range{};
  NodeIndex node_index{};
  std::span<const uint8_t> value{};  // decoded bytes
  BytesLiteralFlags flags{};
};

// Node kind 62: literal text between replacement fields (decoded).
struct InterpolatedStringLiteralElement {
  TextRange range{};
  NodeIndex node_index{};
  std::string_view value{};
};

// The source of a self-documenting replacement field (`{x = }`): one text
// made of three slices (leading, the expression's source, trailing) and the
// two cut points between them, on character boundaries.
struct DebugText {
  std::string_view text{};
  uint32_t expression_start = 0;  // length of leading
  uint32_t expression_end = 0;    // length of leading + expression

  // Builds the text in `arena` from the three slices.
  static DebugText make(Arena& arena, std::string_view leading, std::string_view expression, std::string_view trailing);

  std::string_view leading() const { return text.substr(0, expression_start); }
  std::string_view expression() const { return text.substr(expression_start, expression_end - expression_start); }
  std::string_view trailing() const { return text.substr(expression_end); }
};

struct InterpolatedStringFormatSpec;

// Node kind 61: one replacement field in braces.
struct InterpolatedElement {
  TextRange range{};
  NodeIndex node_index{};
  PythonExpr* expression = nullptr;  // never null
  std::optional<DebugText> debug_text{};
  ConversionFlag conversion = ConversionFlag::None;
  InterpolatedStringFormatSpec* format_spec = nullptr;  // null when absent
};

// Alternatives: Literal, Interpolation.
using InterpolatedStringElement = std::variant<InterpolatedStringLiteralElement, InterpolatedElement>;

// The part after ":" in a replacement field.
struct InterpolatedStringFormatSpec {
  TextRange range{};
  NodeIndex node_index{};
  NodeList<InterpolatedStringElement> elements{};
};

// Node kind 89.
struct FString {
  TextRange range{};
  NodeIndex node_index{};
  NodeList<InterpolatedStringElement> elements{};
  FStringFlags flags{};
};

// Node kind 90.
struct TString {
  TextRange range{};
  NodeIndex node_index{};
  NodeList<InterpolatedStringElement> elements{};
  TStringFlags flags{};
};

// Alternatives: Literal (a plain string part), FString.
using FStringPart = std::variant<StringLiteral, FString>;

// The compute-once joined text of a concatenated string (see the file
// comment). Copying a cell copies its state; a deep copy into another arena
// copies the cell there and rebinds it.
class JoinedTextCell {
 public:
  explicit JoinedTextCell(Arena& arena) : arena_(&arena) {}
  JoinedTextCell(const JoinedTextCell& other) : arena_(other.arena_) { copy_state(other); }
  JoinedTextCell& operator=(const JoinedTextCell& other) {
    if (this != &other) {
      arena_ = other.arena_;
      copy_state(other);
    }
    return *this;
  }

  bool is_filled() const { return data_.load(std::memory_order_acquire) != nullptr; }
  // The joined text of `parts`, computing and keeping it on first use.
  std::string_view get(NodeList<StringLiteral> parts) const;

  Arena& arena() const { return *arena_; }
  // Points the cell at `arena`, moving a filled text there (single-threaded:
  // used by deep copies while the copy is not yet shared).
  void rebind(Arena& arena);

 private:
  void copy_state(const JoinedTextCell& other) {
    const char* data = other.data_.load(std::memory_order_acquire);
    size_ = data != nullptr ? other.size_ : 0;
    data_.store(data, std::memory_order_release);
  }

  Arena* arena_{};
  mutable uint32_t size_ = 0;                      // written before data_ is published
  mutable std::atomic<const char*> data_{nullptr};  // null while empty
};

// The joined text's cell lives in the arena (see the file comment).
struct ConcatenatedStringLiteral {
  NodeList<StringLiteral> strings{};  // two or more, in source order
  JoinedTextCell* value = nullptr;

  static ConcatenatedStringLiteral make(Arena& arena, NodeList<StringLiteral> strings) {
    return ConcatenatedStringLiteral{strings, arena.make(JoinedTextCell(arena))};
  }
  std::string_view joined() const { return value->get(strings); }
};

// The value records: `inner` is Single (index 0) or Concatenated (index 1).
struct StringLiteralValue {
  std::variant<StringLiteral, ConcatenatedStringLiteral> inner{};

  bool is_concatenated() const { return inner.index() == 1; }
  // The part's value, or the joined text (filled on first use).
  std::string_view text() const;
};

struct BytesLiteralValue {
  std::variant<BytesLiteral, NodeList<BytesLiteral>> inner{};
  bool is_concatenated() const { return inner.index() == 1; }
};

struct FStringValue {
  std::variant<FStringPart, NodeList<FStringPart>> inner{};
  bool is_concatenated() const { return inner.index() == 1; }
};

struct TStringValue {
  std::variant<TString, NodeList<TString>> inner{};
  bool is_concatenated() const { return inner.index() == 1; }
};

// One part of a string-like value, by kind: a plain string part (also the
// Literal parts of an f-string value), a bytes part, an f-string or a
// t-string part.
struct StringPart {
  std::variant<const StringLiteral*, const BytesLiteral*, const FString*, const TString*> part{};

  StringPartKind kind() const { return static_cast<StringPartKind>(part.index()); }
  TextRange range() const;
};

// The token word of a part: quote bits, the kind bit, prefix bits and the
// unclosed bit (the invalid bit of a plain string is dropped).
AnyStringFlags string_part_flags(StringPart part);

// The range of a part's content between its quotes.
TextRange string_part_content_range(StringPart part);

// The parts of each value in source order.
std::vector<StringPart> string_parts(const StringLiteralValue& value);
std::vector<StringPart> string_parts(const BytesLiteralValue& value);
std::vector<StringPart> string_parts(const FStringValue& value);
std::vector<StringPart> string_parts(const TStringValue& value);

}  // namespace vesk::python_ast
