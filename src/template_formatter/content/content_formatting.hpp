// Content formatting: the re-layout of Python expressions and of the
// Python-valued attributes of a start tag. The walk calls these two entry
// points wherever content formatting is on; each may append ready
// `SourceEdit` records to the plan.
//
// Expressions and the Python-valued attributes (`c-for` clauses, fill
// bindings, expression attributes, `#c-key`) are re-laid out with the
// Python formatter (attribute_values.cpp).
#pragma once

#include <optional>
#include <vector>

#include "template_formatter/content/python_expression.hpp"
#include "template_formatter/format_error.hpp"
#include "template_formatter/source/walk_state.hpp"

namespace zarvo::template_formatter {

// Appends a ready replacement to the plan, refusing before the planned text
// would grow past the limit of a pass (a long line of expressions, each
// broken at a growing column, would otherwise exhaust memory first).
FormatStatus add_content_edit(PlanState& state, SourceEdit edit);
// The same test for an edit kept elsewhere until the plan takes it.
FormatStatus count_content_growth(PlanState& state, const SourceEdit& edit);

// One `{{ ... }}` element of a body whose content formatting is on: checked
// now, laid out with the plan's lines (layout/line_layout.hpp).
FormatStatus format_expression_content(const WalkContext& context, const template_parser::Expr& expression,
                                       const std::optional<ParentTag>& parent, uint64_t body_start, PlanState& state);

// A `c-for` clause laid out as the body of a generator expression and cut
// back out; none when it stays as written (a suppression comment). With
// `shortcut`, a canonical clause that fits comes back as written without a
// trip through the formatter (tests turn it off to compare). With
// `accepted` (the template parser accepted the clause), such a clause is
// known from its tokens alone, without a parse.
FormatResult<std::optional<TextWithStringLines>> format_loop_clause(std::string_view clause, uint64_t budget,
                                                                    std::string_view newline, bool shortcut = true,
                                                                    bool accepted = false);

class ContentCache;

// The text the plan writes for one attribute of a start tag at `column`
// whose value is `inner` (the attribute's value as the text holds it): its
// Python layout at that column, or none where the value stays as written
// (not Python-valued, suppressed, or not held by its quoting).
FormatResult<std::optional<std::string>> attribute_value_text(const template_parser::HtmlStartTag& tag,
                                                              const template_parser::HtmlAttr& attr,
                                                              std::string_view inner, uint64_t column,
                                                              std::string_view newline, ContentCache& content);

// The layout `attribute_value_text` writes, before its lines after the
// first are indented to the column (`indent_attribute_value`).
// None (null) where the value stays as written; a data binding's layout
// is made in `binding`, the others are the cache's.
FormatResult<const TextWithStringLines*> attribute_value_layout(const template_parser::HtmlStartTag& tag,
                                                                const template_parser::HtmlAttr& attr,
                                                                std::string_view inner, uint64_t column,
                                                                std::string_view newline, ContentCache& content,
                                                                TextWithStringLines& binding);
std::string indent_attribute_value(const TextWithStringLines& layout, uint64_t column, std::string_view newline);

// Whether the attribute's value is Python that the formatter lays out: a
// `c-for` clause, a `<c-fill>` data binding, an expression attribute or
// `#c-key`.
bool is_python_valued(const template_parser::HtmlStartTag& tag, const template_parser::HtmlAttr& attr);

// Whether `value` is a dotted name (ASCII, blanks around it and its dots
// allowed), which no layout breaks; `blanks` counts those blanks.
bool is_dotted_name(std::string_view value, uint64_t& blanks);

// The text written for one Python-valued attribute of a start tag kept as
// written, whose value begins at output column `column` with `rest`
// characters after it up to where its line can end, on a line indented by
// `indent`. It is laid out for where it stands; broken, its lines after
// the first go to `indent` + their own indentation (its inner lines two
// deeper, its closing bracket at `indent`), so that what follows on its
// last line stands where the tag's line stood. None where the value stays
// as written.
FormatResult<std::optional<std::string>> inline_attribute_value_text(const template_parser::HtmlStartTag& tag,
                                                                     const template_parser::HtmlAttr& attr,
                                                                     std::string_view inner, uint64_t column,
                                                                     uint64_t rest, uint64_t indent,
                                                                     std::string_view newline, ContentCache& content);

// The edits of the Python-valued attributes of one start tag at `column`
// (positions plus `base`), appended to `out` once the growth test passed.
FormatStatus tag_content_edits(const template_parser::HtmlStartTag& tag, uint64_t base, uint64_t column,
                              PlanState& state, std::vector<SourceEdit>& out);

// The Python-valued attributes of one start tag at `column`, into the plan.
FormatStatus format_tag_content(const WalkContext& context, const template_parser::HtmlStartTag& tag, uint64_t column,
                                PlanState& state);

}  // namespace zarvo::template_formatter
