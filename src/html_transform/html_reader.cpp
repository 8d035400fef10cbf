// The lenient HTML event reader and the scanning rules shared with mark_html.
//
// The reader walks the input once. Text runs to the next "<" that starts
// markup; each markup construct is recognised by its first bytes and ends at
// its closing delimiter, found with a forward search, so every byte is looked
// at a bounded number of times. Raw-text content is cut with the same search
// that mark_html uses. Open elements are tracked with a counter, or with a
// stack of name views when end names are checked, so deep nesting costs
// nothing more than the stack's memory. Only a refused stray end tag reads
// the input a second time, to name the end tag that went astray.
#include "html_transform/html_reader.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "html_transform/void_elements.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::html_transform {
namespace {

constexpr std::array<std::string_view, 4> kRawTextElements = {"script", "style", "title", "textarea"};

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
  return c == '/' && lt + 2 < n && is_ascii_alpha(text[lt + 2]);
}

// Fills `event` field by field: building a whole Event and copying it costs
// more than the reading of a short tag.
void emit(Event& event, EventKind kind, std::string_view content, std::string_view name, std::size_t offset,
          LastValue content_ends_in = LastValue::kOther) noexcept {
  event.kind = kind;
  event.content = content;
  event.name = name;
  event.offset = offset;
  event.content_ends_in = content_ends_in;
}

std::size_t skip_blanks(std::string_view text, std::size_t pos) noexcept {
  while (pos < text.size() && is_blank(text[pos])) {
    ++pos;
  }
  return pos;
}

// Equality of tag names, ASCII case-insensitive, and their seeded hash.
using FoldedHash = support::SeededFoldedHash;
struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const noexcept { return ascii_iequals(a, b); }
};

// Reads `html` again up to the end tag at `limit`, which found nothing open,
// and returns the first end tag before it whose name no open element had:
// the one that closed an element it did not name. Open elements are taken
// off innermost first, as the reader counts them.
std::optional<std::string_view> first_stray_end_tag(std::string_view html, std::size_t limit) {
  EventReader reader = EventReader::without_diagnosis(html);
  std::vector<std::string_view> open;  // innermost last
  std::unordered_map<std::string_view, std::size_t, FoldedHash, FoldedEqual> open_by_name;  // how many of `open`
  Event event;
  while (reader.next(event) == EventReader::Status::kEvent && event.offset < limit) {
    const bool opens = event.kind == EventKind::kStartTag ||
                       (event.kind == EventKind::kSelfClosingTag && is_raw_text_element(event.name));
    if (opens) {
      open.push_back(event.name);
      ++open_by_name[event.name];
    } else if (event.kind == EventKind::kEndTag && !is_void_element(event.name)) {
      const auto named = open_by_name.find(event.name);
      if (named == open_by_name.end() || named->second == 0) {
        return event.name;
      }
      if (!open.empty()) {
        --open_by_name[open.back()];
        open.pop_back();
      }
    }
  }
  return std::nullopt;
}

}  // namespace

bool is_raw_text_element(std::string_view name) noexcept {
  for (std::string_view known : kRawTextElements) {
    if (ascii_iequals(name, known)) {
      return true;
    }
  }
  return false;
}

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

std::size_t scan_tag_name_end(std::string_view text, std::size_t pos) noexcept {
  while (pos < text.size() && !is_blank(text[pos]) && text[pos] != '/' && text[pos] != '>') {
    ++pos;
  }
  return pos;
}

RawTextEnd find_raw_text_end(std::string_view text, std::size_t from, std::string_view name) noexcept {
  const std::size_t n = text.size();
  std::size_t k = from;
  while ((k = text.find("</", k)) != std::string_view::npos) {
    const std::size_t after_name = k + 2 + name.size();
    if (ascii_istarts_with_at(text, k + 2, name)) {
      if (after_name == n || is_blank(text[after_name]) || text[after_name] == '/' || text[after_name] == '>') {
        const std::size_t gt = text.find('>', after_name);
        return RawTextEnd{true, k, gt == std::string_view::npos ? n : gt + 1};
      }
    }
    ++k;
  }
  return RawTextEnd{false, n, n};
}

EventReader::EventReader(std::string_view html, ReaderOptions options) noexcept
    : html_(html), check_end_names_(options.check_end_names) {
  if (html_.starts_with(kByteOrderMark)) {
    pos_ = kByteOrderMark.size();
  }
}

EventReader EventReader::without_diagnosis(std::string_view html) noexcept {
  EventReader reader(html, ReaderOptions{});
  reader.diagnose_stray_end_tags_ = false;
  return reader;
}

EventReader::Status EventReader::fail(ReaderErrorKind kind, std::string message) {
  failed_ = true;
  error_.kind = kind;
  error_.message = std::move(message);
  error_.offset = pos_;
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
    return read_markup(event);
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
  pos_ = k;
  return Status::kEvent;
}

EventReader::Status EventReader::read_markup(Event& event) {
  const char c = html_[pos_ + 1];
  if (c == '!') {
    return read_bang(event);
  }
  if (c == '?') {
    const std::size_t close = html_.find("?>", pos_ + 2);
    if (close == std::string_view::npos) {
      return fail(ReaderErrorKind::kUnclosedProcessingInstruction, std::string(kUnclosedPiText));
    }
    emit(event, EventKind::kProcessingInstruction, html_.substr(pos_ + 2, close - (pos_ + 2)), {}, pos_);
    pos_ = close + 2;
    return Status::kEvent;
  }
  if (c == '/') {
    return read_end_tag(event);
  }
  return read_start_tag(event);
}

EventReader::Status EventReader::read_bang(Event& event) {
  const std::size_t t = pos_;
  if (starts_with_at(html_, t, "<!--")) {
    const std::size_t close = html_.find("-->", t + 4);
    if (close == std::string_view::npos) {
      return fail(ReaderErrorKind::kUnclosedComment, std::string(kUnclosedCommentText));
    }
    emit(event, EventKind::kComment, html_.substr(t + 4, close - (t + 4)), {}, t);
    pos_ = close + 3;
    return Status::kEvent;
  }
  if (starts_with_at(html_, t, "<![CDATA[")) {
    const std::size_t close = html_.find("]]>", t + 9);
    if (close == std::string_view::npos) {
      return fail(ReaderErrorKind::kUnclosedCData, std::string(kUnclosedCDataText));
    }
    emit(event, EventKind::kCData, html_.substr(t + 9, close - (t + 9)), {}, t);
    pos_ = close + 3;
    return Status::kEvent;
  }
  if (ascii_istarts_with_at(html_, t + 2, "DOCTYPE")) {
    const std::size_t gt = html_.find('>', t + 9);
    if (gt == std::string_view::npos) {
      return fail(ReaderErrorKind::kUnclosedDocType, std::string(kUnclosedDocTypeText));
    }
    const std::size_t content_begin = skip_blanks(html_, t + 9);
    if (content_begin >= gt) {
      return fail(ReaderErrorKind::kDocTypeWithoutName, std::string(kDocTypeWithoutNameText));
    }
    emit(event, EventKind::kDocType, html_.substr(content_begin, gt - content_begin), {}, t);
    pos_ = gt + 1;
    return Status::kEvent;
  }
  return fail(ReaderErrorKind::kUnknownMarkup, std::string(kUnknownMarkupText));
}

void EventReader::open_element(std::string_view name, bool is_void) {
  if (check_end_names_) {
    if (!is_void) {
      open_names_.push_back(name);
    }
  } else {
    ++open_count_;
  }
}

EventReader::Status EventReader::read_start_tag(Event& event) {
  const std::size_t t = pos_;
  const ScannedStartTag tag = scan_start_tag(html_, t, [](const ScannedAttribute&) {});
  if (!tag.closed) {
    return fail(ReaderErrorKind::kUnclosedTag, std::string(kUnclosedTagText));
  }
  const std::string_view name = html_.substr(t + 1, tag.name_end - (t + 1));
  const bool raw_text = is_raw_text_element(name);
  emit(event, tag.self_closing ? EventKind::kSelfClosingTag : EventKind::kStartTag,
       html_.substr(t + 1, tag.content_end - (t + 1)), name, t,
       tag.insertion_point == tag.content_end ? tag.last_value : LastValue::kOther);
  pos_ = tag.end;
  if (!tag.self_closing || raw_text) {
    open_element(name, is_void_element(name));
  }
  if (raw_text) {
    raw_text_pending_ = true;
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
      return fail(ReaderErrorKind::kUnclosedTag, std::string(kUnclosedTagText));
    }
    end = tag.end;
  }
  const std::string_view name = html_.substr(t + 2, name_end - (t + 2));
  if (!is_void_element(name)) {
    if (check_end_names_) {
      if (open_names_.empty()) {
        return fail(ReaderErrorKind::kUnmatchedEndTag,
                    "ill-formed document: close tag `</" + std::string(name) + ">` does not match any open tag");
      }
      if (open_names_.back() != name) {
        return fail(ReaderErrorKind::kMismatchedEndTag, "ill-formed document: expected `</" +
                                                            std::string(open_names_.back()) + ">`, but `</" +
                                                            std::string(name) + ">` was found");
      }
      open_names_.pop_back();
    } else {
      if (open_count_ == 0) {
        const std::string_view stray =
            diagnose_stray_end_tags_ ? first_stray_end_tag(html_, t).value_or(name) : name;
        return fail(ReaderErrorKind::kUnmatchedEndTag,
                    "ill-formed document: close tag `</" + std::string(stray) + ">` does not match any open tag");
      }
      --open_count_;
    }
  }
  emit(event, EventKind::kEndTag, name, name, t);
  pos_ = end;
  return Status::kEvent;
}

}  // namespace zarvo::html_transform
