// `format_and_verify_reference`: the verified formatting taken step by step,
// for tests only (nothing the module binds calls it). It makes the three
// runs (the run over the source, its reproduction, the run over the
// output), each a run of the pass loop with
// Python layouts of its own, projects both texts from parses of their own,
// and parses and plans the output afresh. The shipped `format_and_verify`
// answers the reproduction, the output's parse and plan and the run over
// the output from the run's own passes; tests demand that both give the
// same text, or an error of the same code and message.
#pragma once

#include <string>
#include <string_view>

#include "template_formatter/format_error.hpp"

namespace zarvo::template_formatter {

FormatResult<std::string> format_and_verify_reference(std::string_view source);

}  // namespace zarvo::template_formatter
