// Where a browser has a paragraph open, as both transforms need to know it.
//
// A browser closes an open `<p>` when a block start tag (div, ul, h2, ...)
// arrives inside it, or when an end tag pops it with the element around it
// (`<div><p>a</div>`), so a `</p>` written after that finds no paragraph
// and the browser makes an empty `<p>` of it. The transforms give such a
// `</p>` what a `<p>` there would get, written as a paragraph with its
// names (`<p r=""></p>`), as they do for `</br>`.
//
// The model is the browser's own: a reduced stack of the elements a browser
// has open, changed by each tag as the browser's tree builder changes it
// (the rules and their one table are at the head of paragraph_scope.cpp).
// For each kind of scope the rules ask about the model keeps the innermost
// entry that bounds it, and for each tree name its innermost entry, so
// every question is answered in constant time. An entry that bounds a scope
// saves the bounds it hides on a side stack, which its pop restores; an
// ordinary element (most of a page) is a small entry written on a push and
// dropped on a pop, with nothing else to keep.
// The page's mode (quirks or not) and whether its body has begun come from
// its first tokens.
//
// Apart from the browser's stack, a short list keeps the depths (as the
// transforms count them, as written) of the `<p>` start tags whose end tag
// is still to come as written: a `</p>` the browser reads as a paragraph of
// its own still ends one of them for the depth as written.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html_transform/ascii.hpp"
#include "html_transform/tag_names.hpp"
#include "html_transform/value_stack.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::html_transform {

class ParagraphScope {
 public:
  // What a `</p>` is to a browser, and to the depth as written.
  enum class ParagraphEnd : std::uint8_t {
    kCloses,            // ends the paragraph in scope, opened as written: lowers the depth
    kClosesSelfClosed,  // ends a paragraph not open as written (`<p/>`): the depth stays
    kStrayWrittenEnd,   // a paragraph of its own; ends a written `<p>` a browser closed: lowers the depth
    kStray,             // a paragraph of its own, and nothing as written: the depth stays
    kIgnored,           // nothing to a browser (before the body, in a template, in a select)
    kIgnoredWrittenEnd, // nothing to a browser; ends a written `<p>`: lowers the depth
  };

  ParagraphScope();

  // A DOCTYPE's content (after the keyword). Only a DOCTYPE before any
  // other token but blanks and comments sets the page's mode and starts a
  // page before its body; without one the input is read as the body of a
  // no-quirks page.
  void doctype(std::string_view content) noexcept;

  // Text in HTML content: before the body, or before the first token,
  // anything but blanks opens the body.
  void text(std::string_view text) noexcept {
    if (reads_text()) {
      read_text(text);
    }
  }
  // True when text can change anything: before the body or the first token.
  bool reads_text() const noexcept { return reads_text_; }

  // A start tag named `name` (classified as `tag`). `foreign`: read as SVG
  // or MathML (`integration_point`: one whose content is HTML); `depth`:
  // the depth as written before it; `opens`: it raises that depth;
  // `self_closing`: written with "/>".
  // Returns the index of the entry it entered for the element, or kNoEntry.
  [[gnu::always_inline]] std::size_t start_tag(std::string_view name, TagName tag, std::size_t depth, bool foreign,
                                               bool integration_point, bool opens, bool self_closing) {
    // Most tags are ordinary elements opening in the body, or change
    // nothing there: void elements but hr, raw text but xmp and plaintext;
    // or blocks that open where no paragraph is in button scope.
    if (!foreign && ordinary_body()) {
      const std::uint8_t id = tag.id();
      if (id == 0) {
        if (tag.is_void(false)) {
          return kNoEntry;
        }
        return push_ordinary(name);
      }
      // In the body's rules, where none of them sets the mode: the entry
      // is read by the body's rules too.
      const FastRule& fast = kFastRules[id];
      const FastStart start = fast.start;
      if (start == FastStart::kOpensPlainly || start == FastStart::kOpensUnlessClosing) {
        if (!in_scope(kParagraphId, kButtonScopeBound) &&
            (start == FastStart::kOpensPlainly || !closes_before_opening(id))) {
          return push(name, id, fast.flags, Mode::kBody, true);
        }
      } else if (start == FastStart::kNothing) {
        return kNoEntry;
      } else if (start == FastStart::kParagraph) {
        if (!in_scope(kParagraphId, kButtonScopeBound)) {
          // The common `<p>`.
          if (opens) {
            written_paragraphs_.push_back(depth);
          }
          return push(name, kParagraphId, static_cast<std::uint16_t>(fast.flags | (opens ? kWrittenOpenFlag : 0U)),
                      Mode::kBody, true);
        }
      } else if (start == FastStart::kTemplate) {
        return push(name, kTemplateId, fast.flags, Mode::kTemplate, false);
      }
    }
    return read_start_tag(name, tag, depth, foreign, integration_point, opens, self_closing);
  }
  static constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

  static constexpr std::uint8_t kParagraphId = 46;  // paragraph_rules::kP
  static constexpr std::uint8_t kTemplateId = 58;   // paragraph_rules::kTemplate
  // What a start tag does where the body's rules apply, as far as the
  // inline path tells.
  enum class FastStart : std::uint8_t {
    kOrdinary,            // an ordinary name (id 0): opens unless void
    kNothing,             // void or raw text, and closes no paragraph
    kParagraph,           // p: opens when no paragraph is in button scope
    kOpensPlainly,        // closes a paragraph in button scope, if any, then opens: so, when there is none
    kOpensUnlessClosing,  // li, dd, dt, h1-h6: so, when no item (heading) it closes is open either
    kTemplate,            // opens its content's mode
    kRules,               // read by the rules
  };
  // What the inline paths need of the table at the head of
  // paragraph_scope.cpp, by id.
  struct alignas(8) FastRule {  // a power-of-two size, so an id is a shift
    std::uint16_t flags = 0;
    std::uint8_t bounds = 0;          // the bounds it sets (bit b: `Bound` b)
    FastStart start = FastStart::kOrdinary;
    bool end_pops_current = false;    // its end tag, met as the current element in the body, only pops it
  };
  static const std::array<FastRule, kTreeElementNames.size() + 1> kFastRules;

  // An end tag other than `</p>` read by the rules for HTML content.
  [[gnu::always_inline]] void end_tag(std::string_view name, TagName tag) {
    // Most end tags close the element they name, the current one; a
    // raw-text element's, never open, closes nothing.
    const Entry& current = top();
    if (current.in_body_mode) {  // ordinary_body()
      if (tag.has(kRawTextName)) {
        return;
      }
      if (current.id == tag.id()) {
        // The entry below may be one that `</form>` removed, which then
        // goes too (as `pop_to` drops it).
        if (tag.id() != 0) {
          if (kFastRules[tag.id()].end_pops_current) {
            pop();
            drop_removed_on_top();
            return;
          }
        } else if (current.flags == 0 && !indexed_ && current.name.size() == name.size() && !name.empty() &&
                   ascii_iequals(current.name, name)) {
          entries_.pop_back();  // an ordinary element, unindexed: nothing else to undo
          drop_removed_on_top();
          return;
        }
      }
    }
    if (tag.id() == kTemplateId && current.id == kTemplateId && current.mode == Mode::kTemplate && in_body_ &&
        !awaiting_first_token_ && !entries_[entries_.size() - 2].name.empty()) {
      pop();  // the end of a template with nothing open in it
      return;
    }
    read_end_tag(name, tag);
  }

  // True when `end_tag(name, tag)` would close anything: what decides
  // whether an HTML end tag met in SVG or MathML, naming none of its
  // elements, closes it.
  bool end_tag_closes(std::string_view name, TagName tag) const;

  // SVG or MathML content ends before an HTML start tag or `</p>` or `</br>`:
  // the foreign elements on top are closed.
  void break_out_of_foreign() noexcept;

  // True when the element `name` entered as the entry at `index` is open
  // (`holds`), or is the current element (`is_current`).
  bool holds(std::size_t index, std::string_view name) const noexcept {
    return index < entries_.size() && entries_[index].name.data() == name.data();
  }
  bool is_current(std::size_t index, std::string_view name) const noexcept {
    return index + 1 == entries_.size() && entries_[index].name.data() == name.data();
  }

  // The foreign element `name` entered as the entry at `index` was closed,
  // with what it held (unless the HTML rules closed it already).
  void close_foreign_entry(std::size_t index, std::string_view name) noexcept {
    if (index < entries_.size() && entries_[index].name.data() == name.data()) {
      pop_to(index);
    }
  }

  // The end tag `</p>` read by the rules for HTML content, at `depth`
  // (as written, before it).
  [[gnu::always_inline]] ParagraphEnd paragraph_end(std::size_t depth) {
    if (top().id == kParagraphId && ordinary_body()) {
      // The common `</p>`, of the current element.
      const bool written = (top().flags & kWrittenOpenFlag) != 0;
      pop();
      const bool waiting = depth > 0 && !written_paragraphs_.empty() && written_paragraphs_.back() + 1 >= depth;
      if (waiting) {
        written_paragraphs_.pop_back();
      }
      return (written && depth > 0) || waiting ? ParagraphEnd::kCloses : ParagraphEnd::kClosesSelfClosed;
    }
    return read_paragraph_end(depth);
  }

  // The depth as written fell to `depth`. An end tag other than `</p>`
  // that closes a written `<p>` (`<p></span>`) leaves it waiting for its
  // `</p>`.
  void lowered_to(std::size_t depth, bool by_paragraph_end) noexcept {
    while (!written_paragraphs_.empty() &&
           (written_paragraphs_.back() > depth || (by_paragraph_end && written_paragraphs_.back() == depth))) {
      written_paragraphs_.pop_back();
    }
  }

  // True when the paragraph end writes a paragraph of its own.
  static bool is_stray(ParagraphEnd end) noexcept {
    return end == ParagraphEnd::kStrayWrittenEnd || end == ParagraphEnd::kStray;
  }
  // How many elements it closes as written.
  static std::size_t closes(ParagraphEnd end) noexcept {
    return end == ParagraphEnd::kCloses || end == ParagraphEnd::kStrayWrittenEnd ||
                   end == ParagraphEnd::kIgnoredWrittenEnd
               ? 1
               : 0;
  }

  // What the browser is reading in: the tree builder's insertion modes
  // that the model tells apart (those before the body are `in_body_`).
  enum class Mode : std::uint8_t {
    kBody, kTable, kTableBody, kRow, kCell, kCaption, kColumnGroup, kSelect, kSelectInTable, kTemplate,
  };
  // The kinds of boundary an entry records the innermost of.
  enum Bound : std::uint8_t {
    kScopeBound, kButtonScopeBound, kListScopeBound, kTableScopeBound, kSpecialBound, kLiStopBound, kModeBound,
    kBoundCount,
  };

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFU;
  static constexpr std::size_t kUnindexedEntries = 32;
  static constexpr std::uint16_t kForeignFlag = 1U << 8;  // paragraph_rules::kForeign
  static constexpr std::uint16_t kWrittenOpenFlag = 1U << 13;  // paragraph_rules::kWrittenOpen
  static constexpr std::uint8_t kHtmlId = 33;             // paragraph_rules::kHtml
  using Bounds = std::array<std::uint32_t, kBoundCount>;  // per `Bound`, the innermost entry that bounds it
  // Its size a power of two, so an index is a shift.
  struct alignas(32) Entry {
    std::string_view name;
    std::uint32_t previous_same = kNone;  // the entry below with the same id (or name, when indexed)
    std::uint16_t flags = 0;
    std::uint8_t id = 0;
    std::uint8_t bounds = 0;  // bit b: it bounds `Bound` b
    Mode mode = Mode::kBody;  // a template's current mode; a select's mode (in a table or not)
    // An HTML element with no mode setter but the page's html element at
    // or below it: when it is the current element, the body's rules apply.
    // For the html element itself: the body has begun (above it, no other
    // entry is entered before then but templates and their content).
    bool in_body_mode = false;
    // Whether it saved the bounds below it on `saved_bounds_` (an entry
    // that bounds a scope, even once removed).
    bool saved_bounds = false;
  };
  static_assert(sizeof(Entry) == 32, "an entry stays a power of two in size");
  struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept { return ascii_iequals(a, b); }
  };

  void read_text(std::string_view text) noexcept;
  std::size_t read_start_tag(std::string_view name, TagName tag, std::size_t depth, bool foreign,
                             bool integration_point, bool opens, bool self_closing);
  void read_end_tag(std::string_view name, TagName tag);
  ParagraphEnd read_paragraph_end(std::size_t depth);
  void read_start(std::string_view name, TagName tag, std::size_t depth, bool foreign, bool integration_point,
                  bool opens, bool self_closing);
  // The body's rules apply as they are: the page is in its body, in no
  // table, select or template, and the current element is HTML.
  bool in_body_mode() const noexcept { return entries_[bound(kModeBound)].id == kHtmlId; }
  // The innermost entry that bounds `b`.
  std::uint32_t bound(Bound b) const noexcept { return bounds_[b]; }
  [[gnu::always_inline]] bool ordinary_body() const noexcept { return top().in_body_mode; }
  void end_awaiting_first_token() noexcept {
    awaiting_first_token_ = false;
    entries_.front().in_body_mode = in_body_;
    reads_text_ = !in_body_;
  }
  void set_in_body(bool in_body) noexcept {
    in_body_ = in_body;
    entries_.front().in_body_mode = in_body_ && !awaiting_first_token_;
    reads_text_ = awaiting_first_token_ || !in_body_;
  }
  // True when the start tag li, dd, dt or h1-h6 (`id`) closes an element
  // before it opens: an open item of its kind that the rules find, or a
  // heading that is the current element.
  bool closes_before_opening(std::uint8_t id) const noexcept {
    constexpr std::uint8_t kLiId = 35, kDdId = 11, kDtId = 17;  // paragraph_rules' ids
    constexpr std::uint16_t kHeadingFlag = 1U << 7;
    if (id == kLiId || id == kDdId || id == kDtId) {
      const std::uint32_t stop = bound(kLiStopBound);
      return id == kLiId ? innermost_[kLiId] == stop : innermost_[kDdId] == stop || innermost_[kDtId] == stop;
    }
    return (top().flags & kHeadingFlag) != 0;
  }
  // Enters an ordinary HTML element where the body's rules apply.
  [[gnu::always_inline]] std::size_t push_ordinary(std::string_view name) {
    const std::size_t index = entries_.size();
    if (index >= kUnindexedEntries || indexed_) {
      return push(name, 0, 0);
    }
    entries_.push_back(Entry{name, kNone, std::uint16_t{0}, std::uint8_t{0}, std::uint8_t{0}, Mode::kBody, true, false});
    return index;
  }
  // After a pop: a removed entry on top is no current element.
  [[gnu::always_inline]] void drop_removed_on_top() noexcept {
    if (top().name.empty()) [[unlikely]] {
      pop_to(entries_.size());
    }
  }
  [[gnu::always_inline]] void pop() noexcept {
    const Entry& entry = entries_.back();
    if (entry.id != 0) {
      innermost_[entry.id] = entry.previous_same;
    } else if (indexed_ && (entry.flags & kForeignFlag) == 0 && !entry.name.empty()) {
      unindex_ordinary(entry);
    }
    if (entry.saved_bounds) {
      bounds_ = saved_bounds_.back();
      saved_bounds_.pop_back();
    }
    entries_.pop_back();
    if (indexed_ && entries_.size() <= 1) {
      stop_indexing();
    }
  }
  // Enters an element and returns its index. `in_body`: the body's rules
  // apply when it is the current element, when the caller knows.
  [[gnu::always_inline]] std::size_t push(std::string_view name, std::uint8_t id, std::uint16_t flags,
                                          Mode mode = Mode::kBody, std::optional<bool> in_body = std::nullopt) {
    const auto index = static_cast<std::uint32_t>(entries_.size());
    std::uint32_t previous = kNone;
    if (id != 0) {
      previous = innermost_[id];
      innermost_[id] = index;
    } else if (indexed_ && (flags & kForeignFlag) == 0) {
      previous = index_ordinary(name, index);
    }
    const std::uint8_t bounds = id != 0 ? kFastRules[id].bounds : bounds_of(flags);
    if (bounds != 0) {
      saved_bounds_.push_back(bounds_);
      constexpr std::uint8_t kBlockBounds = (1U << kSpecialBound) | (1U << kLiStopBound);
      if (bounds == kBlockBounds) {  // most blocks: special, and no li or dd search passes them
        bounds_[kSpecialBound] = index;
        bounds_[kLiStopBound] = index;
      } else {
        for (unsigned left = bounds; left != 0; left &= left - 1) {
          bounds_[static_cast<unsigned>(std::countr_zero(left))] = index;
        }
      }
    }
    entries_.push_back(Entry{name, previous, flags, id, bounds, mode,
                             in_body ? *in_body : (flags & kForeignFlag) == 0 && bounds_[kModeBound] == 0,
                             bounds != 0});
    if (index >= kUnindexedEntries && !indexed_) {
      index_ordinary_entries();
    }
    return index;
  }
  std::uint32_t index_ordinary(std::string_view name, std::uint32_t index);
  void unindex_ordinary(const Entry& entry) noexcept;
  void stop_indexing() noexcept;
 public:
  // The bounds an element with these properties (paragraph_rules' flags)
  // sets.
  static constexpr std::uint8_t bounds_of(std::uint16_t flags) noexcept {
    constexpr std::uint16_t kSpecialFlag = 1U << 0, kScopeFlag = 1U << 1, kButtonFlag = 1U << 2,
                            kListFlag = 1U << 3, kTableScopeFlag = 1U << 4, kModeSetterFlag = 1U << 9,
                            kStopsNoListItemFlag = 1U << 14;
    if ((flags & (kSpecialFlag | kScopeFlag | kButtonFlag | kListFlag | kTableScopeFlag | kModeSetterFlag)) == 0) {
      return 0;
    }
    const auto bit = [flags](std::uint16_t any, Bound bound) {
      return static_cast<unsigned>((flags & any) != 0) << bound;
    };
    const unsigned special_not_passed =
        static_cast<unsigned>((flags & (kSpecialFlag | kStopsNoListItemFlag)) == kSpecialFlag) << kLiStopBound;
    return static_cast<std::uint8_t>(bit(kScopeFlag, kScopeBound) | bit(kScopeFlag | kButtonFlag, kButtonScopeBound) |
                                     bit(kScopeFlag | kListFlag, kListScopeBound) |
                                     bit(kTableScopeFlag, kTableScopeBound) | bit(kSpecialFlag, kSpecialBound) |
                                     special_not_passed | bit(kModeSetterFlag, kModeBound));
  }
 private:
  [[gnu::cold]] void index_ordinary_entries();
  void pop_to(std::size_t size) noexcept;
  void pop_through_id(std::uint8_t id) noexcept;
  void remove_entry(std::uint32_t index) noexcept;
  const Entry& top() const noexcept { return entries_.back(); }
  Mode mode() const noexcept;
  std::uint32_t innermost(std::uint8_t id) const noexcept { return innermost_[id]; }
  bool in_scope(std::uint8_t id, Bound bound) const noexcept {
    const std::uint32_t at = innermost_[id];
    return at != kNone && at >= bounds_[bound];
  }
  // The innermost ordinary HTML element named `name` above the entry
  // `floor`, or kNone.
  std::uint32_t innermost_ordinary(std::string_view name, std::uint32_t floor) const;
  void generate_implied_end_tags(std::uint8_t except, bool thoroughly) noexcept;
  void close_paragraph() noexcept;
  void close_paragraph_in_button_scope() noexcept;
  void start_in_body(std::string_view name, TagName tag, bool self_closing);
  bool start_by_mode(std::string_view name, TagName tag);
  bool end_by_mode(std::string_view name, TagName tag, bool apply);
  bool end_in_body(std::string_view name, TagName tag, bool apply);
  void end_template() noexcept;
  void clear_to(std::uint16_t context_flag) noexcept;

  ValueStack<Entry> entries_{32};
  std::array<std::uint32_t, kTreeElementNames.size() + 1> innermost_{};
  Bounds bounds_{};  // the page's html element bounds every scope
  ValueStack<Bounds> saved_bounds_{16};  // what each entry that bounds a scope hid, innermost last
  std::uint32_t form_ = kNone;  // the form element pointer
  // Ordinary elements by name, kept once the stack is deeper than a few
  // dozen entries (`indexed_`), so no end tag walks far.
  bool indexed_ = false;
  std::unordered_map<std::string_view, std::uint32_t, support::SeededFoldedHash, FoldedEqual> ordinary_;
  std::vector<std::size_t> written_paragraphs_;  // depths of written `<p>`s, innermost last
  bool awaiting_first_token_ = true;
  bool in_body_ = true;
  bool reads_text_ = true;  // awaiting_first_token_ || !in_body_
  bool no_quirks_ = true;
};

}  // namespace zarvo::html_transform
