#include "template_formatter/format_and_verify.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "template_formatter/content/content_cache.hpp"
#include "template_formatter/format_until_stable.hpp"
#include "template_formatter/projection/project_source.hpp"
#include "template_formatter/projection/projection_render.hpp"
#include "template_formatter/source/build_plan.hpp"
#include "template_parser/builder/parse_template.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

using MarkupComments = std::vector<std::pair<CommentKind, std::string_view>>;

// The Template and Html records of an inventory as (kind, text), in the
// inventory's (source) order; `text` is the text the plan was built from.
MarkupComments markup_comments(std::string_view text, const FormatPlan& plan) {
  MarkupComments out;
  out.reserve(plan.comment_inventory.size());
  for (const auto& [key, record] : plan.comment_inventory) {
    if (record.kind != CommentKind::Python) out.emplace_back(record.kind, comment_text(text, key));
  }
  return out;
}

// Whether two inventories hold the same markup comments, compared as lists
// sorted by kind and text. Formatting keeps comments in their order, so
// lists equal in source order (equal once sorted, too) are the rule; only
// others are sorted.
bool same_markup_comments(MarkupComments source, MarkupComments output) {
  if (source.size() != output.size()) return false;
  if (source == output) return true;
  std::stable_sort(source.begin(), source.end());
  std::stable_sort(output.begin(), output.end());
  return source == output;
}

FormatResult<std::vector<std::string_view>> protected_texts(std::string_view text, const FormatPlan& plan) {
  std::vector<std::string_view> out;
  for (const ProtectedRange& range : plan.protected_ranges) {
    if (!well_formed_span(text, range.start, range.end)) {
      return source_error({range.start, range.end}, "protected formatter range is not valid UTF-8 source");
    }
    out.push_back(span_text(text, {range.start, range.end}));
  }
  return out;
}

std::vector<std::string_view> verbatim_texts(std::string_view text, const FormatPlan& plan) {
  std::vector<std::string_view> out;
  for (const Span& body : plan.verbatim_bodies) out.push_back(span_text(text, body));
  return out;
}

// Step 3: the projections of input and output, the input first. The
// parses are the run's own when it has them.
FormatStatus check_contract(std::string_view source, const tp::Template* source_tree, std::string_view output,
                            const tp::Template* output_tree) {
  constexpr std::string_view kPrefix = "formatted template changed the structural layout contract: ";
  PythonProjections python;
  // The run's trees are those its plans were built from: the plans have
  // checked their tokens' spans against these texts.
  auto before = project_source(source, source_tree, &python, source_tree != nullptr);
  if (!before.ok()) return wrapped_invariant_error(kPrefix, projection_error_display(before.error()));
  // A projection is a function of its text and that text's parse: an
  // output that is the source itself, read through the same parse (an
  // already formatted template), projects alike, so it is not projected
  // twice.
  if (output == source && output_tree == source_tree) return format_ok();
  auto after = project_source(output, output_tree, &python, output_tree != nullptr);
  if (!after.ok()) return wrapped_invariant_error(kPrefix, projection_error_display(after.error()));
  if (!projection_equal(before.value(), after.value())) {
    settle_python_values(before.value());
    settle_python_values(after.value());
    ProjectionError changed;
    changed.kind = ProjectionError::Kind::Changed;
    changed.before = render_pretty(before.value());
    changed.after = render_pretty(after.value());
    return wrapped_invariant_error(kPrefix, projection_error_display(changed));
  }
  return format_ok();
}

}  // namespace

FormatResult<std::string> format_and_verify(std::string_view source, const VerifyFaults& faults,
                                            VerifyCounts* counts) {
  // The Python layouts of the call: each value is laid out (and its layout
  // proven) once per width and line ending.
  auto content = std::make_shared<ContentCache>();
  uint64_t changing_passes = 0;
  const auto options = [&](bool first_run) {
    RunOptions run_options;
    run_options.content = content;
    if (first_run) run_options.changing_passes = &changing_passes;
    run_options.keep_parses = first_run;
    return run_options;
  };
  const auto count = [&] {
    if (counts != nullptr) *counts = VerifyCounts{changing_passes, content->computed()};
  };
  // 1. The run. Its last pass parsed and planned its text and found nothing
  // to change: that parse is the output's re-parse, that plan the output's
  // plan.
  TF_ASSIGN_OR_RETURN(StableText first, format_until_stable(source, options(true)));
  count();

  // 2. The reproduction. A run is a function of its text alone (no state
  // outlives a call, the shared Python layouts are a function of their
  // keys), so a second run over the same source takes the same passes to
  // the same text: the run's text is the reproduction's.
  if (faults.second_run) {
    std::string reproduced = first.text;
    faults.second_run(reproduced);
    if (reproduced != first.text) {
      return invariant_error("formatted template does not match the deterministic structural edit plan");
    }
  }
  std::string output = std::move(first.text);
  // A test fault may change the output: it is then a text of its own, which
  // is projected, parsed, planned and run over afresh.
  if (faults.after_reproduction) faults.after_reproduction(output);
  const bool output_is_run_text = !faults.after_reproduction;

  // 3. The contract: the projections of the source and of the output, read
  // through the run's parses of both.
  TF_RETURN_IF_ERROR(output_is_run_text
                         ? check_contract(source, first.input_tree.get(), output, first.text_tree.get())
                         : check_contract(source, first.input_tree.get(), output, nullptr));
  first.input_tree.reset();
  first.text_tree.reset();

  // 4. The output's plan: the plan of the run's last pass, built from the
  // same text and parse (the source's own plan when the first pass changed
  // nothing).
  const FormatPlan& source_plan = first.plan;
  std::optional<FormatPlan> planned;
  if (!output_is_run_text) {
    auto reparsed = tp::parse_template(output);
    if (!reparsed.ok()) {
      return wrapped_invariant_error("formatted template did not reparse: ", tp::error_display(reparsed.error()));
    }
    TF_ASSIGN_OR_RETURN(FormatPlan plan, build_format_plan(output, reparsed.value(), nullptr, true, content.get()));
    planned.emplace(std::move(plan));
  } else if (first.text_plan) {
    planned.emplace(std::move(*first.text_plan));
  } else if (faults.output_plan) {
    planned.emplace(first.plan);  // copied only for a test fault to change
  }
  if (planned && faults.output_plan) faults.output_plan(*planned);
  const FormatPlan& output_plan = planned ? *planned : source_plan;

  // 5-7. Comments, protected bytes and verbatim bodies.
  if (!same_markup_comments(markup_comments(source, source_plan), markup_comments(output, output_plan))) {
    return invariant_error("formatted template changed the canonical markup comment inventory");
  }
  TF_ASSIGN_OR_RETURN(std::vector<std::string_view> source_protected, protected_texts(source, source_plan));
  TF_ASSIGN_OR_RETURN(std::vector<std::string_view> output_protected, protected_texts(output, output_plan));
  if (source_protected != output_protected) {
    return invariant_error("formatted template changed protected suppression bytes");
  }
  if (verbatim_texts(source, source_plan) != verbatim_texts(output, output_plan)) {
    return invariant_error("formatted template changed a verbatim body");
  }

  // 8. The run over the output changes nothing. Its first pass parses and
  // plans the output as the run's last pass did; a pass that changes
  // nothing ends it. So the run's last pass answers for it when its growth
  // limit was no looser and it collected no edit, and otherwise its one
  // pass is taken again from the same plan under the run's own limit. Only
  // a pass that would change or refuse the text leads to the whole run.
  std::string again;
  const uint64_t output_limit = output_size_limit(output.size());
  const bool answered =
      output_is_run_text && !faults.output_plan &&
      ((first.last_pass_edits == 0 && output_limit >= first.size_limit) ||
       pass_changes_nothing(output, output_plan, output_limit));
  if (answered) {
    again = output;
  } else {
    auto third = format_until_stable(output, options(false));
    count();
    if (!third.ok()) return wrapped_invariant_error("formatted template failed its second pass: ", third.error().message);
    again = std::move(third).value().text;
  }
  if (faults.output_run) faults.output_run(again);
  if (again != output) return invariant_error("formatted template was not byte-idempotent");
  return output;
}

}  // namespace zarvo::template_formatter
