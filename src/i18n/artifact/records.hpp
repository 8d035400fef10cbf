// The records of a compiled artifact: the manifest with its parameter
// interface, source maps, compile statistics and compiler diagnostics, and
// the artifact itself (`CompileResult`). Writers append compact JSON in one
// pass (revisions hash these bytes); readers follow the record reading rules
// (object or array form, unknown keys skipped, every array element present).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"
#include "i18n/artifact/pooled_text.hpp"
#include "support/json_reader.hpp"

namespace zarvo::i18n {

using TextMap = std::map<std::string, std::string, std::less<>>;

struct ParameterDeclarationMetadata {
  std::string path;
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t line = 0;
  uint64_t column = 0;
  std::optional<std::string> description;
  bool annotated = false;
  bool operator==(const ParameterDeclarationMetadata&) const = default;
};

struct ParameterMetadata {
  std::string type_name;
  bool direct = false;
  std::vector<ParameterDeclarationMetadata> declarations;
  bool operator==(const ParameterMetadata&) const = default;
};

using ParameterMap = std::map<std::string, ParameterMetadata, std::less<>>;

// A map that the records holding the same one share (an output's manifest
// entries in every locale hold one contract and one interface): read as the
// map itself, compared by value, copied on its first change while shared.
// Changes are made before the records are shared between threads.
template <typename Map>
class SharedMap {
 public:
  using key_type = typename Map::key_type;
  using mapped_type = typename Map::mapped_type;
  using value_type = typename Map::value_type;
  using const_iterator = typename Map::const_iterator;

  SharedMap() = default;
  explicit SharedMap(Map map) : map_(std::make_shared<Map>(std::move(map))) {}
  SharedMap& operator=(Map map) {
    map_ = std::make_shared<Map>(std::move(map));
    return *this;
  }

  const Map& get() const { return map_ != nullptr ? *map_ : empty_map(); }
  // The same for every record sharing this map (null when it holds none).
  const void* identity() const { return map_.get(); }
  operator const Map&() const { return get(); }  // NOLINT: read as the map
  // The map to change, no longer shared with any other record.
  Map& edit() {
    if (map_ == nullptr || map_.use_count() > 1) map_ = std::make_shared<Map>(get());
    return *map_;
  }

  const_iterator begin() const { return get().begin(); }
  const_iterator end() const { return get().end(); }
  size_t size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  template <typename Key>
  const_iterator find(const Key& key) const {
    return get().find(key);
  }
  mapped_type& operator[](const key_type& key) { return edit()[key]; }
  void clear() { edit().clear(); }
  bool operator==(const SharedMap& other) const { return get() == other.get(); }

 private:
  static const Map& empty_map() {
    static const Map kEmpty;
    return kEmpty;
  }
  std::shared_ptr<Map> map_;  // only ever changed through edit()
};

struct ManifestEntry {
  std::string owner;
  std::string owner_source_locale;
  std::string definition_path;
  uint64_t definition_start = 0;
  uint64_t definition_end = 0;
  uint64_t definition_line = 0;
  uint64_t definition_column = 0;
  std::string bundle_locale;
  PooledText internal_id;  // usually a span of the ids the compile pooled
  SharedMap<TextMap> contract;
  SharedMap<ParameterMap> interface;
  std::string selected_layer;
  std::string selected_path;
  bool operator==(const ManifestEntry&) const = default;
};

// locale → output name → entry
using Manifest = std::map<std::string, std::map<std::string, ManifestEntry, std::less<>>, std::less<>>;

struct SourceMapEntry {
  std::string output;
  PooledText internal_id;  // usually a span of the ids the compile pooled
  std::string authored_path;
  uint64_t authored_start = 0;
  uint64_t authored_end = 0;
  uint64_t authored_line = 0;
  uint64_t authored_column = 0;
  std::string generated_locale;
  uint64_t generated_start = 0;
  uint64_t generated_end = 0;
  uint64_t generated_line = 0;
  uint64_t generated_column = 0;
  std::string kind;
  std::optional<std::string> detail;
  bool operator==(const SourceMapEntry&) const = default;
};

struct CompilerDiagnostic {
  std::string code;
  std::string severity;
  std::string message;
  std::string path;
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t line = 0;
  uint64_t column = 0;
  std::string message_id;
  bool operator==(const CompilerDiagnostic&) const = default;
};

struct CompileStats {
  uint64_t parsed_catalogs = 0;
  uint64_t reused_catalogs = 0;
  uint64_t invalidated_catalogs = 0;
  uint64_t evicted_catalogs = 0;
  uint64_t linked_outputs = 0;
  bool operator==(const CompileStats&) const = default;
};

struct CompileResult {
  uint32_t schema_version = 0;
  std::string compiler_version;
  std::string revision;
  TextMap artifacts;
  Manifest manifest;
  std::vector<SourceMapEntry> source_maps;
  CompileStats stats;
  FormatRegistrySpec formats;
  std::string formats_revision;
  std::vector<CompilerDiagnostic> diagnostics;
};

void write_text_map(const TextMap& map, std::string& out);
void write_manifest_entries(const Manifest& manifest, std::string& out);
void write_source_map_entries(const std::vector<SourceMapEntry>& entries, std::string& out);
void write_compiler_diagnostics(const std::vector<CompilerDiagnostic>& entries, std::string& out);
void write_compile_stats(const CompileStats& stats, std::string& out);
// The ten members in order, `stats` with its five keys.
void write_compile_result(const CompileResult& result, std::string& out);

// The seven values the artifact revision hashes.
std::string write_revision_input(std::string_view compiler_version, const TextMap& artifacts, const Manifest& manifest,
                                 const std::vector<SourceMapEntry>& source_maps,
                                 const std::vector<CompilerDiagnostic>& diagnostics, const FormatRegistrySpec& formats,
                                 std::string_view formats_revision);
// The SHA-256 of those bytes as hex, without holding the whole text at once.
std::string revision_digest_hex(std::string_view compiler_version, const TextMap& artifacts, const Manifest& manifest,
                                const std::vector<SourceMapEntry>& source_maps,
                                const std::vector<CompilerDiagnostic>& diagnostics, const FormatRegistrySpec& formats,
                                std::string_view formats_revision);

// Where the `stats` value sits in a written artifact text: the revision
// leaves the stats out, so the same artifact with other stats differs only
// in these bytes.
struct StatsPlacement {
  size_t begin = 0;
  size_t end = 0;
};

// Fills `revision` from the content and writes the artifact: the values the
// revision hashes are written once and serve both. `stats_at`, when given,
// receives the place of the stats value.
std::string write_compile_result_with_revision(CompileResult& result, StatsPlacement* stats_at = nullptr);

// Fills `formats_revision` and `revision` from the content, then writes the
// artifact; a registry that does not validate gives its error.
std::variant<std::string, I18nError> write_sealed_compile_result(CompileResult result);

std::variant<CompileResult, support::JsonFailure> read_compile_result(std::string_view text);
std::variant<Manifest, support::JsonFailure> read_manifest(std::string_view text);

}  // namespace zarvo::i18n
