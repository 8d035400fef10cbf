// The `/` marker follows the last positional-only parameter and its comma;
// the bare `*` follows the last ordinary parameter (or the `/`) and its
// comma, or opens the list. Both are found as the first or second
// non-trivia token after a known offset.
#include "python_formatter/other/parameter_separators.hpp"

#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

namespace {

SimpleToken required_token(TriviaScan& scan) {
  std::optional<SimpleToken> token = scan.next_non_trivia();
  if (!token) throw zarvo::support::InternalFailure("The function definition can't end here");
  return *token;
}

}  // namespace

ParameterSeparators find_parameter_separators(TriviaIndex& trivia, const python_ast::Parameters& parameters) {
  ParameterSeparators found;
  const TextSize node_end = parameters.range.end();
  if (!parameters.posonlyargs.empty()) {
    const TextSize preceding_end = parameters.posonlyargs.back().range.end();
    TriviaScan scan(trivia, TextRange(preceding_end, node_end));
    required_token(scan);  // the comma
    found.slash = ParameterMarker{required_token(scan).range, preceding_end, TextSize()};
  }
  if (parameters.vararg == nullptr && !parameters.kwonlyargs.empty()) {
    if (parameters.posonlyargs.empty() && parameters.args.empty()) {
      const TextSize preceding_end = parameters.range.start();
      TriviaScan scan(trivia, TextRange(preceding_end, node_end));
      SimpleToken first = required_token(scan);
      if (first.kind == SimpleTokenKind::LParen) first = required_token(scan);
      found.star = ParameterMarker{first.range, preceding_end, TextSize()};
    } else {
      const TextSize preceding_end =
          parameters.args.empty() ? found.slash->marker.end() : parameters.args.back().range.end();
      TriviaScan scan(trivia, TextRange(preceding_end, node_end));
      required_token(scan);  // the comma
      found.star = ParameterMarker{required_token(scan).range, preceding_end, TextSize()};
    }
    found.star->following_start = parameters.kwonlyargs.front().range.start();
  }
  if (found.slash) {
    TextSize following = node_end;
    if (!parameters.args.empty()) {
      following = parameters.args.front().range.start();
    } else if (parameters.vararg != nullptr) {
      following = parameters.vararg->range.start();
    } else if (found.star) {
      following = found.star->marker.start();
    } else if (parameters.kwarg != nullptr) {
      following = parameters.kwarg->range.start();
    }
    found.slash->following_start = following;
  }
  return found;
}

}  // namespace vesk::python_formatter
