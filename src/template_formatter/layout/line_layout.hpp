// The lines of a pass's output, laid out once the walk has planned a text.
//
// The walk records where the pass breaks lines, which start tags it lays
// out and which expressions it lays out, but the column of a tag or an
// expression in the pass's output depends on everything before it on its
// line: the pass's line breaks, the layouts of the tags before it and the
// expressions before it. So the choices are made here, in one sweep from
// left to right over the planned text, following the column and the
// indentation of the output as the pass will write it:
//
// - a start tag's flat or broken layout is chosen at its output column;
//   broken, its items go at the indentation of its line + 2 and its
//   closing part at that indentation;
// - an expression is laid out at its output column, with the width left on
//   its line up to where the line could end: the end of the line, the
//   pass's next line break, the next start tag with items (after its name),
//   the next expression (after its "{{") or Python value of a tag kept as
//   written (after its quote), or the next item of a broken tag that holds
//   it. An expression that does not fit where it stands inside a line
//   breaks from the line: its lines at the line's indentation + 2, its
//   closing "}}" at that indentation;
// - a laid-out tag's Python values are laid out for the indentation its
//   items would have, before its layout is chosen, which measures them as
//   they will be written (not with the blanks they had);
// - a start tag in a body laid out inline keeps its whitespace as written;
//   each of its Python values is laid out at its output column like an
//   expression and, broken, goes on from the line's indentation: its inner
//   lines two deeper, its closing bracket at that indentation.
//
// A tag or an expression that begins its parent's body breaks from its
// parent's line (that of the parent's closing part when the parent is
// broken), though whether it fits is measured where it stands. A long line
// of inline content then shrinks as it is broken instead of stepping right,
// and a text laid out in one pass is where the next pass finds it, so a
// line of n tags or expressions settles in a pass or two, not n. Choosing
// in the same pass, rather than leaving an expression to a later pass once
// its line is final, keeps that number of passes constant. Nothing reads a
// column of the input: blanks inside the Python, or line breaks between the
// attributes of a laid-out tag, do not change what is chosen.
//
// The sweep costs the plan's records plus the replacement texts it
// follows; the text between records is measured through the line index.
#pragma once

#include <string_view>

#include "template_formatter/format_error.hpp"
#include "template_formatter/source/walk_state.hpp"
#include "template_formatter/source_edits.hpp"

namespace zarvo::template_formatter {

// Chooses every tag layout of the plan (its `column`, `indent` and
// `broken`) and appends the edits of the pending expressions. `text` is the
// planned text; the plan's line breaks, tag layouts and edits are sorted
// and its protected ranges merged (`protected_ranges` over them).
FormatStatus lay_out_lines(std::string_view text, PlanState& state, const MergedRanges& protected_ranges);

}  // namespace zarvo::template_formatter
