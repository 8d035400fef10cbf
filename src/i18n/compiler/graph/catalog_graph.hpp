// The catalog graph: every catalog of a compile (a definition), the
// packages, the owner of every public message and the fallback map, built
// once per compile with the project-wide checks; and the queries the
// compile runs on it (owner sources, missing-type warnings, public outputs,
// format operations).
//
// The graph also keeps, for the one compile that owns it, the lookup
// indexes (so a selection is one lookup, not a scan of every catalog) and
// the memo of the reference walks (interfaces, term parameters, fallback
// closures), with counters of the work done that tests read. The memo only
// ever holds completed results, so no answer depends on it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/artifact/records.hpp"
#include "i18n/compiler/checked_catalog.hpp"
#include "i18n/compiler/compile_request.hpp"
#include "i18n/compiler/graph/definition_table.hpp"
#include "i18n/compiler/param_declarations.hpp"
#include "i18n/compiler/pattern_walk.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::i18n {

// One catalog as the graph holds it: the spec's fields (a linked catalog's
// `source` is its diagnostic layout) and the shared parsed catalog.
struct CatalogDefinition : CatalogSpec {
  std::shared_ptr<const CheckedCatalog> checked_catalog;
};

// A public message's value (no attribute) or one of its attributes; ordered
// by message, then no attribute first, then attribute.
using PublicOutput = OutputFrame;

using FallbackMap = std::map<std::string, std::vector<std::string>, std::less<>>;

// Variable name (without "$") to its metadata, in byte order.
using Interface = std::map<std::string, ParameterMetadata, std::less<>>;
// Variable name to type name.
using Contract = TextMap;

// Lookups built once per graph. Keys join their parts with NUL bytes.
// A message or output of one package and locale, as views of the graph's
// definitions and trees (which outlive its indexes).
struct DefinitionIndexes {
  // package NUL locale -> definitions, in list order.
  support::TextMap<std::vector<size_t>> by_package_locale;
  // (package, locale, message) -> the selected definition.
  DefinitionTable best_package_message;
  // (package, locale, output) -> the selected definition among those with
  // the output's pattern.
  DefinitionTable best_package_output;
  // Output key -> the output's number: its place in the graph's public
  // outputs.
  support::TextMap<size_t> output_numbers;
  // Locale -> its row of `best_public_output`.
  std::map<std::string, size_t, std::less<>> locale_rows;
  // Per locale row, per output number: the selected definition, whatever
  // the package, or kNoDefinition.
  std::vector<std::vector<size_t>> best_public_output;
  // The same rows' patterns: the selected definition's pattern of the output.
  std::vector<std::vector<const fluent::Pattern*>> best_public_pattern;
  // locale NUL output key -> the selected definition, whatever the package,
  // for outputs that are not public (references may still name them).
  support::TextMap<size_t> best_locale_output;
};

inline constexpr size_t kNoDefinition = static_cast<size_t>(-1);

// What one owner-source message gives every output of it, worked out on
// its first output: its `@param` declarations (read and found used) and,
// when a variable goes undeclared, the first reference to each variable.
struct MessageMemo {
  ParamDeclarations declarations;
  std::optional<FirstVariableSpans> first_spans;
};

// What the memoised walks keep; filled as queries run.
struct GraphMemo {
  std::unordered_map<const fluent::Message*, MessageMemo> messages;
  std::unordered_map<PublicOutput, Interface, OutputFrameHash> interfaces;  // completed outputs
  std::unordered_map<PublicOutput, Contract, OutputFrameHash> contracts;    // of completed outputs
  std::map<std::pair<size_t, std::string>, Interface> term_params;  // (definition, term)
  std::map<std::string, std::vector<std::string>, std::less<>> fallback_chains;  // locale, then its closure
};

// Work done, for tests that show it grows linearly.
struct GraphCounters {
  uint64_t interface_expansions = 0;  // outputs and terms expanded (memo misses)
  uint64_t definitions_examined = 0;  // definitions looked at by selections
  uint64_t candidate_steps = 0;       // outputs and terms visited by candidates
  uint64_t slot_expansions = 0;       // outputs expanded by Slot counts
  uint64_t fallback_steps = 0;        // (locale, output) pairs the bundle search visited
  uint64_t message_reads = 0;         // owner-source messages whose @param lines were read and checked
  uint64_t variable_span_walks = 0;   // messages walked for the first reference of each variable
};

struct CatalogGraph {
  std::vector<CatalogDefinition> definitions;
  std::map<std::string, PackageSpec, std::less<>> packages;
  std::map<std::string, std::string, std::less<>> owners;  // message id -> package
  FallbackMap fallbacks;
  // `collect_public_outputs` once the graph is built: the link order.
  std::vector<PublicOutput> public_outputs;
  DefinitionIndexes indexes;
  // Per compile; queries on a const graph fill them.
  mutable GraphMemo memo;
  mutable GraphCounters counters;
};

// Takes over `definitions`; the request gives packages and fallbacks.
std::variant<CatalogGraph, I18nError> build_catalog_graph(const CompileRequest& request,
                                                          std::vector<CatalogDefinition> definitions);

// The definition that defines `message` for the package in the locale with
// the greatest (precedence, layer, path), a full tie to the later one.
std::optional<size_t> select_definition(const CatalogGraph& graph, std::string_view message,
                                        std::string_view package, std::string_view locale);

std::variant<size_t, I18nError> check_owner_source_message(const CatalogGraph& graph, std::string_view message);

// "zarvo.i18n.missing-param-type" warnings, sorted by path, start, message id.
std::variant<std::vector<CompilerDiagnostic>, I18nError> collect_missing_type_diagnostics(const CatalogGraph& graph);

std::vector<PublicOutput> collect_public_outputs(const CatalogGraph& graph);

// `kind` is compared exactly: "datetime" always fails, "number" needs a
// known profile, anything else passes.
std::optional<I18nError> check_format_operation(const ProfileMap<NumberProfile>& number_profiles,
                                                std::string_view kind, const std::optional<std::string>& profile);

// The first reference to variable `name` in the value, then in each
// attribute: the span of its name.
std::optional<Span> first_message_variable_span(const fluent::Message& message, std::string_view name);

// Whether two definitions order a < b under selection (precedence, layer,
// path; the list position breaks a full tie).
bool selection_less(const CatalogGraph& graph, size_t a, size_t b);

}  // namespace zarvo::i18n
