// The source-against-output checks of a verified call (verify_checks.hpp).
// Comment inventories equal in source order are the rule, so they are
// sorted only when they differ; protected and verbatim texts are views of
// the two texts, compared in plan order.
#include "template_formatter/verify_checks.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "template_formatter/projection/project_source.hpp"
#include "template_formatter/projection/projection_render.hpp"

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

}  // namespace

namespace {
constexpr std::string_view kContractPrefix = "formatted template changed the structural layout contract: ";

FormatStatus compare_projections(DocumentProjection& before, DocumentProjection& after) {
  if (projection_equal(before, after)) return format_ok();
  settle_python_values(before);
  settle_python_values(after);
  ProjectionError changed;
  changed.kind = ProjectionError::Kind::Changed;
  changed.before = render_pretty(before);
  changed.after = render_pretty(after);
  return wrapped_invariant_error(kContractPrefix, projection_error_display(changed));
}
}  // namespace

FormatStatus check_contract(std::string_view source, const tp::Template* source_tree, std::string_view output,
                            const tp::Template* output_tree) {
  PythonProjections python;
  auto before = project_source(source, source_tree, &python, source_tree != nullptr);
  if (!before.ok()) return wrapped_invariant_error(kContractPrefix, projection_error_display(before.error()));
  // A projection is a function of its text and that text's parse: an
  // output that is the source itself, read through the same parse (an
  // already formatted template), projects alike, so it is not projected
  // twice.
  if (output == source && output_tree == source_tree && source_tree != nullptr) return format_ok();
  auto after = project_source(output, output_tree, &python, output_tree != nullptr);
  if (!after.ok()) return wrapped_invariant_error(kContractPrefix, projection_error_display(after.error()));
  return compare_projections(before.value(), after.value());
}

ProjectionResult project_contract_source(std::string_view source, const tp::Template& source_tree,
                                         PythonProjections& python) {
  return project_source(source, &source_tree, &python, true);
}

FormatStatus check_output_contract(ProjectionResult source_projection, std::string_view output,
                                   std::shared_ptr<const tp::Template> output_tree, bool same_parse,
                                   PythonProjections& python) {
  if (!source_projection.ok()) {
    return wrapped_invariant_error(kContractPrefix, projection_error_display(source_projection.error()));
  }
  if (same_parse && output_tree != nullptr) return format_ok();
  auto after = project_source(output, output_tree.get(), &python, output_tree != nullptr);
  output_tree.reset();  // the comparison reads the projections alone
  if (!after.ok()) return wrapped_invariant_error(kContractPrefix, projection_error_display(after.error()));
  return compare_projections(source_projection.value(), after.value());
}

FormatStatus check_planned_bytes(std::string_view source, const FormatPlan& source_plan, std::string_view output,
                                 const FormatPlan& output_plan) {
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
  return format_ok();
}

}  // namespace zarvo::template_formatter
