// The lexer over every source file of the installed CPython standard library.
//
// A Python helper (stdlib_oracle.py) lists the files, says which ones
// `ast.parse` accepts, and records the tokens of Python's own `tokenize` for
// them. For every file the lexer must end and give tokens in order inside
// the text; for accepted files it must record no error, leave only blanks
// and line continuations between tokens, and agree with `tokenize` on every
// name, number, operator, comment and string (an f-string compared whole)
// by byte range, and on the number of indents and dedents. The Python is the
// one the build uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "python_parser/lexer.hpp"

namespace vesk::python_parser {
namespace {

using K = PythonTokenKind;

// One token as a class letter and a byte range. Both sides are reduced to this form, so the
// memberwise equality is the whole comparison.
struct OracleToken {
  char cls = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  friend bool operator==(const OracleToken&, const OracleToken&) = default;
};

// One `F` line of the manifest with the `T` lines that follow it. `base` is the offset before
// which no token may start, and `lone_cr` exempts the file from the comparison with `tokenize`.
struct OracleFile {
  bool accepted = false;
  uint32_t base = 0;
  bool lone_cr = false;
  std::string path;
  std::vector<OracleToken> tokens;
};

// Reads lines such as `F 1 0 0 /lib/a.py` (accepted, base, lone_cr, path) and `T N 0 5` (class,
// start, end). A `T` line belongs to the latest `F` line; one before any `F` line is ignored, as
// is a line with another prefix.
std::vector<OracleFile> read_manifest(const std::string& path) {
  std::ifstream in(path);
  std::vector<OracleFile> files;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("F ", 0) == 0) {
      OracleFile file;
      std::istringstream fields(line.substr(2));
      int accepted = 0;
      int lone_cr = 0;
      fields >> accepted >> file.base >> lone_cr;
      // Drops the single blank after the third number, so that `getline` takes the rest of the
      // line as the path, inner blanks included.
      fields.get();
      std::getline(fields, file.path);
      file.accepted = accepted != 0;
      file.lone_cr = lone_cr != 0;
      files.push_back(std::move(file));
    } else if (line.rfind("T ", 0) == 0 && !files.empty()) {
      OracleToken token;
      std::istringstream fields(line.substr(2));
      // `cls` is a `char`, so the extraction takes exactly one letter before the two numbers.
      fields >> token.cls >> token.start >> token.end;
      files.back().tokens.push_back(token);
    }
  }
  return files;
}

std::string read_file(const std::string& path) {
  // Binary mode keeps carriage returns as they are; a translated line ending would shift every
  // later byte offset.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Our tokens in the oracle's classes: f-strings and t-strings whole,
// indents and dedents without positions.
std::vector<OracleToken> classify(const PythonTokens& tokens) {
  std::vector<OracleToken> out;
  uint32_t depth = 0;
  uint32_t string_start = 0;
  for (const PythonToken& token : tokens) {
    const K kind = token.kind;
    if (kind == K::FStringStart || kind == K::TStringStart) {
      // Only the outermost start sets the position. In `f"{f'x'}"` the depth goes 1, 2, 1, 0, and
      // one `S` token covers the text from the outer start to the outer end.
      if (depth++ == 0) {
        string_start = token.range.start().raw;
      }
      continue;
    }
    if (kind == K::FStringEnd || kind == K::TStringEnd) {
      if (--depth == 0) {
        out.push_back({'S', string_start, token.range.end().raw});
      }
      continue;
    }
    // Names, operators and strings within an interpolated string are already covered by its single
    // `S` token.
    if (depth > 0) {
      continue;
    }
    char cls = 0;
    if (kind == K::Name || is_keyword(kind)) {
      cls = 'N';
    } else if (kind == K::Int || kind == K::Float || kind == K::Complex) {
      // Relies on the operator kinds standing together in the enum, from `Question` to `Ellipsis`;
      // a kind added between them counts as an operator here.
      cls = 'D';
    } else if (to_underlying(kind) >= to_underlying(K::Question) && to_underlying(kind) <= to_underlying(K::Ellipsis)) {
      cls = 'O';
    } else if (kind == K::Comment) {
      cls = 'C';
    } else if (kind == K::String) {
      cls = 'S';
    } else if (kind == K::Indent || kind == K::Dedent) {
      out.push_back({kind == K::Indent ? 'I' : 'X', 0, 0});
      continue;
    } else {
      continue;
    }
    out.push_back({cls, token.range.start().raw, token.range.end().raw});
  }
  return out;
}

std::string describe(const std::vector<OracleToken>& tokens, size_t at) {
  // The index can equal the size when one list is a prefix of the other.
  if (at >= tokens.size()) {
    return "<none>";
  }
  return std::string(1, tokens[at].cls) + " " + std::to_string(tokens[at].start) + ".." +
         std::to_string(tokens[at].end);
}

// Whether the bytes between two tokens are only blanks and continuations.
bool is_blank_gap(std::string_view gap) {
  // A line break counts as blank only as part of a continuation. For backslash, CR, LF, the
  // backslash passes by what follows it, and CR and LF each pass by the byte before them. A bare
  // line break fails.
  for (size_t i = 0; i < gap.size(); ++i) {
    const char c = gap[i];
    if (c == ' ' || c == '\t' || c == '\f') {
      continue;
    }
    if (c == '\\' && i + 1 < gap.size() && (gap[i + 1] == '\n' || gap[i + 1] == '\r')) {
      continue;
    }
    if ((c == '\n' || c == '\r') && i > 0 && (gap[i - 1] == '\\' || (c == '\n' && gap[i - 1] == '\r'))) {
      continue;
    }
    return false;
  }
  return true;
}

TEST(PythonLexerCorpus, StandardLibrary) {
  const std::string out_dir = PYTHON_LEXER_ORACLE_DIR;
  const std::string command =
      std::string("'") + PYTHON_LEXER_ORACLE_PYTHON + "' '" + PYTHON_LEXER_ORACLE_SCRIPT + "' '" + out_dir + "'";
  // A failed helper ends the test here, before the manifest is read.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<OracleFile> files = read_manifest(out_dir + "/manifest.txt");
  if (files.empty()) {
    GTEST_SKIP() << "no standard-library sources found";
  }

  std::vector<std::string> sources;
  size_t total_bytes = 0;
  for (const OracleFile& file : files) {
    // `sources` stays parallel to `files`; the comparison loop below indexes both with the same
    // `i`.
    sources.push_back(read_file(file.path));
    total_bytes += sources.back().size();
  }

  // The corpus's size in tokens (the lexer's speed is bench_python_parser's).
  size_t token_count = 0;
  for (const std::string& source : sources) {
    PythonLexer lexer(source, Mode::Module);
    while (lexer.next_token() != K::EndOfFile) {
      ++token_count;
    }
  }

  size_t accepted = 0;
  size_t compared = 0;
  size_t mismatched = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const OracleFile& file = files[i];
    const std::string& source = sources[i];
    SCOPED_TRACE(file.path);
    PythonLexer lexer(source, Mode::Module);
    PythonTokens tokens;
    // Leaves room for tokens of zero width: a 100-byte source may give 216 tokens, an empty one
    // 16. The loop stops one past the limit, which the assertion then reports.
    const size_t limit = 2 * source.size() + 16;
    while (lexer.next_token() != K::EndOfFile && tokens.size() <= limit) {
      tokens.push_back(lexer.current_token());
    }
    ASSERT_LE(tokens.size(), limit) << "lexing did not end";
    uint32_t previous_end = file.base;
    for (const PythonToken& token : tokens) {
      // Must come before the gap check: it keeps the unsigned subtraction there from wrapping.
      ASSERT_GE(token.range.start().raw, previous_end);
      ASSERT_LE(token.range.end().raw, source.size());
      if (file.accepted) {
        EXPECT_TRUE(is_blank_gap(std::string_view(source).substr(previous_end, token.range.start().raw - previous_end)))
            << "unexpected text before the token at " << token.range.start().raw;
      }
      previous_end = token.range.end().raw;
    }
    // Rejected files are held only to the limit, order and bounds checks above.
    if (!file.accepted) {
      continue;
    }
    ++accepted;
    for (const LexicalError& error : lexer.errors()) {
      ADD_FAILURE() << PythonParseError::from_lexical(error).display();
    }
    if (file.lone_cr) {
      continue;
    }
    ++compared;
    const std::vector<OracleToken> ours = classify(tokens);
    std::vector<OracleToken> positioned_ours;
    std::vector<OracleToken> positioned_theirs;
    // Index 0 counts our tokens, index 1 those of `tokenize`.
    size_t indents[2] = {0, 0};
    size_t dedents[2] = {0, 0};
    for (const OracleToken& token : ours) {
      // The comma expression gives the `push_back` branch a value, since the other branches of the
      // conditional yield numbers.
      token.cls == 'I' ? ++indents[0] : token.cls == 'X' ? ++dedents[0] : (positioned_ours.push_back(token), 0u);
    }
    for (const OracleToken& token : file.tokens) {
      token.cls == 'I' ? ++indents[1] : token.cls == 'X' ? ++dedents[1] : (positioned_theirs.push_back(token), 0u);
    }
    EXPECT_EQ(indents[0], indents[1]) << "indent count";
    EXPECT_EQ(dedents[0], dedents[1]) << "dedent count";
    // Also true when the lists differ only in length; the scan then stops at the end of the
    // shorter one.
    if (positioned_ours != positioned_theirs) {
      ++mismatched;
      size_t at = 0;
      while (at < positioned_ours.size() && at < positioned_theirs.size() &&
             positioned_ours[at] == positioned_theirs[at]) {
        ++at;
      }
      ADD_FAILURE() << "first difference at token " << at << ": ours " << describe(positioned_ours, at)
                    << ", tokenize " << describe(positioned_theirs, at);
    }
  }
  EXPECT_EQ(mismatched, 0u);

  std::cout << "[ corpus   ] " << files.size() << " files (" << accepted << " accepted by ast.parse, " << compared
            << " compared with tokenize), " << total_bytes / 1e6 << " MB, " << token_count << " tokens\n";
}

}  // namespace
}  // namespace vesk::python_parser
