// The document model: one `FormatElement` per token, line break, position,
// shared list, alternative layout or bracketing tag.
//
// Format rules write a flat list of these values and the printer turns it
// into text. An element is 16 bytes: the kind, three payload bytes, one
// 32-bit word and one 64-bit slot. Only three kinds own heap storage:
// `DynamicText` (its string), `BestFitting` (its variant list, copied with
// the element) and `Interned` (a list shared by counted owners; copying the
// element adds an owner, destroying it removes one, and the last owner
// releases the list). Lists live in one `ElementBlock` allocation: a header
// followed by the elements, sized exactly.
//
// Lists nest (a best fitting inside a shared list inside a best fitting...)
// as deep as the Python being formatted, so copying and releasing walk the
// nesting on explicit stacks, never by recursion.
//
// Shared lists are immutable except for two kinds of byte: the expand mode
// of `Group` and `ConditionalGroup` start tags and the propagate byte of a
// `FitsExpanded` start tag. `propagate_expand` writes them in place through
// const references, which is why that one byte is `mutable`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "text_size/text_size.hpp"

namespace vesk::formatter {

enum class ElementKind : uint8_t {
  Space = 0,
  Line = 1,
  ExpandParent = 2,
  SourcePosition = 3,
  StaticText = 4,
  DynamicText = 5,
  SourceCodeSlice = 6,
  LineSuffixBoundary = 7,
  Interned = 8,
  BestFitting = 9,
  Tag = 10,
};

enum class LineMode : uint8_t { SoftOrSpace = 0, Soft = 1, Hard = 2, Empty = 3 };

enum class PrintMode : uint8_t { Flat = 0, Expanded = 1 };

// How a group decides its layout. Only `Measure` lets the printer choose.
enum class GroupExpandMode : uint8_t { Measure = 0, Forced = 1, Propagated = 2 };

enum class DedentTarget : uint8_t { OneLevel = 0, ToRoot = 1 };

enum class VerbatimReason : uint32_t { Unparsed = 0, Suppressed = 1, Copied = 2 };

// Equal to the measure modes 0 and 1 of the printer.
enum class BestFittingMode : uint8_t { FirstLineOnly = 0, EveryLine = 1 };

// Tag number 2k opens kind k, 2k + 1 closes it.
enum class TagKind : uint8_t {
  Indent = 0,
  Align = 1,
  Dedent = 2,
  Group = 3,
  ConditionalGroup = 4,
  ConditionalContent = 5,
  IndentIfGroupBreaks = 6,
  Fill = 7,
  Entry = 8,
  LineSuffix = 9,
  Verbatim = 10,
  Labelled = 11,
  FitsExpanded = 12,
  BestFittingEntry = 13,
  BestFitParenthesize = 14,
};
inline constexpr int kTagKindCount = 15;

// "Indent", "Align", ... as the printer's error texts show them.
std::string_view tag_kind_name(TagKind kind);

// A non-zero number naming a group; shown as "#3".
class GroupId {
 public:
  explicit GroupId(uint32_t value);
  uint32_t value() const { return value_; }
  friend bool operator==(GroupId, GroupId) = default;

  // The payload form: 0 for none.
  static uint32_t raw(std::optional<GroupId> id) { return id ? id->value_ : 0; }
  static std::optional<GroupId> from_raw(uint32_t raw) {
    return raw == 0 ? std::nullopt : std::optional<GroupId>(GroupId(raw));
  }

 private:
  uint32_t value_;
};

// Holds when the named group (group_id 0: the enclosing content) printed in
// `mode`.
struct GroupCondition {
  uint32_t group_id = 0;
  PrintMode mode = PrintMode::Flat;
  friend bool operator==(GroupCondition, GroupCondition) = default;
};

// Display width + 1, saturating; 0 marks a text holding a line feed.
class TextWidth {
 public:
  constexpr TextWidth() = default;
  static constexpr TextWidth from_raw(uint32_t raw) { return TextWidth(raw); }
  static constexpr TextWidth multiline() { return TextWidth(0); }
  static constexpr TextWidth of_width(uint64_t width) {
    return TextWidth(width >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(width + 1));
  }
  constexpr bool is_multiline() const { return raw_ == 0; }
  // The display width; 0 for a multi-line text.
  constexpr uint32_t width() const { return raw_ == 0 ? 0 : raw_ - 1; }
  constexpr uint32_t raw() const { return raw_; }
  friend constexpr bool operator==(TextWidth, TextWidth) = default;

 private:
  constexpr explicit TextWidth(uint32_t raw) : raw_(raw) {}
  uint32_t raw_ = 1;
};

class FormatElement;

// The heap storage of an element list: a header, then `length` elements.
// Best-fitting lists have exactly one owner; shared lists count theirs.
struct ElementBlock {
  size_t owners;
  size_t length;
  inline FormatElement* elements();
  inline const FormatElement* elements() const;
};

// The identity of a shared list: its address with its length. Only stable
// while an owner keeps the list alive.
struct ListIdentity {
  const FormatElement* address = nullptr;
  size_t length = 0;
  friend bool operator==(ListIdentity, ListIdentity) = default;
};
struct ListIdentityHash {
  size_t operator()(ListIdentity id) const {
    return std::hash<const void*>()(id.address) ^ (id.length * 0x9E3779B97F4A7C15ull);
  }
};

class FormatElement {
 public:
  // A blank.
  FormatElement() = default;
  FormatElement(const FormatElement& other);
  FormatElement(FormatElement&& other) noexcept : FormatElement() { swap(other); }
  FormatElement& operator=(const FormatElement& other);
  FormatElement& operator=(FormatElement&& other) noexcept {
    if (this != &other) {
      FormatElement taken(std::move(other));
      swap(taken);
    }
    return *this;
  }
  ~FormatElement() {
    if (owns_storage()) release();
  }
  void swap(FormatElement& other) noexcept {
    // 16 plain bytes: lists move as often as they grow, so this stays inline.
    std::swap(kind_, other.kind_);
    std::swap(byte1_, other.byte1_);
    std::swap(byte2_, other.byte2_);
    std::swap(byte3_, other.byte3_);
    std::swap(word_, other.word_);
    std::swap(slot_, other.slot_);
  }

  // --- construction ---
  static FormatElement space() { return FormatElement(); }
  static FormatElement line(LineMode mode);
  static FormatElement expand_parent() { return FormatElement(ElementKind::ExpandParent); }
  static FormatElement source_position(TextSize offset);
  // A token that lives for the whole run; must be ASCII without line feed.
  static FormatElement static_text(std::string_view text);
  static FormatElement dynamic_text(std::string_view text, TextWidth width);
  static FormatElement source_code_slice(TextRange range, TextWidth width);
  static FormatElement line_suffix_boundary() { return FormatElement(ElementKind::LineSuffixBoundary); }
  // A new shared list with one owner (this element).
  static FormatElement interned(std::vector<FormatElement>&& elements);
  // Takes `variants` as the variant list, stored at its exact length.
  static FormatElement best_fitting(BestFittingMode mode, std::vector<FormatElement>&& variants);

  // Tags. `end_tag` closes any kind; `start_tag` opens a kind whose start
  // carries no payload (Indent, Fill, Entry, BestFittingEntry).
  static FormatElement end_tag(TagKind kind);
  static FormatElement start_tag(TagKind kind);
  static FormatElement start_align(uint8_t count);
  static FormatElement start_dedent(DedentTarget target);
  static FormatElement start_group(std::optional<GroupId> id, GroupExpandMode expand);
  static FormatElement start_conditional_group(GroupCondition condition, GroupExpandMode expand);
  static FormatElement start_conditional_content(GroupCondition condition);
  static FormatElement start_indent_if_group_breaks(GroupId id);
  static FormatElement start_line_suffix(uint32_t reserved_width);
  static FormatElement start_verbatim(VerbatimReason reason, TextSize length);
  static FormatElement start_labelled(uint64_t label);
  // No condition: nullopt (stored as mode byte 2).
  static FormatElement start_fits_expanded(std::optional<GroupCondition> condition, bool propagate_expand);
  static FormatElement start_best_fit_parenthesize(std::optional<GroupId> id);

  // --- inspection ---
  ElementKind kind() const { return kind_; }
  bool is(ElementKind kind) const { return kind_ == kind; }
  LineMode line_mode() const;
  TextSize source_position() const;
  // StaticText and DynamicText.
  std::string_view text() const;
  // DynamicText and SourceCodeSlice.
  TextWidth text_width() const;
  TextRange slice_range() const;
  std::span<const FormatElement> interned_elements() const;
  ListIdentity interned_identity() const;
  // How many elements share the list (for tests and diagnostics).
  size_t interned_owner_count() const;
  BestFittingMode best_fitting_mode() const;
  std::span<const FormatElement> best_fitting_list() const;

  // Tags.
  bool is_tag() const { return kind_ == ElementKind::Tag; }
  uint8_t tag_number() const;
  TagKind tag_kind() const { return static_cast<TagKind>(tag_number() >> 1); }
  bool is_start_tag() const { return is_tag() && (byte1_ & 1) == 0; }
  bool is_end_tag() const { return is_tag() && (byte1_ & 1) == 1; }
  bool is_start_of(TagKind kind) const { return is_tag() && byte1_ == 2 * static_cast<uint8_t>(kind); }
  bool is_end_of(TagKind kind) const { return is_tag() && byte1_ == 2 * static_cast<uint8_t>(kind) + 1; }
  uint8_t align_count() const;
  DedentTarget dedent_target() const;
  // Group, IndentIfGroupBreaks, BestFitParenthesize: the id payload (0 none).
  uint32_t group_id_raw() const;
  // Group and ConditionalGroup starts.
  GroupExpandMode expand_mode() const;
  void set_expand_mode(GroupExpandMode mode) const;
  // ConditionalGroup and ConditionalContent starts.
  GroupCondition condition() const;
  // FitsExpanded start.
  std::optional<GroupCondition> fits_expanded_condition() const;
  bool propagate_expand() const;
  void set_propagate_expand() const;
  uint32_t reserved_width() const;
  VerbatimReason verbatim_reason() const;
  TextSize verbatim_length() const;
  uint64_t label() const;

 private:
  explicit FormatElement(ElementKind kind) : kind_(kind) {}
  static FormatElement tag(uint8_t number);
  [[noreturn]] static void wrong_kind();
  [[noreturn]] static void wrong_tag();
  void check_kind(ElementKind kind) const {
    if (kind_ != kind) [[unlikely]] wrong_kind();
  }
  void check_start(TagKind kind) const {
    if (!is_start_of(kind)) [[unlikely]] wrong_tag();
  }
  bool owns_storage() const {
    constexpr uint32_t kOwning = (1u << static_cast<int>(ElementKind::DynamicText)) |
                                 (1u << static_cast<int>(ElementKind::Interned)) |
                                 (1u << static_cast<int>(ElementKind::BestFitting));
    return ((1u << static_cast<int>(kind_)) & kOwning) != 0;
  }
  // Releases the owned storage (non-recursively) and leaves a blank.
  void release();

  friend class ElementStorage;

  ElementKind kind_ = ElementKind::Space;
  // Line mode, best-fitting mode or tag number.
  uint8_t byte1_ = 0;
  // The byte that stays writable inside shared lists: a group's expand mode
  // or the FitsExpanded propagate flag.
  mutable uint8_t byte2_ = 0;
  // Align count, dedent target or a condition's mode.
  uint8_t byte3_ = 0;
  // Text width, static text length, source position or a tag's u32 field.
  uint32_t word_ = 0;
  union Slot {
    uint64_t value;
    const char* static_text;
    char* dynamic_text;  // a u32 length, then the bytes
    ElementBlock* block;
  } slot_{0};
};
static_assert(sizeof(FormatElement) == 16);
static_assert(sizeof(ElementBlock) % alignof(FormatElement) == 0);

// The accessors the printer calls per element, inline.

inline LineMode FormatElement::line_mode() const {
  check_kind(ElementKind::Line);
  return static_cast<LineMode>(byte1_);
}

inline std::string_view FormatElement::text() const {
  if (kind_ == ElementKind::StaticText) return {slot_.static_text, word_};
  check_kind(ElementKind::DynamicText);
  uint32_t length = 0;
  std::memcpy(&length, slot_.dynamic_text, sizeof length);
  return {slot_.dynamic_text + sizeof length, length};
}

inline TextWidth FormatElement::text_width() const {
  if (kind_ != ElementKind::DynamicText && kind_ != ElementKind::SourceCodeSlice) [[unlikely]] wrong_kind();
  return TextWidth::from_raw(word_);
}

inline TextRange FormatElement::slice_range() const {
  check_kind(ElementKind::SourceCodeSlice);
  return TextRange(TextSize(static_cast<uint32_t>(slot_.value)), TextSize(static_cast<uint32_t>(slot_.value >> 32)));
}

inline uint8_t FormatElement::tag_number() const {
  check_kind(ElementKind::Tag);
  return byte1_;
}

FormatElement* ElementBlock::elements() { return std::launder(reinterpret_cast<FormatElement*>(this + 1)); }
const FormatElement* ElementBlock::elements() const {
  return std::launder(reinterpret_cast<const FormatElement*>(this + 1));
}

inline std::span<const FormatElement> FormatElement::interned_elements() const {
  check_kind(ElementKind::Interned);
  return {slot_.block->elements(), slot_.block->length};
}

inline std::span<const FormatElement> FormatElement::best_fitting_list() const {
  check_kind(ElementKind::BestFitting);
  return {slot_.block->elements(), slot_.block->length};
}

// Copies every element (a best fitting with its whole variant list, a shared
// list by one more owner).
std::vector<FormatElement> copy_elements(std::span<const FormatElement> elements);

// Releases the elements in order and empties the list.
void drop_format_elements(std::vector<FormatElement>& elements);

}  // namespace vesk::formatter
