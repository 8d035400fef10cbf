// Where a browser has a paragraph open, as both transforms need to know it.
//
// A browser closes an open `<p>` when a block start tag (div, ul, table,
// h2, ...) arrives inside it, so the `</p>` written after the block finds
// no paragraph, and the browser makes an empty `<p>` of it. The transforms
// give such a `</p>` what a `<p>` there would get, written as a paragraph
// with its names (`<p r=""></p>`), as they do for `</br>`.
//
// The model keeps, for the elements open as written, the paragraphs and the
// elements that hide a paragraph from a block start tag (button, table,
// td, th, caption, object, marquee, applet, template, and the HTML points of
// SVG and MathML): a paragraph is in scope when it is the innermost of
// these. Paragraphs a block closed wait on a second stack for the `</p>`
// written for them, which still ends their element as written. Both stacks
// are popped as the depth, counted as written, falls, so every operation is
// constant time apart from the pops that pay for their pushes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "html_transform/tag_names.hpp"

namespace zarvo::html_transform {

class ParagraphScope {
 public:
  // What a `</p>` in HTML content is to a browser, and to the depth as
  // written.
  enum class ParagraphEnd : std::uint8_t {
    kCloses,            // ends the paragraph in scope, opened as written: lowers the depth
    kClosesSelfClosed,  // ends a `<p/>` (open to a browser, not as written): the depth stays
    kStrayWrittenEnd,   // a paragraph of its own; ends the `<p>` a block closed: lowers the depth
    kStray,             // a paragraph of its own, and nothing as written: the depth stays
    kBeforeBody,        // nothing: before the page's body a browser drops it
  };

  // A DOCTYPE's content (after the keyword): in quirks mode a `<table>`
  // leaves an open paragraph open.
  void doctype(std::string_view content) noexcept;

  // A start tag named `name` (classified as `tag`) at `depth` (before it
  // opens). `foreign`: read as SVG or MathML; `opens`: it raises the depth
  // as written; `self_closing`: written with "/>".
  void start_tag(std::string_view name, TagName tag, std::size_t depth, bool foreign, bool opens,
                 bool self_closing) {
    // Most tags change nothing: in the body, in HTML, neither a paragraph,
    // nor a block that closes one in scope, nor an element that hides one.
    constexpr std::uint8_t kMayMatter = kParagraphName | kClosesParagraphName | kHidesParagraphName;
    if (in_body_ && !foreign && (tag.bits() & kMayMatter) == 0) {
      return;
    }
    if (in_body_ && !foreign && opens && tag.has(kParagraphName) && !paragraph_in_scope()) {
      scope_.push_back(Entry{depth, Kind::kParagraph});  // the common `<p>`
      return;
    }
    if (!in_body_ || foreign || tag.has(kParagraphName) ||
        (tag.has(kClosesParagraphName) && paragraph_in_scope()) || (opens && tag.has(kHidesParagraphName))) {
      read_start_tag(name, tag, depth, foreign, opens, self_closing);
    }
  }

  // The end tag `</p>` in HTML content, at `depth` (before it).
  ParagraphEnd paragraph_end(std::size_t depth) {
    if (in_body_ && !scope_.empty() && scope_.back().kind == Kind::kParagraph) {
      scope_.pop_back();  // the common `</p>`
      return ParagraphEnd::kCloses;
    }
    return read_paragraph_end(depth);
  }

  // The depth as written fell to `depth`: the elements that opened there
  // or deeper are closed. An end tag other than `</p>` that closes a
  // paragraph as written (`<p></span>`) leaves it open, as a browser does:
  // were it taken for closed, a later `</p>` would be written as a second
  // paragraph.
  void lowered_to(std::size_t depth, bool by_paragraph_end) noexcept {
    if ((!scope_.empty() && scope_.back().depth >= depth) || (!closed_.empty() && closed_.back() >= depth)) {
      pop_closed(depth, by_paragraph_end);
    }
  }

  // True when the paragraph end writes a paragraph of its own.
  static bool is_stray(ParagraphEnd end) noexcept {
    return end == ParagraphEnd::kStrayWrittenEnd || end == ParagraphEnd::kStray;
  }
  // How many elements it closes as written.
  static std::size_t closes(ParagraphEnd end) noexcept {
    return end == ParagraphEnd::kCloses || end == ParagraphEnd::kStrayWrittenEnd ? 1 : 0;
  }

 private:
  enum class Kind : std::uint8_t { kParagraph, kSelfClosedParagraph, kBoundary };
  struct Entry {
    std::size_t depth;  // the depth the element opened at
    Kind kind;
  };
  void pop_closed(std::size_t depth, bool by_paragraph_end) noexcept;
  ParagraphEnd read_paragraph_end(std::size_t depth);
  void read_start_tag(std::string_view name, TagName tag, std::size_t depth, bool foreign, bool opens,
                      bool self_closing);
  bool paragraph_in_scope() const noexcept {
    return !scope_.empty() && scope_.back().kind != Kind::kBoundary;
  }

  std::vector<Entry> scope_;
  std::vector<std::size_t> closed_;  // depths of written `<p>`s a block closed
  bool no_quirks_ = false;
  // A start tag has opened the page's body (the head's elements do not;
  // text before any tag, which does, is not looked at).
  bool in_body_ = false;
};

}  // namespace zarvo::html_transform
