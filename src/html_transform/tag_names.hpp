// The HTML tag names the transforms treat apart, classified by one lookup.
//
// Each start and end tag asks what its name is: void (the fourteen, or one
// of the obsolete names a browser reads as void in HTML content), raw text,
// a paragraph, a template, and which of the names the paragraph model
// treats apart it is (its id). The names live in one table of 512
// slots indexed by a hash of the name's length and its first, second and
// last letters folded to lower case; the table is built at compile time and
// its build fails if two names share a slot, so a lookup is one hash, one
// slot, and two word comparisons (the name's first and last bytes),
// whatever the name. The one- and two-letter names (a, p, li, h2, ...), the
// commonest on a page, have small tables of their own: a one-letter name is
// looked up by its byte, a two-letter one by a hash of its two bytes and one
// comparison.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "html_transform/ascii.hpp"
#include "html_transform/void_elements.hpp"

namespace zarvo::html_transform {

// Elements whose content a browser reads as raw text (escapable for title
// and textarea; plaintext to the end of the input).
inline constexpr std::array<std::string_view, 9> kRawTextElements = {
    "script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes", "plaintext",
};

// Formatting elements, which a browser reopens and whose end tags it
// reads by the adoption rules.
inline constexpr std::array<std::string_view, 14> kFormattingElements = {
    "a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u",
};

// The HTML names the paragraph model treats apart (its table, at the head
// of paragraph_scope.cpp, says how); every other name is an ordinary
// element to it. A name's id is its index here plus one.
inline constexpr std::array<std::string_view, 79> kTreeElementNames = {
    "address",  "applet",   "article",  "aside",    "blockquote", "body",    "button",  "caption",  "center",
    "colgroup", "dd",       "details",  "dialog",   "dir",        "div",     "dl",      "dt",       "fieldset",
    "figcaption", "figure", "footer",   "form",     "frameset",   "h1",      "h2",      "h3",       "h4",
    "h5",       "h6",       "head",     "header",   "hgroup",     "html",    "iframe",  "li",       "listing",
    "main",     "marquee",  "menu",     "nav",      "noembed",    "noframes", "noscript", "object", "ol",
    "p",        "plaintext", "pre",     "script",   "search",     "section", "select",  "style",    "summary",
    "table",    "tbody",    "td",       "template", "textarea",   "tfoot",   "th",      "thead",    "title",
    "tr",       "ul",       "xmp",      "hr",       "col",        "input",   "keygen",  "option",   "optgroup",
    "rb",       "rp",       "rt",       "rtc",      "br",         "math",    "svg",
};

// What a tag name is to the transforms: a set of these bits.
enum TagNameBit : std::uint8_t {
  kVoidName = 1U << 0,              // one of the fourteen void elements
  kObsoleteVoidName = 1U << 1,      // void in HTML content only
  kRawTextName = 1U << 2,
  kParagraphName = 1U << 3,         // p
  kOpensSelfClosedName = 1U << 4,   // template: "/>" leaves it open in HTML content
  kClosesParagraphName = 1U << 5,   // void or raw text, and closes a paragraph in the body: hr, xmp, plaintext
  kFormattingName = 1U << 6,        // a formatting element (a, b, ...): its end tag reaches past special elements
};

class TagName {
 public:
  constexpr TagName() noexcept = default;
  constexpr explicit TagName(std::uint8_t bits, std::uint8_t id = 0) noexcept : bits_(bits), id_(id) {}

  constexpr bool has(TagNameBit bit) const noexcept { return (bits_ & bit) != 0; }
  constexpr std::uint8_t bits() const noexcept { return bits_; }
  // Its place in `kTreeElementNames` plus one, or 0 for a name not there.
  constexpr std::uint8_t id() const noexcept { return id_; }
  // What a browser reads as void: the fourteen anywhere, the obsolete names
  // outside SVG and MathML (`foreign`: the tag is read as foreign content).
  constexpr bool is_void(bool foreign) const noexcept {
    return (bits_ & (foreign ? kVoidName : kVoidName | kObsoleteVoidName)) != 0;
  }

 private:
  std::uint8_t bits_ = 0;
  std::uint8_t id_ = 0;
};

namespace tag_names_detail {

inline constexpr std::size_t kLongest = 10;  // blockquote, figcaption
inline constexpr std::size_t kSlots = 512;

constexpr std::size_t slot_of(std::string_view name) noexcept {
  const std::size_t size = name.size();
  const auto fold = [](char c) { return static_cast<std::size_t>(static_cast<unsigned char>(c) | 0x20U); };
  const std::size_t second = fold(name[size > 1 ? 1 : 0]);
  return (size * 471 + fold(name[0]) * 381 + second * 311 + fold(name[size - 1]) * 604) & (kSlots - 1);
}

// A name is compared as two words that cover it, overlapping when it is
// shorter than two: its first and its last `width_of` bytes.
constexpr std::size_t width_of(std::size_t size) noexcept {
  return size >= 8 ? 8 : size >= 4 ? 4 : size >= 2 ? 2 : 1;
}

// The `Width` bytes at `text` as they lie in memory, in the low bytes of a
// word (the table's words are packed so on a little-endian machine).
template <std::size_t Width>
[[gnu::always_inline]] inline std::uint64_t load(const char* text) noexcept {
  using Word = std::conditional_t<Width == 8, std::uint64_t,
                                  std::conditional_t<Width == 4, std::uint32_t,
                                                     std::conditional_t<Width == 2, std::uint16_t, std::uint8_t>>>;
  Word word;
  std::memcpy(&word, text, Width);
  return word;
}

struct Slot {
  std::uint64_t head = 0;  // the first bytes, lower case
  std::uint64_t tail = 0;  // the last bytes, lower case
  std::uint64_t head_fold = 0;  // 0x20 at each letter of `head`: an upper-case letter matches
  std::uint64_t tail_fold = 0;
  std::uint8_t size = 0;  // 0: an empty slot
  TagName tag;  // read as one word
};
using Table = std::array<Slot, kSlots>;

struct Words {
  std::uint64_t word = 0;
  std::uint64_t fold = 0;
};

constexpr Words words_of(std::string_view name, std::size_t pos, std::size_t width) {
  Words words;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = name[pos + i];
    words.word |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * i);
    words.fold |= std::uint64_t{c >= 'a' && c <= 'z' ? 0x20U : 0U} << (8 * i);
  }
  return words;
}

template <std::size_t N>
constexpr void enter(Table& table, const std::array<std::string_view, N>& names, std::uint8_t bit,
                     bool numbered = false) {
  for (std::size_t index = 0; index < N; ++index) {
    const std::string_view name = names[index];
    if (name.empty() || name.size() > kLongest) {
      throw "a tag name is empty or longer than kLongest";  // fails the constant evaluation
    }
    const std::size_t width = width_of(name.size());
    const Words head = words_of(name, 0, width);
    const Words tail = words_of(name, name.size() - width, width);
    Slot& slot = table[slot_of(name)];
    if (slot.size != 0 && (slot.size != name.size() || slot.head != head.word || slot.tail != tail.word)) {
      throw "two tag names share a slot: change the hash";
    }
    slot = Slot{head.word, tail.word, head.fold, tail.fold, static_cast<std::uint8_t>(name.size()),
                TagName(static_cast<std::uint8_t>(slot.tag.bits() | bit),
                        numbered ? static_cast<std::uint8_t>(index + 1) : slot.tag.id())};
  }
}

constexpr Table build() {
  Table table{};
  enter(table, kVoidElements, kVoidName);
  enter(table, kObsoleteVoidElements, kObsoleteVoidName);
  enter(table, kRawTextElements, kRawTextName);
  enter(table, std::array<std::string_view, 1>{"p"}, kParagraphName);
  enter(table, kTreeElementNames, 0, true);
  enter(table, std::array<std::string_view, 1>{"template"}, kOpensSelfClosedName);
  enter(table, std::array<std::string_view, 3>{"hr", "xmp", "plaintext"}, kClosesParagraphName);
  enter(table, kFormattingElements, kFormattingName);
  return table;
}

inline constexpr Table kTable = build();
static_assert(std::endian::native == std::endian::little, "the tag name table packs its words little-endian");

// The one-letter names (a, b, i, p, ...), the commonest, by their byte.
constexpr std::array<TagName, 256> build_one_letter() {
  std::array<TagName, 256> letters{};
  for (const Slot& slot : kTable) {
    if (slot.size == 1) {
      const auto lower = static_cast<std::size_t>(slot.head);
      letters[lower] = slot.tag;
      letters[lower & ~std::size_t{0x20}] = slot.tag;  // its capital
    }
  }
  return letters;
}
inline constexpr std::array<TagName, 256> kOneLetter = build_one_letter();

// The two-letter names (li, ul, h2, td, ...), by a hash of their two bytes
// folded to lower case; a slot keeps its name's bytes to compare, as the
// table does.
struct TwoLetterSlot {
  std::uint16_t word = 0;  // the name's bytes, lower case; 0: an empty slot
  std::uint16_t fold = 0;  // 0x20 at each letter
  TagName tag;
};
constexpr std::size_t two_letter_slot(std::uint16_t word) noexcept {
  return ((std::uint32_t{word} | 0x2020U) * 4478U >> 16) & 127U;
}
constexpr std::array<TwoLetterSlot, 128> build_two_letter() {
  std::array<TwoLetterSlot, 128> slots{};
  for (const Slot& slot : kTable) {
    if (slot.size == 2) {
      TwoLetterSlot& two = slots[two_letter_slot(static_cast<std::uint16_t>(slot.head))];
      if (two.word != 0) {
        throw "two two-letter names share a slot: change the hash";  // fails the constant evaluation
      }
      two = TwoLetterSlot{static_cast<std::uint16_t>(slot.head), static_cast<std::uint16_t>(slot.head_fold), slot.tag};
    }
  }
  return slots;
}
inline constexpr std::array<TwoLetterSlot, 128> kTwoLetter = build_two_letter();

template <std::size_t Width>
[[gnu::always_inline]] inline bool matches(const Slot& slot, std::string_view name) noexcept {
  const std::uint64_t head = load<Width>(name.data());
  const std::uint64_t tail = load<Width>(name.data() + name.size() - Width);
  return ((head | slot.head_fold) == slot.head) & ((tail | slot.tail_fold) == slot.tail);
}

}  // namespace tag_names_detail

// What `name` (as written, any case) is to the transforms.
[[gnu::always_inline]] inline TagName classify_tag_name(std::string_view name) noexcept {
  using namespace tag_names_detail;
  if (name.size() == 1) {
    return kOneLetter[static_cast<unsigned char>(name[0])];
  }
  if (name.size() == 2) {
    const auto word = static_cast<std::uint16_t>(load<2>(name.data()));
    const TwoLetterSlot& two = kTwoLetter[two_letter_slot(word)];
    return static_cast<std::uint16_t>(word | two.fold) == two.word ? two.tag : TagName();
  }
  if (name.empty() || name.size() > kLongest) {
    return TagName();
  }
  const Slot& slot = kTable[slot_of(name)];
  if (slot.size != name.size()) {
    return TagName();
  }
  // A byte matches a letter of the table in either case (a byte or'ed with
  // 0x20 is the lower-case letter only for that letter and its capital),
  // anything else exactly.
  bool same = false;
  switch (width_of(name.size())) {
    case 8:
      same = matches<8>(slot, name);
      break;
    case 4:
      same = matches<4>(slot, name);
      break;
    case 2:
      same = matches<2>(slot, name);
      break;
    default:
      same = matches<1>(slot, name);
      break;
  }
  return same ? slot.tag : TagName();
}

}  // namespace zarvo::html_transform
