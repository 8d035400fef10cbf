// Where the `/` and bare `*` markers of a parameter list stand.
//
// A parameter list keeps its positional-only and keyword-only markers only
// implicitly (as the split between its lists); the comment placement and
// the parameter layout need their positions to tell which comments belong
// to a marker. Tokens are read with the trivia scans, so a run of comments
// between a parameter and its marker is passed in one step.
#pragma once

#include <optional>
#include <utility>

#include "python_ast/expression.hpp"
#include "python_formatter/comments/trivia_scan.hpp"

namespace vesk::python_formatter {

struct ParameterMarker {
  TextRange marker;
  TextSize preceding_end;    // the end of what comes before the marker
  TextSize following_start;  // the start of what comes after it
  friend bool operator==(const ParameterMarker&, const ParameterMarker&) = default;
};

struct ParameterSeparators {
  std::optional<ParameterMarker> slash;
  std::optional<ParameterMarker> star;
};

// Missing tokens are an internal failure ("The function definition can't
// end here"): the parser never produces such a list.
ParameterSeparators find_parameter_separators(TriviaIndex& trivia, const python_ast::Parameters& parameters);

}  // namespace vesk::python_formatter
