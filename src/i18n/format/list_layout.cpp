#include "i18n/format/list_layout.hpp"

#include <unicode/utf8.h>

#include <array>
#include <cstring>
#include <vector>

#include "i18n/format/list_unit_format.hpp"

namespace zarvo::i18n {

namespace {

// Values no CLDR list pattern holds: U+E000 and the code points after it.
std::string marker(size_t index) {
  std::string out;
  const UChar32 c = 0xE000 + static_cast<UChar32>(index);
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// The texts around and between `count` markers as ICU joins them: count + 1
// texts, or nothing when ICU fails or the markers are not found in order.
std::optional<std::vector<std::string>> gaps(const icu::ListFormatter& formatter, size_t count) {
  std::vector<std::string> markers;
  for (size_t i = 0; i < count; ++i) markers.push_back(marker(i));
  const std::vector<std::string_view> views(markers.begin(), markers.end());
  auto joined = join_list(formatter, views);
  if (joined.index() != 0) return std::nullopt;
  const std::string_view text = std::get<0>(joined);
  std::vector<std::string> out;
  size_t from = 0;
  for (const std::string& one : markers) {
    const size_t at = text.find(one, from);
    if (at == std::string_view::npos) return std::nullopt;
    out.emplace_back(text.substr(from, at - from));
    from = at + one.size();
  }
  out.emplace_back(text.substr(from));
  // A marker written twice, or one of the others inside a gap, is no layout.
  for (const std::string& gap : out) {
    for (const std::string& one : markers) {
      if (gap.find(one) != std::string::npos) return std::nullopt;
    }
  }
  return out;
}

// Starts of values a locale's patterns may change form for, and plain ones.
constexpr std::string_view kCheckValues[] = {
    "a", "i", "hi", "hie", "Hi", "I", "o", "ho", "O", "8", "11", "110", "1", "e", "u", "y",
    "\xD7\x90",          // Hebrew letter alef
    "\xD7\x95", "-",     // Hebrew letter vav, a hyphen
    "\xC3\xBC", "\xE4\xB8\xAD", "", " ", "Tee", "\xD8\xA3",
};

bool well_formed(std::string_view text) {
  int32_t at = 0;
  const auto size = static_cast<int32_t>(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // ASCII text (the common case) is told by one pass that ORs the bytes.
  unsigned char any = 0;
  for (int32_t i = 0; i < size; ++i) any |= bytes[i];
  if (any < 0x80) return true;
  while (at < size) {
    if (bytes[at] < 0x80) {
      ++at;
      continue;
    }
    UChar32 c = 0;
    U8_NEXT(bytes, at, size, c);
    if (c < 0) return false;
  }
  return true;
}

bool writes_as_icu(const ListLayout& layout, const icu::ListFormatter& formatter,
                   std::span<const std::string_view> values) {
  auto expected = join_list(formatter, values);
  const auto written = layout.join(values);
  return expected.index() == 0 && written && *written == std::get<0>(expected);
}

}  // namespace

std::optional<std::string> ListLayout::join(std::span<const std::string_view> values) const {
  const size_t count = values.size();
  size_t size = 0;
  for (const std::string_view value : values) {
    if (!well_formed(value)) return std::nullopt;
    size += value.size();
  }
  if (count < 2) return count == 0 ? std::string() : std::string(values[0]);
  if (count == 2) {
    size += pair_before.size() + pair_between.size() + pair_after.size();
  } else {
    size += before.size() + after_first.size() + after.size();
    size += count == 3 ? three_between.size() : after_second.size() + (count - 4) * between.size() + before_last.size();
  }
  // Sized once, then every piece copied in place.
  std::string out(size, '\0');
  char* at = out.data();
  const auto put = [&at](std::string_view piece) {
    if (!piece.empty()) std::memcpy(at, piece.data(), piece.size());
    at += piece.size();
  };
  if (count == 2) {
    for (const std::string_view piece : {std::string_view(pair_before), values[0], std::string_view(pair_between),
                                         values[1], std::string_view(pair_after)}) {
      put(piece);
    }
    return out;
  }
  for (const std::string_view piece : {std::string_view(before), values[0], std::string_view(after_first), values[1]}) {
    put(piece);
  }
  if (count == 3) {
    for (const std::string_view piece : {std::string_view(three_between), values[2], std::string_view(after)}) put(piece);
    return out;
  }
  put(after_second);
  for (size_t i = 2; i + 1 < count; ++i) {
    put(values[i]);
    put(i + 2 < count ? between : before_last);
  }
  put(values[count - 1]);
  put(after);
  return out;
}

std::optional<ListLayout> learn_list_layout(const icu::ListFormatter& formatter) {
  const auto two = gaps(formatter, 2);
  const auto three = gaps(formatter, 3);
  const auto four = gaps(formatter, 4);
  const auto five = gaps(formatter, 5);
  if (!two || !three || !four || !five) return std::nullopt;
  ListLayout layout{(*two)[0], (*two)[1], (*two)[2], (*three)[0], (*three)[1], (*three)[2],
                    (*four)[2], (*five)[3], (*four)[3], (*three)[3]};
  // Consistent texts: what stands before the first value and after the last
  // does not grow with the list, and every list reads the same gaps.
  const bool consistent = (*four)[0] == layout.before && (*five)[0] == layout.before &&
                          (*four)[1] == layout.after_first && (*five)[1] == layout.after_first &&
                          (*five)[2] == layout.after_second && (*five)[4] == layout.before_last &&
                          (*four)[4] == layout.after && (*five)[5] == layout.after;
  if (!consistent) return std::nullopt;
  // Every check value at every place of lists of one to five values (every
  // gap has been written), and the empty list.
  if (!writes_as_icu(layout, formatter, {})) return std::nullopt;
  for (size_t count = 1; count <= 5; ++count) {
    for (const std::string_view value : kCheckValues) {
      std::vector<std::string_view> same(count, value);
      std::vector<std::string_view> mixed(count, value);
      for (size_t i = 0; i < count; i += 2) mixed[i] = "x";
      if (!writes_as_icu(layout, formatter, same) || !writes_as_icu(layout, formatter, mixed)) return std::nullopt;
    }
  }
  return layout;
}

}  // namespace zarvo::i18n
