// A small language for writing documents in tests: each helper returns a
// `Doc` (a list of elements) and `cat` joins them, so a test spells a
// document as a nested expression:
//
//   group(cat({text("f("), indent(cat({soft(), text("x")})), soft(), text(")")}))
//
// and `print` gives the output text, or "error: <display text>".
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formatter/format_element.hpp"
#include "formatter/printer.hpp"
#include "formatter/text_width.hpp"
#include "support/internal_failure.hpp"

namespace formatter_test {

using namespace vesk::formatter;  // NOLINT: test vocabulary
using vesk::TextRange;
using vesk::TextSize;
using Doc = std::vector<FormatElement>;

inline Doc one(FormatElement element) {
  Doc doc;
  doc.push_back(std::move(element));
  return doc;
}

inline Doc cat(std::initializer_list<Doc> parts) {
  Doc doc;
  for (const Doc& part : parts) doc.insert(doc.end(), part.begin(), part.end());
  return doc;
}

// A static text; `s` must be a literal (it is not copied).
inline Doc text(std::string_view s) { return one(FormatElement::static_text(s)); }
// A dynamic text with its width at indent width 4.
inline Doc dyn(std::string_view s) { return one(FormatElement::dynamic_text(s, text_width_of(s, 4))); }
inline Doc space() { return one(FormatElement::space()); }
inline Doc soft() { return one(FormatElement::line(LineMode::Soft)); }
inline Doc sos() { return one(FormatElement::line(LineMode::SoftOrSpace)); }
inline Doc hard() { return one(FormatElement::line(LineMode::Hard)); }
inline Doc empty_line() { return one(FormatElement::line(LineMode::Empty)); }
inline Doc expand() { return one(FormatElement::expand_parent()); }
inline Doc pos(uint32_t offset) { return one(FormatElement::source_position(TextSize(offset))); }
inline Doc boundary() { return one(FormatElement::line_suffix_boundary()); }
inline Doc shared(Doc content) { return one(FormatElement::interned(std::move(content))); }
inline Doc end(TagKind kind) { return one(FormatElement::end_tag(kind)); }

inline Doc wrap(FormatElement start, Doc content) {
  const TagKind kind = start.tag_kind();
  Doc doc = one(std::move(start));
  doc.insert(doc.end(), content.begin(), content.end());
  doc.push_back(FormatElement::end_tag(kind));
  return doc;
}

inline Doc group(Doc content, uint32_t id = 0, GroupExpandMode mode = GroupExpandMode::Measure) {
  return wrap(FormatElement::start_group(GroupId::from_raw(id), mode), std::move(content));
}
inline Doc indent(Doc content) { return wrap(FormatElement::start_tag(TagKind::Indent), std::move(content)); }
inline Doc align(uint8_t count, Doc content) { return wrap(FormatElement::start_align(count), std::move(content)); }
inline Doc dedent(DedentTarget target, Doc content) {
  return wrap(FormatElement::start_dedent(target), std::move(content));
}
inline Doc if_breaks(Doc content, uint32_t id = 0) {
  return wrap(FormatElement::start_conditional_content({id, PrintMode::Expanded}), std::move(content));
}
inline Doc if_flat(Doc content, uint32_t id = 0) {
  return wrap(FormatElement::start_conditional_content({id, PrintMode::Flat}), std::move(content));
}
inline Doc suffix(Doc content, uint32_t reserved = 0) {
  return wrap(FormatElement::start_line_suffix(reserved), std::move(content));
}
inline Doc entry(Doc content) { return wrap(FormatElement::start_tag(TagKind::Entry), std::move(content)); }
// A fill of items separated by soft-or-space lines.
inline Doc fill(std::initializer_list<Doc> items) {
  Doc content;
  bool first = true;
  for (const Doc& item : items) {
    if (!first) {
      const Doc separator = entry(sos());
      content.insert(content.end(), separator.begin(), separator.end());
    }
    first = false;
    const Doc wrapped = entry(item);
    content.insert(content.end(), wrapped.begin(), wrapped.end());
  }
  return wrap(FormatElement::start_tag(TagKind::Fill), std::move(content));
}
inline Doc best_fitting(std::initializer_list<Doc> variants, BestFittingMode mode = BestFittingMode::FirstLineOnly) {
  Doc list;
  for (const Doc& variant : variants) {
    const Doc wrapped = wrap(FormatElement::start_tag(TagKind::BestFittingEntry), variant);
    list.insert(list.end(), wrapped.begin(), wrapped.end());
  }
  return one(FormatElement::best_fitting(mode, std::move(list)));
}

inline PrinterOptions options(uint16_t width, IndentStyle style = IndentStyle::Space, uint8_t indent_width = 2) {
  PrinterOptions printer_options;
  printer_options.line_width = width;
  printer_options.indent_style = style;
  printer_options.indent_width = indent_width;
  return printer_options;
}

// The output, or "error: " and the PrintError's display text.
inline std::string print(std::span<const FormatElement> doc, const PrinterOptions& printer_options,
                         std::string_view source = {}) {
  const PrintResult result = print_document(source, printer_options, doc);
  if (!result) return "error: " + result.error().to_string();
  return result.value().code;
}
inline std::string print(std::span<const FormatElement> doc, uint16_t width = 80) {
  return print(doc, options(width));
}

// A table row: a document, the options to print it with, the output.
struct PrintCase {
  const char* name;
  Doc doc;
  PrinterOptions options;
  std::string expected;
};

inline void check_all(std::span<const PrintCase> cases) {
  for (const PrintCase& c : cases) EXPECT_EQ(print(c.doc, c.options), c.expected) << c.name;
}

// A short text of a list, for comparing what was written: texts quoted,
// lines by mode, tags as <Kind> and </Kind> with a group's id and expand
// mode, shared lists in [], best fittings in {}.
inline std::string describe(std::span<const FormatElement> elements) {
  std::string out;
  for (const FormatElement& e : elements) {
    if (!out.empty()) out += ' ';
    switch (e.kind()) {
      case ElementKind::Space:
        out += "_";
        break;
      case ElementKind::Line: {
        static constexpr const char* kModes[] = {"sos", "soft", "hard", "empty"};
        out += kModes[static_cast<int>(e.line_mode())];
        break;
      }
      case ElementKind::ExpandParent:
        out += "expand";
        break;
      case ElementKind::SourcePosition:
        out += "@" + std::to_string(e.source_position().raw);
        break;
      case ElementKind::StaticText:
      case ElementKind::DynamicText:
        out += "'" + std::string(e.text()) + "'";
        break;
      case ElementKind::SourceCodeSlice:
        out += "slice(" + e.slice_range().to_debug_string() + ")";
        break;
      case ElementKind::LineSuffixBoundary:
        out += "boundary";
        break;
      case ElementKind::Interned:
        out += "[" + describe(e.interned_elements()) + "]";
        break;
      case ElementKind::BestFitting:
        out += "{" + describe(e.best_fitting_list()) + "}";
        break;
      case ElementKind::Tag:
        out += e.is_start_tag() ? "<" : "</";
        out += tag_kind_name(e.tag_kind());
        if (e.is_start_of(TagKind::Group)) {
          if (e.group_id_raw() != 0) out += "#" + std::to_string(e.group_id_raw());
          static constexpr const char* kExpand[] = {"", " forced", " propagated"};
          out += kExpand[static_cast<int>(e.expand_mode())];
        }
        if (e.is_start_of(TagKind::ConditionalContent)) {
          out += e.condition().mode == PrintMode::Expanded ? " expanded" : " flat";
        }
        if (e.is_start_of(TagKind::FitsExpanded) && e.propagate_expand()) out += " propagate";
        out += ">";
        break;
    }
  }
  return out;
}

// The message of the InternalFailure that `body` throws ("" if none).
inline std::string failure_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const zarvo::support::InternalFailure& failure) {
    return failure.what();
  }
  return "";
}

}  // namespace formatter_test
