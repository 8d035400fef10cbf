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

#include <array>

namespace zarvo::html_transform {
namespace {

enum Flag : std::uint16_t {
  kSpecial = 1U << 0,
  kScope = 1U << 1,       // bounds every scope but a table's
  kButton = 1U << 2,      // bounds button scope
  kList = 1U << 3,        // bounds list-item scope
  kTableScope = 1U << 4,  // bounds table scope
  kImplied = 1U << 5,     // closed by implied end tags
  kThorough = 1U << 6,    // closed by thorough implied end tags
  kHeading = 1U << 7,
  kForeign = 1U << 8,     // an SVG or MathML element
  kModeSetter = 1U << 9,  // its being the innermost sets the mode
  kTableContext = 1U << 10,
  kTableBodyContext = 1U << 11,
  kRowContext = 1U << 12,
  kWrittenOpen = 1U << 13,  // a paragraph opened as written
  kStopsNoListItem = 1U << 14,  // address, div, p: an li or dd search passes them
  kPointedForm = 1U << 15,      // the form the form pointer points at
};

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

constexpr std::uint8_t id_of(std::string_view name) {
  for (std::size_t i = 0; i < kTreeElementNames.size(); ++i) {
    if (kTreeElementNames[i] == name) {
      return static_cast<std::uint8_t>(i + 1);
    }
  }
  throw "not a tree name";
}

const Rule& rule_of(std::uint8_t id) noexcept { return kRules[id - 1]; }

// The ids the rules name.
constexpr std::uint8_t kP = id_of("p");
constexpr std::uint8_t kLi = id_of("li");
constexpr std::uint8_t kDd = id_of("dd");
constexpr std::uint8_t kDt = id_of("dt");
constexpr std::uint8_t kForm = id_of("form");
constexpr std::uint8_t kButtonId = id_of("button");
constexpr std::uint8_t kTable = id_of("table");
constexpr std::uint8_t kTemplate = id_of("template");
constexpr std::uint8_t kSelect = id_of("select");
constexpr std::uint8_t kOption = id_of("option");
constexpr std::uint8_t kOptgroup = id_of("optgroup");
constexpr std::uint8_t kCaption = id_of("caption");
constexpr std::uint8_t kColgroup = id_of("colgroup");
constexpr std::uint8_t kCol = id_of("col");
constexpr std::uint8_t kTbody = id_of("tbody");
constexpr std::uint8_t kTfoot = id_of("tfoot");
constexpr std::uint8_t kThead = id_of("thead");
constexpr std::uint8_t kTr = id_of("tr");
constexpr std::uint8_t kTd = id_of("td");
constexpr std::uint8_t kTh = id_of("th");
constexpr std::uint8_t kHtml = id_of("html");
constexpr std::uint8_t kBody = id_of("body");
constexpr std::uint8_t kHead = id_of("head");
constexpr std::uint8_t kBr = id_of("br");
constexpr std::uint8_t kInput = id_of("input");
constexpr std::uint8_t kKeygen = id_of("keygen");
constexpr std::uint8_t kTextarea = id_of("textarea");
constexpr std::uint8_t kScript = id_of("script");
constexpr std::uint8_t kStyle = id_of("style");
constexpr std::uint8_t kHeadingFirst = id_of("h1");
constexpr std::uint8_t kHeadingLast = id_of("h6");

constexpr std::size_t kUnindexedEntries = 32;

bool is_table_section(std::uint8_t id) noexcept { return id == kTbody || id == kTfoot || id == kThead; }
bool is_cell(std::uint8_t id) noexcept { return id == kTd || id == kTh; }
bool is_table_part(std::uint8_t id) noexcept {
  return id == kCaption || id == kCol || id == kColgroup || is_table_section(id) || id == kTr || is_cell(id);
}
bool is_table_row_or_part(std::uint8_t id) noexcept { return id == kTable || is_table_part(id); }

// Head elements: before the body they keep the page there.
bool is_head_name(std::uint8_t id) noexcept {
  return id != 0 && (rule_of(id).start == Start::kHead || id == kHtml || id == kHead || id == id_of("noscript"));
}
bool is_head_void(std::string_view name) noexcept {
  return ascii_iequals(name, "base") || ascii_iequals(name, "basefont") || ascii_iequals(name, "bgsound") ||
         ascii_iequals(name, "link") || ascii_iequals(name, "meta");
}

std::string_view trim_blanks(std::string_view text) noexcept {
  while (!text.empty() && is_blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Public identifiers whose prefix sets quirks mode.
constexpr std::array<std::string_view, 55> kQuirksPublicPrefixes = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//",
    "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//",
    "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//",
    "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//",
    "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//",
    "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//",
    "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//",
};

bool starts_folded(std::string_view text, std::string_view prefix) noexcept {
  return ascii_istarts_with_at(text, 0, prefix);
}

// A DOCTYPE's name and identifiers as the tokenizer reads them, and
// whether it sets the force-quirks flag.
struct DocType {
  std::string_view name;
  bool has_public = false;
  std::string_view public_id;
  bool has_system = false;
  std::string_view system_id;
  bool force_quirks = false;
};

DocType read_doctype(std::string_view content) noexcept {
  DocType doctype;
  std::size_t i = 0;
  const std::size_t n = content.size();
  while (i < n && !is_blank(content[i])) {
    ++i;
  }
  doctype.name = content.substr(0, i);
  const auto skip = [&] {
    while (i < n && is_blank(content[i])) {
      ++i;
    }
  };
  // A quoted identifier at `i`; false when none stands there.
  const auto quoted = [&](std::string_view& into) {
    skip();
    if (i >= n || (content[i] != '"' && content[i] != '\'')) {
      return false;
    }
    const char quote = content[i];
    const std::size_t close = content.find(quote, i + 1);
    if (close == std::string_view::npos) {
      into = content.substr(i + 1);
      doctype.force_quirks = true;  // the `>` ended it
      i = n;
      return true;
    }
    into = content.substr(i + 1, close - i - 1);
    i = close + 1;
    return true;
  };
  skip();
  if (i >= n) {
    return doctype;
  }
  if (ascii_istarts_with_at(content, i, "public")) {
    i += 6;
    doctype.has_public = quoted(doctype.public_id);
    if (!doctype.has_public) {
      doctype.force_quirks = true;
      return doctype;
    }
    if (doctype.force_quirks) {
      return doctype;
    }
    skip();
    if (i >= n) {
      return doctype;
    }
    doctype.has_system = quoted(doctype.system_id);
    doctype.force_quirks = doctype.force_quirks || !doctype.has_system;
  } else if (ascii_istarts_with_at(content, i, "system")) {
    i += 6;
    doctype.has_system = quoted(doctype.system_id);
    doctype.force_quirks = doctype.force_quirks || !doctype.has_system;
  } else {
    doctype.force_quirks = true;
  }
  return doctype;
}

// Quirks mode as the page's first DOCTYPE decides it (limited quirks is
// no-quirks to the paragraph).
bool sets_quirks(std::string_view content) noexcept {
  const DocType doctype = read_doctype(content);
  if (doctype.force_quirks || !ascii_iequals(doctype.name, "html")) {
    return true;
  }
  const std::string_view public_id = doctype.public_id;
  if (doctype.has_public) {
    if (ascii_iequals(public_id, "-//W3O//DTD W3 HTML Strict 3.0//EN//") ||
        ascii_iequals(public_id, "-/W3C/DTD HTML 4.0 Transitional/EN") || ascii_iequals(public_id, "HTML")) {
      return true;
    }
    for (std::string_view prefix : kQuirksPublicPrefixes) {
      if (starts_folded(public_id, prefix)) {
        return true;
      }
    }
    if (!doctype.has_system && (starts_folded(public_id, "-//W3C//DTD HTML 4.01 Frameset//") ||
                                starts_folded(public_id, "-//W3C//DTD HTML 4.01 Transitional//"))) {
      return true;
    }
  }
  return doctype.has_system &&
         ascii_iequals(doctype.system_id, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd");
}

}  // namespace

ParagraphScope::ParagraphScope() {
  innermost_.fill(kNone);
  push("html", kHtml, rule_of(kHtml).flags);
}

void ParagraphScope::doctype(std::string_view content) noexcept {
  if (!awaiting_first_token_) {
    return;  // a browser ignores a DOCTYPE after anything else
  }
  awaiting_first_token_ = false;
  in_body_ = false;
  no_quirks_ = !sets_quirks(trim_blanks(content));
}

void ParagraphScope::read_text(std::string_view text) noexcept {
  for (char c : text) {
    if (!is_blank(c)) {
      awaiting_first_token_ = false;
      if (innermost(kTemplate) == kNone) {
        in_body_ = true;
      }
      return;
    }
  }
}

void ParagraphScope::push(std::string_view name, std::uint8_t id, std::uint16_t flags, Mode mode) {
  const auto index = static_cast<std::uint32_t>(entries_.size());
  Entry entry;
  entry.name = name;
  entry.flags = flags;
  entry.id = id;
  entry.mode = mode;
  const bool special = (flags & kSpecial) != 0;
  const std::array<bool, kBoundCount> bounds = {
      (flags & kScope) != 0,
      (flags & (kScope | kButton)) != 0,
      (flags & (kScope | kList)) != 0,
      (flags & kTableScope) != 0,
      special,
      special && (flags & kStopsNoListItem) == 0,
      (flags & kModeSetter) != 0,
  };
  for (std::size_t b = 0; b < kBoundCount; ++b) {
    entry.below[b] = bounds[b] || entries_.empty() ? index : entries_.back().below[b];
  }
  if (id != 0) {
    entry.previous_same = innermost_[id];
    innermost_[id] = index;
  } else if (indexed_ && (flags & kForeign) == 0) {
    const auto [named, inserted] = ordinary_.try_emplace(name, index);
    entry.previous_same = inserted ? kNone : named->second;
    named->second = index;
  }
  entries_.push_back(entry);
  if (!indexed_ && entries_.size() > kUnindexedEntries) {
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

void ParagraphScope::pop() noexcept {
  const Entry& entry = entries_.back();
  if (entry.id != 0) {
    innermost_[entry.id] = entry.previous_same;
  } else if (indexed_ && (entry.flags & kForeign) == 0 && !entry.name.empty()) {
    const auto named = ordinary_.find(entry.name);
    if (entry.previous_same == kNone) {
      ordinary_.erase(named);
    } else {
      named->second = entry.previous_same;
    }
  }
  entries_.pop_back();
  if (entries_.size() <= 1 && indexed_) {
    ordinary_.clear();
    indexed_ = false;
  }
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
  // The entry stays as an empty ordinary one, found by no name, and the
  // bounds above it are read again.
  Entry& removed = entries_[index];
  innermost_[removed.id] = removed.previous_same;
  removed.id = 0;
  removed.name = {};
  removed.flags = 0;
  removed.previous_same = kNone;
  for (std::size_t i = index; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    const Entry& below = entries_[i - 1];
    const std::uint16_t flags = entry.flags;
    const bool special = (flags & kSpecial) != 0;
    const std::array<bool, kBoundCount> bounds = {
        (flags & kScope) != 0,   (flags & (kScope | kButton)) != 0, (flags & (kScope | kList)) != 0,
        (flags & kTableScope) != 0, special, special && (flags & kStopsNoListItem) == 0,
        (flags & kModeSetter) != 0,
    };
    for (std::size_t b = 0; b < kBoundCount; ++b) {
      entry.below[b] = bounds[b] ? static_cast<std::uint32_t>(i) : below.below[b];
    }
  }
}

ParagraphScope::Mode ParagraphScope::mode() const noexcept {
  const Entry& setter = entries_[top().below[kModeBound]];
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

std::uint32_t ParagraphScope::innermost_ordinary(std::string_view name) const {
  const std::uint32_t special = top().below[kSpecialBound];
  if (indexed_) {
    const auto named = ordinary_.find(name);
    return named != ordinary_.end() && named->second > special ? named->second : kNone;
  }
  for (std::size_t i = entries_.size() - 1; i > special; --i) {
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

std::size_t ParagraphScope::start_tag(std::string_view name, TagName tag, std::size_t depth, bool foreign,
                                      bool integration_point, bool opens, bool self_closing) {
  read_start_tag(name, tag, depth, foreign, integration_point, opens, self_closing);
  return entries_.back().name.data() == name.data() ? entries_.size() - 1 : kNoEntry;
}

void ParagraphScope::read_start_tag(std::string_view name, TagName tag, std::size_t depth, bool foreign,
                                    bool integration_point, bool opens, bool self_closing) {
  awaiting_first_token_ = false;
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
    in_body_ = true;
  }
  if (start_by_mode(name, tag)) {
    return;
  }
  start_in_body(name, tag, self_closing);
  if (id == kP && opens) {
    entries_.back().flags |= kWrittenOpen;
  }
}

// The table modes, the select and the template: true when the tag was read
// there, false when it is read as in the body.
bool ParagraphScope::start_by_mode(std::string_view name, TagName tag) {
  const std::uint8_t id = tag.id();
  while (true) {
    switch (mode()) {
      case Mode::kBody:
        return false;
      case Mode::kTemplate: {
        Mode next = Mode::kBody;
        if (id == kCaption || id == kColgroup || is_table_section(id)) {
          next = Mode::kTable;
        } else if (id == kCol) {
          next = Mode::kColumnGroup;
        } else if (id == kTr) {
          next = Mode::kTableBody;
        } else if (is_cell(id)) {
          next = Mode::kRow;
        } else if (id != 0 && rule_of(id).start == Start::kHead) {
          if (id == kTemplate) {
            push(name, id, rule_of(id).flags, Mode::kTemplate);
          }
          return true;
        }
        // The template's content is read in that mode from now on; its
        // table parts open under the template itself.
        entries_[top().below[kModeBound]].mode = next;
        if (next == Mode::kBody) {
          return false;
        }
        switch (next) {
          case Mode::kTable:
            if (id == kCaption || id == kColgroup || is_table_section(id)) {
              push(name, id, rule_of(id).flags);
            }
            return true;
          case Mode::kColumnGroup:
            return true;  // a col is void
          case Mode::kTableBody:
            push(name, id, rule_of(id).flags);
            return true;
          default:
            push(name, id, rule_of(id).flags);
            return true;
        }
      }
      case Mode::kSelect:
      case Mode::kSelectInTable:
        if (mode() == Mode::kSelectInTable && (id == kCaption || id == kTable || is_table_section(id) ||
                                               id == kTr || is_cell(id))) {
          pop_through_id(kSelect);
          continue;
        }
        if (id == kOption || id == kOptgroup) {
          if (top().id == kOption) {
            pop_to(entries_.size() - 1);
          }
          if (id == kOptgroup && top().id == kOptgroup) {
            pop_to(entries_.size() - 1);
          }
          push(name, id, rule_of(id).flags);
        } else if (id == kSelect) {
          pop_through_id(kSelect);
        } else if (id == kInput || id == kKeygen || id == kTextarea) {
          pop_through_id(kSelect);
          continue;
        } else if (id == kTemplate) {
          push(name, id, rule_of(id).flags, Mode::kTemplate);
        }
        return true;
      case Mode::kCaption:
        if (is_table_part(id)) {
          if (!in_scope(kCaption, kTableScopeBound)) {
            return true;
          }
          generate_implied_end_tags(0, false);
          pop_through_id(kCaption);
          continue;
        }
        return false;
      case Mode::kCell:
        if (is_table_part(id)) {
          if (!in_scope(kTd, kTableScopeBound) && !in_scope(kTh, kTableScopeBound)) {
            return true;
          }
          generate_implied_end_tags(0, false);
          pop_to(std::max(innermost(kTd) == kNone ? 0U : innermost(kTd), innermost(kTh) == kNone ? 0U : innermost(kTh)));
          continue;
        }
        return false;
      case Mode::kColumnGroup:
        if (id == kCol) {
          return true;
        }
        if (id == kTemplate) {
          push(name, id, rule_of(id).flags, Mode::kTemplate);
          return true;
        }
        if (top().id != kColgroup) {
          return true;
        }
        pop_to(entries_.size() - 1);
        continue;
      case Mode::kRow:
        if (is_cell(id)) {
          clear_to(kRowContext);
          push(name, id, rule_of(id).flags);
          return true;
        }
        if (id == kCaption || id == kCol || id == kColgroup || is_table_section(id) || id == kTr) {
          if (!in_scope(kTr, kTableScopeBound)) {
            return true;
          }
          clear_to(kRowContext);
          pop_to(entries_.size() - 1);
          continue;
        }
        break;  // as in a table
      case Mode::kTableBody:
        if (id == kTr) {
          clear_to(kTableBodyContext);
          push(name, id, rule_of(id).flags);
          return true;
        }
        if (is_cell(id)) {
          clear_to(kTableBodyContext);
          push("tr", kTr, rule_of(kTr).flags);
          continue;
        }
        if (id == kCaption || id == kCol || id == kColgroup || is_table_section(id)) {
          if (!in_scope(kTbody, kTableScopeBound) && !in_scope(kThead, kTableScopeBound) &&
              !in_scope(kTfoot, kTableScopeBound)) {
            return true;
          }
          clear_to(kTableBodyContext);
          pop_to(entries_.size() - 1);
          continue;
        }
        break;  // as in a table
      case Mode::kTable:
        break;
    }
    // In a table.
    if (id == kCaption || id == kColgroup || is_table_section(id)) {
      clear_to(kTableContext);
      push(name, id, rule_of(id).flags);
      return true;
    }
    if (id == kCol) {
      clear_to(kTableContext);
      push("colgroup", kColgroup, rule_of(kColgroup).flags);
      continue;
    }
    if (id == kTr || is_cell(id)) {
      clear_to(kTableContext);
      push("tbody", kTbody, rule_of(kTbody).flags);
      continue;
    }
    if (id == kTable) {
      if (!in_scope(kTable, kTableScopeBound)) {
        return true;
      }
      pop_through_id(kTable);
      continue;
    }
    if (id == kStyle || id == kScript || id == kTemplate) {
      if (id == kTemplate) {
        push(name, id, rule_of(id).flags, Mode::kTemplate);
      }
      return true;
    }
    if (id == kForm) {
      if (innermost(kTemplate) == kNone && form_ == kNone) {
        form_ = 0;  // entered and closed at once: pointed at, no longer open
      }
      return true;
    }
    return false;  // as in the body, foster parented
  }
}

void ParagraphScope::start_in_body(std::string_view name, TagName tag, bool self_closing) {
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
      if (item != kNone && item == top().below[kLiStopBound]) {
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

void ParagraphScope::end_tag(std::string_view name, TagName tag) {
  awaiting_first_token_ = false;
  const std::uint8_t id = tag.id();
  if (!in_body_ && innermost(kTemplate) == kNone) {
    // `</body>`, `</html>` and `</br>` open the body; the rest are ignored.
    in_body_ = id == kBody || id == kHtml || id == kBr;
    return;
  }
  end_by_mode(name, tag, true);
}

bool ParagraphScope::end_tag_closes(std::string_view name, TagName tag) const {
  return const_cast<ParagraphScope*>(this)->end_by_mode(name, tag, false);
}

// Reads an end tag (`apply`) or only says whether it would close anything.
bool ParagraphScope::end_by_mode(std::string_view name, TagName tag, bool apply) {
  const std::uint8_t id = tag.id();
  while (true) {
    const Mode current = mode();
    switch (current) {
      case Mode::kBody:
        return end_in_body(name, tag, apply);
      case Mode::kTemplate:
        if (id == kTemplate) {
          if (apply) {
            end_template();
          }
          return true;
        }
        return false;
      case Mode::kSelect:
      case Mode::kSelectInTable:
        if (current == Mode::kSelectInTable &&
            is_table_row_or_part(id) && id != kCol && id != kColgroup) {
          if (!in_scope(id, kTableScopeBound)) {
            return false;
          }
          if (!apply) {
            return true;
          }
          pop_through_id(kSelect);
          continue;
        }
        if (id == kOptgroup) {
          const bool option_on_optgroup = top().id == kOption && entries_.size() > 2 &&
                                          entries_[entries_.size() - 2].id == kOptgroup;
          if (!apply) {
            return option_on_optgroup || top().id == kOptgroup;
          }
          if (option_on_optgroup) {
            pop_to(entries_.size() - 1);
          }
          if (top().id == kOptgroup) {
            pop_to(entries_.size() - 1);
            return true;
          }
          return false;
        }
        if (id == kOption) {
          if (top().id != kOption) {
            return false;
          }
          if (apply) {
            pop_to(entries_.size() - 1);
          }
          return true;
        }
        if (id == kSelect) {
          if (apply) {
            pop_through_id(kSelect);
          }
          return true;
        }
        if (id == kTemplate) {
          if (apply) {
            end_template();
          }
          return true;
        }
        return false;
      case Mode::kCaption:
        if (id == kCaption || id == kTable) {
          if (!in_scope(kCaption, kTableScopeBound)) {
            return false;
          }
          if (!apply) {
            return true;
          }
          generate_implied_end_tags(0, false);
          pop_through_id(kCaption);
          if (id == kCaption) {
            return true;
          }
          continue;
        }
        if (id == kBody || id == kCol || id == kColgroup || id == kHtml || is_table_section(id) ||
            id == kTr || is_cell(id)) {
          return false;
        }
        return end_in_body(name, tag, apply);
      case Mode::kCell:
        if (is_cell(id)) {
          if (!in_scope(id, kTableScopeBound)) {
            return false;
          }
          if (apply) {
            generate_implied_end_tags(0, false);
            pop_through_id(id);
          }
          return true;
        }
        if (id == kBody || id == kCaption || id == kCol || id == kColgroup || id == kHtml) {
          return false;
        }
        if (id == kTable || is_table_section(id) || id == kTr) {
          if (!in_scope(id, kTableScopeBound)) {
            return false;
          }
          if (!apply) {
            return true;
          }
          generate_implied_end_tags(0, false);
          pop_to(std::max(innermost(kTd) == kNone ? 0U : innermost(kTd),
                          innermost(kTh) == kNone ? 0U : innermost(kTh)));
          continue;
        }
        return end_in_body(name, tag, apply);
      case Mode::kColumnGroup:
        if (id == kColgroup || top().id != kColgroup) {
          if (id == kColgroup && top().id == kColgroup && apply) {
            pop_to(entries_.size() - 1);
          }
          if (id == kTemplate) {
            const bool open = innermost(kTemplate) != kNone;
            if (apply) {
              end_template();
            }
            return open;
          }
          return id == kColgroup && top().id == kColgroup;
        }
        if (id == kCol) {
          return false;
        }
        if (!apply) {
          return true;
        }
        pop_to(entries_.size() - 1);
        continue;
      case Mode::kRow:
        if (id == kTr || id == kTable || is_table_section(id)) {
          if (is_table_section(id) && !in_scope(id, kTableScopeBound)) {
            return false;
          }
          if (!in_scope(kTr, kTableScopeBound)) {
            return false;
          }
          if (!apply) {
            return true;
          }
          clear_to(kRowContext);
          pop_to(entries_.size() - 1);
          if (id == kTr) {
            return true;
          }
          continue;
        }
        if (id == kBody || id == kCaption || id == kCol || id == kColgroup || id == kHtml || is_cell(id)) {
          return false;
        }
        break;  // as in a table
      case Mode::kTableBody:
        if (is_table_section(id) || id == kTable) {
          const bool any = in_scope(kTbody, kTableScopeBound) || in_scope(kThead, kTableScopeBound) ||
                           in_scope(kTfoot, kTableScopeBound);
          if (id == kTable ? !any : !in_scope(id, kTableScopeBound)) {
            return false;
          }
          if (!apply) {
            return true;
          }
          clear_to(kTableBodyContext);
          pop_to(entries_.size() - 1);
          if (id != kTable) {
            return true;
          }
          continue;
        }
        if (id == kBody || id == kCaption || id == kCol || id == kColgroup || id == kHtml || id == kTr ||
            is_cell(id)) {
          return false;
        }
        break;  // as in a table
      case Mode::kTable:
        break;
    }
    // In a table.
    if (id == kTable) {
      if (!in_scope(kTable, kTableScopeBound)) {
        return false;
      }
      if (apply) {
        pop_through_id(kTable);
      }
      return true;
    }
    if (id == kBody || id == kCaption || id == kCol || id == kColgroup || id == kHtml || is_table_section(id) ||
        id == kTr || is_cell(id)) {
      return false;
    }
    if (id == kTemplate) {
      const bool open = innermost(kTemplate) != kNone;
      if (apply) {
        end_template();
      }
      return open;
    }
    return end_in_body(name, tag, apply);
  }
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
  const std::uint32_t at = id == 0 ? innermost_ordinary(name) : innermost(id);
  if (at == kNone || at < top().below[kSpecialBound] || at == 0) {
    return false;
  }
  if (apply) {
    generate_implied_end_tags(id, false);
    pop_to(at);
  }
  return true;
}

ParagraphScope::ParagraphEnd ParagraphScope::paragraph_end(std::size_t depth) {
  awaiting_first_token_ = false;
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
