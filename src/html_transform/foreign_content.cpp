// The foreign-content entries: a stack of the open SVG and MathML elements
// keyed by depth, and the innermost entry of each name. Each tag costs a
// comparison with the innermost entry and, for the few tag names that
// matter, a lookup in a short table or in the name table.
#include "html_transform/foreign_content.hpp"

#include <array>

namespace zarvo::html_transform {
namespace {

// HTML start tags that end foreign content around them.
constexpr std::array<std::string_view, 44> kBreakoutNamesList = {
    "b",   "big",    "blockquote", "body", "br",   "center", "code",  "dd",     "div",    "dl",     "dt",
    "em",  "embed",  "h1",         "h2",   "h3",   "h4",     "h5",    "h6",     "head",   "hr",     "i",
    "img", "li",     "listing",    "menu", "meta", "nobr",   "ol",    "p",      "pre",    "ruby",   "s",
    "small", "span", "strong",     "strike", "sub", "sup",   "table", "tt",     "u",      "ul",     "var",
};
constexpr TagNameSet kBreakoutNames{kBreakoutNamesList};


// SVG and MathML element names that name no HTML element: an end tag of one
// of them that closes nothing in foreign content is ignored, as no HTML
// element around the run can carry the name. (Names shared with HTML, such
// as a, script, style, title, font and image, are not listed.)
constexpr std::array<std::string_view, 112> kForeignOnlyNamesList = {
    "altGlyph", "altGlyphDef", "altGlyphItem", "animate", "animateColor", "animateMotion", "animateTransform",
    "circle", "clipPath", "color-profile", "cursor", "defs", "desc", "discard", "ellipse", "feBlend",
    "feColorMatrix", "feComponentTransfer", "feComposite", "feConvolveMatrix", "feDiffuseLighting",
    "feDisplacementMap", "feDistantLight", "feDropShadow", "feFlood", "feFuncA", "feFuncB", "feFuncG",
    "feFuncR", "feGaussianBlur", "feImage", "feMerge", "feMergeNode", "feMorphology", "feOffset",
    "fePointLight", "feSpecularLighting", "feSpotLight", "feTile", "feTurbulence", "filter", "font-face",
    "font-face-format", "font-face-name", "font-face-src", "font-face-uri", "foreignObject", "g", "glyph",
    "glyphRef", "hatch", "hatchpath", "hkern", "line", "linearGradient", "marker", "mask", "mesh",
    "meshgradient", "meshpatch", "meshrow", "metadata", "missing-glyph", "mpath", "path", "pattern",
    "polygon", "polyline", "radialGradient", "rect", "set", "solidcolor", "stop", "svg", "switch", "symbol",
    "text", "textPath", "tref", "tspan", "unknown", "use", "view", "vkern", "annotation", "annotation-xml",
    "maction", "maligngroup", "malignmark", "math", "menclose", "merror", "mfenced", "mfrac", "mglyph",
    "mi", "mlabeledtr", "mlongdiv", "mmultiscripts", "mn", "mo", "mover", "mpadded", "mphantom", "mprescripts",
    "mroot", "mrow", "ms", "mscarries", "mscarry", "msgroup", "msline",
};
constexpr TagNameSet kForeignOnlyNames{kForeignOnlyNamesList};
constexpr std::array<std::string_view, 15> kMoreForeignOnlyNamesList = {
    "mspace", "msqrt", "msrow", "mstack", "mstyle", "msub", "msubsup", "msup", "mtable", "mtd", "mtext",
    "mtr", "munder", "munderover", "semantics",
};
constexpr TagNameSet kMoreForeignOnlyNames{kMoreForeignOnlyNamesList};

bool is_foreign_only_name(std::string_view name) noexcept {
  return name.size() <= 19 && (kForeignOnlyNames.contains(name) || kMoreForeignOnlyNames.contains(name));
}

bool is_paragraph_or_break(std::string_view name) noexcept {
  return ascii_iequals(name, "p") || ascii_iequals(name, "br");
}

}  // namespace

void ForeignContent::pop_entry() {
  if (indexed_) {
    const Entry& entry = entries_.back();
    const auto named = innermost_.find(entry.name);
    if (entry.previous_same == kNone) {
      innermost_.erase(named);
    } else {
      named->second = entry.previous_same;
    }
  }
  entries_.pop_back();
  if (entries_.empty()) {
    innermost_.clear();
    indexed_ = false;
  }
}

void ForeignContent::index_entry(std::size_t index) {
  Entry& entry = entries_[index];
  const auto [named, inserted] = innermost_.try_emplace(entry.name, index);
  entry.previous_same = inserted ? kNone : named->second;
  named->second = index;
}

std::size_t ForeignContent::innermost_named(std::string_view name, std::size_t run_root) const {
  if (indexed_) {
    const auto named = innermost_.find(name);
    return named != innermost_.end() && named->second >= run_root ? named->second : kNone;
  }
  for (std::size_t i = entries_.size(); i > run_root;) {
    --i;
    if (ascii_iequals(entries_[i].name, name)) {
      return i;
    }
  }
  return kNone;
}

void ForeignContent::pop_through(std::size_t index) {
  while (entries_.size() > index) {
    pop_entry();
  }
}

void ForeignContent::leave_foreign() {
  while (active()) {
    pop_entry();
  }
}

bool ForeignContent::start_tag_in_foreign_content(std::string_view name, bool font_breaks_out) {
  if (font_breaks_out || (name.size() <= 10 && kBreakoutNames.contains(name))) {
    leave_foreign();
    return false;
  }
  return true;
}

void ForeignContent::open_entry(std::string_view name, std::size_t depth, bool foreign, std::size_t scope_index) {
  const std::size_t index = entries_.size();
  Entry entry{depth, Space::kHtml, name, index, kNone, scope_index};
  if (foreign) {
    const Entry& parent = entries_.back();
    const bool html_point = parent.content == Space::kSvg ? kSvgHtmlPoints.contains(name)
                                                          : kMathHtmlPoints.contains(name);
    entry.content = html_point ? Space::kHtml : parent.content;
    entry.run_root = parent.run_root;
  } else if (ascii_iequals(name, "svg")) {
    entry.content = Space::kSvg;
  } else if (ascii_iequals(name, "math")) {
    entry.content = Space::kMath;
  } else {
    return;
  }
  entries_.push_back(entry);
  if (indexed_) {
    index_entry(index);
  } else if (entries_.size() > kUnindexedEntries) {
    // Deep enough that a walk down the stack could cost more than a lookup.
    indexed_ = true;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      index_entry(i);
    }
  }
}

ForeignContent::End ForeignContent::foreign_end_tag(std::string_view name, TagName tag, std::size_t depth,
                                                    const ParagraphScope& scope) {
  if (is_paragraph_or_break(name)) {
    // Ends the foreign content (`after_end_tag`), one element as written.
    return End{1, Reading::kBreaksOut, 0, {}};
  }
  const std::size_t run_root = entries_.back().run_root;
  const std::size_t named = innermost_named(name, run_root);
  if (named != kNone) {
    const std::size_t opened_at = entries_[named].depth;
    const std::size_t scope_index = entries_[named].scope_index;
    const std::string_view opened_as = entries_[named].name;
    pop_through(named);
    // The depth as written may have fallen below the element already
    // (`<foreignObject></div></div></foreignObject>`).
    return End{depth > opened_at ? depth - opened_at : 0, Reading::kClosedForeign, scope_index, opened_as};
  }
  if (is_foreign_only_name(name) || !scope.end_tag_closes(name, tag)) {
    return End{0, Reading::kIgnored, 0, {}};
  }
  // Read as HTML: the run is closed, then the end tag closes one element
  // more as written.
  const std::size_t root_depth = entries_[run_root].depth;
  pop_through(run_root);
  return End{depth > root_depth ? depth - root_depth + 1 : 1, Reading::kHtml, 0, {}};
}

void ForeignContent::close_entries(std::string_view name, const ParagraphScope& scope) {
  while (!entries_.empty() && !scope.holds(entries_.back().scope_index, entries_.back().name)) {
    pop_entry();
  }
  if (active() && is_paragraph_or_break(name)) {
    leave_foreign();
  }
}

}  // namespace zarvo::html_transform
