// The kinds of closing a browser does around formatting elements, and the
// search of a formatting element's subtree for a start tag that closes an
// element open above it.
#include "template_formatter/layout/formatting_runs.hpp"

#include <span>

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

bool is_one_of(std::string_view name, std::span<const std::string_view> names) {
  for (const std::string_view candidate : names) {
    if (ascii_equals_ignoring_case(name, candidate)) return true;
  }
  return false;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The kind of an open element that start tags close. Asked of every element
// with a body, so it tells most names apart by their length.
uint8_t closable_kind(std::string_view name) {
  switch (name.size()) {
    case 1:
      return lower(name[0]) == 'p' ? kParagraph : lower(name[0]) == 'a' ? kAnchor : 0;
    case 2: {
      const char first = lower(name[0]);
      const char second = lower(name[1]);
      if (first == 'l' && second == 'i') return kListItem;
      return first == 'd' && (second == 'd' || second == 't') ? kDefinition : 0;
    }
    case 4:
      return ascii_equals_ignoring_case(name, "nobr") ? kNobr : 0;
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

// Whether some start tag in `body`'s subtree closes an element of the kinds
// `wanted`. Iterative: the depth is the user's.
bool subtree_closes(const tp::Template& body, uint8_t wanted, std::vector<const tp::Template*>& pending,
                    WorkCounter* work) {
  pending.clear();
  pending.push_back(&body);
  while (!pending.empty()) {
    const tp::Template* next = pending.back();
    pending.pop_back();
    count_work(work, next->elements.size() + 1);
    for (const tp::TemplateElement& element : next->elements) {
      const tp::Node* node = tp::element_node(element);
      if (node == nullptr) continue;
      if ((closing_kinds(tp::node_start_tag(*node).name.content) & wanted) != 0) return true;
      if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value)) pending.push_back(&with_body->body);
    }
  }
  return false;
}

}  // namespace

bool is_formatting_element_name(std::string_view name) {
  static constexpr std::string_view kFormatting[] = {"a",    "b", "big", "code",  "em",     "font",   "i",
                                                     "nobr", "s", "small", "strike", "strong", "tt", "u"};
  return name.size() <= 6 && is_one_of(name, kFormatting);
}

FormattingRun body_run(const FormattingRun& outer, const tp::Node& node, std::vector<const tp::Template*>& scratch,
                       WorkCounter* work) {
  FormattingRun run = outer;
  if (run.kept) return run;
  const std::string_view name = tp::node_start_tag(node).name.content;
  const auto* with_body = std::get_if<tp::NodeWithBody>(&node.value);
  const uint8_t wanted = run.open_closable & static_cast<uint8_t>(~run.known_absent);
  if (with_body != nullptr && wanted != 0 && is_formatting_element_name(name)) {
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
