// Helpers that turn a lexer run into short texts that tests compare:
// "Kind start..end" per token and "message at byte range s..e" per error.
#pragma once

#include <string>
#include <string_view>

#include "python_parser/lexer.hpp"

namespace vesk::python_parser::testing {

// Every token up to and including the first `EndOfFile`, as
// "Name 0..1 Equal 2..3 ...". Stops after `limit` tokens, so a lexer that
// fails to end still gives a finite text.
inline std::string dump_tokens(std::string_view source, Mode mode = Mode::Module, size_t limit = 10000) {
  PythonLexer lexer(source, mode);
  std::string out;
  for (size_t count = 0; count < limit; ++count) {
    const PythonTokenKind kind = lexer.next_token();
    if (!out.empty()) {
      out += ' ';
    }
    out += token_kind_name(kind);
    out += ' ';
    lexer.current_range().debug(out);
    if (kind == PythonTokenKind::EndOfFile) {
      break;
    }
  }
  return out;
}

// The display text of every lexical error, joined by " | ".
inline std::string dump_errors(std::string_view source, Mode mode = Mode::Module) {
  const LexedSource lexed = lex_source(source, mode);
  std::string out;
  for (const LexicalError& error : lexed.errors) {
    if (!out.empty()) {
      out += " | ";
    }
    out += PythonParseError::from_lexical(error).display();
  }
  return out;
}

// The flags of the first token of `kind` in `source`, or none.
inline PythonTokenFlags first_flags(std::string_view source, PythonTokenKind kind, Mode mode = Mode::Module) {
  for (const PythonToken& token : lex_source(source, mode).tokens) {
    if (token.kind == kind) {
      return token.flags;
    }
  }
  return PythonTokenFlags();
}

}  // namespace vesk::python_parser::testing
