/*
 * Builds located errors and notes from a catalog's position index, and works out which bytes of
 * catalog text a parsed Fluent expression covers. The tree records where names and values lie, so
 * the sigils, quotes and call parentheses around them are added back by arithmetic or by scanning.
 * locate_operation and locate_expression call each other for nested placeables, and a call's end
 * goes through call_end, which either scans real parentheses or counts on from the last argument.
 * A tree that does not fit the text comes back as a source-map error, while a missing position
 * index is an invariant failure.
 */
#include "i18n/compiler/locating.hpp"

#include <algorithm>
#include <string>

#include "support/internal_failure.hpp"
#include "support/utf8_scalars.hpp"

namespace zarvo::i18n {

namespace {

I18nError source_map_error(std::string message) { return make_i18n_error(kSourceMapCode, std::move(message)); }

// The end of a select: its last variant's last element, through trailing
// nested selects (iteratively).
std::optional<uint64_t> select_end(const fluent::Expression& select) {
  // Walks down instead of recursing, so a chain of selects that are directly the last elements
  // costs no stack. An empty variant list or an empty last pattern gives no end. When the last
  // element is `{$m}`, the result is the end of `m`, before the closing braces.
  const fluent::Expression* current = &select;
  while (true) {
    if (current->variants.empty()) return std::nullopt;
    const auto& elements = current->variants.back().value.elements;
    if (elements.empty()) return std::nullopt;
    const auto& last = elements.back();
    if (last.is_text) return last.text.end();
    if (!last.expression->is_select()) return expression_end(last.expression->inline_expression);
    current = last.expression.get();
  }
}

// Whether the call's "(" stands at `from` after blanks. An authored text
// always shows it; a diagnostic layout never holds a parenthesis.
bool shows_call_parenthesis(std::string_view text, uint64_t from, const fluent::CallArguments& arguments) {
  // A `from` past the end of the text is cut back to the limit, so the index stays inside the text
  // and the answer is false.
  const uint64_t limit = call_parenthesis_search_end(text, from, arguments);
  size_t i = static_cast<size_t>(std::min<uint64_t>(from, limit));
  while (i < limit && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\f' || text[i] == '\r')) {
    ++i;
  }
  return i < limit && text[i] == '(';
}

uint64_t written_call_end(const fluent::CallArguments& arguments, uint64_t callee_end);

// The end of an argument as written, its closing quote or call parenthesis
// included (a placeable's own brace excluded: nothing of it is kept).
uint64_t written_argument_end(const fluent::InlineExpression& argument) {
  using Kind = fluent::InlineExpression::Kind;
  switch (argument.kind) {
    case Kind::kStringLiteral:
      // The value lies between the quotes, so one byte is added for the closing one: for `"hi"` at
      // 4..8 the value is 5..7 and the result 8.
      return uint64_t{argument.value.end()} + 1;
    case Kind::kFunctionReference:
    case Kind::kTermReference: {
      const uint64_t name_end = argument.attribute ? argument.attribute->name.end() : argument.value.end();
      if (argument.arguments == nullptr) return name_end;
      return written_call_end(*argument.arguments, name_end);
    }
    default:
      return expression_end(argument).value_or(argument.value.end());
  }
}

// On a layout: one byte past the last argument as written, or the callee's
// end plus 2 for "()". Recurses over call nesting only, which the parser
// and the link-unit reader bound.
uint64_t written_call_end(const fluent::CallArguments& arguments, uint64_t callee_end) {
  // Fluent puts named arguments after positional ones, so the last named one, if present, ends the
  // list. In `F($a)` the value `a` is 3..4 and the call ends at 5; `F()` has its callee end at 1
  // and the call at 3.
  if (!arguments.named.empty()) return written_argument_end(arguments.named.back().value) + 1;
  if (!arguments.positional.empty()) return written_argument_end(arguments.positional.back()) + 1;
  return callee_end + 2;
}

std::variant<uint64_t, I18nError> call_end(std::string_view text, const fluent::CallArguments& arguments,
                                           uint64_t callee_end) {
  // The text itself decides: a visible "(" means authored text and an exact scan, none means a
  // layout and a computed end. The computed end is not checked here; locate_operation rejects it
  // when it falls outside the text.
  if (!shows_call_parenthesis(text, callee_end, arguments)) return written_call_end(arguments, callee_end);
  return scan_call_end(text, callee_end);
}

}  // namespace

uint64_t call_parenthesis_search_end(std::string_view text, uint64_t from, const fluent::CallArguments& arguments) {
  uint64_t limit = text.size();
  // A placeable's position lies in its inner expression and not in its own value, so it sets no
  // limit. With the callee ending at 8 and a first value starting at 10, at most two bytes are
  // searched.
  if (!arguments.positional.empty() &&
      arguments.positional.front().kind != fluent::InlineExpression::Kind::kPlaceable) {
    limit = std::min<uint64_t>(limit, arguments.positional.front().value.start());
  }
  if (!arguments.named.empty()) limit = std::min<uint64_t>(limit, arguments.named.front().name.name.start());
  return limit > from ? limit : text.size();  // else no position to go by
}

I18nError at_source_span(I18nError error, const CatalogSpec& catalog, uint64_t start, uint64_t end) {
  support::check_invariant(catalog.positions != nullptr, "catalog without a position index");
  LineColumn at = catalog.positions->line_column(catalog.source, start);
  error.path = catalog.path;
  error.start = start;
  error.end = end;
  error.line = at.line;
  error.column = at.column;
  return error;
}

I18nError with_message_id(I18nError error, std::string_view id) {
  error.message_id = std::string(id);
  return error;
}

I18nError with_related_note(I18nError error, RelatedNote note) {
  error.related.push_back(std::move(note));
  return error;
}

RelatedNote related_note_at(std::string message, const CatalogSpec& catalog, Span span) {
  support::check_invariant(catalog.positions != nullptr, "catalog without a position index");
  LineColumn at = catalog.positions->line_column(catalog.source, span.start);
  return RelatedNote{std::move(message), catalog.path, span.start, span.end, at.line, at.column};
}

I18nError error_at_definition(std::string_view code, std::string message, const CatalogSpec& catalog,
                              std::string_view name) {
  Span span{0, name.size()};
  if (auto found = catalog.definition_index.find(name); found != catalog.definition_index.end()) {
    span = found->second;
  } else {
    std::string_view source = catalog.source;
    size_t line_start = 0;
    while (line_start < source.size()) {
      size_t line_end = source.find('\n', line_start);
      line_end = line_end == std::string_view::npos ? source.size() : line_end + 1;
      std::string_view line = source.substr(line_start, line_end - line_start);
      if (line.starts_with(name)) {
        // A matching prefix is not enough: for the name `foo`, the line `foobar = x` goes on with
        // `b` instead of blanks and "=", so the search continues.
        size_t i = name.size();
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i < line.size() && line[i] == '=') {
          span = {line_start, line_start + name.size()};
          break;
        }
      }
      line_start = line_end;
    }
  }
  I18nError error = at_source_span(make_i18n_error(code, std::move(message)), catalog, span.start, span.end);
  return with_message_id(std::move(error), name);
}

std::variant<uint64_t, I18nError> scan_call_end(std::string_view text, uint64_t from) {
  size_t i = static_cast<size_t>(std::min<uint64_t>(from, text.size()));
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\f' ||
                             text[i] == '\r')) {
    ++i;
  }
  // Because the loop below starts on this "(", its first turn raises the depth to 1. The unsigned
  // count cannot drop below zero, since the loop returns as soon as it is back at zero.
  if (i >= text.size() || text[i] != '(') {
    return source_map_error("expected call parenthesis after byte " + std::to_string(from));
  }
  uint64_t depth = 0;
  bool in_string = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    // Parentheses inside a string literal do not count. For `F(")")` scanned from 1, the one at 3
    // stands between quotes, the one at 5 closes the call, and the result is 6.
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character as well, so an escaped quote does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return static_cast<uint64_t>(i + 1);
    }
  }
  return source_map_error("unterminated call after byte " + std::to_string(from));
}

// Widens the node's own span by what its kind is written with, then checks the result once for all
// kinds. A value starting at 0 is refused where a quote or sigil must precede it, since there is
// no byte before it to include.
SpanResult locate_operation(const fluent::InlineExpression& expression, std::string_view text) {
  using Kind = fluent::InlineExpression::Kind;
  const auto& value = expression.value;
  Span span;
  switch (expression.kind) {
    case Kind::kStringLiteral:
      if (value.start() == 0) return source_map_error("string literal has no opening quote");
      span = {value.start() - 1, uint64_t{value.end()} + 1};
      break;
    case Kind::kNumberLiteral:
      span = {value.start(), value.end()};
      break;
    case Kind::kVariableReference:
      if (value.start() == 0) return source_map_error("variable has no dollar sign");
      span = {value.start() - 1, value.end()};
      break;
    case Kind::kMessageReference:
      span = {value.start(), expression.attribute ? expression.attribute->name.end() : value.end()};
      break;
    case Kind::kTermReference: {
      if (value.start() == 0) return source_map_error("term has no leading hyphen");
      // The "(" follows the attribute when there is one, so the attribute's end has to be settled
      // before the call's end is looked for.
      uint64_t end = expression.attribute ? expression.attribute->name.end() : value.end();
      if (expression.arguments != nullptr) {
        auto found = call_end(text, *expression.arguments, end);
        if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
        end = std::get<uint64_t>(found);
      }
      span = {value.start() - 1, end};
      break;
    }
    case Kind::kFunctionReference: {
      support::check_invariant(expression.arguments != nullptr, "function call without arguments");
      auto found = call_end(text, *expression.arguments, value.end());
      if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
      span = {value.start(), std::get<uint64_t>(found)};
      break;
    }
    case Kind::kPlaceable: {
      support::check_invariant(expression.expression != nullptr, "placeable without an expression");
      auto inner = locate_expression(*expression.expression, text);
      if (std::holds_alternative<I18nError>(inner)) return inner;
      span = std::get<Span>(inner);
      break;
    }
  }
  // Both ends must also fall between characters, so that cutting the text at this span cannot
  // split a UTF-8 sequence.
  if (span.start > span.end || span.end > text.size() || !support::is_utf8_boundary(text, span.start) ||
      !support::is_utf8_boundary(text, span.end)) {
    return source_map_error("invalid operation range " + std::to_string(span.start) + ".." +
                            std::to_string(span.end));
  }
  return span;
}

SpanResult locate_expression(const fluent::Expression& expression, std::string_view text) {
  // The selector is located first, so its error is reported ahead of a missing end. A select's
  // span starts at the selector and takes in the variants up to their last content, without the
  // closing brace.
  auto selector = locate_operation(expression.inline_expression, text);
  if (!expression.is_select() || std::holds_alternative<I18nError>(selector)) return selector;
  auto end = select_end(expression);
  if (!end) return source_map_error("select has no variants");
  return Span{std::get<Span>(selector).start, *end};
}

std::optional<uint64_t> expression_end(const fluent::InlineExpression& expression) {
  using Kind = fluent::InlineExpression::Kind;
  switch (expression.kind) {
    case Kind::kMessageReference:
    case Kind::kTermReference:
      return expression.attribute ? expression.attribute->name.end() : expression.value.end();
    case Kind::kPlaceable: {
      const fluent::Expression* inner = expression.expression.get();
      if (inner == nullptr) return std::nullopt;
      if (inner->is_select()) return select_end(*inner);
      return expression_end(inner->inline_expression);
    }
    default:
      // A function reference lands here and ends at its callee's name, which is why
      // written_argument_end handles calls itself.
      return expression.value.end();
  }
}

}  // namespace zarvo::i18n
