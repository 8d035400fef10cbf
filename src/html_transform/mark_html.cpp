// mark_html: the single-scan splice and split.
//
// The scan jumps from one "<" to the next, copying the text between them.
// Each "<" is classified by its first bytes: comment, CDATA, other "<!" or
// "<?" construct (copied to their closing delimiter, or the end of the
// input), end tag (lowers the depth, never below zero), start tag (read with
// the shared tag scanner), or plain text. A start tag at depth 0 gets the
// splice at its insertion point, after its name or last attribute. A start
// tag of a raw-text element is followed by its content copied unscanned up to
// the matching end tag; a void or self-closing tag leaves the depth alone and
// any other start tag raises it. A `<template>` start tag that carries the
// placeholder attribute, directly followed (after blanks) by its end tag,
// closes the current segment and becomes a placeholder.
//
// Every input byte is appended once to one output buffer whose capacity is
// reserved up front; segments and placeholders are recorded as spans of it.
#include "html_transform/mark_html.hpp"

#include <optional>

#include "html_transform/ascii.hpp"
#include "html_transform/html_reader.hpp"
#include "html_transform/void_elements.hpp"

namespace zarvo::html_transform {
namespace {

std::size_t find_or_end(std::string_view text, std::string_view needle, std::size_t from) {
  const std::size_t found = text.find(needle, from);
  return found == std::string_view::npos ? text.size() : found + needle.size();
}

std::size_t skip_blanks(std::string_view text, std::size_t pos) noexcept {
  while (pos < text.size() && is_blank(text[pos])) {
    ++pos;
  }
  return pos;
}

// When a placeholder template start tag ends at `pos`, the end of its
// element: optional blanks, "</template", optional blanks and ">".
std::optional<std::size_t> placeholder_element_end(std::string_view html, std::size_t pos) {
  pos = skip_blanks(html, pos);
  if (!ascii_istarts_with_at(html, pos, "</template")) {
    return std::nullopt;
  }
  pos = skip_blanks(html, pos + 10);
  if (pos < html.size() && html[pos] == '>') {
    return pos + 1;
  }
  return std::nullopt;
}

class Marker {
 public:
  Marker(std::string_view html, std::string_view splice, std::string_view placeholder_attr)
      : html_(html), splice_(splice), placeholder_attr_(placeholder_attr) {
    // Room for the input and a modest number of splices; longer outputs grow
    // geometrically.
    result_.text.reserve(html.size() + 16 * splice.size() + 16);
  }

  MarkResult run() && {
    const std::size_t n = html_.size();
    while (pos_ < n) {
      const std::size_t lt = html_.find('<', pos_);
      if (lt == std::string_view::npos) {
        copy_to(n);
        break;
      }
      copy_to(lt);
      handle_markup(lt);
    }
    close_segment();
    return std::move(result_);
  }

 private:
  // Appends the input from pos_ up to `end` and moves there.
  void copy_to(std::size_t end) {
    if (end > pos_) {
      result_.text.append(html_.data() + pos_, end - pos_);
      pos_ = end;
    }
  }

  void close_segment() {
    result_.segments.push_back(TextSpan{segment_begin_, result_.text.size() - segment_begin_});
    segment_begin_ = result_.text.size();
  }

  // Copies a start tag from pos_ to its end, with the splice at its
  // insertion point when it stands at depth 0. An empty unquoted value
  // right before the splice is written "", or it would take the splice as
  // its value.
  void copy_start_tag(const ScannedStartTag& tag, std::size_t end) {
    copy_to(tag.insertion_point);
    if (depth_ == 0 && !splice_.empty()) {
      if (tag.last_value == LastValue::kEmpty) {
        result_.text.append("\"\"");
      }
      result_.text.append(splice_);
    }
    copy_to(end);
  }

  void handle_markup(std::size_t lt) {
    const std::size_t n = html_.size();
    const char next = lt + 1 < n ? html_[lt + 1] : '\0';
    if (is_ascii_alpha(next)) {
      handle_start_tag(lt);
    } else if (next == '/') {
      std::size_t name_end = lt + 2;
      while (name_end < n && !is_blank(html_[name_end]) && html_[name_end] != '>') {
        ++name_end;
      }
      const std::string_view name = html_.substr(lt + 2, name_end - (lt + 2));
      if (lt + 2 < n && is_ascii_alpha(html_[lt + 2])) {
        // An end tag's attributes are read as a start tag's: a quoted ">"
        // does not end it.
        copy_to(scan_attributes(html_, scan_tag_name_end(html_, lt + 2), [](const ScannedAttribute&) {}).end);
      } else {
        copy_to(find_or_end(html_, ">", name_end));
      }
      if (depth_ > 0 && !is_void_element(name)) {
        --depth_;
      }
    } else if (starts_with_at(html_, lt, "<!--")) {
      copy_to(find_or_end(html_, "-->", lt + 4));
    } else if (starts_with_at(html_, lt, "<![CDATA[")) {
      copy_to(find_or_end(html_, "]]>", lt + 9));
    } else if (next == '!' || next == '?') {
      copy_to(find_or_end(html_, ">", lt + 2));
    } else {
      copy_to(lt + 1);
    }
  }

  void handle_start_tag(std::size_t lt) {
    std::optional<std::string_view> placeholder_id;
    const ScannedStartTag tag = scan_start_tag(html_, lt, [&](const ScannedAttribute& attribute) {
      if (ascii_iequals(attribute.name(html_), placeholder_attr_)) {
        placeholder_id = attribute.has_value ? attribute.value(html_) : std::string_view();
      }
    });
    const std::string_view name = html_.substr(lt + 1, tag.name_end - (lt + 1));

    if (placeholder_id && !tag.self_closing && ascii_iequals(name, "template")) {
      if (const auto element_end = placeholder_element_end(html_, tag.end)) {
        close_segment();
        const std::size_t begin = result_.text.size();
        copy_start_tag(tag, *element_end);
        result_.placeholders.push_back(Placeholder{std::string(*placeholder_id),
                                                   TextSpan{begin, result_.text.size() - begin}, depth_ == 0});
        segment_begin_ = result_.text.size();
        return;
      }
    }

    copy_start_tag(tag, tag.end);
    if (is_raw_text_element(name)) {
      // Raw text, even after a self-closing spelling: browsers do not scan
      // it for markup, so neither do we.
      copy_to(find_raw_text_end(html_, pos_, name).end);
    } else if (!tag.self_closing && !is_void_element(name)) {
      ++depth_;
    }
  }

  std::string_view html_;
  std::string_view splice_;
  std::string_view placeholder_attr_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;  // never below zero: a stray end tag is ignored
  std::size_t segment_begin_ = 0;
  MarkResult result_;
};

}  // namespace

Result<MarkResult, ArgumentError> mark_html(std::string_view html, std::span<const std::string_view> root_attributes,
                                            std::string_view placeholder_attr) {
  if (auto error = check_added_attribute_names("root_attributes", root_attributes)) {
    return std::move(*error);
  }
  if (auto error = check_attribute_name("placeholder_attr", placeholder_attr)) {
    return std::move(*error);
  }
  std::string splice;
  splice.reserve(added_attributes_size(root_attributes));
  append_added_attributes(splice, root_attributes);
  return Marker(html, splice, placeholder_attr).run();
}

}  // namespace zarvo::html_transform
