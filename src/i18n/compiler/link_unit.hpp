// Link units: one package's catalogs shipped precompiled (their checked
// trees, source digests and diagnostic layouts, never their source text),
// written after a compile and accepted back by a later one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/compiler/checked_catalog.hpp"
#include "i18n/compiler/compile_request.hpp"

namespace zarvo::i18n {

struct LinkCatalog {
  std::string path;
  std::string package;
  std::string locale;
  std::string source_digest;
  std::string diagnostic_layout;
  MissingParamType missing_param_type = MissingParamType::kWarning;
  // The checked content ("parsed"): digest, messages and terms.
  std::shared_ptr<const CheckedCatalog> parsed;
};

struct LinkUnit {
  uint32_t schema_version = 1;
  std::string compiler_version;
  std::string revision;
  std::vector<PackageSpec> packages;
  std::vector<LinkCatalog> catalogs;
};

// The source with every character replaced by one of the same UTF-8 length
// (blank, U+00E9, U+20AC, U+10000); CR and LF stay.
std::string diagnostic_layout(std::string_view source);

// Indexes of `catalogs` in link-unit order: by identity text, stably.
std::vector<size_t> link_catalog_order(const std::vector<CatalogSpec>& catalogs);

// The link catalog of one request catalog and the checked form its compile
// used.
LinkCatalog make_link_catalog(const CatalogSpec& catalog, std::shared_ptr<const CheckedCatalog> checked);

// SHA-256 of ["0.1.0",packages,catalogs]; I18N_LINK_UNIT_JSON when a tree
// nests past what a reader accepts.
std::variant<std::string, I18nError> link_unit_revision(const std::vector<PackageSpec>& packages,
                                                        const std::vector<LinkCatalog>& catalogs);
// The unit as compact JSON, or I18N_LINK_UNIT_JSON as above.
std::variant<std::string, I18nError> write_link_unit(const LinkUnit& unit);

// Reads and checks one unit, in order: the text (I18N_LINK_UNIT_JSON, also
// for trees the Fluent parser could not have produced), schema, compiler,
// revision, then per catalog the digests, message ids, term ids and the
// bidi check of its compiled text.
std::variant<LinkUnit, I18nError> accept_link_unit(std::string_view artifact_json);

}  // namespace zarvo::i18n
