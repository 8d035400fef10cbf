// Content formatting: the re-layout of Python expressions and of the
// Python-valued attributes of a start tag. The walk records them wherever
// content formatting is on, and the line sweep lays them out where the
// pass's output puts them (layout/line_layout.hpp).
//
// Expressions and the Python-valued attributes (`c-for` clauses, fill
// bindings, expression attributes, `#c-key`) are re-laid out with the
// Python formatter (attribute_values.cpp); where a value goes, one line or
// broken, is value_placement.cpp's.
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

// Whether the attribute's value is Python that the formatter lays out: a
// `c-for` clause, a `<c-fill>` data binding, an expression attribute or
// `#c-key`.
bool is_python_valued(const template_parser::HtmlStartTag& tag, const template_parser::HtmlAttr& attr);

// Whether `value` is a dotted name (ASCII, blanks around it and its dots
// allowed), which no layout breaks; `blanks` counts those blanks.
bool is_dotted_name(std::string_view value, uint64_t& blanks);

// Where a Python-valued attribute's value stands in the pass's output: the
// column of its first character, the characters after it up to where its
// line can end, and the indentation of the line it begins on.
struct ValuePlace {
  uint64_t column = 0;
  uint64_t rest = 0;
  uint64_t line = 0;
  // The characters that line's indentation begins with, up to its last
  // tab: the lines a broken value adds begin with them too.
  std::string_view lead;
};

// The text written for one Python-valued attribute whose value stands at
// `place`; none where the value stays as written (not Python-valued,
// suppressed, or not held by its quoting). It is one line where that fits
// where it stands. Broken, it is laid out for the lines it then has: its
// inner lines at the line's indentation + 2, its closing bracket at that
// indentation, whatever its first line's column, so that what follows on
// its last line stands where the line's indentation puts it.
FormatResult<std::optional<std::string>> placed_attribute_value_text(const template_parser::HtmlStartTag& tag,
                                                                     const template_parser::HtmlAttr& attr,
                                                                     std::string_view inner, const ValuePlace& place,
                                                                     std::string_view newline, ContentCache& content);

// The edits of the Python-valued attributes of one start tag laid out with
// its items at `column` + 2 (positions plus `base`), appended to `out` once
// the growth test passed; their lines' indentation begins with `lead`.
FormatStatus tag_content_edits(const template_parser::HtmlStartTag& tag, uint64_t base, uint64_t column,
                              PlanState& state, std::vector<SourceEdit>& out, std::string_view lead = {});

}  // namespace zarvo::template_formatter
