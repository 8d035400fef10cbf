// The pass loop: parse, plan, turn the plan into edits, apply them, and
// repeat until a pass changes nothing, within a budget fixed by the first
// plan.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "template_formatter/format_error.hpp"
#include "template_formatter/source/format_plan.hpp"
#include "template_formatter/work_counter.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_formatter {

class ContentCache;

struct StableText {
  std::string text;
  // The plan of the run's input text (its first pass).
  FormatPlan plan;
  // The plan of `text` (the last pass), when a pass changed the text;
  // otherwise `plan` is also the plan of `text`.
  std::optional<FormatPlan> text_plan;
  // The parses of the run's input text and of `text` (one tree when the
  // first pass changed nothing), for checks that read the same texts; none
  // without `RunOptions::keep_parses`, and the input's only when it is also
  // the parse of `text` with `RunOptions::read_input_parse`.
  std::shared_ptr<const template_parser::Template> input_tree;
  std::shared_ptr<const template_parser::Template> text_tree;
  // The run's Python layouts (`RunOptions::content` when given), which
  // include those of every value of `text` at its place.
  std::shared_ptr<ContentCache> content;
  // The growth limit of the run's passes, and how many edits its last
  // pass (the one over `text` that changed nothing) collected.
  uint64_t size_limit = 0;
  size_t last_pass_edits = 0;
};

// Test seam: more edits for every pass, collected after the plan's own.
using ExtraPassEdits = std::function<void(std::string_view text, std::vector<SourceEdit>& edits)>;

// Reads the run's input text and its parse, from which the first plan was
// built (so the plan has checked its tokens' spans against the text).
using InputParseReader = std::function<void(std::string_view text, const template_parser::Template& tree)>;

struct RunOptions {
  ExtraPassEdits extra_edits;
  WorkCounter* work = nullptr;
  // Receives the number of passes that changed the text.
  uint64_t* changing_passes = nullptr;
  // Receives the number of Python values laid out by the Python formatter
  // (the run asks once per value, width and line ending), counted in
  // `content` when one is given.
  uint64_t* python_layouts = nullptr;
  // The Python layouts to answer from and add to; none: the run starts an
  // empty cache of its own. A layout is a function of its key alone, so the
  // runs of one verified call share theirs.
  std::shared_ptr<ContentCache> content;
  // Off: Python values stay as written (the markup engine alone).
  bool format_content = true;
  // Off: the result carries no parses, and the input's parse goes as soon
  // as a pass changes the text, so a run holds one tree at a time.
  bool keep_parses = true;
  // Given: called once the first pass has collected and applied its edits
  // (and, with `keep_spent_layouts` off, let its layouts go if it changed
  // the text); the input's parse then goes as soon as a pass changes the
  // text (as without `keep_parses`), while the parse of the run's text is
  // kept.
  InputParseReader read_input_parse;
  // Off: a plan whose pass changed the text, or a first plan whose pass
  // collected no edit, keeps only what the checks of a verified call
  // compare (`keep_checked_records`), not its layout records.
  bool keep_spent_layouts = true;
};

// The edits of one pass over `text` with its plan, in collection order.
// Refused as Unsupported as soon as the text they make would pass
// `size_limit`, so an oversized pass never holds its replacements.
FormatResult<std::vector<SourceEdit>> collect_pass_edits(std::string_view text, const FormatPlan& plan,
                                                         uint64_t size_limit, WorkCounter* work = nullptr);

FormatResult<StableText> format_until_stable(std::string_view text, const RunOptions& options = {});

// One pass over `text` with its plan and the growth limit: true when it
// changes nothing, false when it would change the text or fails.
bool pass_changes_nothing(std::string_view text, const FormatPlan& plan, uint64_t size_limit);

}  // namespace zarvo::template_formatter
