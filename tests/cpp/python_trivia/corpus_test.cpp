// The trivia tokenizers against the lexer over the installed standard
// library.
//
// Between syntax nodes the formatter reads only trivia, brackets,
// operators, keywords and names, so every run of lexer tokens that holds no
// string, number or other literal is text the trivia tokenizers must read
// exactly as the lexer does. For each such run the forward tokenizer must
// give the lexer's tokens (kinds mapped; whitespace, continuations and
// indentation aside), and the backward tokenizer, handed the file's comment
// ranges, must give the forward tokens in reverse. Files the lexer reports
// errors for are left out. Skipped when no Python interpreter is at hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "python_parser/lexer.hpp"
#include "python_trivia/tokenizer.hpp"

namespace vesk::python_trivia {
namespace {

using python_parser::PythonToken;
using python_parser::PythonTokenKind;
using PK = PythonTokenKind;
using SK = SimpleTokenKind;

// The interpreter is asked for its library directory, and the sources found there are lexed one at
// a time. The test cuts each token list at literals and hands the pieces to `check_run`, which
// derives the expected tokens through `map_kind` and then reads the same text forwards and
// backwards. The backward result is compared with the forward one, not with the lexer, so it is
// only checked once the forward pass has matched. One `Totals` is passed by reference through all
// runs and decides the outcome at the end.
std::optional<std::filesystem::path> stdlib_dir() {
  const std::string command = std::string("'") + PYTHON_TRIVIA_PYTHON +
                              "' -c \"import sysconfig;print(sysconfig.get_paths()['stdlib'])\" 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return std::nullopt;
  }
  char buffer[4096];
  std::string out;
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
    out += buffer;
  }
  // `popen` starts a shell, so it can succeed even when the interpreter is missing; that only
  // shows in the exit status.
  if (pclose(pipe) != 0) {
    return std::nullopt;
  }
  // `print` ends the path with a line break, which would make the directory check fail.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
    out.pop_back();
  }
  if (out.empty() || !std::filesystem::is_directory(out)) {
    return std::nullopt;
  }
  return std::filesystem::path(out);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// `Breaks` ends a run, `Skipped` stays inside one without an expected token, and `Mapped` demands
// a token of the given kind.
enum class Role { Breaks, Skipped, Mapped };

struct Mapping {
  Role role = Role::Breaks;
  SK kind = SK::Other;
};

// What a lexer token is to the trivia tokenizers: a kind they must give, a
// token they do not see (indentation), or a literal that ends a run.
Mapping map_kind(PK kind) {
  switch (kind) {
    case PK::Indent: case PK::Dedent: case PK::EndOfFile:
      return {Role::Skipped};
    // The lexer has kinds of their own for these three constants, but the trivia tokenizers read
    // them as plain names.
    case PK::Name: case PK::True: case PK::False: case PK::None: return {Role::Mapped, SK::Name};
    case PK::Comment: return {Role::Mapped, SK::Comment};
    case PK::Newline: case PK::NonLogicalNewline: return {Role::Mapped, SK::Newline};
    case PK::Lpar: return {Role::Mapped, SK::LParen};
    case PK::Rpar: return {Role::Mapped, SK::RParen};
    case PK::Lsqb: return {Role::Mapped, SK::LBracket};
    case PK::Rsqb: return {Role::Mapped, SK::RBracket};
    case PK::Lbrace: return {Role::Mapped, SK::LBrace};
    case PK::Rbrace: return {Role::Mapped, SK::RBrace};
    case PK::Amper: return {Role::Mapped, SK::Ampersand};
    case PK::Equal: return {Role::Mapped, SK::Equals};
    case PK::CircumFlex: return {Role::Mapped, SK::Circumflex};
    case PK::Rarrow: return {Role::Mapped, SK::RArrow};
    default:
      break;
  }
  // The remaining operators and the keywords carry the same name in both
  // vocabularies.
  const std::string_view name = python_parser::token_kind_name(kind);
  // `Name`, `Other` and `Bogus` are left out because they stand for no operator or keyword. A kind
  // that finds no equal name, as literals do, falls through to `Breaks`.
  for (unsigned k = 0; k < kSimpleTokenKindCount; ++k) {
    const auto simple = static_cast<SK>(k);
    if (simple != SK::Name && simple != SK::Other && simple != SK::Bogus && simple_token_kind_name(simple) == name) {
      return {Role::Mapped, simple};
    }
  }
  return {Role::Breaks};
}

std::string render(const std::vector<SimpleToken>& tokens, std::string_view source) {
  std::string out;
  for (const SimpleToken& token : tokens) {
    out += simple_token_kind_name(token.kind);
    out += ' ';
    token.range.debug(out);
    // The first test keeps `text` from slicing beyond the source when a wrong range is being
    // printed; the second leaves long tokens out of the message.
    if (token.range.end().to_size() <= source.size() && token.range.len().raw < 40) {
      out += " `" + std::string(token.text(source)) + "`";
    }
    out += '\n';
  }
  return out;
}

struct Totals {
  size_t files = 0;
  size_t skipped_files = 0;
  size_t runs = 0;
  size_t tokens = 0;
  size_t forward_mismatches = 0;
  size_t backward_mismatches = 0;
};

void check_run(const std::string& path, std::string_view source, std::span<const PythonToken> run,
               std::span<const TextRange> comments, Totals& totals) {
  std::vector<SimpleToken> expected;
  for (const PythonToken& token : run) {
    const Mapping mapping = map_kind(token.kind);
    // A token with an empty range covers no text, so a tokenizer that reads characters has nothing
    // to give for it.
    if (mapping.role == Role::Mapped && !token.range.is_empty()) {
      expected.push_back({mapping.kind, token.range});
    }
  }
  // Two literals side by side leave nothing between them, and `front()` below needs at least one
  // element.
  if (expected.empty()) {
    return;
  }
  ++totals.runs;
  totals.tokens += expected.size();
  const TextRange range(expected.front().range.start(), expected.back().range.end());

  std::vector<SimpleToken> forward_all;
  std::vector<SimpleToken> forward_mapped;
  SimpleTokenizer forward(source, range);
  bool after_continuation = false;
  while (std::optional<SimpleToken> token = forward.next_token()) {
    forward_all.push_back(*token);
    // A backslash continuation yields its own token and then a `Newline` that the lexer does not
    // report. For `a`, backslash, line break, `b`, only the two names are kept. The flag outlasts
    // whitespace but is cleared by that newline, so a second line break would count again.
    const bool skip = token->kind == SK::Whitespace || token->kind == SK::Continuation ||
                      (after_continuation && token->kind == SK::Newline);
    after_continuation = token->kind == SK::Continuation || (after_continuation && token->kind == SK::Whitespace);
    if (!skip) {
      forward_mapped.push_back(*token);
    }
  }
  if (forward_mapped != expected) {
    // Each mismatch is counted, but only the first five of the whole corpus are printed.
    if (++totals.forward_mismatches <= 5) {
      ADD_FAILURE() << path << " forward over " << range.to_debug_string() << "\nexpected:\n"
                    << render(expected, source) << "got:\n" << render(forward_mapped, source);
    }
    return;
  }

  std::vector<SimpleToken> backward_all;
  // Read from the end, the text of a comment looks like ordinary names and operators, so the
  // tokenizer has to be told where comments lie. The ranges are those of the whole file, not just
  // of this run.
  BackwardsTokenizer backward(source, range, comments);
  while (std::optional<SimpleToken> token = backward.next_token()) {
    backward_all.push_back(*token);
  }
  std::reverse(backward_all.begin(), backward_all.end());
  // Whitespace and continuations are compared as well, since `forward_all` holds the unfiltered
  // tokens.
  if (backward_all != forward_all) {
    if (++totals.backward_mismatches <= 5) {
      ADD_FAILURE() << path << " backward over " << range.to_debug_string() << "\nforward:\n"
                    << render(forward_all, source) << "backward (reversed):\n" << render(backward_all, source);
    }
  }
}

TEST(PythonTriviaCorpus, StandardLibraryRunsMatchTheLexer) {
  const std::optional<std::filesystem::path> root = stdlib_dir();
  if (!root) {
    GTEST_SKIP() << "no Python standard library found";
  }
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           *root, std::filesystem::directory_options::skip_permission_denied)) {
    const std::string text = entry.path().string();
    if (entry.is_regular_file() && entry.path().extension() == ".py" &&
        text.find("site-packages") == std::string::npos && text.find("dist-packages") == std::string::npos) {
      paths.push_back(entry.path());
    }
  }
  // Directory iteration has no fixed order; sorting keeps the printed failures the same between
  // runs.
  std::sort(paths.begin(), paths.end());

  Totals totals;
  for (const std::filesystem::path& path : paths) {
    const std::string source = read_file(path);
    const python_parser::LexedSource lexed = python_parser::lex_source(source, python_parser::Mode::Module);
    if (!lexed.errors.empty()) {
      ++totals.skipped_files;
      continue;
    }
    ++totals.files;
    std::vector<TextRange> comments;
    for (const PythonToken& token : lexed.tokens) {
      if (token.kind == PK::Comment) {
        comments.push_back(token.range);
      }
    }
    const std::span<const PythonToken> tokens(lexed.tokens);
    size_t run_start = 0;
    // The extra step at `i == tokens.size()` closes the last run, and testing it first keeps
    // `tokens[i]` in bounds. For Name, Equal, String, Plus, Name the break at 2 gives the run
    // 0..2, and the final step gives 3..5.
    for (size_t i = 0; i <= tokens.size(); ++i) {
      if (i == tokens.size() || map_kind(tokens[i].kind).role == Role::Breaks) {
        check_run(path.string(), source, tokens.subspan(run_start, i - run_start), comments, totals);
        run_start = i + 1;
      }
    }
  }
  std::cout << "files " << totals.files << " (skipped with lexical errors " << totals.skipped_files << "), runs "
            << totals.runs << ", tokens " << totals.tokens << "\n";
  // Without a lower bound, a nearly empty directory would pass with no mismatches.
  EXPECT_GT(totals.files, 100u);
  EXPECT_EQ(totals.forward_mismatches, 0u);
  EXPECT_EQ(totals.backward_mismatches, 0u);
}

}  // namespace
}  // namespace vesk::python_trivia
