// The kinds of closing a browser does around formatting elements, and the
// search of a formatting element's subtree for a start tag that closes an
// element open above it.
#include "template_formatter/layout/formatting_runs.hpp"

#include <span>

#include "html_transform/ascii.hpp"

#include "template_formatter/layout/layout_classes.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

// One bit per kind of element that a start tag closes, with whatever is
// open inside it.
constexpr uint8_t kParagraph = 1;
constexpr uint8_t kListItem = 2;
constexpr uint8_t kDefinition = 4;  // dd, dt
constexpr uint8_t kButton = 8;
constexpr uint8_t kAnchor = 16;
constexpr uint8_t kNobr = 32;
// A heading's start tag closes a heading that is the current node; a form's
// end tag inside a form removes the outer form from the open elements, and
// what follows lands after it (both taken wherever they stand).
constexpr uint8_t kHeading = 64;
constexpr uint8_t kForm = 128;

bool is_one_of(std::string_view name, std::span<const std::string_view> names) {
  for (const std::string_view candidate : names) {
    if (ascii_equals_ignoring_case(name, candidate)) return true;
  }
  return false;
}

using html_transform::ascii_lower;

bool is_heading(std::string_view name) {
  return name.size() == 2 && ascii_lower(name[0]) == 'h' && name[1] >= '1' && name[1] <= '6';
}

// The kind of an open element that start tags close. Asked of every element
// with a body, so it tells most names apart by their length.
uint8_t closable_kind(std::string_view name) {
  switch (name.size()) {
    case 1:
      return ascii_lower(name[0]) == 'p' ? kParagraph : ascii_lower(name[0]) == 'a' ? kAnchor : 0;
    case 2: {
      const char first = ascii_lower(name[0]);
      const char second = ascii_lower(name[1]);
      if (first == 'l' && second == 'i') return kListItem;
      if (is_heading(name)) return kHeading;
      return first == 'd' && (second == 'd' || second == 't') ? kDefinition : 0;
    }
    case 4:
      return ascii_equals_ignoring_case(name, "nobr") ? kNobr : ascii_equals_ignoring_case(name, "form") ? kForm : 0;
    case 6:
      return ascii_equals_ignoring_case(name, "button") ? kButton : 0;
    default:
      return 0;
  }
}

// The kinds of open elements that the start tag `name` closes.
uint8_t closing_kinds(std::string_view name) {
  if (name.empty() || name.size() > 10) return 0;
  if (ascii_equals_ignoring_case(name, "li")) return kParagraph | kListItem;
  if (ascii_equals_ignoring_case(name, "dd") || ascii_equals_ignoring_case(name, "dt")) {
    return kParagraph | kDefinition;
  }
  if (ascii_equals_ignoring_case(name, "button")) return kButton;
  if (ascii_equals_ignoring_case(name, "a")) return kAnchor;
  if (ascii_equals_ignoring_case(name, "nobr")) return kNobr;
  if (is_heading(name)) return kParagraph | kHeading;
  if (ascii_equals_ignoring_case(name, "form")) return kParagraph | kForm;
  // The start tags that close an open p (a table's only outside quirks
  // mode, taken here either way).
  static constexpr std::string_view kCloseParagraph[] = {
      "address", "article", "aside",   "blockquote", "center", "details", "dialog", "dir",     "div",
      "dl",      "fieldset", "figcaption", "figure", "footer", "form",    "h1",     "h2",      "h3",
      "h4",      "h5",      "h6",      "header",     "hgroup", "hr",      "listing", "main",   "menu",
      "nav",     "ol",      "p",       "plaintext",  "pre",    "search",  "section", "summary", "table",
      "ul",      "xmp"};
  return is_one_of(name, kCloseParagraph) ? kParagraph : 0;
}

// The kinds that a start tag inside the element `name` cannot close above
// it, nor the end tag that then meets an element closed already: the scopes
// of the tree builder end there. (A li start tag looks up through address,
// div and p alone, a heading closes only the heading it stands in directly,
// but an end tag of either reaches further: `</li>` to the nearest li in
// list item scope, `</h2>` to any heading in scope, so they are taken as far
// as their end tags reach.)
uint8_t blocked_kinds(std::string_view name) {
  static constexpr std::string_view kScopeEnds[] = {"applet", "caption", "html",   "table",   "td",
                                                    "th",     "marquee", "object", "template"};
  // The elements that end the default scope; all but html and table mark
  // the formatting elements too, and the table holds only what its cells
  // and caption do.
  if (is_one_of(name, kScopeEnds)) return 0xFF;
  if (ascii_equals_ignoring_case(name, "button")) return kParagraph;
  if (ascii_equals_ignoring_case(name, "ol") || ascii_equals_ignoring_case(name, "ul")) return kListItem;
  return 0;
}

// Whether some start tag in `body`'s subtree closes an element of the kinds
// `wanted` open around it, as far as each kind reaches. Iterative: the
// depth is the user's.
bool subtree_closes(const tp::Template& body, uint8_t wanted, FormattingSearch& pending, WorkCounter* work) {
  pending.clear();
  pending.emplace_back(&body, wanted);
  while (!pending.empty()) {
    const auto [next, sought] = pending.back();
    pending.pop_back();
    count_work(work, next->elements.size() + 1);
    for (const tp::TemplateElement& element : next->elements) {
      const tp::Node* node = tp::element_node(element);
      if (node == nullptr) continue;
      const std::string_view name = tp::node_start_tag(*node).name.content;
      if ((closing_kinds(name) & sought) != 0) return true;
      const auto inside = static_cast<uint8_t>(sought & ~blocked_kinds(name));
      const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value);
      if (with_body != nullptr && inside != 0) pending.emplace_back(&with_body->body, inside);
    }
  }
  return false;
}

}  // namespace

FormattingRun body_run(const FormattingRun& outer, const tp::Node& node, FormattingSearch& scratch,
                       WorkCounter* work) {
  FormattingRun run = outer;
  if (run.kept) return run;
  const std::string_view name = tp::node_start_tag(node).name.content;
  const auto* with_body = std::get_if<tp::NodeWithBody>(&node.value);
  // Inside the element, nothing above it is reached past a scope's end, and
  // what was known absent above is sought again.
  const uint8_t blocked = blocked_kinds(name);
  run.open_closable &= static_cast<uint8_t>(~blocked);
  run.known_absent &= static_cast<uint8_t>(~blocked);
  const uint8_t own = closable_kind(name);
  const auto wanted = static_cast<uint8_t>((run.open_closable | own) & ~run.known_absent);
  if (with_body != nullptr && wanted != 0) {
    if (subtree_closes(with_body->body, wanted, scratch, work)) {
      run.kept = true;
      return run;
    }
    run.known_absent |= wanted;
  }
  run.open_closable |= closable_kind(name);
  return run;
}

}  // namespace zarvo::template_formatter
