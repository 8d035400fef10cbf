// A lenient, byte-preserving HTML event reader, and the tag-scanning rules
// that `mark_html` shares with it.
//
// What both promise is a browser's reading: the tokenizer states they keep
// are listed at the head of html_reader.cpp.
//
// `EventReader` turns a whole text into a stream of events (text, start tag,
// self-closing tag, end tag, comment, bogus comment, CDATA, DOCTYPE). Each
// event is a view into the input, so writing the events back reproduces the
// input's bytes except for the few normalisations the writer applies. The
// reader refuses what it cannot cut into events (an unclosed comment, tag,
// CDATA section, "<?" construct or DOCTYPE; a nameless DOCTYPE; a "<!"
// construct other than a comment, DOCTYPE or CDATA section) and end tags that
// close nothing, and, when asked, end tags whose name is not the innermost
// open start tag's name. Its error texts are fixed, followed by the place of
// the markup; the binding raises them as ValueError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html_transform/ascii.hpp"
#include "html_transform/foreign_content.hpp"
#include "html_transform/paragraph_scope.hpp"
#include "html_transform/tag_names.hpp"

namespace zarvo::html_transform {

// ---------------------------------------------------------------------------
// Scanning primitives
// ---------------------------------------------------------------------------

// One attribute of a start tag, as offsets into the scanned text.
struct ScannedAttribute {
  std::size_t name_begin = 0;
  std::size_t name_end = 0;
  bool has_value = false;     // an "=" followed the name
  char quote = 0;             // '"' or '\'' for a quoted value, 0 otherwise
  bool value_closed = false;  // a quoted value found its closing mark
  std::size_t value_begin = 0;
  std::size_t value_end = 0;
  std::size_t end = 0;  // just after the attribute: after its value, or its name

  std::string_view name(std::string_view text) const {
    return text.substr(name_begin, name_end - name_begin);
  }
  std::string_view value(std::string_view text) const {
    return text.substr(value_begin, value_end - value_begin);
  }
};

// What the last attribute of a tag ends in, for the writers: text put
// directly after an unquoted value would join it. A blank keeps a following
// attribute or "/>" apart from a non-empty unquoted value; an empty one
// ("a=", "a =" or "a= " before ">") takes the next non-blank text as its
// value, so it has to be written "" before anything follows it.
enum class LastValue : std::uint8_t {
  kOther,     // no attribute, no value, or a quoted value
  kUnquoted,  // a non-empty unquoted value
  kEmpty,     // "=" with nothing before ">" or the end of the text
};

// Where a start tag's parts lie. When the input ends inside the tag, `closed`
// is false and `content_end` and `end` are the input's end.
struct ScannedStartTag {
  std::size_t name_end = 0;         // the name runs from "<"+1 to here
  std::size_t insertion_point = 0;  // after the name or the last attribute
  std::size_t content_end = 0;      // where ">" or "/>" starts
  std::size_t end = 0;              // just after ">" or "/>"
  LastValue last_value = LastValue::kOther;  // of the attribute that ends at insertion_point
  bool self_closing = false;
  bool closed = false;
};

// Reads one attribute whose first character is at `pos` (neither a blank,
// "/" nor ">"). The name takes that character and runs up to the next blank,
// "/", "=" or ">". After optional blanks an "=" introduces a value: after
// optional blanks, a quoted value runs to the same closing mark (or the end
// of the text), any other value runs up to a blank or ">".
ScannedAttribute scan_attribute(std::string_view text, std::size_t pos) noexcept;

// Scans attributes from `pos` until ">", "/>" or the end of `text`, calling
// `on_attribute(const ScannedAttribute&)` for each in order. Blanks and a "/"
// not followed by ">" are skipped. Fills every field of the result except
// `name_end`; `insertion_point` starts at `pos`.
template <class OnAttribute>
ScannedStartTag scan_attributes(std::string_view text, std::size_t pos, OnAttribute&& on_attribute) {
  ScannedStartTag tag;
  tag.insertion_point = pos;
  const std::size_t n = text.size();
  std::size_t i = pos;
  while (i < n) {
    const char c = text[i];
    if (is_blank(c)) {
      ++i;
    } else if (c == '/') {
      if (i + 1 < n && text[i + 1] == '>') {
        tag.self_closing = true;
        tag.closed = true;
        tag.content_end = i;
        tag.end = i + 2;
        return tag;
      }
      ++i;
    } else if (c == '>') {
      tag.closed = true;
      tag.content_end = i;
      tag.end = i + 1;
      return tag;
    } else {
      const ScannedAttribute attribute = scan_attribute(text, i);
      on_attribute(attribute);
      tag.insertion_point = attribute.end;
      tag.last_value = !attribute.has_value || attribute.quote != 0 ? LastValue::kOther
                       : attribute.value_begin == attribute.value_end ? LastValue::kEmpty
                                                                      : LastValue::kUnquoted;
      i = attribute.end;
    }
  }
  tag.content_end = n;
  tag.end = n;
  return tag;
}

// The end of a start tag name that begins at `pos`: the first blank, "/" or
// ">" at or after `pos`, or the end of the text.
inline std::size_t scan_tag_name_end(std::string_view text, std::size_t pos) noexcept {
  while (pos < text.size() && !is_blank(text[pos]) && text[pos] != '/' && text[pos] != '>') {
    ++pos;
  }
  return pos;
}

// Scans the start tag whose "<" is at `lt` (followed by an ASCII letter).
template <class OnAttribute>
ScannedStartTag scan_start_tag(std::string_view text, std::size_t lt, OnAttribute&& on_attribute) {
  const std::size_t name_end = scan_tag_name_end(text, lt + 1);
  ScannedStartTag tag = scan_attributes(text, name_end, on_attribute);
  tag.name_end = name_end;
  return tag;
}

// The end tag that closes a raw-text element named `name` whose content
// starts at `from`: the first "</" followed by the name (ASCII
// case-insensitive) and then the end of the text, a blank, "/" or ">" that
// the element's content states allow (for script, not one inside an escaped
// `<!--<script>` block; for plaintext, none). Its end is found by reading its
// attributes, as any end tag's.
struct RawTextEnd {
  bool found = false;
  std::size_t begin = 0;  // the "<" of the end tag (the text's end when not found)
  std::size_t end = 0;    // just after the end tag's ">" (or the text's end)
};
RawTextEnd find_raw_text_end(std::string_view text, std::size_t from, std::string_view name) noexcept;

// What the "<" at `lt` starts, as the data state reads it, and where markup
// other than a tag ends. `foreign`: the page is in SVG or MathML content.
enum class MarkupKind : std::uint8_t {
  kText,          // a "<" that starts nothing
  kStartTag,      // "<" and an ASCII letter
  kEndTag,        // "</" and an ASCII letter
  kComment,       // "<!--"
  kCData,         // "<![CDATA[" in foreign content
  kDocType,       // "<!DOCTYPE", any case
  kBogusBang,     // any other "<!"
  kBogusCData,    // "<![CDATA[" outside foreign content
  kBogusQuestion, // "<?"
  kBogusEndTag,   // "</" and anything but a letter ("</>" included)
};
struct MarkupExtent {
  MarkupKind kind = MarkupKind::kText;
  // For every kind but tags: just after the construct, or the text's end
  // when it is not closed (`closed` false).
  std::size_t end = 0;
  bool closed = true;
};
MarkupExtent markup_extent(std::string_view text, std::size_t lt, bool foreign) noexcept;

// ---------------------------------------------------------------------------
// What a tag does to the open elements
// ---------------------------------------------------------------------------

// A start tag named `name` (classified `tag`) at `depth` (as written, before
// it): the foreign content tracker and the paragraph model read it.
// `foreign`: `ForeignContent::start_tag_is_foreign` said so; `opens`: it
// raises the depth as written.
[[gnu::always_inline]] inline void read_start_tag_in_tree(ForeignContent& foreign_content, ParagraphScope& paragraphs,
                                                          std::string_view name, TagName tag, std::size_t depth,
                                                          bool foreign, bool opens, bool self_closing) {
  const bool boundary = foreign && foreign_content.opens_boundary(name);
  const std::size_t entry = paragraphs.start_tag(name, tag, depth, foreign, boundary, opens, self_closing);
  if (opens) {
    foreign_content.opened(name, depth, foreign, entry);
  }
}

// An end tag named `name` (classified `tag`) at `depth`, `in_foreign`
// content: how many elements it closes as written, and whether it is a
// `</p>` a browser makes a paragraph of. The foreign content tracker and
// the paragraph model read it; `ForeignContent::after_end_tag` is left to
// the caller, after the depth falls.
struct TreeEndTag {
  std::size_t closes = 0;
  bool paragraph = false;
};
[[gnu::always_inline]] inline TreeEndTag read_end_tag_in_tree(ForeignContent& foreign_content,
                                                              ParagraphScope& paragraphs, std::string_view name,
                                                              TagName tag, std::size_t depth, bool in_foreign) {
  if (tag.is_void(in_foreign)) {
    // Nothing to close; `</br>` is a line break, which a browser's body or
    // a break out of SVG and MathML begins with.
    if (tag.id() != 0 && ascii_iequals(name, "br")) {
      if (in_foreign) {
        paragraphs.break_out_of_foreign();
      } else {
        paragraphs.end_tag(name, tag);
      }
    }
    return TreeEndTag{};
  }
  if (!in_foreign && tag.has(kParagraphName)) {
    // A browser ends the paragraph in scope, or makes one of the end tag.
    const ParagraphScope::ParagraphEnd ends = paragraphs.paragraph_end(depth);
    return TreeEndTag{ParagraphScope::closes(ends), ParagraphScope::is_stray(ends)};
  }
  const ForeignContent::End end = foreign_content.end_tag(name, tag, depth, paragraphs);
  TreeEndTag read{end.closes, false};
  switch (end.reading) {
    case ForeignContent::Reading::kHtml:
      paragraphs.end_tag(name, tag);
      break;
    case ForeignContent::Reading::kClosedForeign:
      paragraphs.close_foreign_entry(end.scope_index, end.opened_as);
      break;
    case ForeignContent::Reading::kIgnored:
      break;
    case ForeignContent::Reading::kBreaksOut:
      read.paragraph = ParagraphScope::is_stray(paragraphs.paragraph_end(depth));
      break;
  }
  return read;
}

// ---------------------------------------------------------------------------
// Event reader
// ---------------------------------------------------------------------------

enum class EventKind : std::uint8_t {
  kText,            // content: the bytes, references included, as written
  kStartTag,        // content: between "<" and ">"; name: the tag name
  kSelfClosingTag,  // content: between "<" and "/>"; name: the tag name
  kEndTag,          // name: the tag name (what followed it up to ">" is dropped)
  kComment,         // content: the whole comment, "<!--" to its end
  kBogusComment,    // content: the whole construct ("<?...>", "</ ...>", "</>", "<![CDATA[...>")
  kCData,           // content: the whole section, "<![CDATA[" to "]]>" (foreign content only)
  kDocType,         // content: after "<!DOCTYPE" and its blanks, up to ">"
};

struct Event {
  EventKind kind = EventKind::kText;
  std::string_view content;
  std::string_view name;
  std::size_t offset = 0;  // where the event starts in the input
  std::size_t end = 0;     // end tags: just after their ">"
  // Start tags: what the content ends in (kOther when blanks follow the last
  // value).
  LastValue content_ends_in = LastValue::kOther;
  // Start and self-closing tags: the element opens (raises the depth): not
  // void, and not self-closing unless it starts raw text.
  bool opens = false;
  // End tags: met in SVG or MathML content.
  bool in_foreign_content = false;
  // Start and end tags: a void element's, as a browser reads the name there
  // (the obsolete void names count outside SVG and MathML).
  bool void_element = false;
  // End tags: how many open elements it closes as written (1 for most; 0
  // for a void one, for one a browser ignores in SVG or MathML, and for a
  // `</p>` that only makes a paragraph; more when it closes foreign
  // elements left open).
  std::size_t closes = 0;
  // End tags: a `</p>` with no paragraph in scope, which a browser reads as
  // an empty paragraph.
  bool paragraph = false;
  // Start and self-closing tags: their attributes whose name length the
  // reader was asked for (`ReaderOptions::attribute_name_lengths`), offsets
  // into the input.
  std::span<const ScannedAttribute> attributes;
};

enum class ReaderErrorKind : std::uint8_t {
  kUnknownMarkup,         // "<!" followed by anything but "--", "[CDATA[" or "DOCTYPE"
  kUnclosedProcessingInstruction,  // "<?" without a ">"
  kUnclosedComment,
  kUnclosedDocType,
  kUnclosedCData,
  kUnclosedTag,           // a start or end tag without its ">"
  kUnmatchedEndTag,       // an end tag with no element open
  kMismatchedEndTag,      // checked end names only
  kDocTypeWithoutName,
};

// A place in the input: a byte offset, and its 1-based line and column
// (columns count characters; "\n", "\r\n" and "\r" end lines).
struct SourcePlace {
  std::size_t offset = 0;
  std::size_t line = 1;
  std::size_t column = 1;
};
SourcePlace locate(std::string_view text, std::size_t offset) noexcept;

struct ReaderError {
  ReaderErrorKind kind = ReaderErrorKind::kUnknownMarkup;
  // The exact text Python's ValueError carries: the description, then
  // " (line L, column C, byte offset O)" for `begin`.
  std::string message;
  SourcePlace begin;  // the "<" of the offending markup
  SourcePlace end;    // just after it (the input's end when it is not closed)
  bool syntax = true;  // "syntax error: ...", else "ill-formed document: ..."
};

struct ReaderOptions {
  // Refuse an end tag whose name differs (byte for byte) from the innermost
  // open start tag's name. Void start tags are never open in this mode.
  bool check_end_names = false;
  // The attributes a tag event lists: those whose name length n has bit
  // min(n, 63) set (a caller looking for a few names skips the others
  // cheaply). All by default.
  std::uint64_t attribute_name_lengths = ~std::uint64_t{0};
};

// The bit of `ReaderOptions::attribute_name_lengths` for a name.
constexpr std::uint64_t attribute_name_length_bit(std::string_view name) noexcept {
  return std::uint64_t{1} << (name.size() < 63 ? name.size() : 63);
}

// Pull reader over one text. Lenient: "&" is always text (references are not
// decoded, so they are written back as they stood), blanks around text are
// kept, "--" inside comments is allowed, and a UTF-8 byte order mark at the
// very start is skipped. A bogus comment that runs to the end of the input
// from "</" is accepted as a browser reads it.
//
// Open elements: with unchecked end names the reader counts the elements that
// open (never a void one, however written) so that an end tag with nothing
// open is refused; with checked names it keeps a stack of their names. Void
// end tags are passed on without any check in both modes. An end tag is read
// as a start tag is (its attributes too, so a quoted ">" does not end it);
// only its name is reported.
//
// With unchecked end names the end tag that finds nothing open is seldom the
// stray one: in `<div></span></div>` the `</span>` took the div's place. The
// refusal names the first end tag that matched no open element by name (ASCII
// case-insensitive) when it was read, found by reading the input again up to
// the refused tag, so only a refused input pays for it. A raw-text element's
// start tag is followed by one text event holding its content (when not
// empty) and then its end tag; with no end tag, the rest of the input is text.
class EventReader {
 public:
  enum class Status : std::uint8_t { kEvent, kEnd, kError };

  EventReader(std::string_view html, ReaderOptions options) noexcept;
  // A reader that refuses an unmatched end tag naming that tag itself, with
  // no second reading (used by that second reading).
  static EventReader without_diagnosis(std::string_view html) noexcept;

  // Reads the next event. After kEnd or kError every later call returns the
  // same status again.
  Status next(Event& event);

  // The error after `next` returned kError.
  const ReaderError& error() const noexcept { return error_; }

 private:
  Status read_markup(Event& event, const MarkupExtent& markup);
  Status read_start_tag(Event& event);
  Status read_end_tag(Event& event);
  Status read_doctype(Event& event);
  // A comment, CDATA section or bogus comment whose end `markup` found, or
  // the error `unclosed` when it has none.
  Status read_delimited(Event& event, const MarkupExtent& markup, EventKind kind, ReaderErrorKind unclosed,
                        std::string_view unclosed_text);
  // Fails with `description` for the markup from `begin` to `end`.
  Status fail(ReaderErrorKind kind, std::string_view description, std::size_t begin, std::size_t end);
  std::size_t depth() const noexcept { return check_end_names_ ? open_names_.size() : open_count_; }

  std::string_view html_;
  std::size_t pos_ = 0;
  bool check_end_names_ = false;
  std::uint64_t attribute_name_lengths_ = ~std::uint64_t{0};
  bool diagnose_stray_end_tags_ = true;
  bool failed_ = false;
  std::string_view pending_raw_text_;  // name of the raw-text element just opened
  bool raw_text_pending_ = false;
  // The next end tag read ends the raw-text element just opened: a browser
  // reads it in the raw text's own mode, which only closes that element.
  bool raw_text_end_next_ = false;
  std::size_t open_count_ = 0;                  // unchecked end names
  std::vector<std::string_view> open_names_;    // checked end names
  ForeignContent foreign_;
  ParagraphScope paragraphs_;
  std::vector<ScannedAttribute> attributes_;    // of the last start tag
  ReaderError error_;
};

}  // namespace zarvo::html_transform
