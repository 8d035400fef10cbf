/*
 * Turns a formatting plan or a formatter error into plain text. The plan listing walks the plan's
 * lists one after another, so records are grouped by kind and not merged by source position. Small
 * helpers give spans, absent values and source text one notation throughout. The source passed in
 * must be the text the plan was built from, because verbatim bodies and comments are cut out of it
 * by offset.
 */
#include "plan_text.hpp"

#include <fmt/format.h>

namespace zarvo::template_formatter {
namespace {

std::string span_string(Span span) { return fmt::format("[{}, {})", span.start, span.end); }

// An absent span still prints a dash, so the later fields of a record keep their places.
std::string optional_span(const std::optional<Span>& span) { return span ? span_string(*span) : "-"; }

const char* association_name(CommentAssociation association) {
  // Indexed by the enumerator's numeric value, so the names must keep the enum's order and a new
  // enumerator needs its entry at the same position; a value past the end would read outside the
  // array.
  static constexpr const char* kNames[] = {"Pending",      "Html",        "Python",      "BodyLeading",
                                           "BodyTrailing", "BodyDangling", "TagLeading", "TagTrailing",
                                           "TagDangling",  "EndTag",      "AttributeValue"};
  return kNames[static_cast<int>(association)];
}

// Escapes line breaks so that a multi-line body stays within its one-line record, and escapes
// quotes and backslashes so the closing quote is unambiguous: the three characters a, newline, b
// print as "a\nb". Other bytes pass through unchanged.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string plan_text(std::string_view source, const FormatPlan& plan) {
  std::string out;
  for (const TagLayout& layout : plan.tag_layouts) {
    out += fmt::format("tag {} name {} close {} column {} end-tag {} items", span_string(layout.tag_span),
                       span_string(layout.name_span), span_string(layout.close_span), layout.column,
                       optional_span(layout.empty_body_end_tag));
    // Items extend the tag's own line in their stored order; the line is ended only after the last
    // one.
    for (const StartTagItem& item : layout.items) {
      out += item.kind == StartTagItem::Kind::Comment ? " comment" : " attr";
      out += span_string(item.span);
    }
    out += "\n";
  }
  for (const LineBreak& line_break : plan.line_breaks) {
    out += fmt::format("break [{}, {}) indent {}\n", line_break.start, line_break.end, line_break.indent);
  }
  for (const SourceEdit& edit : plan.edits) out += fmt::format("edit [{}, {}) {}\n", edit.start, edit.end, quoted(edit.text));
  for (const ProtectedRange& range : plan.protected_ranges) {
    out += fmt::format("protected [{}, {}){}\n", range.start, range.end, range.open_end ? " open" : "");
  }
  for (const EmbeddedRegion& region : plan.embedded_regions) {
    out += fmt::format("embedded [{}, {}) indent {} {} {}{}\n", region.start, region.end, region.indent,
                       region.context == EmbeddedContext::Script ? "script" : "style",
                       region.language == EmbeddedLanguage::JavaScript ? "javascript"
                       : region.language == EmbeddedLanguage::Css     ? "css"
                                                                       : "other",
                       region.has_template_syntax ? " template-syntax" : "");
  }
  for (const Span& body : plan.verbatim_bodies) {
    out += fmt::format("verbatim {} {}\n", span_string(body), quoted(span_text(source, body)));
  }
  for (const auto& [key, record] : plan.comment_inventory) {
    out += fmt::format("comment {} {} owner {} anchor {} {}\n", span_string({key.start, key.end}),
                       association_name(record.association), optional_span(record.owner()),
                       optional_span(record.anchor()), quoted(comment_text(source, key)));
  }
  return out;
}

std::string error_text(const FormatError& error) {
  // The name and the code both derive from the kind, so they cannot disagree.
  return fmt::format("{} {} {} {}", format_error_kind_name(error.kind), format_error_code(error.kind),
                     optional_span(error.range), error.message);
}

}  // namespace zarvo::template_formatter
