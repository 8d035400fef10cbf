// The compile request: the records a host sends to the catalog compiler,
// read strictly (object or array form, unknown and repeated keys refused,
// no nulls), and the catalog identity text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/compiler/positions.hpp"
#include "support/json_reader.hpp"
#include "support/json_text.hpp"

namespace zarvo::i18n {

enum class MissingParamType : uint8_t { kIgnore, kWarning, kError };
// Their names in the request and in a link unit.
inline constexpr std::string_view kMissingParamLevels[] = {"ignore", "warning", "error"};

struct PackageSpec {
  std::string name;
  std::string source_locale;
  std::vector<std::string> exports;
};

struct CatalogSpec {
  std::string path;
  std::string package;
  std::string layer;
  int32_t precedence = 0;
  std::string locale;
  std::string source;
  MissingParamType missing_param_type = MissingParamType::kWarning;
  // In memory only: entry name (message id, or "-" and term id) to the span
  // of its identifier, filled after parsing.
  DefinitionIndex definition_index;
  // In memory only: the line index of `source`, made once per text.
  std::shared_ptr<const PositionIndex> positions;
};

struct LinkUnitInput {
  std::string artifact_json;
  std::string layer;
  int32_t precedence = 0;
};

// Every value a compile reads from here is hashed by `compile_request_key`
// (compile_memo.hpp), which decides when the last artifact may be reused:
// a field added here must be added there too.
struct CompileRequest {
  uint32_t schema_version = 0;
  std::vector<std::string> active_locales;
  std::map<std::string, std::vector<std::string>, std::less<>> fallbacks;
  std::vector<PackageSpec> packages;
  std::vector<CatalogSpec> catalogs;
  std::vector<LinkUnitInput> link_units;
  FormatRegistrySpec formats;
};

// Reads one request; every catalog gets its position index. A failure is
// the reader's description with " at line {} column {}".
std::variant<CompileRequest, support::JsonFailure> read_compile_request(std::string_view request_json);

// The reader's description of a list of packages (link units carry one).
const support::JsonValueDescription& package_specs_description();
// The reader's description of a MissingParamType.
const support::JsonValueDescription& missing_param_type_description();

// A catalog spec over `path` and `source` with the other fields defaulted
// and its position index made.
CatalogSpec make_catalog_spec(std::string path, std::string source);

// "v1" NUL package NUL layer NUL precedence NUL locale NUL path. Compared
// bytewise; note that it orders the layer before the locale.
std::string catalog_identity_text(const CatalogSpec& catalog);

}  // namespace zarvo::i18n
