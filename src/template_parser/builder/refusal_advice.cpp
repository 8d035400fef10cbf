/*
 * Works out a second sentence for a parse error, guessing from the refused text which habit of
 * another template language or of plain HTML led to it. The functions keep no state: each one
 * looks at the text, tag name or message it is given and returns a sentence, or an empty string
 * when no known mistake fits. A caller can hand that result to `with_advice`, which leaves the
 * message alone when the advice is empty. `grammar_refusal_advice` may also return a span of the
 * source where the error is better placed.
 */
#include "template_parser/builder/refusal_advice.hpp"

#include <fmt/format.h>

#include "html_transform/void_elements.hpp"
#include "support/quoted_text.hpp"
#include "support/text_excerpt.hpp"
#include "template_parser/builder/template_parse_error.hpp"
#include "template_parser/builder/unquoted_value_hint.hpp"
#include "template_parser/grammar/template_grammar.hpp"
#include "template_parser/grammar/template_rule.hpp"

namespace zarvo::template_parser {
namespace {

std::string place_of(std::string_view source, uint64_t offset) {
  const ErrorLineColumn at = error_line_column(source, offset);
  return fmt::format("{}:{}", at.line, at.column);
}

// A caller's text in single quotes, bounded, its control characters escaped.
std::string single_quoted(std::string_view text) {
  std::string out;
  support::append_single_quoted_excerpt(out, text);
  return out;
}

// The result is a view into the caller's bytes, so it lives no longer than they do; text of
// nothing but white space gives an empty view.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_template_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_template_space(text.back())) text.remove_suffix(1);
  return text;
}

bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The "{{" that a "}}" after the whole text would close: it opens an
// expression that runs to the end.
std::optional<uint32_t> unclosed_expression_start(std::string_view text, uint64_t* steps) {
  // Without any "{{" there is nothing to close, so the copy and the second parse are skipped.
  if (text.find("{{") == std::string_view::npos) return std::nullopt;
  std::string probe(text);
  probe += "}}";
  const GrammarResult parsed = TemplateGrammar::parse(TemplateRule::template_, probe, steps);
  if (!parsed.ok()) return std::nullopt;
  for (const PairEntry& entry : parsed.value().entries()) {
    // The grammar, not a text search, decides which "{{" is open. For "a {{ b" the probe is "a {{
    // b}}", 8 bytes long, and the expression that ends at 8 starts at 2. The added bytes come
    // last, so that start is also valid in `text`.
    if (entry.rule == TemplateRule::template_expression && entry.end == probe.size()) return entry.start;
  }
  return std::nullopt;
}

// The name an attribute written at `at` would have: up to white space, "=",
// "/" or ">".
std::string_view attribute_name_at(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && !is_template_space(text[end]) && text[end] != '=' && text[end] != '/' &&
         text[end] != '>') {
    ++end;
  }
  return text.substr(at, end - at);
}

}  // namespace

std::string with_advice(std::string message, std::string_view advice) {
  if (advice.empty()) return message;
  if (message.ends_with('.')) {
    message += ' ';
    message += advice;
    message += '.';
  } else {
    message += ". ";
    message += advice;
  }
  return message;
}

// The tests run in order and the first that fits wins. Only the unclosed "{{" moves the error; the
// other cases leave `placed_at` empty. `text` may be a nested template, so offsets into it need
// `base_offset` added before they mean anything in `source`.
GrammarAdvice grammar_refusal_advice(std::string_view text, uint32_t position, std::string_view source,
                                     uint64_t base_offset, uint64_t* steps) {
  const auto place = [&](uint64_t offset) { return place_of(source, base_offset + offset); };
  // The clamp keeps `substr` from throwing when `position` lies past the end; `rest` is then empty
  // and the tests on its first bytes fail.
  const std::string_view rest = text.substr(std::min<size_t>(position, text.size()));
  // The search starts at 2 so that the "#" of the opener is not taken for part of a closer: "{#}"
  // still counts as open.
  if (rest.starts_with("{#") && rest.find("#}", 2) == std::string_view::npos) {
    return {fmt::format("The '{{#' at {} opens a template comment that no '#}}' closes", place(position)), {}};
  }
  if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'') &&
      rest.find(rest.front(), 1) == std::string_view::npos) {
    return {fmt::format("The quote at {} is never closed", place(position)), {}};
  }
  // A non-empty `rest` means `position` is inside `text`, so reading the byte before it is in
  // range. In `title="a"class="b"` a refusal at offset 9 has the closing quote at 8, and the name
  // read from 9 is "class".
  if (position > 0 && !rest.empty() && (text[position - 1] == '"' || text[position - 1] == '\'')) {
    const std::string_view next = attribute_name_at(text, position);
    if (!next.empty() && next.front() != '"' && next.front() != '\'' &&
        quoted_value_ends_tag_at(text, position, steps)) {
      return {fmt::format("Attributes are separated by white space: write a space before {}", single_quoted(next)), {}};
    }
  }
  if (position == text.size()) {
    if (const std::optional<uint32_t> start = unclosed_expression_start(text, steps)) {
      // fmt prints one brace for each doubled pair, so four in the format string come out as two.
      // The span covers just the two bytes of the opener.
      return {fmt::format("The '{{{{' at {} is not closed by '}}}}'", place(*start)),
              std::pair<uint64_t, uint64_t>{base_offset + *start, base_offset + *start + 2}};
    }
  }
  return {};
}

std::string reserved_raw_tag_advice(TagForm form) {
  switch (form) {
    case TagForm::Start:
      return "This '<c-raw>' is not closed: expected '</c-raw>'";
    case TagForm::End:
      return "This '</c-raw>' closes no '<c-raw>'";
    case TagForm::SelfClosing:
      return "A raw block is written '<c-raw>...</c-raw>'";
  }
  return {};
}

std::string no_attributes_advice(std::string_view tag_name) {
  if (tag_name == "c-else") return "'<c-else>' takes no attributes: for a condition, write '<c-elif cond=\"...\">'";
  return fmt::format("'<{}>' takes no attributes", tag_name);
}

std::string stray_end_tag_advice(std::string_view end_name, std::string_view source,
                                 std::optional<uint64_t> comment_open) {
  // The void element test comes first, so a stray `</br>` gets its own advice even when a comment
  // was left open earlier.
  if (html_transform::is_void_element(end_name)) {
    return fmt::format("{} is a void element: it has no end tag", single_quoted(end_name));
  }
  if (comment_open) {
    return fmt::format("The '<!--' at {} is never closed by '-->', so what follows it is read as markup",
                       place_of(source, *comment_open));
  }
  return {};
}

std::string expression_advice(std::string_view expression, std::string_view message,
                              std::optional<std::string_view> attribute) {
  const std::string_view text = trimmed(expression);
  // A filter: `value | name: argument`.
  if (message.find("found `:`") != std::string_view::npos) {
    // Each bar is tried until one is followed by a name and a colon. For `a | b | c: 1` the first
    // bar is passed over, since "b" is followed by another bar; the second gives `c(a | b, 1)`.
    for (size_t bar = text.find('|'); bar != std::string_view::npos; bar = text.find('|', bar + 1)) {
      size_t at = bar + 1;
      while (at < text.size() && is_template_space(text[at])) ++at;
      const size_t name_start = at;
      while (at < text.size() && is_identifier_byte(text[at])) ++at;
      const std::string_view name = text.substr(name_start, at - name_start);
      while (at < text.size() && is_template_space(text[at])) ++at;
      if (name.empty() || at >= text.size() || text[at] != ':') continue;
      return fmt::format("Templates have no filters: call a function instead, such as {}({}, {})", name,
                         support::excerpt(trimmed(text.substr(0, bar))), support::excerpt(trimmed(text.substr(at + 1))));
    }
  }
  // Only a trailing dash triggers this; a leading one just changes the wording. For "- x -" the
  // dash at each end is cut and the rest trimmed, so the advice suggests "{{ x }}".
  if (!text.empty() && text.back() == '-') {
    const std::string_view inner = trimmed(text.substr(text.front() == '-' ? 1 : 0, text.size() - 1 -
                                                                                         (text.front() == '-' ? 1 : 0)));
    return fmt::format("{} nothing here: write '{{{{ {} }}}}'",
                       text.front() == '-' ? "'{{-' and '-}}' trim" : "'-}}' trims", support::excerpt(inner));
  }
  if (attribute && attribute->starts_with("c-") && text.find('<') != std::string_view::npos) {
    return fmt::format("To give a template as the value, wrap it in '<>...</>': {}=\"<>{}</>\"", *attribute,
                       support::excerpt(expression));
  }
  return {};
}

}  // namespace zarvo::template_parser
