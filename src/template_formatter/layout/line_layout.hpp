// The lines of a pass's output, laid out once the walk has planned a text.
//
// Where a piece stands, the one rule of every column the formatter reads:
//
//   A piece (a start tag, an expression, a Python value, a template nested
//   in an attribute value) is measured at the column where it stands in the
//   pass's output, and what it breaks into counts from the line it stands
//   on: its inner lines at that line's indentation + 2, its closing part
//   (a bracket, "}}", ">", an end tag) at that indentation.
//
// Every pass applies it, none with an idea of a column of its own:
//
// - a start tag's flat or broken layout is chosen at its output column,
//   with what follows it up to where its line can end (as for an
//   expression, below; the pieces of the templates nested in its own
//   attribute values stand before that, not after it): it breaks where
//   that passes the width and then fits after its closing part; broken,
//   its items go at the indentation of its line + 2 and its closing part
//   at that indentation;
// - an expression is laid out at its output column, with the width left on
//   its line up to where the line could end: the end of the line, the
//   pass's next line break, the next start tag with items (after its name),
//   the next expression (after its "{{") or Python value of a tag kept as
//   written (after its quote), or the next item of a broken tag that holds
//   it. One that does not fit where it stands breaks from the line: its
//   lines at the line's indentation + 2, its closing "}}" at that
//   indentation, laid out for that indentation (what follows the "}}"
//   does not narrow it). One that nothing in it breaks takes that block
//   form where it does not fit and its lines and what follows then do;
// - a Python value (of a laid-out tag, on its attribute's line; of a tag
//   kept as written, where it stands) is one line where it fits where it
//   stands; broken, it is laid out for its inner lines' column, the line's
//   indentation + 2, not for its first line's nor for what follows its
//   last line, so its inner lines are the same wherever it starts. One
//   that fits on a line of its own there goes inside parentheses, as an
//   expression takes its block form, and so does one whose first line, or
//   last line with what follows, would pass the width where it stands. A loop clause has an expression's
//   width, and its iterable is laid out as any other value after its
//   target (content/attribute_values.cpp);
// - a laid-out tag's Python values are laid out before its layout is
//   chosen, which measures them as they will be written (not with the
//   blanks they had); a tag whose nested templates hold pieces of their
//   own is laid out flat with what it holds, and kept so only where it then
//   fits (no item broken, none long beside others, its closing part within
//   the width), else laid out again broken;
// - where a piece's line can end, the gaps and values of the open tags
//   ahead count as they will be written;
// - the lines a broken piece adds begin with the characters its line's
//   indentation begins with, up to its last tab (a tab is one column), then
//   spaces;
// - a template nested in an attribute value counts its levels from the line
//   its attribute stands on, which its host's layout gives (the host's line,
//   or two deeper when the host is broken): its line breaks and root tags
//   take their indentation from there once the host's layout is chosen, so
//   its output is the same wherever its host stands, up to that line's
//   indentation;
// - the end tag of a block body of blanks goes at the indentation of its
//   start tag's line, in that line's characters.
//
// A tag or an expression that begins its parent's body breaks from its
// parent's line (that of the parent's closing part when the parent is
// broken), though whether it fits is measured where it stands. A long line
// of inline content then shrinks as it is broken instead of stepping right,
// and a text laid out in one pass is where the next pass finds it, so a
// line of n tags or expressions settles in a pass or two, not n. Choosing
// in the same pass, rather than leaving an expression to a later pass once
// its line is final, keeps that number of passes constant. Nothing reads a
// column of the input: blanks inside the Python, line breaks between the
// attributes of a laid-out tag, or the text before a nested template's
// host do not change what is chosen.
//
// The sweep costs the plan's records plus the replacement texts it
// follows; the text between records is measured through the line index.
// Where a line can end is read by a look-ahead that only moves forward: a
// start tag's look past its own end is taken back (the templates nested in
// its attribute values are swept after it), but never to before the tag,
// so each record is passed once however many tags with items a page holds.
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
