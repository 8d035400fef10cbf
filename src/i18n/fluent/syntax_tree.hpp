// The Fluent syntax tree. Every text is a SourceSlice; identifier slices
// hold the name only (a variable's `$`, a term's `-` and a string literal's
// opening quote stand at `start - 1`), literal slices hold the raw text with
// escapes undecoded. Nesting is bounded by the parser (kMaxNesting), so the
// recursive types below never get deeper than that. A parsed tree's lists
// and boxed nodes live in its SourceStore's arena (node_arena.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "i18n/fluent/node_arena.hpp"
#include "i18n/fluent/parse_error.hpp"
#include "i18n/fluent/source_slice.hpp"

namespace zarvo::i18n::fluent {

struct Identifier {
  SourceSlice name;
};

struct Expression;
struct CallArguments;

struct InlineExpression {
  enum class Kind : uint8_t {
    kStringLiteral,
    kNumberLiteral,
    kFunctionReference,
    kMessageReference,
    kTermReference,
    kVariableReference,
    kPlaceable,
  };
  Kind kind = Kind::kStringLiteral;
  // The literal's raw value, or the id's name.
  SourceSlice value;
  // Message and term references.
  std::optional<Identifier> attribute;
  // Function references (always) and term references (when called).
  NodePtr<CallArguments> arguments;
  // Placeable.
  NodePtr<Expression> expression;
};

struct NamedArgument {
  Identifier name;
  InlineExpression value;
};

struct CallArguments {
  NodeList<InlineExpression> positional;
  NodeList<NamedArgument> named;
};

struct Pattern;

struct VariantKey {
  bool is_number = false;  // NumberLiteral, else Identifier
  SourceSlice value;
};

struct PatternElement {
  bool is_text = true;
  SourceSlice text;                        // text element
  NodePtr<Expression> expression;  // placeable
};

struct Pattern {
  NodeList<PatternElement> elements;
};

struct Variant {
  VariantKey key;
  Pattern value;
  bool is_default = false;
};

// An inline expression, or a select when `variants` is not empty.
struct Expression {
  InlineExpression inline_expression;  // the selector of a select
  NodeList<Variant> variants;
  bool is_select() const { return !variants.empty(); }
};

struct Attribute {
  Identifier id;
  Pattern value;
};

struct Comment {
  std::vector<SourceSlice> content;  // one slice per line
};

struct Message {
  Identifier id;
  std::optional<Pattern> value;
  NodeList<Attribute> attributes;
  std::optional<Comment> comment;
};

struct Term {
  Identifier id;
  Pattern value;
  NodeList<Attribute> attributes;
  std::optional<Comment> comment;
};

struct StandaloneComment {
  uint8_t level = 1;  // 1 "#", 2 "##" (group), 3 "###" (resource)
  Comment comment;
};

struct Junk {
  SourceSlice content;
  size_t error_index = 0;  // into Resource::errors
};

using Entry = std::variant<Message, Term, StandaloneComment, Junk>;

struct Resource {
  SourceStore sources;  // first: the nodes live in its arena
  std::vector<Entry> entries;      // source order, Junk included
  std::vector<ParseError> errors;  // source order
};

}  // namespace zarvo::i18n::fluent
