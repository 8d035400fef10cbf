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
// The tracker keeps one entry per SVG or MathML element a browser has open:
// its name, the depth (as the transforms count it, as written) it opened
// at, its entry in the paragraph model (the browser's stack), and what its
// content is (SVG, MathML, or HTML for the HTML points). A run is an
// `<svg>` or `<math>` opened in HTML content with the foreign elements
// inside it. Which rules an end tag follows is the browser's choice, by its
// current element, the top of the paragraph model: an HTML element left
// open inside an HTML point (`<foreignObject><div/>`, which HTML does not
// close) makes the point's content HTML until it closes, whatever the depth
// as written says. An end tag read where the current element is foreign
// follows the browser's rules for foreign content: it closes the innermost
// open element of its name in the run, with everything inside it; an end
// tag that names none is ignored when its name is SVG's or MathML's own, or
// when the HTML rules would close nothing with it
// (`ParagraphScope::end_tag_closes`: `</span>` with no span open), and
// otherwise closes the run and is read as an HTML end tag (which also
// closes one element as written). Where the current element is HTML inside
// an HTML point, an end tag naming an SVG or MathML element around it
// closes nothing unless the HTML rules close something with it (the
// browser's search stops at the point, a special element); as written it
// still closes the current element when that is the one it names. The
// innermost entry of a name is found by a walk down a short stack, and in a
// table keyed by name once the stack is deeper than a few dozen entries (so
// no end tag walks far, and a page of small icons builds no table).
// Entries are dropped when the browser closes their elements (their entries
// leave the paragraph model), and an `<svg>` or `<math>` the browser
// ignores (in a select) enters none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html_transform/ascii.hpp"
#include "html_transform/paragraph_scope.hpp"
#include "html_transform/tag_names.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::html_transform {

// The foreign elements whose content is HTML.
inline constexpr std::array<std::string_view, 3> kSvgHtmlPointsList = {"foreignObject", "desc", "title"};
inline constexpr TagNameSet kSvgHtmlPoints{kSvgHtmlPointsList};
inline constexpr std::array<std::string_view, 5> kMathHtmlPointsList = {"mi", "mo", "mn", "ms", "mtext"};
inline constexpr TagNameSet kMathHtmlPoints{kMathHtmlPointsList};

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

  // True when the foreign start tag `name` about to open bounds the scopes
  // of a paragraph: an HTML point, or MathML's annotation-xml.
  bool opens_boundary(std::string_view name) const noexcept {
    const Space content = entries_.back().content;
    return content == Space::kSvg ? kSvgHtmlPoints.contains(name)
                                  : kMathHtmlPoints.contains(name) || ascii_iequals(name, "annotation-xml");
  }

  // An element named `name` opened at `depth` (the depth before it): one
  // that `start_tag_is_foreign` just read as `foreign`, entered in the
  // paragraph model at `scope_index`. In HTML only svg and math open a run.
  void opened(std::string_view name, std::size_t depth, bool foreign, std::size_t scope_index) {
    const bool may_be_root =
        (name.size() == 3 && (name[0] | 0x20) == 's') || (name.size() == 4 && (name[0] | 0x20) == 'm');
    if ((foreign || may_be_root) && scope_index != ParagraphScope::kNoEntry) {
      open_entry(name, depth, foreign, scope_index);
    }
  }

  // What an end tag (not a void element's) is in SVG or MathML, when end
  // names are not checked: how many elements it closes as written, and how
  // the paragraph model reads it.
  enum class Reading : std::uint8_t {
    kHtml,            // by the HTML rules (the current element is HTML, or they close something)
    kClosedForeign,   // it closed foreign elements: the model closes `scope_index` with them
    kIgnored,         // a browser ignores it
    kBreaksOut,       // `</p>`: the foreign content ends, then it is read as HTML
  };
  struct End {
    std::size_t closes = 1;
    Reading reading = Reading::kHtml;
    std::size_t scope_index = 0;
    std::string_view opened_as;  // kClosedForeign: the start tag's name of the element it closed
  };
  // The end tag `name` (classified `tag`) at `depth` (before it). Entries
  // it closes are dropped.
  End end_tag(std::string_view name, TagName tag, std::size_t depth, const ParagraphScope& scope) {
    if (entries_.empty()) {
      return End{};
    }
    const Entry& innermost = entries_.back();
    if (!scope.is_current(innermost.scope_index, innermost.name)) {
      // The current element is HTML. Inside an HTML point the browser's
      // search for the element an end tag names stops at the point (a
      // special element), so an end tag naming an SVG or MathML element
      // around it (`<foreignObject><div></foreignObject>`) closes nothing,
      // unless an HTML element of that name is open inside the point.
      if (innermost.content == Space::kHtml) {
        const std::size_t named = innermost_named(name, 0);
        if (named != kNone && !scope.end_tag_closes(name, tag)) {
          const bool closes_as_written = entries_[named].depth + 1 == depth;
          return End{closes_as_written ? 1U : 0U, Reading::kIgnored, 0, {}};
        }
      }
      return End{};
    }
    return foreign_end_tag(name, tag, depth, scope);
  }

  // After an end tag named `name`, read by `scope` too.
  void after_end_tag(std::string_view name, const ParagraphScope& scope) {
    if (!entries_.empty()) {
      close_entries(name, scope);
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
    std::size_t scope_index;    // its entry in the paragraph model
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::size_t kUnindexedEntries = 32;
  struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept { return ascii_iequals(a, b); }
  };

  bool start_tag_in_foreign_content(std::string_view name, bool font_breaks_out);
  void open_entry(std::string_view name, std::size_t depth, bool foreign, std::size_t scope_index);
  End foreign_end_tag(std::string_view name, TagName tag, std::size_t depth, const ParagraphScope& scope);
  void close_entries(std::string_view name, const ParagraphScope& scope);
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
