// `format_and_verify`: the whole verified formatting of one template. After
// the run over the source it proves that only layout changed: a second run
// must give the same text (a run is a function of its text, so the run is
// its own reproduction); the contract projections of input and output must
// be equal; the output must parse and plan again with the same markup
// comments, protected bytes and verbatim bodies (the parse and plan of the
// run's last pass); and a run over the output must leave it unchanged byte
// for byte (that last pass, which found nothing to change, is its first).
// format_and_verify_reference.hpp takes every step in full, for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "template_formatter/format_error.hpp"
#include "template_formatter/source/format_plan.hpp"

namespace zarvo::template_formatter {

// Test seams: changes made to the texts between the steps, to show that
// every check refuses what it guards.
struct VerifyFaults {
  // Applied to the first run's text once the second run has matched it.
  std::function<void(std::string& text)> after_reproduction;
  // Applied to a copy of the run's text standing for the second run's, and
  // to the text of the run over the output.
  std::function<void(std::string& text)> second_run;
  std::function<void(std::string& text)> output_run;
  // Applied to the output's plan before its comments, protected bytes and
  // verbatim bodies are compared with the source's.
  std::function<void(FormatPlan& plan)> output_plan;
};

// What a verified call did, for benchmarks.
struct VerifyCounts {
  // Passes that changed the text in the run over the source.
  uint64_t changing_passes = 0;
  // Python values laid out by the Python formatter in the call.
  uint64_t python_layouts = 0;
};

FormatResult<std::string> format_and_verify(std::string_view source, const VerifyFaults& faults = {},
                                            VerifyCounts* counts = nullptr);

}  // namespace zarvo::template_formatter
