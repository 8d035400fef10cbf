// The five backends and the `lang` strings.
//
// The rewriter reports lines and columns by its own line table, where a lone
// "\r" also ends a line. Template tokens count only "\n", so when an
// expression holds a lone "\r" the positions of its names and comments are
// recomputed by that rule: one forward walk over the text, visiting the
// positions in order (the rewriter returns each list sorted by start).
#include "template_parser/builder/language_backend.hpp"

#include <algorithm>
#include <optional>

#include "python_safe_eval/safe_eval.hpp"
#include "support/internal_failure.hpp"
#include "support/quoted_text.hpp"
#include "template_parser/builder/python_loop_clause.hpp"
#include "template_parser/builder/python_simple_text.hpp"
#include "template_parser/builder/python_template_braces.hpp"
#include "template_parser/builder/text_rules.hpp"
#include "template_parser/grammar/utf8_chars.hpp"

namespace zarvo::template_parser {

namespace {

namespace safe = zarvo::python_safe_eval;

// True when a "\r" is not directly followed by "\n", so "a\r\nb" gives false while "a\rb" and a
// text ending in "\r" give true.
bool has_lone_carriage_return(std::string_view text) {
  for (size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1)) {
    // The end-of-text test must come first: it keeps the read of the following byte inside the
    // view.
    if (at + 1 == text.size() || text[at + 1] != '\n') return true;
  }
  return false;
}

// The text is moved out of `use`, so the caller must not read it afterwards. Offsets and line
// position are copied as the rewriter gave them.
Token name_token(safe::NameUse&& use) {
  return Token{std::move(use.text), use.start, use.end, {use.line, use.column}};
}

Comment comment_record(safe::SafeEvalComment&& comment) {
  return Comment{Token{std::move(comment.text), comment.start, comment.end, {comment.line, comment.column}},
                 Token{std::move(comment.body), comment.body_start, comment.body_end,
                       {comment.body_line, comment.body_column}}};
}

void recompute_by_token_rule(std::string_view text, ParsedExpression& parsed) {
  ForwardLineCursor cursor(text);
  size_t comment = 0;
  for (Token& name : parsed.used) {
    // `comment` lives outside the name loop, so each comment is placed once, just before the first
    // name that does not start ahead of it.
    for (; comment < parsed.comments.size() && parsed.comments[comment].token.start_index() < name.start_index();
         ++comment) {
      parsed.comments[comment].token.set_line_col(cursor.at(parsed.comments[comment].token.start_index()));
      parsed.comments[comment].value.set_line_col(cursor.at(parsed.comments[comment].value.start_index()));
    }
    name.set_line_col(cursor.at(name.start_index()));
  }
  // Comments not yet placed when the names run out, which is the whole list if the expression
  // reads no name.
  for (; comment < parsed.comments.size(); ++comment) {
    parsed.comments[comment].token.set_line_col(cursor.at(parsed.comments[comment].token.start_index()));
    parsed.comments[comment].value.set_line_col(cursor.at(parsed.comments[comment].value.start_index()));
  }
  // Assigned names may start before the point the first cursor has reached, so they need a second
  // cursor that begins at the start of the text.
  ForwardLineCursor assigned_cursor(text);
  for (Token& name : parsed.assigned) name.set_line_col(assigned_cursor.at(name.start_index()));
}

class PythonLanguage final : public LanguageBackend {
 public:
  explicit PythonLanguage(uint64_t* steps) : steps_(steps) {}

  BackendResult<ParsedExpression> parse_expression(std::string_view text) const override {
    return parse_python_expression(text, steps_);
  }
  BackendResult<LoopVariables> extract_loop_variables(std::string_view clause) const override {
    return extract_python_loop_variables(clause);
  }

 private:
  // Borrowed and possibly null. The counter must outlive the backend, and const calls still add to
  // it through this pointer.
  uint64_t* steps_;
};

// A language whose every answer is a fixed message.
class PlaceholderLanguage final : public LanguageBackend {
 public:
  PlaceholderLanguage(std::string_view expression_message, std::string_view loop_message)
      : expression_message_(expression_message), loop_message_(loop_message) {}

  BackendResult<ParsedExpression> parse_expression(std::string_view) const override {
    // Returning a string selects the message side of the result; the expression text is not looked
    // at.
    return std::string(expression_message_);
  }
  BackendResult<LoopVariables> extract_loop_variables(std::string_view) const override {
    return std::string(loop_message_);
  }

 private:
  // Views, not copies: the messages must outlive the object. `language_for` passes string
  // literals, which last for the whole program.
  std::string_view expression_message_;
  std::string_view loop_message_;
};

}  // namespace

// Matching is case-sensitive, so "JS" gets the unknown-language message although "js" and
// "javascript" both select JavaScript. A present but empty value is not the same as an absent one
// and gets the message too.
std::variant<ExpressionLanguage, std::string> parse_language_argument(std::optional<std::string_view> lang) {
  if (!lang) return ExpressionLanguage::Python;
  if (*lang == "python") return ExpressionLanguage::Python;
  if (*lang == "php") return ExpressionLanguage::Php;
  if (*lang == "js" || *lang == "javascript") return ExpressionLanguage::JavaScript;
  if (*lang == "go") return ExpressionLanguage::Go;
  if (*lang == "rust") return ExpressionLanguage::Rust;
  // The value quoted with its control characters escaped, so that a NUL or
  // a line break in it cannot hide or forge part of the message (its
  // excerpt: a long one is cut).
  std::string message = "Unknown language: ";
  support::append_single_quoted_excerpt(message, *lang);
  return message + ". Supported: python, js, php, go, rust";
}

// Goes from the cheapest reading to the fullest: the simple scan, the UTF-8 test, the
// safe-expression check, then the brace check. The first refusal is returned as the message, and
// names and comments are gathered only once all have passed.
BackendResult<ParsedExpression> parse_python_expression(std::string_view text, uint64_t* steps) {
  // A simple expression ends here, so it adds nothing to `steps`.
  if (std::optional<ParsedExpression> simple = read_simple_python_expression(text)) return std::move(*simple);
  if (!detail::is_well_formed_utf8(text)) return std::string(kMalformedExpressionText);
  auto checked = safe::check_safe_expression(text, steps);
  if (!checked.ok()) return checked.error();
  safe::SafeEvalOutput& output = checked.value();
  // Needs the expression tree of a successful check, so it cannot run earlier. An expression that
  // passed the safe check can still be refused here.
  if (std::optional<std::string> refusal = template_braces_refusal(*output.expr, text, safe::kWrappedTextPrefix)) {
    return std::move(*refusal);
  }
  ParsedExpression parsed;
  parsed.used.reserve(output.used.size());
  // `output` refers into `checked`, and its entries are emptied as they are moved, so nothing may
  // read their texts after these loops.
  for (safe::NameUse& use : output.used) parsed.used.push_back(name_token(std::move(use)));
  parsed.assigned.reserve(output.assigned.size());
  for (safe::NameUse& use : output.assigned) parsed.assigned.push_back(name_token(std::move(use)));
  parsed.comments.reserve(output.comments.size());
  for (safe::SafeEvalComment& comment : output.comments) parsed.comments.push_back(comment_record(std::move(comment)));
  // Without a lone "\r" both line rules agree, since "\r\n" ends one line under either, and the
  // extra walk can be left out.
  if (has_lone_carriage_return(text)) recompute_by_token_rule(text, parsed);
  return parsed;
}

// Each call makes a new backend. Only the Python one receives `steps`; the placeholders do no work
// to count.
std::shared_ptr<const LanguageBackend> language_for(ExpressionLanguage language, uint64_t* steps) {
  switch (language) {
    case ExpressionLanguage::Python:
      return std::make_shared<PythonLanguage>(steps);
    case ExpressionLanguage::Php:
      return std::make_shared<PlaceholderLanguage>("PHP expression parsing is not yet implemented",
                                                   "PHP foreach loop variable extraction is not yet implemented");
    case ExpressionLanguage::JavaScript:
      return std::make_shared<PlaceholderLanguage>(
          "JavaScript/TypeScript expression parsing is not yet implemented",
          "JavaScript for-loop variable extraction is not yet implemented");
    case ExpressionLanguage::Go:
      return std::make_shared<PlaceholderLanguage>(
          "Go expression parsing is not yet implemented. Expressions use Expr or CEL-Go syntax, not raw Go code.",
          "Go for-loop variable extraction is not yet implemented. Expressions use Expr or CEL-Go syntax, not raw "
          "Go code.");
    case ExpressionLanguage::Rust:
      return std::make_shared<PlaceholderLanguage>(
          "Rust expression parsing is not yet implemented. Expressions use CEL-Rust, fasteval, or evalexpr syntax, "
          "not raw Rust code.",
          "Rust for-loop variable extraction is not yet implemented. Expressions use CEL-Rust, fasteval, or "
          "evalexpr syntax, not raw Rust code.");
  }
  // Every enumerator returns above, so only a value cast from outside the enum arrives here. With
  // no `default` in the switch, a compiler can warn when a new language lacks a case.
  throw support::InternalFailure("unknown expression language");
}

}  // namespace zarvo::template_parser
