/*
 * Works out two things about a start tag: which part of an attribute value is a nested template,
 * and what language a script or style body holds. Both are plain functions of their arguments and
 * keep no state. The language follows from the tag name and from its `type` attributes, and a body
 * whose language can't be told from these is reported as `Other` rather than guessed.
 */
#include "template_formatter/source/tag_reading.hpp"

#include <array>
#include <string>

#include "template_formatter/layout/layout_classes.hpp"
#include "template_formatter/span.hpp"
#include "template_parser/builder/attribute_builder.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

std::string_view trim_markup_space(std::string_view text) {
  // Text of blanks alone gives an empty view: `start` reaches the end and the second loop stops
  // there at once.
  size_t start = 0;
  while (start < text.size() && is_markup_space(text[start])) ++start;
  size_t end = text.size();
  while (end > start && is_markup_space(text[end - 1])) --end;
  return text.substr(start, end - start);
}

constexpr std::array<std::string_view, 17> kJavaScriptTypes = {
    "module",
    "text/jscript",
    "text/ecmascript",
    "text/javascript",
    "text/livescript",
    "text/x-ecmascript",
    "text/x-javascript",
    "text/javascript1.0",
    "text/javascript1.1",
    "text/javascript1.2",
    "text/javascript1.3",
    "text/javascript1.4",
    "text/javascript1.5",
    "application/ecmascript",
    "application/javascript",
    "application/x-ecmascript",
    "application/x-javascript",
};

}  // namespace

UnwrappedFragment unwrap_fragment(std::string_view text) {
  // The parser's own reading, so that the nested text is the one it parsed.
  if (const std::optional<tp::Fragment> fragment = tp::detect_fragment(text)) {
    return {fragment->inner, fragment->start, true};
  }
  // Without a wrapper the offset is 0, so callers can add it to a position in either case.
  return {text, 0, false};
}

std::optional<std::pair<EmbeddedContext, EmbeddedLanguage>> embedded_language_of(
    const std::vector<tp::HtmlAttr>& attributes, std::string_view name) {
  EmbeddedContext context;
  EmbeddedLanguage default_language;
  if (ascii_equals_ignoring_case(name, "style")) {
    context = EmbeddedContext::Style;
    default_language = EmbeddedLanguage::Css;
  } else if (ascii_equals_ignoring_case(name, "script")) {
    context = EmbeddedContext::Script;
    default_language = EmbeddedLanguage::JavaScript;
  } else {
    return std::nullopt;
  }
  const tp::HtmlAttr* type = nullptr;
  for (const tp::HtmlAttr& attr : attributes) {
    if (!ascii_equals_ignoring_case(attr.key.content, "type")) continue;
    // A second `type` makes the answer `Other`, even when both hold the same value.
    if (type != nullptr) return std::pair{context, EmbeddedLanguage::Other};
    type = &attr;
  }
  if (type == nullptr) return std::pair{context, default_language};
  // A value that is not static has no text to compare here, so the default language is not
  // assumed.
  if (type->kind != tp::HtmlAttrKind::Static) return std::pair{context, EmbeddedLanguage::Other};
  // A `type` with no value, or with blanks alone, counts as no `type` at all.
  if (!type->inner_value) return std::pair{context, default_language};
  const std::string_view value = trim_markup_space(type->inner_value->content);
  if (value.empty()) return std::pair{context, default_language};
  if (context == EmbeddedContext::Style) {
    return std::pair{context, ascii_equals_ignoring_case(value, "text/css") ? EmbeddedLanguage::Css
                                                                            : EmbeddedLanguage::Other};
  }
  // The whole trimmed value has to match, in any letter case: " Text/JavaScript " is JavaScript,
  // while "text/javascript; charset=utf-8" is `Other`.
  for (std::string_view known : kJavaScriptTypes) {
    if (ascii_equals_ignoring_case(value, known)) return std::pair{context, EmbeddedLanguage::JavaScript};
  }
  return std::pair{context, EmbeddedLanguage::Other};
}

}  // namespace zarvo::template_formatter
