// Building blocks of the reader descriptions of the catalog-side records:
// member access for field targets, and the scalar, map and sequence
// descriptions every record uses.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/json_reader.hpp"

namespace zarvo::i18n::json_fields {

using support::JsonFieldDescription;
using support::JsonKind;
using support::JsonPresence;
using support::JsonValueDescription;

template <typename Record, auto Member>
void* member_of(void* parent) {
  return &(static_cast<Record*>(parent)->*Member);
}

template <typename Record, auto Member>
void* emplace_member(void* parent) {
  return &(static_cast<Record*>(parent)->*Member).emplace();
}

// A record read from an object or an array.
inline JsonValueDescription record(std::string_view name, std::span<const JsonFieldDescription> fields,
                                   bool artifact_rules) {
  JsonValueDescription d;
  d.kind = JsonKind::kRecord;
  d.name = name;
  d.fields = fields;
  d.skip_unknown = artifact_rules;
  d.array_needs_every_field = artifact_rules;
  return d;
}

// Field presences, short for the field tables.
inline constexpr JsonPresence kReq = JsonPresence::kRequired;
inline constexpr JsonPresence kOpt = JsonPresence::kOptional;
inline constexpr JsonPresence kDef = JsonPresence::kDefaulted;

// Strings into std::string or std::optional<std::string>.
template <typename Target>
JsonValueDescription text() {
  JsonValueDescription d;
  d.kind = JsonKind::kString;
  d.set_string = [](void* target, std::string value) { *static_cast<Target*>(target) = std::move(value); };
  return d;
}

inline JsonValueDescription unsigned64() {
  JsonValueDescription d;
  d.kind = JsonKind::kU64;
  d.set_unsigned = [](void* target, uint64_t value) { *static_cast<uint64_t*>(target) = value; };
  return d;
}

inline JsonValueDescription unsigned32() {
  JsonValueDescription d;
  d.kind = JsonKind::kU32;
  d.set_integer = [](void* target, int64_t value) { *static_cast<uint32_t*>(target) = static_cast<uint32_t>(value); };
  return d;
}

// A string into std::string, and a u32, as most tables read them. Inline
// variables: each file's own tables, initialised after them, point at them.
inline const JsonValueDescription kText = text<std::string>();
inline const JsonValueDescription kU32 = unsigned32();

inline JsonValueDescription signed32() {
  JsonValueDescription d;
  d.kind = JsonKind::kI32;
  d.set_integer = [](void* target, int64_t value) { *static_cast<int32_t*>(target) = static_cast<int32_t>(value); };
  return d;
}

// One of `variants` (a string, or an object with that one key and null),
// stored as the enumerator of the same position.
template <typename Enum>
JsonValueDescription enum_description(std::span<const std::string_view> variants) {
  JsonValueDescription d;
  d.kind = JsonKind::kEnum;
  d.variants = variants;
  d.set_enum = [](void* target, size_t variant) { *static_cast<Enum*>(target) = static_cast<Enum>(variant); };
  return d;
}

inline JsonValueDescription boolean() {
  JsonValueDescription d;
  d.kind = JsonKind::kBool;
  d.set_bool = [](void* target, bool value) { *static_cast<bool*>(target) = value; };
  return d;
}

// An ordered map from text; a repeated key resets its value.
template <typename Map>
JsonValueDescription map_of(const JsonValueDescription& element) {
  JsonValueDescription d;
  d.kind = JsonKind::kMap;
  d.element = &element;
  d.entry = [](void* map, std::string key) -> void* {
    auto& slot = (*static_cast<Map*>(map))[std::move(key)];
    slot = typename Map::mapped_type{};
    return &slot;
  };
  return d;
}

template <typename List>
JsonValueDescription sequence_of(const JsonValueDescription& element) {
  JsonValueDescription d;
  d.kind = JsonKind::kSequence;
  d.element = &element;
  d.append = [](void* list) -> void* { return &static_cast<List*>(list)->emplace_back(); };
  return d;
}

}  // namespace zarvo::i18n::json_fields
