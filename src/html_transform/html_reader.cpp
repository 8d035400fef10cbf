// The lenient HTML event reader and the scanning rules shared with mark_html.
//
// The reader walks the input once. Text runs to the next "<" that starts
// markup; each markup construct is recognised by its first bytes and ends at
// its closing delimiter, found with a forward search, so every byte is looked
// at a bounded number of times. Raw-text content is cut with the same search
// that mark_html uses; script content walks the script states with searches
// for the few bytes that change them. Open elements are tracked with a
// counter, or with a stack of name views when end names are checked, so deep
// nesting costs nothing more than the stack's memory. A tag's name is
// classified once, by one lookup in a table built at compile time
// (`classify_tag_name`). Only a refused stray end tag reads the input a
// second time, to name the end tag that went astray.
//
// What both promise is a browser's reading: wherever the standard HTML
// tokenizer decides what is a tag, a comment or raw text, they cut the
// markup where it does. The states kept are these:
// - data: a "<" starts markup only before an ASCII letter (a start tag),
//   "/" ("</" and a letter is an end tag, "</>" is dropped, "</" and
//   anything else is a bogus comment up to the next ">"), "!" or "?" (a
//   bogus comment up to the next ">"); any other "<" is text;
// - markup declarations: "<!--" opens a comment, "<!DOCTYPE" (any case) a
//   DOCTYPE up to the next ">", "<![CDATA[" a CDATA section up to "]]>" in
//   foreign content (SVG, MathML) and a bogus comment elsewhere, and any
//   other "<!" a bogus comment (`transform_html` accepts of these only the
//   conditional comments `<![if ...]>` and `<![endif]>`);
// - comments: "<!-->" and "<!--->" are whole comments, and a comment ends at
//   the first "-->" or "--!>";
// - tags: a name runs to a blank, "/" or ">", end tags included (`</br/>`
//   is named br); attributes are read in start and end tags alike, so a ">"
//   inside a quoted value never ends a tag; an unquoted value runs to a
//   blank or ">" (so the "/" of `<a b=c/>` belongs to the value);
// - raw text: script (with its escaped and double-escaped states, so the
//   `</script>` inside `<!--<script>...</script>-->` does not end it),
//   style, xmp, iframe, noembed and noframes, and the escapable raw text of
//   title and textarea, run to the first end tag with their name that those
//   states allow (a name at the very end of the input ends nothing: a
//   browser reads "</script" there as text); plaintext runs to the end. In
//   SVG and MathML these names are ordinary elements (see `ForeignContent`).
// Of what the tokenizer leaves to tree building, the reader follows foreign
// content (where SVG and MathML begin, and what an end tag there closes,
// `ForeignContent`) and the elements a browser has open as far as they
// decide whether a `</p>` finds a paragraph open (`ParagraphScope`, which
// follows the tree builder's rules whole: start tags that close a
// paragraph, end tags that pop it, start tags a browser ignores, tables,
// template contents, SVG and MathML, and the page's mode from its first
// token; an input without a DOCTYPE is read as the body of a no-quirks
// page). The promise: every element a browser builds of the output is the
// one it builds of the input, with the names added where the transforms
// say (a `</p>` it makes a paragraph of included). Depths, which decide the
// root names, are counted as written. The obsolete void names (image,
// keygen, ...) are void in HTML content; `<template/>` opens a template
// there, as a browser reads it. A refusal names its place: byte offsets,
// lines and columns (`locate`), found only when refusing.
#include "html_transform/html_reader.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "html_transform/void_elements.hpp"
#include "support/seeded_hash.hpp"
#include "support/control_escapes.hpp"
#include "support/text_excerpt.hpp"
#include "support/utf8_scalars.hpp"

namespace zarvo::html_transform {
namespace {

constexpr std::string_view kUnknownMarkupText = "syntax error: unknown or missed symbol in markup";
constexpr std::string_view kUnclosedPiText =
    "syntax error: processing instruction or xml declaration not closed: `?>` not found before end of input";
constexpr std::string_view kUnclosedCommentText =
    "syntax error: comment not closed: `-->` not found before end of input";
constexpr std::string_view kUnclosedDocTypeText =
    "syntax error: DOCTYPE not closed: `>` not found before end of input";
constexpr std::string_view kUnclosedCDataText =
    "syntax error: CDATA not closed: `]]>` not found before end of input";
constexpr std::string_view kUnclosedTagText = "syntax error: tag not closed: `>` not found before end of input";
constexpr std::string_view kDocTypeWithoutNameText =
    "ill-formed document: `<!DOCTYPE>` declaration does not contain a name of a document type";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// True when a "<" at `lt` starts markup rather than text.
bool starts_markup(std::string_view text, std::size_t lt) noexcept {
  const std::size_t n = text.size();
  if (lt + 1 >= n) {
    return false;
  }
  const char c = text[lt + 1];
  if (is_ascii_alpha(c) || c == '!' || c == '?') {
    return true;
  }
  return c == '/' && lt + 2 < n;
}

// True when a conditional comment (`<![if` and a blank, or `<![endif`, any
// case) starts at `lt`.
bool is_conditional_comment(std::string_view text, std::size_t lt) noexcept {
  if (!starts_with_at(text, lt, "<![")) {
    return false;
  }
  return ascii_istarts_with_at(text, lt + 3, "endif") ||
         (ascii_istarts_with_at(text, lt + 3, "if") && lt + 5 < text.size() && is_blank(text[lt + 5]));
}

// Fills `event` field by field: building a whole Event and copying it costs
// more than the reading of a short tag.
void emit(Event& event, EventKind kind, std::string_view content, std::string_view name, std::size_t offset,
          LastValue content_ends_in = LastValue::kOther, bool opens = false) noexcept {
  event.kind = kind;
  event.content = content;
  event.name = name;
  event.offset = offset;
  event.content_ends_in = content_ends_in;
  event.opens = opens;
}

// After the end-tag name that ends raw text: a blank, "/" or ">". At the
// end of the text the name is no tag: a browser reads "</script" there as
// text.
bool ends_tag_name(std::string_view text, std::size_t pos) noexcept {
  return pos < text.size() && (is_blank(text[pos]) || text[pos] == '/' || text[pos] == '>');
}

// True when `text` holds "</" + `name` + the end of a tag name at `lt`.
bool is_end_tag_named(std::string_view text, std::size_t lt, std::string_view name) noexcept {
  return starts_with_at(text, lt, "</") && ascii_istarts_with_at(text, lt + 2, name) &&
         ends_tag_name(text, lt + 2 + name.size());
}

// The length of the run of ASCII letters at `pos`.
std::size_t letters_at(std::string_view text, std::size_t pos) noexcept {
  std::size_t end = pos;
  while (end < text.size() && is_ascii_alpha(text[end])) {
    ++end;
  }
  return end - pos;
}

// True when "script" and the end of a tag name stand at `pos`: what turns
// the double-escaped state on and off.
bool script_word_at(std::string_view text, std::size_t pos) noexcept {
  return letters_at(text, pos) == 6 && ascii_istarts_with_at(text, pos, "script") && pos + 6 < text.size() &&
         (is_blank(text[pos + 6]) || text[pos + 6] == '/' || text[pos + 6] == '>');
}

// Where a run of "-" at `pos` ends.
std::size_t dashes_end(std::string_view text, std::size_t pos) noexcept {
  while (pos < text.size() && text[pos] == '-') {
    ++pos;
  }
  return pos;
}

// The "<" of the end tag that ends script content starting at `from`, or
// the text's end. Script data is escaped by "<!--" up to the next "-->";
// inside it, "<script" starts a double-escaped block, in which "</script"
// only returns to the escaped state and "-->" returns to plain script data.
std::size_t find_script_end(std::string_view text, std::size_t from) noexcept {
  enum class State : std::uint8_t { kData, kEscaped, kDoubleEscaped };
  const std::size_t n = text.size();
  State state = State::kData;
  std::size_t i = from;
  while (i < n) {
    if (state == State::kData) {
      const std::size_t lt = text.find('<', i);
      if (lt == std::string_view::npos) {
        return n;
      }
      if (is_end_tag_named(text, lt, "script")) {
        return lt;
      }
      if (starts_with_at(text, lt, "<!--")) {
        state = State::kEscaped;
        i = lt + 2;  // at the dashes, so "<!-->" ends the escape at once
      } else {
        i = lt + 1;
      }
      continue;
    }
    const std::size_t k = text.find_first_of("-<", i);
    if (k == std::string_view::npos) {
      return n;
    }
    if (text[k] == '-') {
      const std::size_t after = dashes_end(text, k);
      if (after - k >= 2 && after < n && text[after] == '>') {
        state = State::kData;
        i = after + 1;
      } else {
        i = after;
      }
      continue;
    }
    if (state == State::kEscaped) {
      if (is_end_tag_named(text, k, "script")) {
        return k;
      }
      if (script_word_at(text, k + 1)) {
        state = State::kDoubleEscaped;
        i = k + 7;
        continue;
      }
    } else if (k + 1 < n && text[k + 1] == '/' && script_word_at(text, k + 2)) {
      state = State::kEscaped;
      i = k + 8;
      continue;
    }
    i = k + 1;
  }
  return n;
}

// The end of a bogus comment whose text starts at `from`: after the next
// ">", or the text's end.
MarkupExtent up_to_gt(std::string_view text, std::size_t from, MarkupKind kind) noexcept {
  const std::size_t gt = text.find('>', from);
  if (gt == std::string_view::npos) {
    return MarkupExtent{kind, text.size(), false};
  }
  return MarkupExtent{kind, gt + 1, true};
}

// The end of a comment whose "<!--" is at `lt`: "<!-->" and "<!--->" are
// whole comments; otherwise the first "-->" or "--!>" ends it.
MarkupExtent comment_extent(std::string_view text, std::size_t lt) noexcept {
  const std::size_t n = text.size();
  if (starts_with_at(text, lt + 4, ">")) {
    return MarkupExtent{MarkupKind::kComment, lt + 5, true};
  }
  if (starts_with_at(text, lt + 4, "->")) {
    return MarkupExtent{MarkupKind::kComment, lt + 6, true};
  }
  std::size_t k = lt + 4;
  while ((k = text.find("--", k)) != std::string_view::npos) {
    if (starts_with_at(text, k + 2, ">")) {
      return MarkupExtent{MarkupKind::kComment, k + 3, true};
    }
    if (starts_with_at(text, k + 2, "!>")) {
      return MarkupExtent{MarkupKind::kComment, k + 4, true};
    }
    ++k;
  }
  return MarkupExtent{MarkupKind::kComment, n, false};
}

// Equality of tag names, ASCII case-insensitive, and their seeded hash.
using FoldedHash = support::SeededFoldedHash;
struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const noexcept { return ascii_iequals(a, b); }
};

// An end tag: its name and where it stands.
struct EndTagPlace {
  std::string_view name;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Reads `html` again up to the end tag at `limit`, which found nothing open,
// and returns the first end tag before it whose name no open element had:
// the one that closed an element it did not name. Open elements are taken
// off innermost first, as the reader counts them.
std::optional<EndTagPlace> first_stray_end_tag(std::string_view html, std::size_t limit) {
  EventReader reader = EventReader::without_diagnosis(html);
  std::vector<std::string_view> open;  // innermost last
  std::unordered_map<std::string_view, std::size_t, FoldedHash, FoldedEqual> open_by_name;  // how many of `open`
  Event event;
  while (reader.next(event) == EventReader::Status::kEvent && event.offset < limit) {
    const bool opens = event.opens;
    if (opens) {
      open.push_back(event.name);
      ++open_by_name[event.name];
    } else if (event.kind == EventKind::kEndTag && event.closes > 0) {
      const auto named = open_by_name.find(event.name);
      if (named == open_by_name.end() || named->second == 0) {
        return EndTagPlace{event.name, event.offset, event.end};
      }
      for (std::size_t i = 0; i < event.closes && !open.empty(); ++i) {
        --open_by_name[open.back()];
        open.pop_back();
      }
    }
  }
  return std::nullopt;
}

}  // namespace

ScannedAttribute scan_attribute(std::string_view text, std::size_t pos) noexcept {
  const std::size_t n = text.size();
  ScannedAttribute attribute;
  attribute.name_begin = pos;
  std::size_t i = pos + 1;
  while (i < n && !is_blank(text[i]) && text[i] != '/' && text[i] != '=' && text[i] != '>') {
    ++i;
  }
  attribute.name_end = i;
  attribute.end = i;
  std::size_t j = skip_blanks(text, i);
  if (j >= n || text[j] != '=') {
    return attribute;
  }
  attribute.has_value = true;
  j = skip_blanks(text, j + 1);
  if (j < n && (text[j] == '"' || text[j] == '\'')) {
    attribute.quote = text[j];
    attribute.value_begin = j + 1;
    const std::size_t close = text.find(attribute.quote, j + 1);
    if (close == std::string_view::npos) {
      attribute.value_end = n;
      attribute.end = n;
    } else {
      attribute.value_closed = true;
      attribute.value_end = close;
      attribute.end = close + 1;
    }
    return attribute;
  }
  attribute.value_begin = j;
  while (j < n && !is_blank(text[j]) && text[j] != '>') {
    ++j;
  }
  attribute.value_end = j;
  attribute.end = j;
  return attribute;
}

RawTextEnd find_raw_text_end(std::string_view text, std::size_t from, std::string_view name) noexcept {
  const std::size_t n = text.size();
  std::size_t begin = n;
  if (ascii_iequals(name, "script")) {
    begin = find_script_end(text, from);
  } else if (!ascii_iequals(name, "plaintext")) {
    std::size_t k = from;
    while ((k = text.find("</", k)) != std::string_view::npos && !is_end_tag_named(text, k, name)) {
      ++k;
    }
    begin = k == std::string_view::npos ? n : k;
  }
  if (begin == n) {
    return RawTextEnd{false, n, n};
  }
  const std::size_t name_end = begin + 2 + name.size();
  if (name_end < n && text[name_end] == '>') {
    return RawTextEnd{true, begin, name_end + 1};
  }
  return RawTextEnd{true, begin, scan_attributes(text, name_end, [](const ScannedAttribute&) {}).end};
}

MarkupExtent markup_extent(std::string_view text, std::size_t lt, bool foreign) noexcept {
  const std::size_t n = text.size();
  const char next = lt + 1 < n ? text[lt + 1] : '\0';
  if (is_ascii_alpha(next)) {
    return MarkupExtent{MarkupKind::kStartTag, lt, true};
  }
  if (next == '/') {
    if (lt + 2 >= n) {
      return MarkupExtent{MarkupKind::kText, lt + 1, true};
    }
    if (is_ascii_alpha(text[lt + 2])) {
      return MarkupExtent{MarkupKind::kEndTag, lt, true};
    }
    return up_to_gt(text, lt + 2, MarkupKind::kBogusEndTag);
  }
  if (next == '?') {
    return up_to_gt(text, lt + 2, MarkupKind::kBogusQuestion);
  }
  if (next != '!') {
    return MarkupExtent{MarkupKind::kText, lt + 1, true};
  }
  if (starts_with_at(text, lt, "<!--")) {
    return comment_extent(text, lt);
  }
  if (starts_with_at(text, lt, "<![CDATA[")) {
    if (!foreign) {
      return up_to_gt(text, lt + 2, MarkupKind::kBogusCData);
    }
    const std::size_t close = text.find("]]>", lt + 9);
    return close == std::string_view::npos ? MarkupExtent{MarkupKind::kCData, n, false}
                                           : MarkupExtent{MarkupKind::kCData, close + 3, true};
  }
  if (ascii_istarts_with_at(text, lt + 2, "DOCTYPE")) {
    return up_to_gt(text, lt + 9, MarkupKind::kDocType);
  }
  return up_to_gt(text, lt + 2, MarkupKind::kBogusBang);
}

EventReader::EventReader(std::string_view html, ReaderOptions options) noexcept
    : html_(html), check_end_names_(options.check_end_names), attribute_name_lengths_(options.attribute_name_lengths) {
  if (html_.starts_with(kByteOrderMark)) {
    pos_ = kByteOrderMark.size();
  }
}

EventReader EventReader::without_diagnosis(std::string_view html) noexcept {
  EventReader reader(html, ReaderOptions{false, 0});
  reader.diagnose_stray_end_tags_ = false;
  return reader;
}

SourcePlace locate(std::string_view text, std::size_t offset) noexcept {
  SourcePlace place;
  place.offset = offset;
  std::size_t line_start = 0;
  offset = offset < text.size() ? offset : text.size();
  for (std::size_t i = 0; i < offset; ++i) {
    // A "\r" ends a line unless a "\n" follows it, which then does.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++place.line;
      line_start = i + 1;
    }
  }
  place.column = 1 + support::count_utf8_scalars(text.substr(line_start, offset - line_start));
  return place;
}

EventReader::Status EventReader::fail(ReaderErrorKind kind, std::string_view description, std::size_t begin,
                                      std::size_t end) {
  failed_ = true;
  error_.kind = kind;
  error_.syntax = description.starts_with("syntax error: ");
  error_.begin = locate(html_, begin);
  error_.end = locate(html_, end);
  // The description quotes names as written: their controls go out escaped.
  error_.message = support::controls_escaped(description, support::ControlsShown::InMessage) + " (line " + std::to_string(error_.begin.line) + ", column " +
                   std::to_string(error_.begin.column) + ", byte offset " + std::to_string(begin) + ")";
  return Status::kError;
}

EventReader::Status EventReader::next(Event& event) {
  if (failed_) {
    return Status::kError;
  }
  const std::size_t n = html_.size();
  if (raw_text_pending_) {
    // The content of a raw-text element: everything up to its end tag, which
    // the following call reads as an ordinary end tag.
    raw_text_pending_ = false;
    const RawTextEnd raw_end = find_raw_text_end(html_, pos_, pending_raw_text_);
    if (raw_end.begin > pos_) {
      emit(event, EventKind::kText, html_.substr(pos_, raw_end.begin - pos_), {}, pos_);
      pos_ = raw_end.begin;
      return Status::kEvent;
    }
  }
  if (pos_ >= n) {
    return Status::kEnd;
  }
  if (html_[pos_] == '<' && starts_markup(html_, pos_)) {
    // Tags first: they are most of the markup.
    const char next = html_[pos_ + 1];
    if (is_ascii_alpha(next)) {
      return read_start_tag(event);
    }
    if (next == '/' && is_ascii_alpha(html_[pos_ + 2])) {
      return read_end_tag(event);
    }
    return read_markup(event, markup_extent(html_, pos_, foreign_.active()));
  }
  // Text up to the next "<" that starts markup. The byte at pos_ is text
  // (possibly a "<" that starts nothing), so the search begins after it.
  std::size_t k = pos_ + 1;
  while (true) {
    k = html_.find('<', k);
    if (k == std::string_view::npos) {
      k = n;
      break;
    }
    if (starts_markup(html_, k)) {
      break;
    }
    ++k;
  }
  emit(event, EventKind::kText, html_.substr(pos_, k - pos_), {}, pos_);
  paragraphs_.text(event.content);
  pos_ = k;
  return Status::kEvent;
}

EventReader::Status EventReader::read_markup(Event& event, const MarkupExtent& markup) {
  switch (markup.kind) {
    case MarkupKind::kStartTag:
      return read_start_tag(event);
    case MarkupKind::kEndTag:
      return read_end_tag(event);
    case MarkupKind::kDocType:
      return read_doctype(event);
    case MarkupKind::kComment:
      return read_delimited(event, markup, EventKind::kComment, ReaderErrorKind::kUnclosedComment, kUnclosedCommentText);
    case MarkupKind::kCData:
      return read_delimited(event, markup, EventKind::kCData, ReaderErrorKind::kUnclosedCData, kUnclosedCDataText);
    case MarkupKind::kBogusCData:
      return read_delimited(event, markup, EventKind::kBogusComment, ReaderErrorKind::kUnclosedCData,
                            kUnclosedCDataText);
    case MarkupKind::kBogusQuestion:
      return read_delimited(event, markup, EventKind::kBogusComment, ReaderErrorKind::kUnclosedProcessingInstruction,
                            kUnclosedPiText);
    case MarkupKind::kBogusEndTag: {
      // Accepted up to the end of the input, as a browser reads it.
      MarkupExtent whole = markup;
      whole.closed = true;
      return read_delimited(event, whole, EventKind::kBogusComment, ReaderErrorKind::kUnknownMarkup, {});
    }
    case MarkupKind::kBogusBang:
      // `<![if !mso]>` and `<![endif]>`, the conditional comments of e-mail
      // pages, are bogus comments to a browser; other `<!` constructs are
      // refused.
      if (markup.closed && is_conditional_comment(html_, pos_)) {
        return read_delimited(event, markup, EventKind::kBogusComment, ReaderErrorKind::kUnknownMarkup, {});
      }
      break;
    case MarkupKind::kText:  // not reached: starts_markup ruled it out
      break;
  }
  return fail(ReaderErrorKind::kUnknownMarkup, kUnknownMarkupText, pos_, markup.end);
}

EventReader::Status EventReader::read_delimited(Event& event, const MarkupExtent& markup, EventKind kind,
                                                ReaderErrorKind unclosed, std::string_view unclosed_text) {
  if (!markup.closed) {
    return fail(unclosed, unclosed_text, pos_, html_.size());
  }
  emit(event, kind, html_.substr(pos_, markup.end - pos_), {}, pos_);
  pos_ = markup.end;
  return Status::kEvent;
}

EventReader::Status EventReader::read_doctype(Event& event) {
  const std::size_t t = pos_;
  const std::size_t gt = html_.find('>', t + 9);
  if (gt == std::string_view::npos) {
    return fail(ReaderErrorKind::kUnclosedDocType, kUnclosedDocTypeText, t, html_.size());
  }
  const std::size_t content_begin = skip_blanks(html_, t + 9);
  if (content_begin >= gt) {
    return fail(ReaderErrorKind::kDocTypeWithoutName, kDocTypeWithoutNameText, t, gt + 1);
  }
  emit(event, EventKind::kDocType, html_.substr(content_begin, gt - content_begin), {}, t);
  paragraphs_.doctype(event.content);
  pos_ = gt + 1;
  return Status::kEvent;
}

EventReader::Status EventReader::read_start_tag(Event& event) {
  const std::size_t t = pos_;
  attributes_.clear();
  const ScannedStartTag tag = scan_start_tag(html_, t, [this](const ScannedAttribute& attribute) {
    if ((attribute_name_lengths_ & attribute_name_length_bit(attribute.name(html_))) != 0) {
      attributes_.push_back(attribute);
    }
  });
  if (!tag.closed) {
    return fail(ReaderErrorKind::kUnclosedTag, kUnclosedTagText, t, html_.size());
  }
  const std::string_view name = html_.substr(t + 1, tag.name_end - (t + 1));
  bool font_breaks_out = false;
  if (foreign_.active() && ascii_iequals(name, "font")) {
    // Read again: the listed attributes may leave these names out.
    scan_attributes(html_, tag.name_end, [&](const ScannedAttribute& attribute) {
      const std::string_view attribute_name = attribute.name(html_);
      font_breaks_out = font_breaks_out || ascii_iequals(attribute_name, "color") ||
                        ascii_iequals(attribute_name, "face") || ascii_iequals(attribute_name, "size");
    });
  }
  const bool foreign = foreign_.start_tag_is_foreign(name, font_breaks_out);
  const TagName classified = classify_tag_name(name);
  const bool raw_text = !foreign && classified.has(kRawTextName);
  const bool void_element = classified.is_void(foreign);
  const bool opens = (!tag.self_closing && !void_element) || raw_text ||
                     (!foreign && classified.has(kOpensSelfClosedName));
  read_start_tag_in_tree(foreign_, paragraphs_, name, classified, depth(), foreign, opens, tag.self_closing);
  emit(event, tag.self_closing ? EventKind::kSelfClosingTag : EventKind::kStartTag,
       html_.substr(t + 1, tag.content_end - (t + 1)), name, t,
       tag.insertion_point == tag.content_end ? tag.last_value : LastValue::kOther, opens);
  event.attributes = attributes_;
  event.void_element = void_element;
  pos_ = tag.end;
  if (opens) {
    if (check_end_names_) {
      open_names_.push_back(name);
    } else {
      ++open_count_;
    }
  }
  if (raw_text) {
    raw_text_pending_ = true;
    raw_text_end_next_ = true;
    pending_raw_text_ = name;
  }
  return Status::kEvent;
}

EventReader::Status EventReader::read_end_tag(Event& event) {
  const std::size_t t = pos_;
  const std::size_t name_end = scan_tag_name_end(html_, t + 2);
  // Attributes in an end tag are an error a browser reads past, quoted ">"
  // and all; they are dropped.
  std::size_t end = name_end + 1;
  if (name_end >= html_.size() || html_[name_end] != '>') {
    const ScannedStartTag tag = scan_attributes(html_, name_end, [](const ScannedAttribute&) {});
    if (!tag.closed) {
      return fail(ReaderErrorKind::kUnclosedTag, kUnclosedTagText, t, html_.size());
    }
    end = tag.end;
  }
  const std::string_view name = html_.substr(t + 2, name_end - (t + 2));
  const bool in_foreign_content = foreign_.active();
  const TagName classified = classify_tag_name(name);
  const bool void_element = classified.is_void(in_foreign_content);
  const bool paragraph_end = !in_foreign_content && classified.has(kParagraphName);
  const bool ends_raw_text = raw_text_end_next_;
  raw_text_end_next_ = false;
  const TreeEndTag tree = ends_raw_text ? TreeEndTag{1, false}
                                        : read_end_tag_in_tree(foreign_, paragraphs_, name, classified, depth(),
                                                               in_foreign_content);
  const std::size_t closes = check_end_names_ && !void_element && !paragraph_end ? 1 : tree.closes;
  const bool paragraph = tree.paragraph;
  if (!void_element) {
    if (closes > 0) {
      if (check_end_names_) {
        if (open_names_.empty()) {
          return fail(ReaderErrorKind::kUnmatchedEndTag,
                      "ill-formed document: close tag `</" + support::excerpt(name) + ">` does not match any open tag", t,
                      end);
        }
        if (open_names_.back() != name) {
          return fail(ReaderErrorKind::kMismatchedEndTag,
                      "ill-formed document: expected `</" + support::excerpt(open_names_.back()) + ">`, but `</" +
                          support::excerpt(name) + ">` was found",
                      t, end);
        }
        open_names_.pop_back();
      } else {
        if (closes > open_count_) {
          const std::optional<EndTagPlace> stray =
              diagnose_stray_end_tags_ ? first_stray_end_tag(html_, t) : std::nullopt;
          const EndTagPlace place = stray.value_or(EndTagPlace{name, t, end});
          return fail(ReaderErrorKind::kUnmatchedEndTag,
                      "ill-formed document: close tag `</" + support::excerpt(place.name) +
                          ">` does not match any open tag",
                      place.begin, place.end);
        }
        open_count_ -= closes;
      }
      paragraphs_.lowered_to(depth(), paragraph_end);
    }
  }
  foreign_.after_end_tag(name, paragraphs_);
  emit(event, EventKind::kEndTag, name, name, t);
  event.attributes = {};
  event.in_foreign_content = in_foreign_content;
  event.void_element = void_element;
  event.closes = closes;
  event.paragraph = paragraph;
  event.end = end;
  pos_ = end;
  return Status::kEvent;
}

}  // namespace zarvo::html_transform
