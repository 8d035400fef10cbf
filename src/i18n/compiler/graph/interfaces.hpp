// Typed parameter interfaces: what each public output needs, from its owner
// source and, with `direct` false, from the messages and private terms it
// reaches. One variable has one type along every path.
//
// The walk runs on an explicit stack; completed interfaces are memoised per
// output and term parameters per (term, catalog) in the graph, so a diamond
// of references costs one expansion per node.
#pragma once

#include <string_view>
#include <variant>

#include "i18n/compiler/graph/catalog_graph.hpp"

namespace zarvo::i18n {

// The interface of `output`, expanded on top of `path` (left as it was on
// success).
std::variant<Interface, I18nError> check_owner_source_params(const CatalogGraph& graph, const PublicOutput& output,
                                                             ReferencePath& path);
// What term `term` of definition `definition` contributes, expanded on
// behalf of message `message` (which locates its errors).
std::variant<Interface, I18nError> collect_term_parameters(const CatalogGraph& graph, size_t definition,
                                                           std::string_view term, ReferencePath& path,
                                                           std::string_view message);

// Adds `metadata` under `name`: same type merges (`direct` ORed,
// declarations sorted and deduplicated), another type is
// I18N_TRANSITIVE_TYPE_CONFLICT at `message` in `catalog`.
std::optional<I18nError> merge_transitive_types(Interface& interface, std::string_view name, ParameterMetadata metadata,
                                                const CatalogSpec& catalog, std::string_view message);

std::variant<Interface, I18nError> output_interface(const CatalogGraph& graph, const PublicOutput& output);
Contract interface_contract(const Interface& interface);
std::variant<Contract, I18nError> output_contract(const CatalogGraph& graph, const PublicOutput& output);
// The same, kept in the graph's memo: the contract stays as long as the graph.
std::variant<const Contract*, I18nError> known_output_contract(const CatalogGraph& graph, const PublicOutput& output);
// The output's interface as the graph's memo keeps it (worked out on first
// use); it stays put while the graph lives.
std::variant<const Interface*, I18nError> known_output_interface(const CatalogGraph& graph,
                                                                 const PublicOutput& output);

}  // namespace zarvo::i18n
