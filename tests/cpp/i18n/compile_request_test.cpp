// The compile request reader: both record forms, defaults, the refusals
// with their exact descriptions and positions, and the identity text.
#include <gtest/gtest.h>

#include "i18n/compiler/compile_request.hpp"

namespace {

using namespace zarvo::i18n;

CompileRequest read_ok(std::string_view json) {
  auto read = read_compile_request(json);
  if (auto* failure = std::get_if<zarvo::support::JsonFailure>(&read)) {
    ADD_FAILURE() << failure->description << " at " << failure->line << ":" << failure->column;
    return {};
  }
  return std::move(std::get<CompileRequest>(read));
}

// Gives the description and position as one text. "<read>" stands for a successful read, so a case
// that wrongly succeeds shows up as a plain mismatch.
std::string read_error(std::string_view json) {
  auto read = read_compile_request(json);
  auto* failure = std::get_if<zarvo::support::JsonFailure>(&read);
  if (failure == nullptr) return "<read>";
  return failure->description + " at line " + std::to_string(failure->line) + " column " +
         std::to_string(failure->column);
}

std::string with_catalog(std::string_view fields) {
  return R"({"schema_version":1,"active_locales":["en"],"packages":[],"catalogs":[{"path":"a.ftl","package":"p",)"
         R"("layer":"base","precedence":0,"locale":"en","source":"a = b\n")" +
         std::string(fields) + "}]}";
}

TEST(CompileRequest, ArrayFormWithDefaults) {
  // Elements are taken by position. Only the last two, link_units and formats, may be left off;
  // fallbacks needs its {} here, while the object form may omit it.
  CompileRequest request = read_ok(R"([1, ["en"], {}, [], []])");
  EXPECT_EQ(request.schema_version, 1u);
  EXPECT_EQ(request.active_locales, std::vector<std::string>{"en"});
  EXPECT_TRUE(request.fallbacks.empty());
  EXPECT_TRUE(request.packages.empty());
  EXPECT_TRUE(request.catalogs.empty());
  EXPECT_TRUE(request.link_units.empty());
  EXPECT_TRUE(request.formats.number.empty());
}

TEST(CompileRequest, ObjectFormReadsEveryRecord) {
  // Keys come in no fixed order, and records of both forms are mixed within one document. The
  // level is given as {"error":null}, the map form of a variant, and the second package leaves off
  // its exports.
  CompileRequest request = read_ok(
      R"( {"catalogs":[["a.ftl","p","base",-2147483648,"en","x = y\n",{"error":null}]],)"
      R"("packages":[{"exports":["x"],"source_locale":"en","name":"p"},["q","de"]],"schema_version":2,)"
      R"("fallbacks":{"de":["en"],"de":["fr","en"]},"active_locales":["en","de"],)"
      R"("link_units":[["{}","layer",7]],"formats":{"number":{"n":{"input":{"notation":"decimal"}}}}} )");
  EXPECT_EQ(request.schema_version, 2u);  // read; the driver refuses it
  ASSERT_EQ(request.catalogs.size(), 1u);
  const CatalogSpec& catalog = request.catalogs[0];
  // The lowest value that fits; Refusals has 2147483648, one above the highest.
  EXPECT_EQ(catalog.precedence, INT32_MIN);
  EXPECT_EQ(catalog.missing_param_type, MissingParamType::kError);
  ASSERT_NE(catalog.positions, nullptr);
  EXPECT_EQ(catalog.positions->line_column(catalog.source, 6), (LineColumn{2, 1}));
  ASSERT_EQ(request.packages.size(), 2u);
  EXPECT_EQ(request.packages[0].exports, std::vector<std::string>{"x"});
  EXPECT_TRUE(request.packages[1].exports.empty());
  // A repeated fallback key keeps its last value.
  EXPECT_EQ(request.fallbacks.at("de"), (std::vector<std::string>{"fr", "en"}));
  ASSERT_EQ(request.link_units.size(), 1u);
  EXPECT_EQ(request.link_units[0].precedence, 7);
  EXPECT_EQ(request.formats.number.count("n"), 1u);
  EXPECT_EQ(read_ok(with_catalog("")).catalogs[0].missing_param_type, MissingParamType::kWarning);
}

TEST(CompileRequest, Refusals) {
  const std::string level = "expected one of `ignore`, `warning`, `error`";
  // The error field is a fragment to look for, not always the full text. Where a column is given
  // it is that of the last character read: a repeated key is refused at its closing quote, column
  // 20 + 16 = 36, and a short array just before its closing bracket.
  struct Case {
    std::string json;
    std::string error;
  } cases[] = {
      {R"({"schema_version":1,"active_locales":[],"packages":[]})",
       "missing field `catalogs` at line 1 column 53"},
      {R"({"schema_version":1,"schema_version":1})", "duplicate field `schema_version` at line 1 column 36"},
      {R"({"schema_version":1,"version":1})",
       "unknown field `version`, expected one of `schema_version`, `active_locales`, `fallbacks`, `packages`, "
       "`catalogs`, `link_units`, `formats` at line 1 column 29"},
      {with_catalog(R"(,"id":"x")"),
       "unknown field `id`, expected one of `path`, `package`, `layer`, `precedence`, `locale`, `source`, "
       "`missing_param_type` at line 1 column 167"},
      {with_catalog(R"(,"missing_param_type":"ERROR")"), "unknown variant `ERROR`, " + level + " at line 1 column 191"},
      {with_catalog(R"(,"missing_param_type":null)"),
       "invalid type: null, expected a string at line 1 column 188"},
      {R"({"schema_version":1,"active_locales":[],"packages":[],"catalogs":[],"fallbacks":null})",
       "invalid type: null, expected a map at line 1 column 84"},
      {R"([1,["en"],{},[]])", "invalid length 4, expected struct CompileRequest with 7 elements at line 1 column 15"},
      {R"([1,["en"],{},[],[],[],{},1])", "trailing"},
      {R"([1,[],{},[["p"]],[]])", "invalid length 1, expected struct PackageSpec with 3 elements at line 1 column 14"},
      {R"([1,[],{},[],[["a","p","l",2147483648,"en","",null]]])", "i32"},
      {R"([1,[],{},[],[["a","p","l",1.5,"en",""]]])", "i32"},
      {R"([1,[],{},[],[],[["{}","l"]]])", "invalid length 2, expected struct LinkUnitInput with 3 elements"},
      {R"("x")", "expected struct CompileRequest"},
      {R"([1,[],{},[],[],[],{}] {})", "at line 1 column"},
  };
  for (const auto& c : cases) {
    std::string error = read_error(c.json);
    // "trailing" is a marker, not a fragment: such a case only has to be refused, with whatever
    // text.
    if (c.error == "trailing") {
      EXPECT_NE(error, "<read>") << c.json;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.json << "\n  -> " << error;
    }
  }
}

// The parts are version tag, package, layer, precedence, locale and path, joined by NUL
// characters; the source text is not among them.
TEST(CompileRequest, IdentityTextOrdersLayerBeforeLocale) {
  CatalogSpec catalog = make_catalog_spec("a/b.ftl", "");
  catalog.package = "pkg";
  catalog.layer = "base";
  catalog.precedence = -3;
  catalog.locale = "en";
  // The length is needed because a plain literal would end at the first NUL: 20 characters of text
  // and 5 separators make 25. A precedence of 3 could not be written this way, since \03 reads as
  // one octal escape; the minus sign ends the escape.
  EXPECT_EQ(catalog_identity_text(catalog), std::string("v1\0pkg\0base\0-3\0en\0a/b.ftl", 25));
}

}  // namespace
