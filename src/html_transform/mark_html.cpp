// mark_html: the single-scan splice and split.
//
// The scan jumps from one "<" to the next, copying the text between them.
// Each "<" is classified by the reader's shared rules (`markup_extent`):
// comments, CDATA sections, DOCTYPEs and bogus comments are copied to their
// end (or the end of the input); an end tag lowers the depth (never below
// zero), except a void one, and `</br>`, which a browser makes a line break,
// is written as a `<br>` start tag when it takes the splice; a start tag is
// read with the shared tag scanner; anything else is text. A start tag at
// depth 0 gets the splice at its insertion point, after its name or last
// attribute, less the names it already carries. A start tag of a raw-text
// element is followed by its content copied unscanned up to the end tag that
// closes it; a void or self-closing tag leaves the depth alone and any other
// start tag raises it. SVG and MathML are followed as the reader follows
// them. A `<template>` start tag that carries the placeholder attribute,
// directly followed (after blanks) by its end tag, closes the current
// segment and becomes a placeholder; its id is the attribute's first value,
// decoded as a browser decodes it.
//
// Every input byte is appended once to one output buffer whose capacity is
// reserved up front, a tag with the text before it in one append unless the
// tag is written otherwise; segments and placeholders are recorded as spans
// of it.
#include "html_transform/mark_html.hpp"

#include <optional>

#include "html_transform/ascii.hpp"
#include "html_transform/attribute_value.hpp"
#include "html_transform/foreign_content.hpp"
#include "html_transform/html_reader.hpp"
#include "html_transform/paragraph_scope.hpp"
#include "html_transform/tag_names.hpp"

namespace zarvo::html_transform {
namespace {

// When a placeholder template start tag ends at `pos`, the end of its
// element: optional blanks, then the end tag `</template` (the name ending
// at a blank, "/" or ">"), read to its ">" as any end tag is.
std::optional<std::size_t> placeholder_element_end(std::string_view html, std::size_t pos) {
  pos = skip_blanks(html, pos);
  const std::size_t name_end = pos + 10;
  if (!ascii_istarts_with_at(html, pos, "</template") || name_end >= html.size()) {
    return std::nullopt;
  }
  if (html[name_end] == '>') {
    return name_end + 1;
  }
  if (!is_blank(html[name_end]) && html[name_end] != '/') {
    return std::nullopt;
  }
  const ScannedStartTag end_tag = scan_attributes(html, name_end, [](const ScannedAttribute&) {});
  if (!end_tag.closed) {
    return std::nullopt;
  }
  return end_tag.end;
}

class Marker {
 public:
  Marker(std::string_view html, const AddedNames& root_names, std::string_view placeholder_attr)
      : html_(html), root_names_(root_names), placeholder_attr_(placeholder_attr) {
    // Room for the input and a modest number of splices; longer outputs grow
    // geometrically.
    result_.text.reserve(html.size() + 16 * root_names.splice().size() + 16);
  }

  MarkResult run() && {
    const std::size_t n = html_.size();
    while (pos_ < n) {
      const std::size_t lt = html_.find('<', pos_);
      if (paragraphs_.reads_text()) {
        paragraphs_.text(text_before(lt == std::string_view::npos ? n : lt));
      }
      if (lt == std::string_view::npos) {
        copy_to(n);
        break;
      }
      // The text before `lt` is copied with the markup that follows it, in
      // one append, unless the markup is written otherwise.
      handle_markup(lt);
    }
    close_segment();
    return std::move(result_);
  }

 private:
  // The text from pos_ to `end`, as a browser reads it (without a leading
  // byte order mark).
  std::string_view text_before(std::size_t end) const noexcept {
    const std::size_t begin = pos_ == 0 && html_.starts_with("\xEF\xBB\xBF") ? 3 : pos_;
    return begin < end ? html_.substr(begin, end - begin) : std::string_view();
  }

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
  void copy_start_tag(const ScannedStartTag& tag, std::size_t end, bool spliced) {
    if (spliced && !root_splice_.empty()) {
      copy_to(tag.insertion_point);
      if (tag.last_value == LastValue::kEmpty) {
        result_.text.append("\"\"");
      }
      root_splice_.append_to(result_.text);
    }
    copy_to(end);
  }

  void handle_markup(std::size_t lt) {
    // Tags first: they are most of the markup.
    const std::size_t n = html_.size();
    if (lt + 1 < n && is_ascii_alpha(html_[lt + 1])) {
      handle_start_tag(lt);
      return;
    }
    if (lt + 2 < n && html_[lt + 1] == '/' && is_ascii_alpha(html_[lt + 2])) {
      handle_end_tag(lt);
      return;
    }
    const MarkupExtent markup = markup_extent(html_, lt, foreign_.active());
    switch (markup.kind) {
      case MarkupKind::kStartTag:
        handle_start_tag(lt);
        return;
      case MarkupKind::kEndTag:
        handle_end_tag(lt);
        return;
      case MarkupKind::kDocType:
        if (markup.closed) {
          paragraphs_.doctype(html_.substr(lt + 9, markup.end - 1 - (lt + 9)));
        }
        copy_to(markup.end);
        return;
      case MarkupKind::kText:
        paragraphs_.text("<");
        copy_to(markup.end);
        return;
      default:
        copy_to(markup.end);
        return;
    }
  }

  // An end tag's attributes are read as a start tag's: a quoted ">" does
  // not end it. `</br>` is a line break to a browser, which drops its
  // attributes: at depth 0 it is written as the start tag `<br>` with the
  // splice (outside SVG and MathML, where readers differ on what it ends).
  // A `</p>` with no paragraph in scope is an empty paragraph to a browser:
  // at depth 0 it is written `<p>` with the splice and `</p>`.
  void handle_end_tag(std::size_t lt) {
    const std::size_t name_end = scan_tag_name_end(html_, lt + 2);
    const std::string_view name = html_.substr(lt + 2, name_end - (lt + 2));
    // Most end tags end at their name; the rest are read as a start tag is.
    const std::size_t end = name_end < html_.size() && html_[name_end] == '>'
                                ? name_end + 1
                                : scan_attributes(html_, name_end, [](const ScannedAttribute&) {}).end;
    const bool in_foreign = foreign_.active();
    const TagName tag = classify_tag_name(name);
    const bool paragraph_end = !in_foreign && tag.has(kParagraphName);
    const TreeEndTag tree = read_end_tag_in_tree(foreign_, paragraphs_, name, tag, depth_, in_foreign);
    const std::size_t closes = tree.closes;
    const bool paragraph = tree.paragraph;
    depth_ -= closes < depth_ ? closes : depth_;
    const bool spliced = depth_ == 0 && !root_names_.empty();
    if (spliced && (paragraph || (!in_foreign && ascii_iequals(name, "br")))) {
      copy_to(lt);
      result_.text += '<';
      result_.text += name;
      result_.text += root_names_.splice();
      result_.text += '>';
      if (paragraph) {
        result_.text += "</";
        result_.text += name;
        result_.text += '>';
      }
      pos_ = end;
    } else {
      copy_to(end);
    }
    if (closes > 0) {
      paragraphs_.lowered_to(depth_, paragraph_end);
    }
    foreign_.after_end_tag(name, paragraphs_);
  }

  void handle_start_tag(std::size_t lt) {
    std::optional<std::string_view> placeholder_id;
    const bool at_root = depth_ == 0 && !root_names_.empty();
    const bool in_foreign = foreign_.active();
    bool font_breaks_out = false;
    if (at_root) {
      root_splice_.begin(root_names_);
    }
    const ScannedStartTag tag = scan_start_tag(html_, lt, [&](const ScannedAttribute& attribute) {
      const std::string_view attribute_name = attribute.name(html_);
      if (!placeholder_id && ascii_iequals(attribute_name, placeholder_attr_)) {
        placeholder_id = attribute.has_value ? attribute.value(html_) : std::string_view();
      }
      if (at_root) {
        root_splice_.saw(attribute_name);
      }
      if (in_foreign) {
        font_breaks_out = font_breaks_out || ascii_iequals(attribute_name, "color") ||
                          ascii_iequals(attribute_name, "face") || ascii_iequals(attribute_name, "size");
      }
    });
    const std::string_view name = html_.substr(lt + 1, tag.name_end - (lt + 1));
    const bool foreign = foreign_.start_tag_is_foreign(name, font_breaks_out && ascii_iequals(name, "font"));

    // A browser reads past the "/" of `<template .../>`: the element still
    // holds what follows up to its end tag.
    if (placeholder_id && ascii_iequals(name, "template")) {
      if (const auto element_end = placeholder_element_end(html_, tag.end)) {
        copy_to(lt);
        close_segment();
        const std::size_t begin = result_.text.size();
        copy_start_tag(tag, *element_end, at_root);
        Placeholder placeholder{decoded(*placeholder_id), TextSpan{begin, result_.text.size() - begin}, {}};
        if (at_root) {
          root_splice_.for_each([&](std::string_view added) { placeholder.added_attributes.emplace_back(added); });
        }
        result_.placeholders.push_back(std::move(placeholder));
        segment_begin_ = result_.text.size();
        return;
      }
    }

    copy_start_tag(tag, tag.end, at_root);
    const TagName classified = classify_tag_name(name);
    const bool raw_text = !foreign && classified.has(kRawTextName);
    const bool opens = !raw_text && ((!tag.self_closing && !classified.is_void(foreign)) ||
                                     (!foreign && classified.has(kOpensSelfClosedName)));
    read_start_tag_in_tree(foreign_, paragraphs_, name, classified, depth_, foreign, opens || raw_text,
                           tag.self_closing);
    if (raw_text) {
      // Raw text, even after a self-closing spelling: browsers do not scan
      // it for markup, so neither do we.
      copy_to(find_raw_text_end(html_, pos_, name).end);
    } else if (opens) {
      ++depth_;
    }
  }

  static std::string decoded(std::string_view value) {
    return attribute_value_is_literal(value) ? std::string(value) : decode_attribute_value(value);
  }

  std::string_view html_;
  const AddedNames& root_names_;
  std::string_view placeholder_attr_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;  // never below zero: a stray end tag is ignored
  std::size_t segment_begin_ = 0;
  ForeignContent foreign_;
  ParagraphScope paragraphs_;
  TagSplice root_splice_;  // what the current tag takes of the root names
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
  const AddedNames root_names(root_attributes);
  return Marker(html, root_names, placeholder_attr).run();
}

}  // namespace zarvo::html_transform
