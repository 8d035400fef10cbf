// Expression elements and the move of backend positions into the document.
#include "template_parser/builder/expression_builder.hpp"

#include "template_parser/builder/pair_tokens.hpp"
#include "template_parser/builder/refusal_advice.hpp"
#include "template_parser/builder/text_rules.hpp"

namespace zarvo::template_parser {

namespace {

// Reads at most 12 digits and leaves `at` just past them. Twelve digits stay below 10^12, so
// `value` cannot overflow 64 bits. With no digit at `at` it returns 0 and `at` does not move. That
// is how a caller tells a missing number from a real 0.
uint64_t decimal_at(std::string_view text, size_t& at) {
  uint64_t value = 0;
  const size_t start = at;
  while (at < text.size() && at - start < 12 && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + static_cast<uint64_t>(text[at++] - '0');
  }
  return value;
}

// The first "byte range A..B" of a backend's message: the range of the
// expression's text that the refusal is about (the Python backend's texts
// name it so; a placeholder language names none).
std::optional<std::pair<uint64_t, uint64_t>> refused_range(std::string_view message) {
  constexpr std::string_view kByteRange = "byte range ";
  const size_t found = message.find(kByteRange);
  if (found == std::string_view::npos) return std::nullopt;
  size_t at = found + kByteRange.size();
  const size_t first = at;
  const uint64_t start = decimal_at(message, at);
  // `at` is at most the message's size here, so `substr` cannot throw; at the very end it gives an
  // empty view, which fails the test. A first number longer than 12 digits fails here too, as a
  // digit and not ".." follows.
  if (at == first || message.substr(at, 2) != "..") return std::nullopt;
  at += 2;
  const size_t second = at;
  const uint64_t end = decimal_at(message, at);
  // Equal ends pass, as an empty range. "byte range 4..9" gives {4, 9}, while "byte range 9..4"
  // gives nothing and the caller falls back to a wider place.
  if (at == second || start > end) return std::nullopt;
  return std::pair{start, end};
}

}  // namespace

TemplateParseError expression_refusal(const Token& expression, std::string_view backend_message, std::string text,
                                      std::optional<std::pair<uint64_t, uint64_t>> span,
                                      const TemplateParseContext& context) {
  // Placed at what it is about, when the expression stands as written in
  // the source (its range then counts from the expression's first byte).
  const std::string_view source = context.source();
  const uint64_t start = expression.start_index();
  const std::optional<std::pair<uint64_t, uint64_t>> refused = refused_range(backend_message);
  // Each test guards the next step: the range must end inside the expression, `start` must be
  // within the source or `substr` would throw, and the source must hold the same bytes there, or
  // offsets into the expression would point at other text. For an expression at byte 10, a refused
  // range 2..5 becomes 12..15 of the source.
  if (refused && refused->second <= expression.content.size() && start <= source.size() &&
      source.substr(start, expression.content.size()) == expression.content) {
    return span_error(source, start + refused->first, start + refused->second, std::move(text));
  }
  // `span` counts in the text being parsed, so it needs the context to be placed, while the
  // token's own indexes below are used on the source as they are.
  if (span) return relative_span_error(context, span->first, span->second, std::move(text));
  return span_error(source, expression.start_index(), expression.end_index(), std::move(text));
}

BuildResult<ExpressionNames> parse_template_expression(const Token& expression,
                                                       std::optional<std::pair<uint64_t, uint64_t>> span,
                                                       const TemplateParseContext& context,
                                                       std::optional<std::string_view> attribute) {
  // The backend sees the expression's text alone, so the positions it returns count from that
  // text's first byte until they are moved below.
  BackendResult<ParsedExpression> parsed = context.backend->parse_expression(expression.content);
  if (const std::string* message = std::get_if<std::string>(&parsed)) {
    // The backend's message goes in twice: inside the text shown to the user, and raw, because
    // `expression_refusal` searches it for the byte range.
    return expression_refusal(
        expression, *message,
        with_advice("Failed to parse expression: " + *message, expression_advice(expression.content, *message, attribute)),
        span, context);
  }
  ParsedExpression& names = std::get<ParsedExpression>(parsed);
  ExpressionNames out{std::move(names.used), std::move(names.comments)};
  // The tokens are moved in place, so this must happen exactly once for each of them; a second
  // move would add the expression's offset again. A comment holds two tokens, and both need it.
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
  // Comments were taken out of the children first, so a pair holding nothing but comments ends
  // here, and `front()` below has an element to return.
  if (parts.kept.empty()) return pair_error(context, pair, "python_expr should contain python_expr");
  const GrammarPair& value_pair = parts.kept.front();
  Token value = token_in_context(value_pair, context);
  // The value goes in as a document token, but its span is the pair's own start and end, in the
  // coordinates of the text being parsed, which is what `expression_refusal` expects of a span.
  TEMPLATE_ASSIGN_OR_RETURN(ExpressionNames names,
                            parse_template_expression(value, std::pair<uint64_t, uint64_t>{value_pair.start(),
                                                                                          value_pair.end()},
                                                      context));
  // The comments the grammar found around the value come first, then those the backend found
  // within it.
  std::vector<Comment> comments = std::move(parts.comments);
  comments.insert(comments.end(), std::make_move_iterator(names.comments.begin()),
                  std::make_move_iterator(names.comments.end()));
  // The element's own name list stays empty here; the names travel beside it until it is placed.
  return UnplacedExpr{Expr{std::move(token), std::move(value), NameList(), std::move(comments)},
                      std::move(names.used_variables)};
}

}  // namespace zarvo::template_parser
