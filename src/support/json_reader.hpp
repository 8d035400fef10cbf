// The strict JSON reader of the catalog side: one JSON text read straight
// into typed records by declarative descriptions, with RapidJSON's SAX
// reader underneath (iterative, numbers as raw text, UTF-8 validated, no
// text after the value). Nothing builds an intermediate document.
//
// A description says, per value, what it must be: a record (fields in
// declared order, each required, optional or defaulted, and a policy for
// unknown keys), a map of named values (the last value of a key wins), an
// enumeration (a string, or an object whose one key is a value and whose
// value is null), a string or an integer. Records read from an object or an
// array (elements in field order). Errors come in document order with fixed
// texts, then " at line {} column {}" (1-based; the column counts the bytes
// of the line up to the last byte consumed):
//   missing field `x` / duplicate field `x`
//   unknown field `x`, expected `a` | `a` or `b` | one of `a`, `b`, `c`
//   unknown field `x`, there are no fields
//   unknown variant `x`, expected ...
//   invalid length N, expected struct X with M elements
//   invalid type: <found>, expected <what>
//   invalid value: <found>, expected <what>
//   recursion limit exceeded (past 127 nested containers)
// Syntax errors carry RapidJSON's own wording.
//
// A value whose shape depends on its content (a tagged tree) is kept as
// read: a `JsonNode` with the offset where it ends, for its own reader to
// interpret and to place its errors with `json_failure_at`.
//
// Targets are written through small functions of the description that get
// the parent object as a `void*`, so one reader serves every record type.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/json_text.hpp"

namespace zarvo::support {

inline constexpr uint32_t kJsonMaxDepth = 127;

struct JsonValueDescription;

enum class JsonPresence : uint8_t { kRequired, kOptional, kDefaulted };

struct JsonFieldDescription {
  std::string_view key;
  const JsonValueDescription* value;
  JsonPresence presence;
  // The child object to read into, made inside `parent` (for an optional
  // field: emplaced when a non-null value arrives).
  void* (*child)(void* parent);
};

enum class JsonKind : uint8_t { kRecord, kMap, kSequence, kEnum, kString, kBool, kI32, kU32, kU64, kNode };

// One JSON value as read (targets of kNode descriptions).
struct JsonNode {
  enum class Type : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  std::string text;               // a string's value, or a number as written
  std::vector<std::string> keys;  // objects: the member names, in order
  std::vector<JsonNode> items;    // array elements, or object member values
  size_t end = 0;                 // offset in the text just past the value
};

struct JsonValueDescription {
  JsonKind kind = JsonKind::kString;
  std::string_view name;                        // record name, for "struct X"
  std::span<const JsonFieldDescription> fields{};  // records
  bool skip_unknown = false;                    // records: skip unknown keys (else refuse)
  // Records in array form: every element must be there (null for an absent
  // optional); otherwise the array may end before optional or defaulted
  // fields.
  bool array_needs_every_field = false;
  const JsonValueDescription* element = nullptr;  // maps and sequences: the value description
  // Maps: the value object for a key, reset when the key repeats.
  void* (*entry)(void* map, std::string key) = nullptr;
  // Sequences: a new element at the end.
  void* (*append)(void* list) = nullptr;
  std::span<const std::string_view> variants{};   // enumerations
  // Scalars: store the value read into the target.
  void (*set_enum)(void* target, size_t variant) = nullptr;
  void (*set_string)(void* target, std::string value) = nullptr;
  void (*set_integer)(void* target, int64_t value) = nullptr;  // i32 and u32
  void (*set_unsigned)(void* target, uint64_t value) = nullptr;
  void (*set_bool)(void* target, bool value) = nullptr;
};

// Reads `text` as one value of `description` into `target`.
std::variant<std::monostate, JsonFailure> read_json(std::string_view text, const JsonValueDescription& description,
                                                    void* target);

// A failure with `description` placed after `consumed` bytes of `text`,
// as the reader places its own.
JsonFailure json_failure_at(std::string_view text, size_t consumed, std::string description);

// The expected list of names: `a`, `a` or `b`, one of `a`, `b`, `c`.
std::string expected_list(std::span<const std::string_view> names);

}  // namespace zarvo::support
