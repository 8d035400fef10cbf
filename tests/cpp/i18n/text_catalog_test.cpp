// A plain-text catalog's attribute lookup on a message with many
// attributes: each is found by a binary search over the names in byte
// order, which is not their source order ("a10" sorts before "a2").
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include <fmt/format.h>

#include "i18n/runtime/text_catalog.hpp"

namespace {

using zarvo::i18n::TextCatalog;

TEST(TextCatalogAttributes, EachFoundComparingLogarithmicallyManyNames) {
  for (const uint32_t count : {64u, 4096u}) {
    std::string source = "m = v\n";
    for (uint32_t i = 0; i < count; ++i) source += fmt::format("    .a{} = t{}\n", i, i);
    auto built = TextCatalog::build("en", source, "x.ftl");
    ASSERT_EQ(built.index(), 0u) << std::get<1>(built);
    const TextCatalog& catalog = std::get<0>(built);
    uint64_t compared = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const auto text = catalog.format("m", fmt::format("a{}", i), &compared);
      ASSERT_EQ(text.index(), 0u) << std::get<1>(text);
      EXPECT_EQ(std::get<0>(text), fmt::format("t{}", i));
    }
    for (const char* missing : {"a", "a1x", "zz"}) {
      EXPECT_EQ(std::get<1>(catalog.format("m", std::string(missing), &compared)),
                fmt::format("message \"m\" has no attribute \"{}\"", missing));
    }
    // A binary search compares at most log2(count) + 1 names; a scan
    // compares about count / 2 on average.
    const uint64_t bound = static_cast<uint64_t>(std::bit_width(count)) * (count + 3);
    EXPECT_LE(compared, bound) << count << " attributes";
  }
}

}  // namespace
