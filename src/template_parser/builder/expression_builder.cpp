// Expression elements and the move of backend positions into the document.
#include "template_parser/builder/expression_builder.hpp"

#include "template_parser/builder/pair_tokens.hpp"
#include "template_parser/builder/text_rules.hpp"

namespace zarvo::template_parser {

BuildResult<ExpressionNames> parse_template_expression(const Token& expression,
                                                       std::optional<std::pair<uint64_t, uint64_t>> span,
                                                       const TemplateParseContext& context) {
  BackendResult<ParsedExpression> parsed = context.backend->parse_expression(expression.content);
  if (const std::string* message = std::get_if<std::string>(&parsed)) {
    std::string text = "Failed to parse expression: " + *message;
    if (span) return relative_span_error(context, span->first, span->second, std::move(text));
    return span_error(context.source(), expression.start_index(), expression.end_index(), std::move(text));
  }
  ParsedExpression& names = std::get<ParsedExpression>(parsed);
  ExpressionNames out{std::move(names.used), std::move(names.comments)};
  for (Token& name : out.used_variables) move_by_origin(name, expression);
  for (Comment& comment : out.comments) {
    move_by_origin(comment.token, expression);
    move_by_origin(comment.value, expression);
  }
  return out;
}

BuildResult<UnplacedExpr> build_expression_element(const GrammarPair& pair, const TemplateParseContext& context) {
  Token token = token_in_context(pair, context);
  PairsAndComments parts;
  TEMPLATE_RETURN_IF_ERROR(collect_pair_comments(pair.children(), context, parts));
  if (parts.kept.empty()) return pair_error(context, pair, "python_expr should contain python_expr");
  const GrammarPair& value_pair = parts.kept.front();
  Token value = token_in_context(value_pair, context);
  TEMPLATE_ASSIGN_OR_RETURN(ExpressionNames names,
                            parse_template_expression(value, std::pair<uint64_t, uint64_t>{value_pair.start(),
                                                                                          value_pair.end()},
                                                      context));
  std::vector<Comment> comments = std::move(parts.comments);
  comments.insert(comments.end(), std::make_move_iterator(names.comments.begin()),
                  std::make_move_iterator(names.comments.end()));
  return UnplacedExpr{Expr{std::move(token), std::move(value), NameList(), std::move(comments)},
                      std::move(names.used_variables)};
}

}  // namespace zarvo::template_parser
