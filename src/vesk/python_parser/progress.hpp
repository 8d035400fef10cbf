// The progress guard of every parser loop that must consume tokens.
//
// A loop notes the parser's bump count at the head of each pass; reaching
// the head again with the same count means a rule returned without
// consuming anything and without ending the loop. That is a defect of the
// parser, never of the input, and ends the call as an internal failure.
#pragma once

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "support/internal_failure.hpp"

namespace vesk::python_parser {

class ParserProgress {
 public:
  template <class P>
  void check(const P& parser) {
    const uint32_t count = parser.bump_count();
    if (seen_ && count == last_) [[unlikely]] {
      const TextRange range = parser.current_range();
      throw zarvo::support::InternalFailure(fmt::format(
          "The parser is no longer progressing. Stuck at '{}' {}:{}", parser.source_text(range),
          token_kind_name(parser.current_kind()), range.to_debug_string()));
    }
    seen_ = true;
    last_ = count;
  }

 private:
  bool seen_ = false;
  uint32_t last_ = 0;
};

}  // namespace vesk::python_parser
