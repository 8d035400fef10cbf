// Expression languages: the `lang` strings, and the backend that answers the
// builder's questions about expressions in the chosen language.
//
// `PythonLanguage` answers a simple expression or loop clause by one scan
// (`python_simple_text.hpp`) and reads any other through the
// safe-expression rewriter's check (the same refusals, with no rewritten
// tree built), keeping its used names, assigned names and comments. The other four languages are placeholders: every question
// gets that language's fixed "not yet implemented" message, so a template
// without expressions parses under any language.
//
// Positions in a `ParsedExpression` are relative to the expression text:
// byte offsets from its first byte, line 1 for its first line, columns in
// characters, and only "\n" ends a line (the rule of every template token).
// Backends hold no state; one is made per parse and shared by every nested
// parse of it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

enum class ExpressionLanguage : uint8_t {
  Python = 0,
  Php = 1,
  JavaScript = 2,
  Go = 3,
  Rust = 4,
};

// The language of a `lang` argument (compared byte for byte; absent means
// Python), or the unknown-language message.
std::variant<ExpressionLanguage, std::string> parse_language_argument(std::optional<std::string_view> lang);

struct ParsedExpression {
  std::vector<Token> used;      // by start offset
  std::vector<Token> assigned;  // by start offset
  std::vector<Comment> comments;
};

// A result of a backend: the value or the backend's message.
template <class T>
using BackendResult = std::variant<T, std::string>;

struct LoopVariables {
  std::vector<Token> variables;
  std::vector<Token> used;
  std::vector<Comment> comments;  // the clause's `#` comments, in text order
};

class LanguageBackend {
 public:
  virtual ~LanguageBackend() = default;
  // The names an expression reads and assigns, and its comments.
  virtual BackendResult<ParsedExpression> parse_expression(std::string_view text) const = 0;
  // The variables a loop clause binds, the names it reads and its comments.
  virtual BackendResult<LoopVariables> extract_loop_variables(std::string_view clause) const = 0;
};

// A new backend of the language. `steps`, when given, has the work of the
// Python backend's expression checks added to it (for growth tests).
std::shared_ptr<const LanguageBackend> language_for(ExpressionLanguage language, uint64_t* steps = nullptr);

// The Python backend's expression reading, whatever the parse's language
// (the `<c-fill>` binding check needs it); `steps` as for `language_for`.
BackendResult<ParsedExpression> parse_python_expression(std::string_view text, uint64_t* steps = nullptr);

// The Python backend's answer to an expression or loop clause that is not
// well-formed UTF-8 (only C++ callers can pass one; the Python reader works
// on characters and is never given such bytes).
inline constexpr std::string_view kMalformedExpressionText = "the expression is not valid UTF-8";

}  // namespace zarvo::template_parser
