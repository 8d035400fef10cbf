/*
 * Describes the request's JSON as tables that tie each key to a struct member, and reads a request
 * through them. The tables build on one another from the bottom up, so each must stay below those
 * it uses: texts, then packages, catalogs and link units, then the whole request. The rest makes
 * catalog specs and the identity text under which the parse cache stores a catalog.
 */
#include "i18n/compiler/compile_request.hpp"

#include "i18n/artifact/json_fields.hpp"

namespace zarvo::i18n {

namespace {

using namespace json_fields;

const JsonValueDescription kI32 = signed32();
const JsonValueDescription kLevel = enum_description<MissingParamType>(kMissingParamLevels);
const JsonValueDescription kTexts = sequence_of<std::vector<std::string>>(kText);
const JsonValueDescription kFallbacks = map_of<decltype(CompileRequest::fallbacks)>(kTexts);

using PS = PackageSpec;
// The quoted names are what hosts send: renaming a C++ member changes nothing for them, changing a
// string does.
const JsonFieldDescription kPackageFields[] = {
    {"name", &kText, kReq, member_of<PS, &PS::name>},
    {"source_locale", &kText, kReq, member_of<PS, &PS::source_locale>},
    {"exports", &kTexts, kDef, member_of<PS, &PS::exports>},
};
const JsonValueDescription kPackage = record("PackageSpec", kPackageFields, false);
const JsonValueDescription kPackages = sequence_of<std::vector<PS>>(kPackage);

using CS = CatalogSpec;
// The definition and position indexes have no row, since they are derived in memory and not sent.
const JsonFieldDescription kCatalogFields[] = {
    {"path", &kText, kReq, member_of<CS, &CS::path>},
    {"package", &kText, kReq, member_of<CS, &CS::package>},
    {"layer", &kText, kReq, member_of<CS, &CS::layer>},
    {"precedence", &kI32, kReq, member_of<CS, &CS::precedence>},
    {"locale", &kText, kReq, member_of<CS, &CS::locale>},
    {"source", &kText, kReq, member_of<CS, &CS::source>},
    {"missing_param_type", &kLevel, kDef, member_of<CS, &CS::missing_param_type>},
};
const JsonValueDescription kCatalog = record("CatalogSpec", kCatalogFields, false);
const JsonValueDescription kCatalogs = sequence_of<std::vector<CS>>(kCatalog);

using LU = LinkUnitInput;
const JsonFieldDescription kLinkUnitFields[] = {
    {"artifact_json", &kText, kReq, member_of<LU, &LU::artifact_json>},
    {"layer", &kText, kReq, member_of<LU, &LU::layer>},
    {"precedence", &kI32, kReq, member_of<LU, &LU::precedence>},
};
const JsonValueDescription kLinkUnit = record("LinkUnitInput", kLinkUnitFields, false);
const JsonValueDescription kLinkUnits = sequence_of<std::vector<LU>>(kLinkUnit);

using CR = CompileRequest;
// A new request field needs a row here to be read at all, besides its place in the key.
const JsonFieldDescription kRequestFields[] = {
    {"schema_version", &kU32, kReq, member_of<CR, &CR::schema_version>},
    {"active_locales", &kTexts, kReq, member_of<CR, &CR::active_locales>},
    {"fallbacks", &kFallbacks, kDef, member_of<CR, &CR::fallbacks>},
    {"packages", &kPackages, kReq, member_of<CR, &CR::packages>},
    {"catalogs", &kCatalogs, kReq, member_of<CR, &CR::catalogs>},
    {"link_units", &kLinkUnits, kDef, member_of<CR, &CR::link_units>},
    {"formats", &format_registry_description(), kDef, member_of<CR, &CR::formats>},
};
const JsonValueDescription kRequest = record("CompileRequest", kRequestFields, false);

}  // namespace

std::variant<CompileRequest, support::JsonFailure> read_compile_request(std::string_view request_json) {
  CompileRequest request;
  auto read = support::read_json(request_json, kRequest, &request);
  if (auto* failure = std::get_if<support::JsonFailure>(&read)) return std::move(*failure);
  // Waits until the whole read succeeded, so a refused request costs no indexing.
  for (auto& catalog : request.catalogs) catalog.positions = std::make_shared<const PositionIndex>(catalog.source);
  return request;
}

const support::JsonValueDescription& package_specs_description() { return kPackages; }

const support::JsonValueDescription& missing_param_type_description() { return kLevel; }

CatalogSpec make_catalog_spec(std::string path, std::string source) {
  CatalogSpec catalog;
  catalog.path = std::move(path);
  catalog.source = std::move(source);
  // Must index `catalog.source`: the parameter was moved from on the line above.
  catalog.positions = std::make_shared<const PositionIndex>(catalog.source);
  return catalog;
}

// Leaves out the source and `missing_param_type`. An edited source therefore finds its old cache
// entry and counts as invalidated, not evicted, and a changed level alone still reuses the parse.
std::string catalog_identity_text(const CatalogSpec& catalog) {
  std::string text = "v1";
  for (std::string_view part : {std::string_view(catalog.package), std::string_view(catalog.layer)}) {
    // Appended as a char, because the literal "\0" would add nothing. Package app, layer base,
    // precedence -1, locale en and path a give v1, app, base, -1, en, a with a NUL between
    // neighbours.
    text += '\0';
    text += part;
  }
  text += '\0';
  text += std::to_string(catalog.precedence);
  for (std::string_view part : {std::string_view(catalog.locale), std::string_view(catalog.path)}) {
    text += '\0';
    text += part;
  }
  return text;
}

}  // namespace zarvo::i18n
