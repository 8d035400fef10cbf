// Unicode character names: ICU first, then the generated alias table.
//
// The query is copied into a bounded, NUL-terminated ASCII buffer (no
// Unicode name or alias is longer than 88 characters, and none holds a
// non-ASCII character), upper-cased for the alias table, which is sorted at
// compile time and searched by bisection.
#include "python_parser/unicode_name.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vesk::python_parser {

namespace {

struct NameAlias {
  std::string_view name;
  char32_t code_point;
};

#include "python_parser_name_aliases.inc"

constexpr auto kNameAliases = [] {
  std::array<NameAlias, kNameAliasCount> sorted{};
  std::copy(std::begin(kNameAliasesUnsorted), std::end(kNameAliasesUnsorted), sorted.begin());
  std::sort(sorted.begin(), sorted.end(), [](const NameAlias& a, const NameAlias& b) { return a.name < b.name; });
  return sorted;
}();

constexpr size_t kMaxNameLength = 127;

}  // namespace

std::optional<char32_t> lookup_unicode_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return std::nullopt;
  char buffer[kMaxNameLength + 1];
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == 0 || c >= 0x80) return std::nullopt;
    buffer[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  buffer[name.size()] = '\0';
  for (const UCharNameChoice choice : {U_UNICODE_CHAR_NAME, U_CHAR_NAME_ALIAS}) {
    UErrorCode status = U_ZERO_ERROR;
    const UChar32 c = u_charFromName(choice, buffer, &status);
    if (U_SUCCESS(status)) return static_cast<char32_t>(c);
  }
  const std::string_view upper(buffer, name.size());
  const auto* it = std::lower_bound(kNameAliases.begin(), kNameAliases.end(), upper,
                                    [](const NameAlias& a, std::string_view key) { return a.name < key; });
  if (it != kNameAliases.end() && it->name == upper) return it->code_point;
  return std::nullopt;
}

}  // namespace vesk::python_parser
