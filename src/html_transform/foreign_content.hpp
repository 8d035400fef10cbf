// Where the page is in SVG or MathML, as both transforms need to know it.
//
// Inside `<svg>` and `<math>` a browser reads markup by other rules: script,
// style, title and textarea are ordinary elements (their content is
// markup, and "/>" closes them), and `<![CDATA[` opens a CDATA section
// rather than a bogus comment. Some foreign elements hold HTML again (SVG's
// foreignObject, desc and title; MathML's mi, mo, mn, ms and mtext), and an
// HTML start tag from a fixed list (b, div, p, table, ...) or an end tag
// `</p>` or `</br>` ends the foreign content around it.
//
// The tracker keeps one entry per open SVG or MathML element as written:
// its name, the depth it opened at, and what its content is (SVG, MathML,
// or HTML for the HTML points). A run is an `<svg>` or `<math>` opened in
// HTML content with the foreign elements inside it. An end tag read where
// the current element is foreign follows the browser's rules for foreign
// content: it closes the innermost open element of its name in the run,
// with everything inside it; an end tag that names none is ignored when
// its name is SVG's or MathML's own, and otherwise closes the run and is
// read as an HTML end tag (which also closes one element as written). The
// innermost entry of a name is found by a walk down a short stack, and in a
// table keyed by name once the stack is deeper than a few dozen entries (so
// no end tag walks far, and a page of small icons builds no table).
// Entries are dropped too when the depth, as the transforms count it, falls
// to where they opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html_transform/ascii.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::html_transform {

class ForeignContent {
 public:
  // True when the next markup is read as foreign content: the innermost
  // element is SVG or MathML and not an HTML point.
  bool active() const noexcept { return !entries_.empty() && entries_.back().content != Space::kHtml; }

  // Reads a start tag named `name` before the element opens: returns true
  // when it is a foreign element, false when it is an HTML one (ending the
  // foreign content first if it is one of the names that do so).
  // `font_breaks_out`: the tag is a font tag with a color, face or size
  // attribute.
  bool start_tag_is_foreign(std::string_view name, bool font_breaks_out = false) {
    return active() && start_tag_in_foreign_content(name, font_breaks_out);
  }

  // An element named `name` opened at `depth` (the depth before it): one
  // that `start_tag_is_foreign` just read as `foreign`. In HTML only svg
  // and math open a run.
  void opened(std::string_view name, std::size_t depth, bool foreign) {
    const bool may_be_root =
        (name.size() == 3 && (name[0] | 0x20) == 's') || (name.size() == 4 && (name[0] | 0x20) == 'm');
    if (foreign || may_be_root) {
      open_entry(name, depth, foreign);
    }
  }

  // How many elements, as written, the end tag `name` (not a void element's)
  // closes at `depth` (before it), when end names are not checked: 1 but in
  // foreign content, where the browser's rules above decide (0 for an end
  // tag it ignores). Entries it closes are dropped.
  std::size_t end_tag_closes(std::string_view name, std::size_t depth) {
    if (entries_.empty() || entries_.back().depth + 1 != depth) {
      return 1;  // the current element is HTML
    }
    return foreign_end_tag_closes(name, depth);
  }

  // After an end tag named `name`: the depth as written is now `depth`.
  void after_end_tag(std::string_view name, std::size_t depth) {
    if (!entries_.empty()) {
      close_entries(name, depth);
    }
  }

 private:
  enum class Space : std::uint8_t { kHtml, kSvg, kMath };
  struct Entry {
    std::size_t depth;     // the depth the element opened at
    Space content;         // what its content is read as
    std::string_view name;
    std::size_t run_root;       // index of its run's svg or math entry
    std::size_t previous_same;  // indexed: the entry of the same name below it, or kNone
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::size_t kUnindexedEntries = 32;
  struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept { return ascii_iequals(a, b); }
  };

  bool start_tag_in_foreign_content(std::string_view name, bool font_breaks_out);
  void open_entry(std::string_view name, std::size_t depth, bool foreign);
  std::size_t foreign_end_tag_closes(std::string_view name, std::size_t depth);
  void close_entries(std::string_view name, std::size_t depth);
  void pop_entry();
  void index_entry(std::size_t index);
  // The innermost entry named `name` at or above `run_root`, or kNone.
  std::size_t innermost_named(std::string_view name, std::size_t run_root) const;
  void pop_through(std::size_t index);
  void leave_foreign();

  std::vector<Entry> entries_;
  // Innermost entry of each name (ASCII case-insensitive), kept once the
  // stack was deeper than kUnindexedEntries (`indexed_`) until it empties.
  bool indexed_ = false;
  std::unordered_map<std::string_view, std::size_t, support::SeededFoldedHash, FoldedEqual> innermost_;
};

}  // namespace zarvo::html_transform
