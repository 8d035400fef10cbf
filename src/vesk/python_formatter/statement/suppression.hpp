// The suite's hand-off to the writers of suppressed regions.
//
// Where the suite checks for a suppression (a statement line ending in
// `# fmt: skip`, an own-line `# fmt: off` among a statement's leading or
// trailing comments), it asks `format_suppressed_statements`, which writes
// the region verbatim and returns the index of the last statement it
// consumed. The verbatim writers are not built yet: the hand-off declines
// (returns none) and the suite formats the statement normally, which keeps
// every comment written.
#pragma once

#include <cstddef>
#include <optional>

#include "python_ast/statement.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

inline std::optional<size_t> format_suppressed_statements(BufferRef& /*f*/, python_ast::StmtList /*statements*/,
                                                          size_t /*index*/) {
  return std::nullopt;
}

}  // namespace vesk::python_formatter
