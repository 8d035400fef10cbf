// Lists in every sampled locale (all of them under `make number-sweep`):
// joined through the catalog's shapes (a learned layout where there is
// one) against ICU's own answer, for every type and width, lists of none to
// eight values whose values start with what a locale's patterns may change
// form for, and text that is not well-formed UTF-8.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "i18n/format/list_unit_format.hpp"
#include "i18n/format/number_shape.hpp"
#include "locale_sweep.hpp"
#include "result_text.hpp"

namespace {

using namespace zarvo::i18n;

using zarvo::i18n::testing::text_of;

// Values beyond the layout's own check list: other words each pattern's
// context rules look at, other scripts, markup-like text, a marker-like
// private-use character and ill-formed UTF-8.
const std::vector<std::string> kValues = {
    "apples", "Iglesia", "hielo", "Hilo", "idea", "otoño", "Hoja", "8 días", "11", "110", "800",
    "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "Tel Aviv", "2024", "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A",
    "\xE6\x97\xA5\xE6\x9C\xAC", "<b>x</b>", "{0}", "\xEE\x80\x80", "", "a\xFF" "b", "\xED\xA0\x80"};

std::vector<std::vector<std::string_view>> lists() {
  std::vector<std::vector<std::string_view>> out = {{}};
  for (size_t count = 1; count <= 8; ++count) {
    for (size_t start = 0; start < kValues.size(); ++start) {
      std::vector<std::string_view> list;
      for (size_t i = 0; i < count; ++i) list.push_back(kValues[(start + i * 7) % kValues.size()]);
      out.push_back(std::move(list));
    }
  }
  return out;
}

TEST(ListSweep, JoinsAgreeWithIcu) {
  ProfileMap<ListProfile> profiles;
  for (const ListKind kind : {ListKind::kAnd, ListKind::kOr}) {
    for (const ListLength length : {ListLength::kWide, ListLength::kShort, ListLength::kNarrow}) {
      profiles.emplace(std::to_string(profiles.size()), ListProfile{kind, length});
    }
  }
  const auto cases = lists();
  NumberShapeCache shapes;
  size_t checked = 0;
  size_t differ = 0;
  size_t layouts = 0;
  std::vector<std::string> tags = zarvo::i18n::testing::sweep_locales(40);
  // Whose patterns change form with the next value.
  tags.insert(tags.end(), {"es", "es-MX", "he", "iw"});
  for (const std::string& tag : tags) {
    const auto shape = shapes.shape(tag);
    ASSERT_TRUE(shape) << tag;
    for (const auto& [name, profile] : profiles) {
      for (const auto& values : cases) {
        const std::string expected = text_of(format_list_with_profile(profiles, tag, name, values));
        const std::string cached = text_of(format_list_with_profile(profiles, tag, name, values, &shapes));
        ++checked;
        if (cached != expected) {
          ++differ;
          ADD_FAILURE() << tag << " profile " << name << " of " << values.size() << ": ICU " << expected
                        << ", cached " << cached;
        }
      }
      layouts += shape->writes_list(list_type(profile.kind), list_width(profile.length));
    }
  }
  std::printf("list sweep over %zu locales: %zu lists checked, %zu differ; joined in one pass for %zu of %zu "
              "locale, type and width triples\n",
              tags.size(), checked, differ, layouts, tags.size() * profiles.size());
}

}  // namespace
