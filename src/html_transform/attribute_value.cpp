// Decoding attribute values: one forward pass that copies text up to the
// next "&", CR or NUL and decodes what starts there. A named reference is
// looked up by binary search in the sorted generated table, trying the
// longest candidate first; candidates are at most the longest name long, so
// each "&" costs a bounded amount of work.
#include "html_transform/attribute_value.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "html_transform/ascii.hpp"
#include "support/utf8_encode.hpp"

namespace zarvo::html_transform {
namespace {

struct NamedReference {
  std::string_view name;   // with its ";" when the standard spells it so
  std::string_view value;  // UTF-8
};

#include "named_references.inc"

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// What numeric references in 0x80-0x9F stand for (windows-1252); 0 where the
// code point is kept.
constexpr std::array<std::uint16_t, 32> kC1Replacements = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr int hex_digit(char c) noexcept {
  if (is_ascii_digit(c)) {
    return c - '0';
  }
  const char lower = ascii_lower(c);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Decodes the numeric reference whose "&#" is at `amp`; returns where the
// text goes on, or `amp` when no digit follows (the "&" is then text).
std::size_t decode_numeric(std::string_view raw, std::size_t amp, std::string& out) {
  const std::size_t n = raw.size();
  std::size_t i = amp + 2;
  const bool hex = i < n && (raw[i] == 'x' || raw[i] == 'X');
  if (hex) {
    ++i;
  }
  const std::size_t digits_begin = i;
  std::uint32_t cp = 0;
  constexpr std::uint32_t kTooLarge = 0x110000;
  while (i < n) {
    const int digit = hex ? hex_digit(raw[i]) : (is_ascii_digit(raw[i]) ? raw[i] - '0' : -1);
    if (digit < 0) {
      break;
    }
    cp = std::min<std::uint32_t>(cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), kTooLarge);
    ++i;
  }
  if (i == digits_begin) {
    return amp;
  }
  if (i < n && raw[i] == ';') {
    ++i;
  }
  if (cp == 0 || cp >= kTooLarge || (cp >= 0xD800 && cp <= 0xDFFF)) {
    out += kReplacementCharacter;
  } else if (cp >= 0x80 && cp <= 0x9F && kC1Replacements[cp - 0x80] != 0) {
    support::append_utf8(out, kC1Replacements[cp - 0x80]);
  } else {
    support::append_utf8(out, cp);
  }
  return i;
}

const NamedReference* find_named(std::string_view name) noexcept {
  const auto it = std::lower_bound(kNamedReferences.begin(), kNamedReferences.end(), name,
                                   [](const NamedReference& entry, std::string_view key) { return entry.name < key; });
  return it != kNamedReferences.end() && it->name == name ? &*it : nullptr;
}

// Decodes the named reference whose "&" is at `amp` (an ASCII letter or
// digit follows it); returns where the text goes on, or `amp` when nothing
// is decoded.
std::size_t decode_named(std::string_view raw, std::size_t amp, std::string& out) {
  const std::size_t n = raw.size();
  std::size_t end = amp + 1;
  while (end < n && end - (amp + 1) < kLongestNamedReference && is_ascii_alnum(raw[end])) {
    ++end;
  }
  if (end < n && raw[end] == ';' && end - (amp + 1) < kLongestNamedReference) {
    ++end;
  }
  for (std::size_t length = end - (amp + 1); length > 0; --length) {
    const NamedReference* found = find_named(raw.substr(amp + 1, length));
    if (found == nullptr) {
      continue;
    }
    const std::size_t after = amp + 1 + length;
    if (found->name.back() != ';' && after < n && (raw[after] == '=' || is_ascii_alnum(raw[after]))) {
      return amp;  // a legacy name run into more text is no reference inside a value
    }
    out += found->value;
    return after;
  }
  return amp;
}

}  // namespace

bool attribute_value_is_literal(std::string_view raw) noexcept {
  for (char c : raw) {
    if (c == '&' || c == '\r' || c == '\0') {
      return false;
    }
  }
  return true;
}

std::string decode_attribute_value(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  const std::size_t n = raw.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t special = raw.find_first_of(std::string_view("&\r\0", 3), i);
    if (special == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, special - i));
    i = special;
    const char c = raw[i];
    if (c == '\r') {
      out += '\n';
      i += i + 1 < n && raw[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    if (c == '\0') {
      out += kReplacementCharacter;
      ++i;
      continue;
    }
    std::size_t next = i;
    if (i + 1 < n && raw[i + 1] == '#') {
      next = decode_numeric(raw, i, out);
    } else if (i + 1 < n && is_ascii_alnum(raw[i + 1])) {
      next = decode_named(raw, i, out);
    }
    if (next == i) {
      out += '&';
      ++i;
    } else {
      i = next;
    }
  }
  return out;
}

}  // namespace zarvo::html_transform
