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
// The tracker follows the tags as written: each change of namespace is a
// scope recorded with its element's name and the depth it opened at. A scope
// ends at its element's end tag (matched by name, counting elements of the
// same name opened inside it, as a browser closes an `<svg>` whatever it
// left open), or when the depth, as the transforms count it, falls back to
// where it opened. It keeps no more than one entry per open namespace change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zarvo::html_transform {

class ForeignContent {
 public:
  // True when the next markup is read as foreign content: the innermost
  // scope is SVG or MathML.
  bool active() const noexcept { return !scopes_.empty() && scopes_.back().space != Space::kHtml; }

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
  // and math open a scope.
  void opened(std::string_view name, std::size_t depth, bool foreign) {
    const bool may_be_root = (name.size() == 3 && (name[0] | 0x20) == 's') || (name.size() == 4 && (name[0] | 0x20) == 'm');
    if (foreign || !scopes_.empty() || may_be_root) {
      open_scope(name, depth, foreign);
    }
  }

  // An end tag named `name`; `depth` is the depth after it, when it
  // lowered the depth.
  void end_tag(std::string_view name, std::size_t depth, bool lowered) {
    if (!scopes_.empty()) {
      close_scopes(name, depth, lowered);
    }
  }

 private:
  bool start_tag_in_foreign_content(std::string_view name, bool font_breaks_out);
  void open_scope(std::string_view name, std::size_t depth, bool foreign);
  void close_scopes(std::string_view name, std::size_t depth, bool lowered);
  enum class Space : std::uint8_t { kHtml, kSvg, kMath };
  struct Scope {
    std::size_t depth;        // the depth the scope's element opened at
    Space space;
    std::string_view name;    // the scope's element
    std::size_t same_name = 0;  // elements of that name open inside it
  };
  void leave_foreign() noexcept;

  std::vector<Scope> scopes_;
};

}  // namespace zarvo::html_transform
