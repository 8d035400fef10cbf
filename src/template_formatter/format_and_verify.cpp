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
  // The Python layouts of the three runs. Each value is laid out (and its
  // layout proven) once per width and line ending in the call: the
  // reproduction and the run over the output ask what the run asked, for the
  // same texts at the same places. Each run still parses and plans its texts
  // on its own, and every check below compares whole texts.
  auto content = std::make_shared<ContentCache>();
  uint64_t changing_passes = 0;
  const auto options = [&](size_t run) {
    RunOptions run_options;
    run_options.content = content;
    if (run == 0) run_options.changing_passes = &changing_passes;
    run_options.keep_parses = run == 0;
    return run_options;
  };
  const auto count = [&] {
    if (counts != nullptr) *counts = VerifyCounts{changing_passes, content->computed()};
  };
  // 1. The run.
  TF_ASSIGN_OR_RETURN(StableText first, format_until_stable(source, options(0)));
  // Steps 3 and 4 read the run's parses of input and output. Unless a test
  // fault is to change the output first, they are taken now, while those
  // parses are at hand, and reported in their places below; the
  // reproduction then runs without them in memory. The output's plan is
  // the plan of the run's last pass, built from the same text, parse and
  // Python layouts (it is no run of its own: its comments, protected bytes
  // and verbatim bodies are compared, and the run over the output parses
  // and plans it afresh).
  std::optional<FormatStatus> contract;
  std::optional<FormatResult<FormatPlan>> planned;
  bool output_is_source_plan = false;
  if (!faults.after_reproduction) {
    contract = check_contract(source, first.input_tree.get(), first.text, first.text_tree.get());
    // A run whose first pass changed nothing has one plan for input and
    // output; it is copied only for a test fault to change.
    if (contract->ok()) {
      if (first.text_plan) {
        planned.emplace(std::move(*first.text_plan));
      } else if (faults.output_plan) {
        planned.emplace(first.plan);
      } else {
        output_is_source_plan = true;
      }
    }
  }
  first.text_plan.reset();
  first.input_tree.reset();
  first.text_tree.reset();

  // 2. The reproduction.
  std::string reproduced;
  {  // the reproduction's plan and parses go at once
    auto second = format_until_stable(source, options(1));
    if (!second.ok()) {
      return wrapped_invariant_error("formatter could not reproduce its edit plan during verification: ",
                                     second.error().message);
    }
    reproduced = std::move(second).value().text;
  }
  if (faults.second_run) faults.second_run(reproduced);
  if (reproduced != first.text) {
    return invariant_error("formatted template does not match the deterministic structural edit plan");
  }
  std::string output = std::move(first.text);
  const FormatPlan& source_plan = first.plan;
  if (faults.after_reproduction) faults.after_reproduction(output);

  // 3. The contract.
  if (!contract) contract = check_contract(source, nullptr, output, nullptr);
  TF_RETURN_IF_ERROR(*contract);

  // 4. The output parses and plans.
  if (!planned && !output_is_source_plan) {
    auto reparsed = tp::parse_template(output);
    if (!reparsed.ok()) {
      return wrapped_invariant_error("formatted template did not reparse: ", tp::error_display(reparsed.error()));
    }
    planned.emplace(build_format_plan(output, reparsed.value()));
  }
  FormatPlan planned_output;
  if (planned) {
    TF_ASSIGN_OR_RETURN(planned_output, std::move(*planned));
    if (faults.output_plan) faults.output_plan(planned_output);
  }
  const FormatPlan& output_plan = output_is_source_plan ? source_plan : planned_output;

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

  // 8. The run over the output changes nothing.
  auto third = format_until_stable(output, options(2));
  count();
  if (!third.ok()) return wrapped_invariant_error("formatted template failed its second pass: ", third.error().message);
  std::string again = std::move(third).value().text;
  if (faults.output_run) faults.output_run(again);
  if (again != output) return invariant_error("formatted template was not byte-idempotent");
  return output;
}

}  // namespace zarvo::template_formatter
