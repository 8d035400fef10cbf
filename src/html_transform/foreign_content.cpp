// The foreign-content scopes: a stack of namespace changes keyed by depth.
// Each tag costs a comparison with the innermost scope and, for the few tag
// names that matter, a lookup in a short table.
#include "html_transform/foreign_content.hpp"

#include <array>

#include "html_transform/ascii.hpp"

namespace zarvo::html_transform {
namespace {

// HTML start tags that end foreign content around them.
constexpr std::array<std::string_view, 44> kBreakoutNames = {
    "b",   "big",    "blockquote", "body", "br",   "center", "code",  "dd",     "div",    "dl",     "dt",
    "em",  "embed",  "h1",         "h2",   "h3",   "h4",     "h5",    "h6",     "head",   "hr",     "i",
    "img", "li",     "listing",    "menu", "meta", "nobr",   "ol",    "p",      "pre",    "ruby",   "s",
    "small", "span", "strong",     "strike", "sub", "sup",   "table", "tt",     "u",      "ul",     "var",
};

constexpr std::array<std::string_view, 3> kSvgHtmlPoints = {"foreignObject", "desc", "title"};
constexpr std::array<std::string_view, 5> kMathHtmlPoints = {"mi", "mo", "mn", "ms", "mtext"};

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) noexcept {
  for (std::string_view known : names) {
    if (ascii_iequals(name, known)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void ForeignContent::leave_foreign() noexcept {
  while (active()) {
    scopes_.pop_back();
  }
}

bool ForeignContent::start_tag_in_foreign_content(std::string_view name, bool font_breaks_out) {
  if (font_breaks_out || (name.size() <= 10 && is_one_of(name, kBreakoutNames))) {
    leave_foreign();
    return false;
  }
  return true;
}

void ForeignContent::open_scope(std::string_view name, std::size_t depth, bool foreign) {
  if (!scopes_.empty() && ascii_iequals(name, scopes_.back().name)) {
    ++scopes_.back().same_name;
    return;
  }
  if (!foreign) {
    if (ascii_iequals(name, "svg")) {
      scopes_.push_back(Scope{depth, Space::kSvg, name});
    } else if (ascii_iequals(name, "math")) {
      scopes_.push_back(Scope{depth, Space::kMath, name});
    }
    return;
  }
  const bool html_point = scopes_.back().space == Space::kSvg ? is_one_of(name, kSvgHtmlPoints)
                                                              : is_one_of(name, kMathHtmlPoints);
  if (html_point) {
    scopes_.push_back(Scope{depth, Space::kHtml, name});
  }
}

void ForeignContent::close_scopes(std::string_view name, std::size_t depth, bool lowered) {
  Scope& innermost = scopes_.back();
  if (ascii_iequals(name, innermost.name)) {
    if (innermost.same_name > 0) {
      --innermost.same_name;
    } else {
      scopes_.pop_back();
    }
  }
  if (lowered) {
    while (!scopes_.empty() && scopes_.back().depth >= depth) {
      scopes_.pop_back();
    }
  }
  if (active() && (ascii_iequals(name, "p") || ascii_iequals(name, "br"))) {
    leave_foreign();
  }
}

}  // namespace zarvo::html_transform
