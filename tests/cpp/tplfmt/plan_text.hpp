// A plain-text listing of a formatting plan, one record per line, for the
// tplfmt tool and for test failure output.
#pragma once

#include <string>
#include <string_view>

#include "template_formatter/format_error.hpp"
#include "template_formatter/source/format_plan.hpp"

namespace zarvo::template_formatter {

std::string plan_text(std::string_view source, const FormatPlan& plan);
// "Kind code [start, end) message".
std::string error_text(const FormatError& error);

}  // namespace zarvo::template_formatter
