/*
 * Lays out a template by repeated passes: a plan is turned into edits, the edits are sorted,
 * validated and applied, and a changed text is parsed and planned again for the next pass. The
 * loop ends when a pass gives back the same bytes, or with an error when the budget of changing
 * passes is spent. One size limit, taken from the input's length, and one cache of Python layouts
 * serve the whole run. The single-pass check goes through the same four steps on a plan it is
 * given, without parsing.
 */
#include "template_formatter/format_until_stable.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "template_formatter/content/content_cache.hpp"
#include "template_formatter/newline/newline.hpp"
#include "template_formatter/source/build_plan.hpp"
#include "template_formatter/tag_layout_edits.hpp"
#include "template_parser/builder/parse_template.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

}  // namespace

FormatResult<std::vector<SourceEdit>> collect_pass_edits(std::string_view text, const FormatPlan& plan,
                                                         uint64_t size_limit, WorkCounter* work) {
  count_work(work, plan.line_breaks.size() + plan.edits.size() + plan.tag_layouts.size() +
                       plan.protected_ranges.size() + 1);
  const std::string_view newline = document_newline(text);
  const MergedRanges protected_ranges(plan.protected_ranges);
  EditCollector collector(text, protected_ranges, size_limit, work);
  std::string replacement;
  for (const LineBreak& line_break : plan.line_breaks) {
    if (line_break.indent_text) {
      // Indented as a line of the text is, in its characters.
      const Span indent = *line_break.indent_text;
      replacement.assign(newline);
      // The width is never less than the copied indentation: a planned indent of 2 over a span of
      // 5 bytes gives 5.
      append_indentation(replacement, std::max(line_break.indent, indent.end - indent.start),
                         text.substr(indent.start, indent.end - indent.start));
      // The span is checked first because substr throws on a start past the end of the text. A
      // malformed span is not compared and goes on to the collector.
      if (well_formed_span(text, line_break.start, line_break.end) &&
          text.substr(line_break.start, line_break.end - line_break.start) == replacement) {
        continue;
      }
      TF_RETURN_IF_ERROR(collector.check_fits(line_break.end - line_break.start, replacement.size()));
      TF_RETURN_IF_ERROR(collector.push(line_break.start, line_break.end, replacement));
      continue;
    }
    // A break already written as planned is no edit (most of them, once a
    // text is laid out): it is told without writing the replacement.
    if (well_formed_span(text, line_break.start, line_break.end) &&
        line_break.end - line_break.start == newline.size() + line_break.indent &&
        text.substr(line_break.start, newline.size()) == newline &&
        text.find_first_not_of(' ', line_break.start + newline.size()) >= line_break.end) {
      // With a one-byte newline and an indent of 4, the span must be 5 bytes long, start with the
      // newline and hold only spaces after it. If spaces run to the end of the text, the search
      // gives npos, which also passes the comparison.
      continue;
    }
    // The lengths alone are enough for this test, so an oversized indent is refused before its
    // spaces are allocated.
    TF_RETURN_IF_ERROR(collector.check_fits(line_break.end - line_break.start, newline.size() + line_break.indent));
    replacement.assign(newline);
    replacement.append(line_break.indent, ' ');
    TF_RETURN_IF_ERROR(collector.push(line_break.start, line_break.end, replacement));
  }
  for (const SourceEdit& edit : plan.edits) TF_RETURN_IF_ERROR(collector.push(edit.start, edit.end, edit.text));
  for (const TagLayout& layout : plan.tag_layouts) {
    TF_RETURN_IF_ERROR(push_tag_layout_edits(layout, newline, collector));
  }
  return std::move(collector.edits());
}

// Collected edits may write back the bytes already there, so a list that is not empty is still
// applied and compared. A failure at any step gives false rather than an error; format_and_verify
// then takes the whole run, which reports it.
bool pass_changes_nothing(std::string_view text, const FormatPlan& plan, uint64_t size_limit) {
  auto edits = collect_pass_edits(text, plan, size_limit);
  if (!edits.ok()) return false;
  if (edits.value().empty()) return true;
  sort_source_edits(edits.value());
  const MergedRanges protected_ranges(plan.protected_ranges);
  if (!validate_edits(text, edits.value(), protected_ranges).ok()) return false;
  auto next = apply_source_edits(text, edits.value(), size_limit);
  return next.ok() && next.value() == text;
}

FormatResult<StableText> format_until_stable(std::string_view text, const RunOptions& options) {
  WorkCounter* work = options.work;
  auto parsed = tp::parse_template(text);
  if (!parsed.ok()) return syntax_error_from_parse(parsed.error());
  auto input_tree = std::make_shared<const tp::Template>(parsed.take());
  // The Python re-layouts of this run, shared by its passes.
  auto content = options.content != nullptr ? options.content : std::make_shared<ContentCache>();
  TF_ASSIGN_OR_RETURN(FormatPlan first_plan,
                      build_format_plan(text, *input_tree, work, options.format_content, content.get()));
  const bool keep_input_parse = options.keep_parses && !options.read_input_parse;
  // A plan with 3 tag layouts, 4 line breaks and 1 edit gives 10: nine passes may change the text,
  // and the tenth is refused. An empty plan gives 2, which leaves room for one changing pass.
  const uint64_t budget =
      first_plan.tag_layouts.size() + first_plan.line_breaks.size() + first_plan.edits.size() + 2;
  // Fixed from the input's size, so growth cannot add up from pass to pass.
  const uint64_t size_limit = output_size_limit(text.size());

  std::string working(text);
  std::shared_ptr<const tp::Template> working_tree = input_tree;
  // The plan of `working`: the first plan until a pass changes the text.
  std::optional<FormatPlan> later_plan;
  const FormatPlan* working_plan = &first_plan;
  uint64_t changing_passes = 0;
  while (true) {
    TF_ASSIGN_OR_RETURN(std::vector<SourceEdit> edits, collect_pass_edits(working, *working_plan, size_limit, work));
    if (options.extra_edits) options.extra_edits(working, edits);
    sort_source_edits(edits);
    const MergedRanges protected_ranges(working_plan->protected_ranges);
    // Validation comes after the extra edits have joined the list, since those did not go through
    // the collector.
    TF_RETURN_IF_ERROR(validate_edits(working, edits, protected_ranges));
    TF_ASSIGN_OR_RETURN(std::string next, apply_source_edits(working, edits, size_limit));
    count_work(work, edits.size() + working.size() + next.size());
    // Counts the changing passes before this one. The last pass changes nothing, so the value it
    // writes is the run's total.
    if (options.changing_passes != nullptr) *options.changing_passes = changing_passes;
    if (options.python_layouts != nullptr) *options.python_layouts = content->computed();
    const bool changed = next != working;
    // Read before keep_checked_records can drop the layout records, because the next plan is built
    // with these counts.
    const PlanSizes sizes{working_plan->tag_layouts.size(), working_plan->line_breaks.size()};
    // Both pointers share one tree until the text first changes. After that working_tree holds a
    // new tree, so this is false even when input_tree has been reset.
    const bool first_pass = working_tree == input_tree;
    if (changed) {
      std::vector<SourceEdit>().swap(edits);  // applied: their storage goes
      // Nor are the layout records of the plan wanted, unless the caller
      // reads them; nor those of a first pass that collected no edit: a
      // pass over the text it leaves collects none.
      if (!options.keep_spent_layouts) keep_checked_records(later_plan ? *later_plan : first_plan);
    } else if (first_pass && edits.empty() && !options.keep_spent_layouts) {
      // A first pass whose edits only rewrote the same bytes keeps its records:
      // pass_changes_nothing may have to collect from this plan again.
      keep_checked_records(first_plan);
    }
    // The input's parse is read once its pass is done with it, so that the
    // reader's records and that pass's layouts are not held at once.
    if (options.read_input_parse && first_pass) options.read_input_parse(text, *input_tree);
    if (!changed) {
      if (!options.keep_parses) {
        input_tree.reset();
        working_tree.reset();
      }
      // The edits are still in place here, as only a changing pass empties them, so their number
      // is right for last_pass_edits.
      return StableText{std::move(working), std::move(first_plan), std::move(later_plan), input_tree,
                        std::move(working_tree), std::move(content), size_limit, edits.size()};
    }

    working_tree.reset();  // the text changed: its parse is no longer wanted
    if (!keep_input_parse) input_tree.reset();
    auto reparsed = tp::parse_template(next);
    if (!reparsed.ok()) {
      // An invariant error, not a syntax error: the input itself parsed, so this text is the
      // formatter's own product.
      return wrapped_invariant_error("an intermediate formatter pass did not reparse: ",
                                     tp::error_display(reparsed.error()));
    }
    auto next_tree = std::make_shared<const tp::Template>(reparsed.take());
    auto next_plan = build_format_plan(next, *next_tree, work, options.format_content, content.get(), sizes);
    if (!next_plan.ok()) {
      return wrapped_invariant_error("an intermediate formatter pass failed source validation: ",
                                     next_plan.error().message);
    }
    ++changing_passes;
    // Tested after the new text has parsed and planned, so a failure there is reported as such and
    // not as a lack of convergence.
    if (changing_passes == budget) {
      return invariant_error(fmt::format("formatter did not converge after {} passes", budget));
    }
    working = std::move(next);
    working_tree = std::move(next_tree);
    later_plan = std::move(next_plan).value();
    // Moves the pointer off the first plan after the first change; later assignments reuse the
    // optional's storage.
    working_plan = &*later_plan;
  }
}

}  // namespace zarvo::template_formatter
