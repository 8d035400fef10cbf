#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/seeded_hash.hpp"

namespace zarvo::support {
namespace {

using namespace std::string_literals;

TEST(SeededHash, FoldsAsciiLettersOnly) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"DIV", "div", true},
      {"Data-ID-0123456789-Long", "data-id-0123456789-long", true},  // past one word
      {"@[`{", "@[`{", true},
      {"@", "`", false},    // the bytes beside 'A' and 'a' don't fold
      {"[", "{", false},    // nor those beside 'Z' and 'z'
      {"\xc3\x89", "\xc3\xa9", false},  // nor any byte of 0x80 and above
      {"a", "a\0"s.substr(0, 2), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(seeded_folded_hash(c.a) == seeded_folded_hash(c.b), c.same) << c.a << " / " << c.b;
  }
  EXPECT_NE(seeded_hash("DIV"), seeded_hash("div"));
  EXPECT_EQ(seeded_hash("div"), seeded_folded_hash("div"));
}

TEST(SeededHash, EveryLengthAndByteCounts) {
  // Texts of 0 to 24 bytes, and each with one byte changed: no two equal
  // hashes (a collision here is a 2^-64 chance).
  std::set<uint64_t> seen;
  std::string text;
  for (int length = 0; length <= 24; ++length) {
    EXPECT_TRUE(seen.insert(seeded_hash(text)).second) << length;
    for (size_t at = 0; at < text.size(); ++at) {
      std::string changed = text;
      changed[at] = static_cast<char>(changed[at] ^ 1);
      EXPECT_TRUE(seen.insert(seeded_hash(changed)).second) << length << " @" << at;
    }
    text += static_cast<char>('a' + length);
  }
}

TEST(SeededHash, TablesFindByView) {
  TextMap<int> table;
  table.emplace("name", 1);
  const std::string_view view = "name";
  ASSERT_NE(table.find(view), table.end());
  EXPECT_EQ(table.find(view)->second, 1);
  TextSet set{"a", "b"};
  EXPECT_TRUE(set.contains(std::string_view("b")));
}

}  // namespace
}  // namespace zarvo::support
