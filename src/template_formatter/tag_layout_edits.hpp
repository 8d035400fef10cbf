// The edits of one `TagLayout`: its items rendered, the flat or the broken
// layout chosen, and the gaps around the items replaced.
//
// Broken when an item text holds a line break, when there is not exactly
// one item and some item text exceeds 50 characters, when the flat width
// (column, one space per item, the item texts, the head, the closing part
// and the end tag of an empty body) passes 100 characters, or when what
// follows the tag up to where its line can end (`rest` characters) takes
// the line past 100 and would fit after the closing part at `indent`.
// Broken, the items go on lines of their own at the layout's `indent` + 2
// and the closing part at `indent`.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "template_formatter/format_error.hpp"
#include "template_formatter/source/format_plan.hpp"

namespace zarvo::template_formatter {

inline constexpr uint64_t kLineWidth = 100;
inline constexpr uint64_t kLongItemCharacters = 50;

// Whether the layout is broken at its `column`, with its items read from
// `text` (the plan's text) and the new texts of their values in place:
// `values` holds the edits of the tag's Python-valued attributes (each
// inside its attribute's value), in text order.
FormatResult<bool> tag_layout_broken(const TagLayout& layout, std::string_view text,
                                     const MergedRanges& protected_ranges, WorkCounter* work = nullptr,
                                     std::span<const SourceEdit> values = {}, uint64_t rest = 0);

// An unquoted value would take the "/" of a following "/>" as its own last
// character, so a flat layout keeps one space between them.
bool unquoted_value_before_slash(std::string_view text, const TagLayout& layout);

// The edits of the layout: its stored choice, or the one read now.
FormatStatus push_tag_layout_edits(const TagLayout& layout, std::string_view newline, EditCollector& collector);

}  // namespace zarvo::template_formatter
