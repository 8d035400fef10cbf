/*
 * Decides, for the elements of one body, whether each side counts as Block, Inline, Transparent or
 * Closed. Each element is first described alone; a pass over the whole list then gives the members
 * of a conditional or loop chain common edges. A control tag with a body takes its edges from that
 * body, so nested ones are settled bottom-up and kept in a ControlEdgeCache. The cache finds an
 * entry by the node's address, so the tree must stay in place while the cache is in use. Name
 * lookups serve this and the separate question of how an element's inside is laid out.
 */
#include "template_formatter/layout/layout_classes.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "support/internal_failure.hpp"
#include "template_formatter/span.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

// The compile-time table below takes names of up to eight letters from here. A longer one must
// also be compared by hand in is_block_element_name, as blockquote and figcaption are, or it is
// not found.
constexpr std::array<std::string_view, 50> kBlockElements = {
    "address", "article", "aside", "blockquote", "body",   "caption", "colgroup", "dd",      "details", "dialog",
    "dir",     "div",     "dl",    "dt",         "fieldset", "figcaption", "figure", "footer", "form",   "h1",
    "h2",      "h3",      "h4",    "h5",         "h6",     "head",    "header",   "hgroup",  "hr",      "html",
    "li",      "main",    "menu",  "nav",        "ol",     "p",       "pre",      "script",  "search",  "section",
    "style",   "summary", "table", "tbody",      "td",     "tfoot",   "th",       "thead",   "tr",      "ul",
};

bool is_blank_text(std::string_view text) { return is_markup_space_only(text); }

// The kind of the tag's first conditional attribute (`c-if`, `c-elif`,
// `c-else`), else of its first loop attribute (`c-for`, `c-empty`); the
// attribute names are the control tags' spellings.
ControlKind control_attribute_kind(const tp::HtmlStartTag& tag) {
  ControlKind loop = ControlKind::NoControl;
  for (const tp::HtmlAttr& attr : tag.attrs) {
    const ControlKind kind = control_tag_kind(attr.key.content);
    if (kind == ControlKind::If || kind == ControlKind::Elif || kind == ControlKind::Else) return kind;
    // Conditionals have returned by now, so this keeps the first loop kind while the scan goes on:
    // c-for followed by c-if still yields If, and c-for followed by c-empty yields For.
    if (loop == ControlKind::NoControl) loop = kind;
  }
  return loop;
}

bool has_loop_attribute(const tp::HtmlStartTag& tag) {
  return std::any_of(tag.attrs.begin(), tag.attrs.end(), [](const tp::HtmlAttr& attr) {
    const ControlKind kind = control_tag_kind(attr.key.content);
    return kind == ControlKind::For || kind == ControlKind::Empty;
  });
}

// Null for texts, expressions, ordinary elements and self-closing control tags; the last have
// fixed edges and need no cache entry.
const tp::NodeWithBody* control_tag_with_body(const tp::TemplateElement& element) {
  const auto* node = tp::element_node(element);
  if (node == nullptr) return nullptr;
  const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value);
  if (with_body == nullptr || control_tag_kind(with_body->start_tag.name.content) == ControlKind::NoControl) {
    return nullptr;
  }
  return with_body;
}

// A control tag's edges from the descriptors of its body.
std::pair<EdgeClass, EdgeClass> edges_from_children(const std::vector<LayoutDescriptor>& children) {
  // Blank texts and comments at either end are passed over: blank, inline text, div, blank gives
  // Inline leading and Block trailing.
  std::optional<EdgeClass> leading;
  std::optional<EdgeClass> trailing;
  for (const LayoutDescriptor& child : children) {
    if (child.leading != EdgeClass::Transparent) {
      leading = child.leading;
      break;
    }
  }
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    // Both edges are tested because a blank text has Block as its trailing edge; testing that
    // alone would let closing white space decide the result.
    if (it->leading != EdgeClass::Transparent && it->trailing != EdgeClass::Transparent) {
      trailing = it->trailing;
      break;
    }
  }
  // A body with nothing laid out, an empty one included, gets the same edges as a blank text.
  if (!leading || !trailing) return {EdgeClass::Transparent, EdgeClass::Block};
  return {*leading, *trailing};
}

LayoutDescriptor describe_element(const tp::TemplateElement& element, std::optional<std::string_view> parent,
                                  ControlEdgeCache& cache) {
  if (std::holds_alternative<tp::Box<tp::Expr>>(element.value)) {
    return {false, EdgeClass::Inline, EdgeClass::Inline, ControlKind::NoControl};
  }
  if (const auto* text = std::get_if<tp::Text>(&element.value)) {
    const std::string_view content = text->token.content;
    // Must come before the declaration test, since a markup comment also opens and closes like a
    // declaration.
    if (is_blank_text(content) || is_html_comment_text(content)) {
      return {false, EdgeClass::Transparent, EdgeClass::Block, ControlKind::NoControl};
    }
    // A doctype or processing instruction stands as a block at the top of a document; with a
    // parent the same text is Inline.
    if (!parent && content.size() > 1 && (content.starts_with("<!") || content.starts_with("<?")) &&
        content.ends_with(">")) {
      return {false, EdgeClass::Block, EdgeClass::Block, ControlKind::NoControl};
    }
    return {false, EdgeClass::Inline, EdgeClass::Inline, ControlKind::NoControl};
  }
  const auto& node = tp::as_node(element);
  const tp::HtmlStartTag& tag = tp::node_start_tag(node);
  const std::string_view name = tag.name.content;
  const ControlKind own_kind = control_tag_kind(name);
  LayoutDescriptor descriptor;
  descriptor.is_control_tag = own_kind != ControlKind::NoControl;
  // A control tag's own name wins over its attributes; an ordinary element takes part in chains
  // through them.
  descriptor.control_kind = descriptor.is_control_tag ? own_kind : control_attribute_kind(tag);
  if (descriptor.is_control_tag) {
    if (std::holds_alternative<tp::NodeSelfClosing>(node.value)) {
      descriptor.leading = EdgeClass::Transparent;
      descriptor.trailing = EdgeClass::Closed;
    } else {
      std::tie(descriptor.leading, descriptor.trailing) = cache.edges(node);
    }
  } else {
    // Options are not in the block list and become blocks through their direct parent alone. An
    // option directly in a select is Block, one in a div is Inline.
    const bool option_in_list =
        parent && ((ascii_equals_ignoring_case(*parent, "select") &&
                    (ascii_equals_ignoring_case(name, "optgroup") || ascii_equals_ignoring_case(name, "option"))) ||
                   (ascii_equals_ignoring_case(*parent, "optgroup") && ascii_equals_ignoring_case(name, "option")));
    const EdgeClass edge = option_in_list || is_block_element_name(name) ? EdgeClass::Block : EdgeClass::Inline;
    descriptor.leading = edge;
    descriptor.trailing = edge;
  }
  // With a condition and a loop on one tag, the leading edge is withdrawn. That keeps its chain
  // from becoming Block: a div with c-if and c-for followed by a div with c-else ends up Inline on
  // both sides, though both names are block names.
  if ((descriptor.control_kind == ControlKind::If || descriptor.control_kind == ControlKind::Elif ||
       descriptor.control_kind == ControlKind::Else) &&
      has_loop_attribute(tag)) {
    descriptor.leading = EdgeClass::Transparent;
  }
  return descriptor;
}

// The next descriptor at or after `i` that takes part in a chain: a
// control tag, or an element with a leading edge.
size_t next_significant(const std::vector<LayoutDescriptor>& descriptors, size_t i) {
  // A member of a chain counts even with a Transparent leading edge; blank texts and comments
  // between members do not break the chain. Returns the list's size when nothing is left.
  while (i < descriptors.size() && descriptors[i].control_kind == ControlKind::NoControl &&
         descriptors[i].leading == EdgeClass::Transparent) {
    ++i;
  }
  return i;
}

void apply_chains(std::vector<LayoutDescriptor>& descriptors) {
  // Only a `c-for` or `c-if` starts a chain.
  if (std::none_of(descriptors.begin(), descriptors.end(), [](const LayoutDescriptor& d) {
        return d.control_kind == ControlKind::For || d.control_kind == ControlKind::If;
      })) {
    return;
  }
  // The significant descriptors are visited in order, skipping the others
  // in place; a chain's members are its first one and those that follow it.
  const size_t n = descriptors.size();
  size_t k = next_significant(descriptors, 0);
  while (k < n) {
    const ControlKind kind = descriptors[k].control_kind;
    // `end` is the significant descriptor after the chain's last member.
    size_t end = next_significant(descriptors, k + 1);
    bool complete = false;
    if (kind == ControlKind::For) {
      // A loop is complete with c-empty as its next significant sibling; otherwise the c-for is a
      // chain of one, and incomplete.
      if (end < n && descriptors[end].control_kind == ControlKind::Empty) {
        end = next_significant(descriptors, end + 1);
        complete = true;
      }
    } else if (kind == ControlKind::If) {
      // The first c-else closes the chain. In if, elif, else, else the fourth is not a member and
      // keeps its own edges.
      while (end < n) {
        const ControlKind next = descriptors[end].control_kind;
        if (next != ControlKind::Elif && next != ControlKind::Else) break;
        end = next_significant(descriptors, end + 1);
        if (next == ControlKind::Else) {
          complete = true;
          break;
        }
      }
    } else {
      k = end;
      continue;
    }
    // An incomplete chain starts false here, so a lone c-if div becomes Inline on both sides. For
    // a complete one, a single member that is not Block decides that side for the whole chain:
    // Block/Block with Inline/Block gives Inline/Block.
    bool leading_block = complete;
    bool trailing_block = complete;
    for (size_t m = k; m < end; m = next_significant(descriptors, m + 1)) {
      const LayoutDescriptor& member = descriptors[m];
      // The trailing edge of a member without a leading one says nothing about content: an empty
      // c-else has Transparent and Block, and must not pass as a block.
      const EdgeClass b = member.leading == EdgeClass::Transparent ? EdgeClass::Transparent : member.trailing;
      leading_block = leading_block && member.leading == EdgeClass::Block;
      trailing_block = trailing_block && b == EdgeClass::Block;
    }
    // A second pass, because the verdict needs every member's original edges before any is
    // overwritten.
    for (size_t m = k; m < end; m = next_significant(descriptors, m + 1)) {
      descriptors[m].leading = leading_block ? EdgeClass::Block : EdgeClass::Inline;
      descriptors[m].trailing = trailing_block ? EdgeClass::Block : EdgeClass::Inline;
    }
    k = end;
  }
}

void describe_body(const tp::Template& body, std::optional<std::string_view> parent, ControlEdgeCache& cache,
                   std::vector<LayoutDescriptor>& descriptors) {
  count_work(cache.work, body.elements.size() + 1);
  descriptors.clear();
  descriptors.reserve(body.elements.size());
  for (const tp::TemplateElement& element : body.elements) descriptors.push_back(describe_element(element, parent, cache));
  // Chains need the finished list, as a member's edges depend on siblings after it.
  apply_chains(descriptors);
}

std::vector<LayoutDescriptor> describe_body(const tp::Template& body, std::optional<std::string_view> parent,
                                            ControlEdgeCache& cache) {
  std::vector<LayoutDescriptor> descriptors;
  describe_body(body, parent, cache, descriptors);
  return descriptors;
}

}  // namespace

bool is_html_comment_text(std::string_view text) {
  // Looks at the two ends, which may share their dashes: the five-character form of opener and
  // closer matches. White space around the comment makes it fail.
  return text.size() >= 4 && text.starts_with("<!--") && text.ends_with("-->");
}

ControlKind control_tag_kind(std::string_view name) {
  // The comparison is case-sensitive, unlike that of element names, and this cheap test turns away
  // most names. Tags such as c-raw and c-fill come out as NoControl.
  if (name.size() < 4 || name[0] != 'c' || name[1] != '-') return ControlKind::NoControl;
  if (name == "c-if") return ControlKind::If;
  if (name == "c-elif") return ControlKind::Elif;
  if (name == "c-else") return ControlKind::Else;
  if (name == "c-for") return ControlKind::For;
  if (name == "c-empty") return ControlKind::Empty;
  return ControlKind::NoControl;
}

namespace {

// A name of at most eight bytes, lower-cased, packed into one number (0 for
// a name with a NUL byte, which no element name has).
constexpr uint64_t packed_lower_name(std::string_view text) {
  // The first letter lands in the lowest byte: "li" becomes 0x696C. More than eight bytes would
  // shift by 64 or more, which is undefined, so callers check the length first.
  uint64_t key = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') return 0;
    // The cast through unsigned char keeps a byte of 0x80 or above from being sign-extended over
    // the bytes that follow it.
    key |= static_cast<uint64_t>(static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)) << (8 * i);
  }
  return key;
}

constexpr size_t kBlockSlots = 256;
// The shift leaves the top eight bits, 0 to 255, so it must change together with kBlockSlots.
constexpr size_t block_slot(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 56); }

// The block element names of up to eight bytes, open-addressed by their
// packed form (a few probes per lookup, no search).
constexpr std::array<uint64_t, kBlockSlots> kBlockTable = [] {
  // Zero marks a free slot. With 48 names in 256 slots free ones remain, which is what ends a
  // failed lookup.
  std::array<uint64_t, kBlockSlots> table{};
  for (std::string_view element : kBlockElements) {
    if (element.size() > 8) continue;
    const uint64_t key = packed_lower_name(element);
    size_t slot = block_slot(key);
    while (table[slot] != 0) slot = (slot + 1) % kBlockSlots;
    table[slot] = key;
  }
  return table;
}();

}  // namespace

bool is_block_element_name(std::string_view name) {
  if (name.empty() || name.size() > 10) return false;
  if (name.size() > 8) {
    return ascii_equals_ignoring_case(name, "blockquote") || ascii_equals_ignoring_case(name, "figcaption");
  }
  const uint64_t key = packed_lower_name(name);
  // A zero key would equal the first free slot and be reported as a block element.
  if (key == 0) return false;
  // Must probe from the same slot in the same steps as the table's construction, or displaced
  // names are missed.
  for (size_t slot = block_slot(key);; slot = (slot + 1) % kBlockSlots) {
    if (kBlockTable[slot] == key) return true;
    if (kBlockTable[slot] == 0) return false;
  }
}

ElementClass element_layout_class(std::string_view name) {
  // Tested before the block names, since pre, style and script are in both lists and their content
  // must stay verbatim.
  static constexpr std::string_view kVerbatim[] = {"pre", "style", "script", "textarea", "xmp", "iframe", "noembed", "noframes"};
  for (const std::string_view verbatim : kVerbatim) {
    if (ascii_equals_ignoring_case(name, verbatim)) return ElementClass::Verbatim;
  }
  if (name == "c-raw") return ElementClass::Verbatim;
  if (control_tag_kind(name) != ControlKind::NoControl || name == "c-fill") return ElementClass::Block;
  if (is_block_element_name(name)) return ElementClass::Block;
  // This concerns the inside: a select's body is laid out as a block although its own edges are
  // Inline.
  if (ascii_equals_ignoring_case(name, "optgroup") || ascii_equals_ignoring_case(name, "select")) {
    return ElementClass::Block;
  }
  return ElementClass::Inline;
}

namespace {

size_t node_slot(const tp::Node* node, size_t mask) {
  // The low address bits, which alignment makes alike, are dropped before mixing. Masking works
  // because the table's size is a power of two.
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(node) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
}

}  // namespace

const ControlEdgeCache::Slot* ControlEdgeCache::find(const tp::Node* node) const {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  // Ends because insert keeps at least half of the slots free. The returned pointer is lost when a
  // later insert grows the table.
  for (size_t slot = node_slot(node, mask);; slot = (slot + 1) & mask) {
    if (slots_[slot].node == node) return &slots_[slot];
    if (slots_[slot].node == nullptr) return nullptr;
  }
}

void ControlEdgeCache::insert(const tp::Node* node, std::pair<EdgeClass, EdgeClass> edges) {
  // Grows before the table is more than half full: the first entry makes 16 slots, and the ninth,
  // as 18 exceeds 16, makes 32.
  if (2 * (taken_ + 1) > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(16, 2 * old.size()), Slot{});
    // The re-inserting calls count the entries again; they fit the doubled table, so none of them
    // grows it.
    taken_ = 0;
    for (const Slot& slot : old) {
      if (slot.node != nullptr) insert(slot.node, slot.edges);
    }
  }
  const size_t mask = slots_.size() - 1;
  size_t slot = node_slot(node, mask);
  while (slots_[slot].node != nullptr && slots_[slot].node != node) slot = (slot + 1) & mask;
  if (slots_[slot].node == nullptr) ++taken_;
  slots_[slot] = Slot{node, edges};
}

std::pair<EdgeClass, EdgeClass> ControlEdgeCache::edges(const tp::Node& node) {
  // Describing a body below calls back into this method for nested tags. Those calls return here,
  // before touching stack_ or children_, which are in use at that moment.
  if (const Slot* found = find(&node)) return found->edges;
  // Post-order over directly nested control tags: a tag is described once
  // every control tag of its body is (so describing it asks this cache only
  // about tags it already holds, and the working lists are free again).
  std::vector<const tp::Node*>& stack = stack_;
  stack.assign(1, &node);
  while (!stack.empty()) {
    const tp::Node* top = stack.back();
    if (find(top) != nullptr) {
      stack.pop_back();
      continue;
    }
    // The node must have a body, or std::get throws; describe_element handles self-closing tags
    // itself.
    const auto& with_body = std::get<tp::NodeWithBody>(top->value);
    bool waiting = false;
    for (const tp::TemplateElement& child : with_body.body.elements) {
      // Control tags inside an ordinary element are not followed, as that element's edges come
      // from its name.
      if (control_tag_with_body(child) != nullptr) {
        const tp::Node* child_node = &tp::as_node(child);
        if (find(child_node) == nullptr) {
          stack.push_back(child_node);
          waiting = true;
        }
      }
    }
    // The tag stays on the stack beneath its children and is looked at again once they are
    // settled. An explicit stack keeps deep nesting off the call stack.
    if (waiting) continue;
    describe_body(with_body.body, with_body.start_tag.name.content, *this, children_);
    insert(top, edges_from_children(children_));
    stack.pop_back();
  }
  // Looked up afresh, since inserts may have moved the slots; the loop ends only after this node
  // has its entry.
  return find(&node)->edges;
}

// The edges before chains are applied; a caller building a list this way must run
// apply_layout_chains on the whole body afterwards.
LayoutDescriptor describe_layout_element(const tp::TemplateElement& element, std::optional<std::string_view> parent,
                                         ControlEdgeCache& cache) {
  return describe_element(element, parent, cache);
}

// Expects the descriptors of one complete body in source order and rewrites them in place.
void apply_layout_chains(std::vector<LayoutDescriptor>& descriptors) { apply_chains(descriptors); }

std::vector<LayoutDescriptor> layout_node(const tp::Template& body, std::optional<std::string_view> parent,
                                          ControlEdgeCache& cache) {
  return describe_body(body, parent, cache);
}

void layout_node(const tp::Template& body, std::optional<std::string_view> parent, ControlEdgeCache& cache,
                 std::vector<LayoutDescriptor>& out) {
  // The list is cleared first and keeps its storage, so one vector can serve body after body.
  describe_body(body, parent, cache, out);
}

}  // namespace zarvo::template_formatter
