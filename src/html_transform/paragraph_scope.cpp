// The paragraph model: a reduced stack of the elements a browser has open,
// changed by each tag as the browser's tree builder changes it.
//
// The stack holds what decides whether a `<p>` is open: the paragraphs, the
// elements that bound a scope, the elements whose end tags pop through
// what they hold, and ordinary elements by name (an end tag of an ordinary
// name pops to the innermost element of that name unless a special element
// stands above it, which no paragraph can be). Its bottom is the page's
// `html` element. Entries in SVG and MathML are entered by the foreign
// content tracker; they are ordinary, but the HTML points (foreignObject,
// desc, title, mi, mo, mn, ms, mtext, annotation-xml) bound every scope
// but a table's, and are special.
//
// The rules, by what a tag does in the body:
// - start tags that close a paragraph in button scope first: address,
//   article, aside, blockquote, center, details, dialog, dir, div, dl,
//   fieldset, figcaption, figure, footer, header, hgroup, main, menu, nav,
//   ol, p, search, section, summary, ul, pre, listing, plaintext, xmp, hr,
//   h1-h6 (which also close a heading that is the current element), form
//   (unless a form is pointed at and no template is open: then ignored),
//   li (which first closes an open li, dd and dt likewise an open dd or dt,
//   when no special element but address, div and p stands above it), and
//   table outside quirks mode; button closes an open button;
// - start tags a browser ignores in the body: caption, col, colgroup, frame,
//   head, tbody, td, tfoot, th, thead, tr, and html, body and frameset;
// - end tags that pop to an element of their name in scope, after the
//   implied end tags (dd, dt, li, optgroup, option, p, rb, rp, rt, rtc):
//   the blocks above with button, listing, pre, applet, marquee and object;
//   li in list-item scope, dd and dt, h1-h6 (to any heading); `</form>`
//   removes the form pointed at (only it), `</p>` closes the paragraph in
//   button scope or is an empty paragraph; `</br>` is a line break; body
//   and html end tags close nothing; any other end tag pops to the
//   innermost element of its name when no special element stands above it,
//   and is ignored otherwise;
// - tables: `<table>` enters the table modes, in which table, caption,
//   colgroup, tbody, tr and cells open, close and clear as the tree builder
//   says (a cell or row left open is closed with its table), a form is
//   entered and closed at once, and any other tag is read as in the body
//   (foster parenting changes where an element goes, not the stack);
// - template contents are a mode of their own: a tag first sets the mode
//   the template's content is read in, and an end tag directly in it is
//   ignored; a select holds only options (other tags are ignored);
// - scopes: the default scope is bounded by applet, caption, html, table,
//   td, th, marquee, object, template and the HTML points of SVG and MathML;
//   button scope adds button, list-item scope ol and ul; table scope is
//   bounded by html, table and template;
// - before the page's body (only after a leading DOCTYPE): head elements
//   and blanks keep it there, a `</p>` is ignored, and anything else opens
//   the body.
// The table below says which of these rules each name follows; every name
// it does not list is an ordinary element.
#include "html_transform/paragraph_scope.hpp"

#include <algorithm>
#include <array>

#include "html_transform/doctype_mode.hpp"
#include "html_transform/paragraph_rules.hpp"

namespace zarvo::html_transform {

using namespace paragraph_rules;

namespace {

enum class Start : std::uint8_t {
  kOrdinary,         // opens (unless void or raw text)
  kClosesParagraph,  // closes a paragraph in button scope, then opens
  kHeading,
  kForm,
  kListItem,
  kDefinition,
  kButton,
  kTable,
  kIgnored,
  kHead,             // read by the head's rules: a template opens, the rest are void or raw text
  kSelect,
  kOption,
  kOptgroup,
  kForeignRoot,
};

enum class End : std::uint8_t {
  kOrdinary,  // any other end tag
  kBlock,     // pops to its name in scope
  kForm,
  kListItem,
  kDefinition,
  kHeading,
  kNothing,   // body, html, br
  kTemplate,
};

struct Rule {
  std::string_view name;
  std::uint16_t flags;
  Start start;
  End end;
};

constexpr std::uint16_t kBlockFlags = kSpecial;
constexpr std::uint16_t kCellFlags = kSpecial | kScope | kThorough | kModeSetter;
constexpr std::uint16_t kSectionFlags = kSpecial | kThorough | kTableBodyContext | kModeSetter;

// What each tree name is and does. Start and end rules are the body's; the
// table modes are written out in `start_by_mode` and `end_by_mode`.
constexpr std::array<Rule, kTreeElementNames.size()> kRules = {{
    {"address", kBlockFlags | kStopsNoListItem, Start::kClosesParagraph, End::kBlock},
    {"applet", kSpecial | kScope, Start::kOrdinary, End::kBlock},
    {"article", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"aside", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"blockquote", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"body", kSpecial, Start::kIgnored, End::kNothing},
    {"button", kSpecial | kButton, Start::kButton, End::kBlock},
    {"caption", kSpecial | kScope | kThorough | kModeSetter, Start::kIgnored, End::kOrdinary},
    {"center", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"colgroup", kSpecial | kThorough | kModeSetter, Start::kIgnored, End::kOrdinary},
    {"dd", kSpecial | kImplied, Start::kDefinition, End::kDefinition},
    {"details", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"dialog", 0, Start::kClosesParagraph, End::kBlock},
    {"dir", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"div", kBlockFlags | kStopsNoListItem, Start::kClosesParagraph, End::kBlock},
    {"dl", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"dt", kSpecial | kImplied, Start::kDefinition, End::kDefinition},
    {"fieldset", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"figcaption", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"figure", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"footer", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"form", kSpecial, Start::kForm, End::kForm},
    {"frameset", kSpecial, Start::kIgnored, End::kOrdinary},
    {"h1", kSpecial | kHeading, Start::kHeading, End::kHeading},
    {"h2", kSpecial | kHeading, Start::kHeading, End::kHeading},
    {"h3", kSpecial | kHeading, Start::kHeading, End::kHeading},
    {"h4", kSpecial | kHeading, Start::kHeading, End::kHeading},
    {"h5", kSpecial | kHeading, Start::kHeading, End::kHeading},
    {"h6", kSpecial | kHeading, Start::kHeading, End::kHeading},
    {"head", kSpecial, Start::kIgnored, End::kOrdinary},
    {"header", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"hgroup", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"html", kSpecial | kScope | kTableScope | kTableContext | kTableBodyContext | kRowContext | kModeSetter,
     Start::kIgnored, End::kNothing},
    {"iframe", kSpecial, Start::kOrdinary, End::kOrdinary},
    {"li", kSpecial | kImplied, Start::kListItem, End::kListItem},
    {"listing", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"main", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"marquee", kSpecial | kScope, Start::kOrdinary, End::kBlock},
    {"menu", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"nav", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"noembed", kSpecial, Start::kOrdinary, End::kOrdinary},
    {"noframes", kSpecial, Start::kHead, End::kOrdinary},
    {"noscript", kSpecial, Start::kOrdinary, End::kOrdinary},
    {"object", kSpecial | kScope, Start::kOrdinary, End::kBlock},
    {"ol", kBlockFlags | kList, Start::kClosesParagraph, End::kBlock},
    {"p", kSpecial | kImplied | kStopsNoListItem, Start::kClosesParagraph, End::kOrdinary},
    {"plaintext", kSpecial, Start::kClosesParagraph, End::kOrdinary},
    {"pre", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"script", kSpecial, Start::kHead, End::kOrdinary},
    {"search", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"section", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"select", kSpecial | kModeSetter, Start::kSelect, End::kOrdinary},
    {"style", kSpecial, Start::kHead, End::kOrdinary},
    {"summary", kBlockFlags, Start::kClosesParagraph, End::kBlock},
    {"table", kSpecial | kScope | kTableScope | kTableContext | kModeSetter, Start::kTable, End::kOrdinary},
    {"tbody", kSectionFlags, Start::kIgnored, End::kOrdinary},
    {"td", kCellFlags, Start::kIgnored, End::kOrdinary},
    {"template",
     kSpecial | kScope | kTableScope | kTableContext | kTableBodyContext | kRowContext | kModeSetter,
     Start::kHead, End::kTemplate},
    {"textarea", kSpecial, Start::kOrdinary, End::kOrdinary},
    {"tfoot", kSectionFlags, Start::kIgnored, End::kOrdinary},
    {"th", kCellFlags, Start::kIgnored, End::kOrdinary},
    {"thead", kSectionFlags, Start::kIgnored, End::kOrdinary},
    {"title", kSpecial, Start::kHead, End::kOrdinary},
    {"tr", kSpecial | kThorough | kRowContext | kModeSetter, Start::kIgnored, End::kOrdinary},
    {"ul", kBlockFlags | kList, Start::kClosesParagraph, End::kBlock},
    {"xmp", kSpecial, Start::kClosesParagraph, End::kOrdinary},
    {"hr", kSpecial, Start::kClosesParagraph, End::kOrdinary},
    {"col", kSpecial, Start::kIgnored, End::kOrdinary},
    {"input", kSpecial, Start::kOrdinary, End::kOrdinary},
    {"keygen", kSpecial, Start::kOrdinary, End::kOrdinary},
    {"option", kImplied, Start::kOption, End::kOrdinary},
    {"optgroup", kImplied, Start::kOptgroup, End::kOrdinary},
    {"rb", kImplied, Start::kOrdinary, End::kOrdinary},
    {"rp", kImplied, Start::kOrdinary, End::kOrdinary},
    {"rt", kImplied, Start::kOrdinary, End::kOrdinary},
    {"rtc", kImplied, Start::kOrdinary, End::kOrdinary},
    {"br", kSpecial, Start::kOrdinary, End::kNothing},
    {"math", 0, Start::kForeignRoot, End::kOrdinary},
    {"svg", 0, Start::kForeignRoot, End::kOrdinary},
}};

constexpr bool rules_follow_the_names() {
  for (std::size_t i = 0; i < kRules.size(); ++i) {
    if (kRules[i].name != kTreeElementNames[i]) {
      return false;
    }
  }
  return true;
}
static_assert(rules_follow_the_names(), "kRules lists kTreeElementNames in order");

const Rule& rule_of(std::uint8_t id) noexcept { return kRules[id - 1]; }

template <std::size_t N>
constexpr bool listed(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// What the inline path does with a start tag of the rule's name in the
// body: what `start_in_body` does when no paragraph is in button scope.
constexpr ParagraphScope::FastStart fast_start(const Rule& rule) {
  using FastStart = ParagraphScope::FastStart;
  const bool void_element = listed(rule.name, kVoidElements) || listed(rule.name, kObsoleteVoidElements);
  const bool raw_text = listed(rule.name, kRawTextElements);
  const bool closes_paragraph = rule.start == Start::kClosesParagraph || rule.start == Start::kHeading ||
                                rule.start == Start::kListItem || rule.start == Start::kDefinition;
  if ((void_element || raw_text) && !closes_paragraph) {
    return FastStart::kNothing;
  }
  if (rule.name == "p") {
    return FastStart::kParagraph;
  }
  if (rule.name == "template") {
    return FastStart::kTemplate;
  }
  if (rule.start == Start::kListItem || rule.start == Start::kDefinition || rule.start == Start::kHeading) {
    return FastStart::kOpensUnlessClosing;
  }
  if ((rule.start == Start::kClosesParagraph || rule.start == Start::kOrdinary) && !void_element && !raw_text) {
    return FastStart::kOpensPlainly;
  }
  return FastStart::kRules;
}

constexpr std::array<ParagraphScope::FastRule, kTreeElementNames.size() + 1> fast_rules() {
  std::array<ParagraphScope::FastRule, kTreeElementNames.size() + 1> fast{};
  for (std::size_t i = 0; i < kRules.size(); ++i) {
    const Rule& rule = kRules[i];
    fast[i + 1].flags = rule.flags;
    fast[i + 1].bounds = ParagraphScope::bounds_of(rule.flags);
    fast[i + 1].start = fast_start(rule);
    fast[i + 1].end_pops_current = rule.end == End::kBlock || rule.end == End::kListItem ||
                                   rule.end == End::kDefinition || rule.end == End::kHeading;
  }
  return fast;
}

}  // namespace

std::uint16_t paragraph_rules::flags_of(std::uint8_t id) noexcept { return rule_of(id).flags; }
bool paragraph_rules::reads_as_head(std::uint8_t id) noexcept { return id != 0 && rule_of(id).start == Start::kHead; }

namespace {

static_assert(kLi == 35 && kDd == 11 && kDt == 17 && kHeading == 1U << 7, "closes_before_opening's copies");
static_assert(kTemplate == 58, "the header's copy of kTemplate");
static_assert(kForeign == 1U << 8 && kHtml == 33 && kP == 46 && kWrittenOpen == 1U << 13,
              "the header's copies of kForeign, kHtml, kP and kWrittenOpen");
static_assert(kSpecial == 1U << 0 && kScope == 1U << 1 && kButton == 1U << 2 && kList == 1U << 3 &&
                  kTableScope == 1U << 4 && kModeSetter == 1U << 9 && kStopsNoListItem == 1U << 14,
              "bounds_of's copies of the flags");

// Head elements: before the body they keep the page there.
bool is_head_name(std::uint8_t id) noexcept {
  return id != 0 && (rule_of(id).start == Start::kHead || id == kHtml || id == kHead || id == id_of("noscript"));
}
bool is_head_void(std::string_view name) noexcept {
  return ascii_iequals(name, "base") || ascii_iequals(name, "basefont") || ascii_iequals(name, "bgsound") ||
         ascii_iequals(name, "link") || ascii_iequals(name, "meta");
}

}  // namespace

const std::array<ParagraphScope::FastRule, kTreeElementNames.size() + 1> ParagraphScope::kFastRules = fast_rules();

ParagraphScope::ParagraphScope() {
  innermost_.fill(kNone);
  // The page's html element bounds every scope.
  static_assert(bounds_of(kRules[kHtml - 1].flags) == (1U << kBoundCount) - 1, "html bounds every scope");
  entries_.push_back(
      Entry{"html", kNone, rule_of(kHtml).flags, kHtml, bounds_of(rule_of(kHtml).flags), Mode::kBody, false, false});
  innermost_[kHtml] = 0;
}

void ParagraphScope::doctype(std::string_view content) noexcept {
  if (!awaiting_first_token_) {
    return;  // a browser ignores a DOCTYPE after anything else
  }
  end_awaiting_first_token();
  set_in_body(false);
  no_quirks_ = !doctype_sets_quirks(content);
}

void ParagraphScope::read_text(std::string_view text) noexcept {
  for (char c : text) {
    if (!is_blank(c)) {
      end_awaiting_first_token();
      if (innermost(kTemplate) == kNone) {
        set_in_body(true);
      }
      return;
    }
  }
}

std::uint32_t ParagraphScope::index_ordinary(std::string_view name, std::uint32_t index) {
  const auto [named, inserted] = ordinary_.try_emplace(name, index);
  const std::uint32_t previous = inserted ? kNone : named->second;
  named->second = index;
  return previous;
}

void ParagraphScope::index_ordinary_entries() {
  {
    // Deep enough that a walk down the stack could cost more than a lookup.
    indexed_ = true;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Entry& ordinary = entries_[i];
      if (ordinary.id == 0 && (ordinary.flags & kForeign) == 0 && !ordinary.name.empty()) {
        const auto [named, inserted] = ordinary_.try_emplace(ordinary.name, static_cast<std::uint32_t>(i));
        ordinary.previous_same = inserted ? kNone : named->second;
        named->second = static_cast<std::uint32_t>(i);
      }
    }
  }
}

void ParagraphScope::unindex_ordinary(const Entry& entry) noexcept {
  const auto named = ordinary_.find(entry.name);
  if (entry.previous_same == kNone) {
    ordinary_.erase(named);
  } else {
    named->second = entry.previous_same;
  }
}

void ParagraphScope::stop_indexing() noexcept {
  ordinary_.clear();
  indexed_ = false;
}

void ParagraphScope::pop_to(std::size_t size) noexcept {
  size = size < 1 ? 1 : size;  // the page's html element stays
  while (entries_.size() > size) {
    pop();
  }
  // A removed entry on top is no current element.
  while (entries_.size() > 1 && entries_.back().id == 0 && entries_.back().name.empty()) {
    pop();
  }
}

void ParagraphScope::pop_through_id(std::uint8_t id) noexcept {
  const std::uint32_t at = innermost_[id];
  if (at != kNone) {
    pop_to(at);
  }
}

void ParagraphScope::remove_entry(std::uint32_t index) noexcept {
  if (index + 1 == entries_.size()) {
    pop_to(index);
    return;
  }
  // The entry stays as an empty ordinary one, found by no name, and where
  // it was the innermost bound of a scope (now, or in the bounds saved by
  // the entries above it) the bound it hid takes its place. Each entry is
  // walked so once: a removed form has no other removed entry below what
  // stands above it.
  Entry& removed = entries_[index];
  innermost_[removed.id] = removed.previous_same;
  if (removed.saved_bounds) {
    std::size_t slot = saved_bounds_.size() - 1;  // the removed entry's
    for (std::size_t i = index + 1; i < entries_.size(); ++i) {
      slot -= entries_[i].saved_bounds ? 1 : 0;
    }
    for (unsigned left = removed.bounds; left != 0; left &= left - 1) {
      const auto b = static_cast<unsigned>(std::countr_zero(left));
      const std::uint32_t below = saved_bounds_[slot][b];
      for (std::size_t above = slot + 1; above < saved_bounds_.size(); ++above) {
        if (saved_bounds_[above][b] == index) {
          saved_bounds_[above][b] = below;
        }
      }
      if (bounds_[b] == index) {
        bounds_[b] = below;
      }
    }
  }
  removed.id = 0;
  removed.name = {};
  removed.flags = 0;
  removed.bounds = 0;
  removed.previous_same = kNone;
}

ParagraphScope::Mode ParagraphScope::mode() const noexcept {
  const Entry& setter = entries_[bound(kModeBound)];
  switch (setter.id) {
    case kTable:
      return Mode::kTable;
    case kTbody:
    case kTfoot:
    case kThead:
      return Mode::kTableBody;
    case kTr:
      return Mode::kRow;
    case kTd:
    case kTh:
      return Mode::kCell;
    case kCaption:
      return Mode::kCaption;
    case kColgroup:
      return Mode::kColumnGroup;
    case kSelect:
    case kTemplate:
      return setter.mode;
    default:
      return Mode::kBody;
  }
}

std::uint32_t ParagraphScope::innermost_ordinary(std::string_view name, std::uint32_t floor) const {
  if (indexed_) {
    const auto named = ordinary_.find(name);
    return named != ordinary_.end() && named->second > floor ? named->second : kNone;
  }
  for (std::size_t i = entries_.size() - 1; i > floor; --i) {
    const Entry& entry = entries_[i];
    if (entry.id == 0 && (entry.flags & kForeign) == 0 && !entry.name.empty() && ascii_iequals(entry.name, name)) {
      return static_cast<std::uint32_t>(i);
    }
  }
  return kNone;
}

void ParagraphScope::generate_implied_end_tags(std::uint8_t except, bool thoroughly) noexcept {
  const std::uint16_t implied = thoroughly ? kImplied | kThorough : kImplied;
  while (entries_.size() > 1 && (top().flags & implied) != 0 && top().id != except) {
    pop_to(entries_.size() - 1);
  }
}

void ParagraphScope::close_paragraph() noexcept {
  generate_implied_end_tags(kP, false);
  pop_through_id(kP);
}

void ParagraphScope::close_paragraph_in_button_scope() noexcept {
  if (in_scope(kP, kButtonScopeBound)) {
    close_paragraph();
  }
}

void ParagraphScope::clear_to(std::uint16_t context_flag) noexcept {
  while (entries_.size() > 1 && (top().flags & context_flag) == 0) {
    pop_to(entries_.size() - 1);
  }
}

void ParagraphScope::end_template() noexcept {
  if (innermost(kTemplate) == kNone) {
    return;
  }
  generate_implied_end_tags(0, true);
  pop_through_id(kTemplate);
}

void ParagraphScope::break_out_of_foreign() noexcept {
  while (entries_.size() > 1 && (top().flags & kForeign) != 0 && (top().flags & kSpecial) == 0) {
    pop_to(entries_.size() - 1);
  }
}

std::size_t ParagraphScope::read_start_tag(std::string_view name, TagName tag, std::size_t depth, bool foreign,
                                           bool integration_point, bool opens, bool self_closing) {
  read_start(name, tag, depth, foreign, integration_point, opens, self_closing);
  return entries_.back().name.data() == name.data() ? entries_.size() - 1 : kNoEntry;
}

inline void ParagraphScope::read_start(std::string_view name, TagName tag, std::size_t depth, bool foreign,
                                       bool integration_point, bool opens, bool self_closing) {
  end_awaiting_first_token();
  if (foreign) {
    if (!self_closing) {
      push(name, 0, integration_point ? kForeign | kSpecial | kScope : kForeign);
    }
    return;
  }
  if ((top().flags & kForeign) != 0) {
    break_out_of_foreign();
  }
  const std::uint8_t id = tag.id();
  if (id == kP && opens) {
    written_paragraphs_.push_back(depth);
  }
  if (!in_body_ && innermost(kTemplate) == kNone) {
    if (is_head_name(id) || is_head_void(name)) {
      if (id == kTemplate) {
        push(name, id, rule_of(id).flags, Mode::kTemplate);
      }
      return;
    }
    set_in_body(true);
  }
  if (!in_body_mode() && start_by_mode(name, tag)) {
    return;
  }
  start_in_body(name, tag, self_closing);
  if (id == kP && opens) {
    entries_.back().flags |= kWrittenOpen;
  }
}

inline void ParagraphScope::start_in_body(std::string_view name, TagName tag, bool self_closing) {
  const std::uint8_t id = tag.id();
  if (id == 0) {
    if (!tag.is_void(false)) {
      push(name, 0, 0);
    }
    return;
  }
  const Rule& rule = rule_of(id);
  const bool raw_text = tag.has(kRawTextName) && id != id_of("plaintext");
  switch (rule.start) {
    case Start::kIgnored:
      return;
    case Start::kHead:
      if (id == kTemplate) {
        push(name, id, rule.flags, Mode::kTemplate);
      }
      return;
    case Start::kForeignRoot:
      if (!self_closing) {
        push(name, 0, kForeign);
      }
      return;
    case Start::kClosesParagraph:
      close_paragraph_in_button_scope();
      if (tag.is_void(false) || raw_text) {
        return;
      }
      break;
    case Start::kHeading:
      close_paragraph_in_button_scope();
      if ((top().flags & kHeading) != 0) {
        pop_to(entries_.size() - 1);
      }
      break;
    case Start::kForm:
      if (form_ != kNone && innermost(kTemplate) == kNone) {
        return;
      }
      close_paragraph_in_button_scope();
      if (innermost(kTemplate) == kNone) {
        push(name, id, rule.flags | kPointedForm);
        form_ = static_cast<std::uint32_t>(entries_.size() - 1);
        return;
      }
      break;
    case Start::kListItem:
    case Start::kDefinition: {
      // The innermost li (or dd, dt), unless a special element other than
      // address, div and p stands above it.
      std::uint32_t item = id == kLi ? innermost(kLi) : kNone;
      if (id != kLi) {
        const std::uint32_t dd = innermost(kDd);
        const std::uint32_t dt = innermost(kDt);
        item = dd == kNone ? dt : dt == kNone ? dd : std::max(dd, dt);
      }
      if (item != kNone && item == bound(kLiStopBound)) {
        generate_implied_end_tags(entries_[item].id, false);
        pop_to(item);
      }
      close_paragraph_in_button_scope();
      break;
    }
    case Start::kButton:
      if (in_scope(kButtonId, kScopeBound)) {
        generate_implied_end_tags(0, false);
        pop_through_id(kButtonId);
      }
      break;
    case Start::kTable:
      if (no_quirks_) {
        close_paragraph_in_button_scope();
      }
      push(name, id, rule.flags);
      return;
    case Start::kSelect: {
      const Mode around = mode();
      push(name, id, rule.flags, around == Mode::kBody ? Mode::kSelect : Mode::kSelectInTable);
      return;
    }
    case Start::kOption:
    case Start::kOptgroup:
      if (top().id == kOption) {
        pop_to(entries_.size() - 1);
      }
      break;
    case Start::kOrdinary:
      if (tag.is_void(false) || raw_text) {
        return;
      }
      break;
  }
  push(name, id, rule.flags);
}

void ParagraphScope::read_end_tag(std::string_view name, TagName tag) {
  end_awaiting_first_token();
  const std::uint8_t id = tag.id();
  if (!in_body_ && innermost(kTemplate) == kNone) {
    // `</body>`, `</html>` and `</br>` open the body; the rest are ignored.
    set_in_body(id == kBody || id == kHtml || id == kBr);
    return;
  }
  if (in_body_mode()) {
    end_in_body(name, tag, true);
  } else {
    end_by_mode(name, tag, true);
  }
}

bool ParagraphScope::end_tag_closes(std::string_view name, TagName tag) const {
  return const_cast<ParagraphScope*>(this)->end_by_mode(name, tag, false);
}

bool ParagraphScope::end_in_body(std::string_view name, TagName tag, bool apply) {
  const std::uint8_t id = tag.id();
  const End rule = id == 0 ? End::kOrdinary : rule_of(id).end;
  switch (rule) {
    case End::kNothing:
      return false;
    case End::kTemplate:
      if (innermost(kTemplate) == kNone) {
        return false;
      }
      if (apply) {
        end_template();
      }
      return true;
    case End::kBlock:
      if (!in_scope(id, kScopeBound)) {
        return false;
      }
      if (apply) {
        generate_implied_end_tags(0, false);
        pop_through_id(id);
      }
      return true;
    case End::kListItem:
    case End::kDefinition:
      if (!in_scope(id, rule == End::kListItem ? kListScopeBound : kScopeBound)) {
        return false;
      }
      if (apply) {
        generate_implied_end_tags(id, false);
        pop_through_id(id);
      }
      return true;
    case End::kHeading: {
      std::uint32_t innermost_heading = kNone;
      for (std::uint8_t h = kHeadingFirst; h <= kHeadingLast; ++h) {
        if (in_scope(h, kScopeBound) && (innermost_heading == kNone || innermost(h) > innermost_heading)) {
          innermost_heading = innermost(h);
        }
      }
      if (innermost_heading == kNone) {
        return false;
      }
      if (apply) {
        generate_implied_end_tags(0, false);
        pop_to(innermost_heading);
      }
      return true;
    }
    case End::kForm:
      if (innermost(kTemplate) == kNone) {
        const std::uint32_t pointed = innermost(kForm);
        const bool open = pointed != kNone && (entries_[pointed].flags & kPointedForm) != 0 &&
                          in_scope(kForm, kScopeBound);
        if (!apply) {
          return open;
        }
        form_ = kNone;
        if (!open) {
          return false;
        }
        generate_implied_end_tags(0, false);
        remove_entry(innermost(kForm));
        return true;
      }
      if (!in_scope(kForm, kScopeBound)) {
        return false;
      }
      if (apply) {
        generate_implied_end_tags(0, false);
        pop_through_id(kForm);
      }
      return true;
    case End::kOrdinary:
      break;
  }
  // Any other end tag: the innermost element of its name, when no special
  // element stands above it.
  const std::uint32_t at = id == 0 ? innermost_ordinary(name, bound(kSpecialBound)) : innermost(id);
  if (at == kNone || at < bound(kSpecialBound) || at == 0) {
    if (id == 0 && tag.has(kFormattingName)) {
      // A formatting element in scope with special elements above it: the
      // browser moves those into a copy of it and closes what stands above
      // the innermost of them.
      const std::uint32_t formatting = innermost_ordinary(name, bound(kScopeBound));
      if (formatting == kNone || bound(kSpecialBound) + 1 >= entries_.size()) {
        return false;
      }
      if (apply) {
        pop_to(bound(kSpecialBound) + 1);
      }
      return true;
    }
    return false;
  }
  if (apply) {
    generate_implied_end_tags(id, false);
    pop_to(at);
  }
  return true;
}

ParagraphScope::ParagraphEnd ParagraphScope::read_paragraph_end(std::size_t depth) {
  end_awaiting_first_token();
  if (!in_body_ && innermost(kTemplate) == kNone) {
    return ParagraphEnd::kIgnored;  // no written `<p>` is open before the body
  }
  if ((top().flags & kForeign) != 0 && (top().flags & kSpecial) == 0) {
    break_out_of_foreign();
  }
  const bool waiting = depth > 0 && !written_paragraphs_.empty() && written_paragraphs_.back() + 1 >= depth;
  switch (mode()) {
    case Mode::kTemplate:
    case Mode::kSelect:
    case Mode::kSelectInTable:
      if (waiting) {
        written_paragraphs_.pop_back();
        return ParagraphEnd::kIgnoredWrittenEnd;
      }
      return ParagraphEnd::kIgnored;
    case Mode::kColumnGroup:
      pop_to(entries_.size() - 1);  // the column group closes; read in the table
      break;
    default:
      break;
  }
  if (in_scope(kP, kButtonScopeBound)) {
    const bool written = (entries_[innermost(kP)].flags & kWrittenOpen) != 0;
    close_paragraph();
    if ((written && depth > 0) || waiting) {
      if (waiting) {
        written_paragraphs_.pop_back();
      }
      return ParagraphEnd::kCloses;
    }
    return ParagraphEnd::kClosesSelfClosed;
  }
  if (waiting) {
    written_paragraphs_.pop_back();
    return ParagraphEnd::kStrayWrittenEnd;
  }
  return ParagraphEnd::kStray;
}

}  // namespace zarvo::html_transform
