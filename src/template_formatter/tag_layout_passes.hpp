// Passes that only move start-tag layouts, run without parsing or planning.
//
// A tag laid out far along a line is broken at its column, so the tags
// after it start on a new line and move left; their own layouts change on
// the next pass, and so on, one level per pass: a line of n such tags
// takes n passes over a text that grows with the square of n. Once a
// text's plan has settled everything else (its line breaks and Python
// values are written as planned, nothing is protected, no template is
// nested in an attribute), a pass can only change the gaps of its tag
// layouts, and each layout's choice depends only on the tag's column. The
// passes are then replayed on a model of the text: the fixed text between
// gaps (its characters and where its lines end) and the gaps each layout
// writes. A pass recomputes only the tags whose column moved, so the whole
// replay costs the number of changed layouts, not passes times the text;
// where no pass could be refused, one sweep stands for them all. Each
// replayed pass applies the growth limit and the pass budget as the pass
// loop does, in the same order, so a replay refuses exactly what the loop
// would refuse; it stops (and the loop goes on) where a pass would move a
// Python value that is not a plain name or an attribute chain of names
// (its column, or the width left on
// its line), a tag whose body's line breaks follow its column, or the
// document's line ending. The pass loop then parses and plans the text the
// replay ends with and checks that a pass changes nothing there.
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
// one too (tests compare them with the loop's).
TagLayoutPasses replay_tag_layout_passes(std::string_view text, const FormatPlan& plan,
                                         const template_parser::Template& tree, uint64_t changing_passes,
                                         uint64_t budget, uint64_t size_limit, WorkCounter* work = nullptr,
                                         bool sweep = true, ContentCache* content = nullptr);

}  // namespace zarvo::template_formatter
