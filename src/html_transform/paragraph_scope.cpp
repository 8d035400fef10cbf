// The paragraph model: two stacks keyed by the depth as written.
#include "html_transform/paragraph_scope.hpp"

#include <array>

#include "html_transform/ascii.hpp"

namespace zarvo::html_transform {
namespace {

// Start tags that leave a page before its body there: the document's and
// the head's elements.
constexpr std::array<std::string_view, 13> kHeadNamesList = {
    "html", "head", "meta",     "link",  "title",   "script", "style",
    "base", "noscript", "template", "basefont", "bgsound", "noframes",
};
constexpr TagNameSet kHeadNames{kHeadNamesList};

// SVG and MathML elements that hide one.
constexpr std::array<std::string_view, 9> kForeignBoundariesList = {
    "foreignObject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml",
};
constexpr TagNameSet kForeignBoundaries{kForeignBoundariesList};

std::string_view trim_blanks(std::string_view text) noexcept {
  while (!text.empty() && is_blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

bool contains_folded(std::string_view text, std::string_view needle) noexcept {
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (ascii_istarts_with_at(text, i, needle)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void ParagraphScope::doctype(std::string_view content) noexcept {
  // The common cases of the standard's table: `html` alone or with the
  // legacy-compat system id, XHTML 1.0 and HTML 4.01 Strict (and 4.01
  // Transitional or Frameset with a system id) leave quirks mode; every
  // other DOCTYPE sets it.
  content = trim_blanks(content);
  if (!ascii_istarts_with_at(content, 0, "html") || (content.size() > 4 && !is_blank(content[4]))) {
    no_quirks_ = false;
    return;
  }
  const std::string_view rest = trim_blanks(content.substr(4));
  if (rest.empty() || contains_folded(rest, "about:legacy-compat")) {
    no_quirks_ = true;
  } else if (contains_folded(rest, "//dtd xhtml 1.0 ")) {
    no_quirks_ = true;
  } else if (contains_folded(rest, "//dtd html 4.01")) {
    std::size_t quotes = 0;
    for (char c : rest) {
      quotes += c == '"' || c == '\'';
    }
    no_quirks_ = quotes >= 4 || !(contains_folded(rest, "transitional") || contains_folded(rest, "frameset"));
  } else {
    no_quirks_ = false;
  }
}

void ParagraphScope::read_start_tag(std::string_view name, TagName tag, std::size_t depth, bool foreign,
                                    bool opens, bool self_closing) {
  in_body_ = in_body_ || foreign || !kHeadNames.contains(name);
  if (foreign) {
    if (opens && name.size() <= 14 && kForeignBoundaries.contains(name)) {
      scope_.push_back(Entry{depth, Kind::kBoundary});
    }
    return;
  }
  // Where the element's parent is to a browser: the parent of a paragraph
  // it closes.
  std::size_t browser_depth = depth;
  if (paragraph_in_scope() && tag.has(kClosesParagraphName) &&
      (no_quirks_ || !ascii_iequals(name, "table"))) {
    browser_depth = scope_.back().depth;
    if (scope_.back().kind == Kind::kParagraph) {
      closed_.push_back(scope_.back().depth);
    }
    scope_.pop_back();
  }
  if (tag.has(kParagraphName)) {
    if (opens) {
      scope_.push_back(Entry{depth, Kind::kParagraph});
    } else if (self_closing) {
      // Open to a browser until a `</p>`, a block, or the end of the
      // element around it: the one around the paragraph it closed, if any.
      scope_.push_back(Entry{browser_depth, Kind::kSelfClosedParagraph});
    }
  } else if (opens && tag.has(kHidesParagraphName)) {
    scope_.push_back(Entry{depth, Kind::kBoundary});
  }
}

ParagraphScope::ParagraphEnd ParagraphScope::read_paragraph_end(std::size_t depth) {
  if (!in_body_) {
    return ParagraphEnd::kBeforeBody;
  }
  if (paragraph_in_scope()) {
    const Kind kind = scope_.back().kind;
    scope_.pop_back();
    if (kind == Kind::kParagraph) {
      return ParagraphEnd::kCloses;
    }
    // A `<p/>` that closed a written `<p>` whose end this is.
    if (depth > 0 && !closed_.empty() && closed_.back() == depth - 1) {
      closed_.pop_back();
      return ParagraphEnd::kCloses;
    }
    return ParagraphEnd::kClosesSelfClosed;
  }
  if (depth > 0 && !closed_.empty() && closed_.back() == depth - 1) {
    closed_.pop_back();
    return ParagraphEnd::kStrayWrittenEnd;
  }
  return ParagraphEnd::kStray;
}

void ParagraphScope::pop_closed(std::size_t depth, bool by_paragraph_end) noexcept {
  // A `<p/>` opened at `depth` as written belongs to the element around
  // it, which is still open.
  while (!scope_.empty()) {
    const Entry& top = scope_.back();
    const bool closed = top.kind == Kind::kSelfClosedParagraph ? top.depth > depth
                        : top.kind == Kind::kParagraph && !by_paragraph_end ? top.depth > depth
                                                                             : top.depth >= depth;
    if (!closed) {
      break;
    }
    scope_.pop_back();
  }
  while (!closed_.empty() && closed_.back() >= depth) {
    closed_.pop_back();
  }
}

}  // namespace zarvo::html_transform
