// `{{ ... }}` expressions: the `Expr` element, and the reading of any
// expression text through the parse's backend with its names and comments
// moved into document coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"
#include "template_parser/grammar/template_grammar.hpp"

namespace zarvo::template_parser {

struct ExpressionNames {
  std::vector<Token> used_variables;
  std::vector<Comment> comments;
};

// An `Expr` not yet placed, and the names it reads: its list is made when
// it is placed, a window on the parse's store (see gathered_lists.hpp).
struct UnplacedExpr {
  Expr expr;
  std::vector<Token> used_variables;
};

// The `Expr` of a `template_expression` pair. Its value keeps the blanks
// before "}}" (they belong to the grammar's expression pair).
BuildResult<UnplacedExpr> build_expression_element(const GrammarPair& pair, const TemplateParseContext& context);

// The error of a backend's refusal `backend_message` of `expression`, with
// the message `text`: over the byte range of the expression the backend's
// message names first ("byte range A..B", counted from the expression's
// first byte) when the token stands as written in the source, else over
// `span` (a range of the text being parsed) when given, else over the token.
TemplateParseError expression_refusal(const Token& expression, std::string_view backend_message, std::string text,
                                      std::optional<std::pair<uint64_t, uint64_t>> span,
                                      const TemplateParseContext& context);

// Reads `expression` (a token in document coordinates) with the backend.
// Names and comments shift by the token: offsets by its start, lines by its
// line minus 1, and columns by its column minus 1 on the expression's first
// line only; assigned names are dropped. A refusal is placed by
// `expression_refusal`; its message gets the advice of `expression_advice`
// (`attribute`: the name of the attribute whose value the expression is).
BuildResult<ExpressionNames> parse_template_expression(const Token& expression,
                                                       std::optional<std::pair<uint64_t, uint64_t>> span,
                                                       const TemplateParseContext& context,
                                                       std::optional<std::string_view> attribute = std::nullopt);

}  // namespace zarvo::template_parser
