// Both colon scans run to the slice's end and skip `)` tokens as well as
// trivia, so `x[(a) : b]` finds its colon after the parenthesized bound.
#include "python_formatter/expression/slice_colons.hpp"

namespace vesk::python_formatter {

formatter::Result<SliceColons, std::string_view> find_slice_colons(TriviaIndex& trivia, TextRange slice,
                                                                   const python_ast::PythonExpr* lower,
                                                                   const python_ast::PythonExpr* upper) {
  const TextSize first_from = lower != nullptr ? lower->range().end() : slice.start();
  TriviaScan first_scan(trivia, TextRange(first_from, slice.end()));
  const std::optional<SimpleToken> first = first_scan.next_after_closing_parens();
  if (!first) return std::string_view("Didn't find any token for slice first colon");
  if (first->kind != SimpleTokenKind::Colon) return std::string_view("Slice first colon token was not a colon");

  const TextSize second_from = upper != nullptr ? upper->range().end() : first->range.end();
  TriviaScan second_scan(trivia, TextRange(second_from, slice.end()));
  const std::optional<SimpleToken> second = second_scan.next_after_closing_parens();
  if (!second) return SliceColons{*first, std::nullopt};
  if (second->kind != SimpleTokenKind::Colon) return std::string_view("Expected a colon for the second colon token");
  return SliceColons{*first, second};
}

}  // namespace vesk::python_formatter
