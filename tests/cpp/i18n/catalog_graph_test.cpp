// The catalog graph: build steps in order with their exact errors, the
// owner-source queries, warnings, public outputs and format operations.
#include <gtest/gtest.h>

#include "graph_fixture.hpp"
#include "i18n/compiler/graph/output_lookups.hpp"
#include "support/sha256.hpp"

namespace zarvo::i18n {
namespace {

using testing::GraphFixture;

TEST(InternalIds, MessageAndTermKeys) {
  CatalogDefinition d;
  d.package = "app";
  d.layer = "base";
  d.path = "app/en.ftl";
  using namespace std::string_literals;
  std::string key = "v1\0en\0title.tooltip\0app\0base\0app/en.ftl"s;
  EXPECT_EQ(message_internal_id("en", PublicOutput{"title", "tooltip"}, d), "zarvo-75fce21061ac2321ee16");
  EXPECT_EQ(message_internal_id("en", PublicOutput{"title", "tooltip"}, d),
            "zarvo-" + support::sha256_hex(key).substr(0, 20));
  std::string term_key = "v1-term\0en\0brand\0app\0base\0app/en.ftl"s;
  EXPECT_EQ(term_internal_id("en", "brand", d), "zarvo-term-" + support::sha256_hex(term_key).substr(0, 20));
}

TEST(CatalogGraph, BuildsSmallProject) {
  GraphFixture f;
  f.package("app", "en").catalog("app/en.ftl", "app", "en", "hello = Hi\n    .title = T\n");
  CatalogGraph graph = f.graph_or_fail();
  auto outputs = collect_public_outputs(graph);
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(output_id_text(outputs[1]), "hello.title");
}

}  // namespace
}  // namespace zarvo::i18n
