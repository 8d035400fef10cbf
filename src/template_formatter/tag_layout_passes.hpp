// Passes that only move start-tag layouts and Python values, run without
// parsing or planning.
//
// A tag laid out far along a line is broken at its column, so the tags
// after it start on a new line and move left; their own layouts change on
// the next pass, and so on, one level per pass: a line of n such tags
// takes n passes over a text that grows with the square of n. Once a
// text's plan has settled everything else (its line breaks are written as
// planned, no template is nested in an attribute), a pass can only change
// the gaps of its tag layouts and its Python values: each layout's choice
// depends on the tag's column and its items, an attribute's value on the
// tag's column, an expression of a body on its column (or its owner's)
// and the width left on its line. The passes are then replayed on a model
// of the text: the fixed text between gaps (its characters and where its
// lines end), the gaps each layout writes, and the values and expressions,
// each kept as its layout and its indentation and laid out again, through
// the run's cache, where what it depends on changed. A pass recomputes
// only what moved, so the whole replay costs the number of changed
// layouts, not passes times the text; where no value is laid out again
// and no pass could be refused, one sweep stands for them all. Gaps and
// values a suppression comment protects keep their text, as the loop
// drops their edits. Each replayed pass applies the growth limit and the
// pass budget as the pass loop does, in the same order, so a replay
// refuses exactly what the loop would refuse (a replay of values leaves a
// refusal near the limits, or at the budget, to the loop); it stops (and
// the loop goes on) where a pass would move a data binding, an expression
// that begins the body of a tag the plan lays out no layout for, a tag
// whose body's line breaks follow its column, or the document's line
// ending. The pass loop then parses and plans the text the replay ends
// with and checks that a pass changes nothing there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "template_formatter/format_error.hpp"
#include "template_formatter/source/format_plan.hpp"
#include "template_formatter/work_counter.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_formatter {

class ContentCache;

struct TagLayoutPasses {
  enum class Outcome : uint8_t {
    // The text's plan may change in other ways: run the passes.
    NotReplayed,
    // Nor will it be replayed after other passes: a Python value or a
    // nested template of the text may change with its column.
    NotReplayable,
    // `passes` changing passes give `text`, and a pass over it changes no
    // tag layout (`swept`: the passes, which no limit could refuse, were
    // not replayed one by one, and `passes` is 1).
    Settled,
    // A replayed pass was refused (`error`).
    Refused,
  };
  Outcome outcome = Outcome::NotReplayed;
  std::string text;
  uint64_t passes = 0;
  bool swept = false;
  std::optional<FormatError> error;
};

// Replays the passes that follow `text`, whose plan is `plan` and parse
// `tree`. `changing_passes` passes have changed the run's text so far; the
// run's pass budget and growth limit are `budget` and `size_limit`.
// Without `sweep`, passes that no limit could refuse are replayed one by
// one too (tests compare them with the loop's). With `content` (the run's
// Python layouts), values and expressions are laid out again as they
// move; without, the replay stops where one would.
TagLayoutPasses replay_tag_layout_passes(std::string_view text, const FormatPlan& plan,
                                         const template_parser::Template& tree, uint64_t changing_passes,
                                         uint64_t budget, uint64_t size_limit, WorkCounter* work = nullptr,
                                         bool sweep = true, ContentCache* content = nullptr);

}  // namespace zarvo::template_formatter
