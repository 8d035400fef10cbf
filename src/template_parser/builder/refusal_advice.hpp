// The advice a refusal adds after its own text, for the mistakes authors
// bring from other template languages and from plain HTML. Each row names
// what was meant and where; the refusal's own text always comes first.
//
// | mistake                                   | advice                                              |
// |-------------------------------------------|-----------------------------------------------------|
// | `<c-raw>` without `</c-raw>`              | the raw block is not closed                         |
// | attributes on `<c-else>`, `<c-empty>`      | they take none (a condition goes on `<c-elif>`)     |
// | `title="a"class="b"`                      | white space between attributes                      |
// | `{#` with no `#}` after it                 | where the comment opens, that nothing closes it     |
// | `{{` with no `}}` (refused at the end)     | where the `{{` stands (the refusal placed there)    |
// | `<!--` with no `-->`, then a stray end tag | where the comment opens                             |
// | a quote no quote closes                   | where it stands                                     |
// | `</br>`                                    | a void element has no end tag                       |
// | `v|default:'x'`, `d | date:'short'`        | no filters: call a function                         |
// | `{{- x -}}`                                | the dashes trim nothing                             |
// | markup after text in a `c-` value          | wrap it in `<>…</>`                                 |
//
// A position is written "line:column" by the error rule
// (`error_line_column`). Quoted input is an excerpt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zarvo::template_parser {

// `message` with `advice` after it: "Text. Advice." when the text ends its
// sentence, "Text. Advice" otherwise (a grammar's message has no stop).
std::string with_advice(std::string message, std::string_view advice);

// Where a grammar refusal of `text` (a template, or a nested template whose
// first byte is `base_offset` of `source`) at `position` is better placed,
// and what to add to its message.
struct GrammarAdvice {
  std::string advice;                                      // "" when none
  std::optional<std::pair<uint64_t, uint64_t>> placed_at;  // a span of `source`
};
GrammarAdvice grammar_refusal_advice(std::string_view text, uint32_t position, std::string_view source,
                                     uint64_t base_offset, uint64_t* steps);

// An ordinary tag named `c-raw` (the raw block's own tags were not matched
// whole): what it needs.
enum class TagForm : uint8_t { Start, End, SelfClosing };
std::string reserved_raw_tag_advice(TagForm form);

// A tag whose rules allow no attribute at all.
std::string no_attributes_advice(std::string_view tag_name);

// An end tag that closes nothing, or not the element open: said of a void
// element's name, or of a `<!--` at `comment_open` (an offset of `source`)
// that nothing closed, so that the rest was read as markup; else "".
std::string stray_end_tag_advice(std::string_view end_name, std::string_view source,
                                 std::optional<uint64_t> comment_open);

// A refused expression `expression` whose message is `message`: said of a
// filter, of `{{-` trimming, or (for a `c-` attribute `attribute`, when
// given) of markup that is no template; else "".
std::string expression_advice(std::string_view expression, std::string_view message,
                              std::optional<std::string_view> attribute);

}  // namespace zarvo::template_parser
