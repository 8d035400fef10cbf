// The step-by-step verified formatting (format_and_verify_reference.hpp),
// in the order of the checks: run, reproduction, contract, re-parse and
// re-plan, comments, protected bytes and verbatim bodies, run over the
// output. Each step shares nothing with another but the texts.
#include "template_formatter/format_and_verify_reference.hpp"

#include "template_formatter/format_until_stable.hpp"
#include "template_formatter/source/build_plan.hpp"
#include "template_formatter/verify_checks.hpp"
#include "template_parser/builder/parse_template.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

// A run of the pass loop alone, with a cache of Python layouts of its own.
FormatResult<StableText> loop_run(std::string_view text) {
  RunOptions options;
  options.keep_parses = false;
  return format_until_stable(text, options);
}

}  // namespace

FormatResult<std::string> format_and_verify_reference(std::string_view source) {
  TF_ASSIGN_OR_RETURN(StableText first, loop_run(source));
  const std::string& output = first.text;

  auto second = loop_run(source);
  if (!second.ok()) {
    return wrapped_invariant_error("formatter could not reproduce its edit plan during verification: ",
                                   second.error().message);
  }
  if (second.value().text != output) {
    return invariant_error("formatted template does not match the deterministic structural edit plan");
  }

  TF_RETURN_IF_ERROR(check_contract(source, nullptr, output, nullptr));

  auto reparsed = tp::parse_template(output);
  if (!reparsed.ok()) {
    return wrapped_invariant_error("formatted template did not reparse: ", tp::error_display(reparsed.error()));
  }
  TF_ASSIGN_OR_RETURN(FormatPlan output_plan, build_format_plan(output, reparsed.value()));
  TF_RETURN_IF_ERROR(check_planned_bytes(source, first.plan, output, output_plan));

  auto third = loop_run(output);
  if (!third.ok()) return wrapped_invariant_error("formatted template failed its second pass: ", third.error().message);
  if (third.value().text != output) return invariant_error("formatted template was not byte-idempotent");
  return output;
}

}  // namespace zarvo::template_formatter
