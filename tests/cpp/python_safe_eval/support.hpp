// Shared helpers of the safe-eval tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "python_parser/python_parse.hpp"
#include "python_safe_eval/safe_eval.hpp"

namespace safe_eval_test {

// The rewritten source, or "ERR " + the failure message.
inline std::string rewrite(std::string_view text) {
  auto result = zarvo::python_safe_eval::safe_eval_source(text);
  return result.ok() ? result.value() : "ERR " + result.error();
}

// Whether the parser decodes f-string fields yet (string parsing lands in a
// later step; until then f-strings come without elements).
inline bool parser_reads_fstring_fields() {
  auto parsed = vesk::python_parser::parse_python_expression("f'{x}'");
  if (!parsed.ok()) return false;
  const auto* fstring = parsed.value().expression()->body->as<vesk::python_ast::ExprFString>();
  if (fstring == nullptr) return false;
  const auto* part = std::get_if<vesk::python_ast::FStringPart>(&fstring->value.inner);
  return part != nullptr && std::get_if<vesk::python_ast::FString>(part) != nullptr &&
         !std::get<vesk::python_ast::FString>(*part).elements.empty();
}

}  // namespace safe_eval_test
