// Small operations on public outputs: the id text, the pattern and span in a
// catalog, the owner-source definition, and the internal ids of messages and
// private terms in the runtime text.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "i18n/compiler/graph/catalog_graph.hpp"

namespace zarvo::i18n {

// "title" or "title.tooltip".
std::string output_id_text(const PublicOutput& output);

const fluent::Pattern* find_output_pattern(const CheckedCatalog& catalog, const PublicOutput& output);
// The attribute's identifier when the message has it, else the message's.
Span output_definition_span(const CheckedCatalog& catalog, const PublicOutput& output);

// The owner's source-locale definition holding the output's pattern.
std::variant<size_t, I18nError> check_owner_source_output(const CatalogGraph& graph, const PublicOutput& output);

// "zarvo-" and 20 hex digits of SHA-256("v1" NUL locale NUL output NUL
// package NUL layer NUL path).
std::string message_internal_id(std::string_view bundle_locale, const PublicOutput& output,
                                const CatalogDefinition& definition);
// "zarvo-term-" and 20 hex digits of SHA-256("v1-term" NUL locale NUL term
// NUL package NUL layer NUL path); `term` without its hyphen.
std::string term_internal_id(std::string_view bundle_locale, std::string_view term,
                             const CatalogDefinition& definition);
// The same ids appended to `out`.
void append_message_internal_id(std::string& out, std::string_view bundle_locale, const PublicOutput& output,
                                const CatalogDefinition& definition);
void append_term_internal_id(std::string& out, std::string_view bundle_locale, std::string_view term,
                             const CatalogDefinition& definition);

// The errors every reference walk shares (code and message only).
I18nError public_cycle_error(const PublicOutput& output);
I18nError term_cycle_error(std::string_view term);  // without its hyphen
I18nError unknown_public_message_error(std::string_view message);

}  // namespace zarvo::i18n
