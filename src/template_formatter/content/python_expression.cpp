#include "template_formatter/content/python_expression.hpp"

#include <algorithm>
#include <initializer_list>

#include "python_ast/comparable.hpp"
#include "python_formatter/comments/collect.hpp"
#include "python_formatter/comments/comment_text.hpp"
#include "python_formatter/format_module.hpp"
#include "python_parser/lexer.hpp"
#include "python_trivia/comment_ranges.hpp"
#include "python_trivia/comments.hpp"
#include "template_formatter/newline/newline.hpp"

namespace zarvo::template_formatter {
namespace pp = vesk::python_parser;
namespace pf = vesk::python_formatter;

std::string_view trim_white_space(std::string_view text) {
  return pf::trim_end_unicode_white_space(pf::trim_start_unicode_white_space(text));
}

namespace {

pf::PythonFormatOptions expression_options(uint64_t width, std::string_view newline) {
  pf::PythonFormatOptions options;
  options.target_major = 3;
  options.target_minor = 10;
  options.docstring_code_line_width = 0;
  options.line_width = static_cast<uint16_t>(std::min<uint64_t>(width + 2, UINT16_MAX));
  options.indent_width = 2;
  options.source_type = pf::PythonSourceType::Python;
  options.line_ending = newline == "\r\n" ? vesk::formatter::LineEnding::CarriageReturnLineFeed
                        : newline == "\r" ? vesk::formatter::LineEnding::CarriageReturn
                                          : vesk::formatter::LineEnding::LineFeed;
  options.quote_style = pf::QuoteStyle::Preserve;
  options.indent_style = vesk::formatter::IndentStyle::Space;
  options.magic_trailing_comma = pf::MagicTrailingComma::Respect;
  options.source_map_generation = false;
  options.docstring_code = false;
  options.preview = false;
  return options;
}

// The text without the blanks that Python reads between tokens at either
// end.
std::string_view python_blank_trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\f\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return text.substr(text.size());
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The wrapper `x((` ... `))` spends two units of the parser's nesting
// budget around the expression (the call's arguments and the inner pair),
// so it is parsed with two units more than an expression is: every
// expression that parses on its own parses in the wrapper too.
constexpr uint16_t kWrapperUnits = 2;
constexpr pp::ParseOptions kWrapperOptions =
    pp::ParseOptions::make(pp::Mode::Module, 3, 10, pp::kExpressionOptions.nesting_budget() + kWrapperUnits);

FormatError invariant(std::string_view prefix, std::string_view detail) {
  return wrapped_invariant_error(prefix, detail);
}

}  // namespace

std::string dedent_block(std::string_view text) {
  std::string storage;
  return dedent_code_lines(normalize_line_endings(text, storage), {}).text;
}

TextWithStringLines dedent_code_lines(std::string_view text, std::span<const uint64_t> string_lines) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && text[first] == '\n') ++first;
  while (last > first && text[last - 1] == '\n') --last;
  struct Line {
    std::string_view text;
    bool in_string;
  };
  std::vector<Line> lines;
  auto next_string_line = std::lower_bound(string_lines.begin(), string_lines.end(), first);
  size_t start = first;
  while (true) {
    const size_t end = std::min(text.find('\n', start), last);
    while (next_string_line != string_lines.end() && *next_string_line < start) ++next_string_line;
    const bool in_string = next_string_line != string_lines.end() && *next_string_line == start;
    lines.push_back(Line{text.substr(start, end - start), in_string});
    if (end == last) break;
    start = end + 1;
  }
  size_t m = 0;
  bool any = false;
  for (const Line& line : lines) {
    if (line.in_string || trim_white_space(line.text).empty()) continue;
    size_t indent = 0;
    while (indent < line.text.size() && (line.text[indent] == ' ' || line.text[indent] == '\t')) ++indent;
    m = any ? std::min(m, indent) : indent;
    any = true;
  }
  TextWithStringLines out;
  out.text.reserve(last - first);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.text += '\n';
    std::string_view line = lines[i].text;
    if (lines[i].in_string) {
      out.string_lines.push_back(out.text.size());
    } else if (line.size() >= m && on_char_boundary(line, m)) {
      line.remove_prefix(m);
    }
    out.text += line;
  }
  return out;
}

std::vector<uint64_t> string_line_starts(std::string_view text, const pp::PythonTokens& tokens) {
  std::vector<uint64_t> out;
  const auto add_lines = [&](size_t start, size_t end) {
    for (size_t p = text.find('\n', start); p != std::string_view::npos && p + 1 < end; p = text.find('\n', p + 1)) {
      out.push_back(p + 1);
    }
  };
  size_t depth = 0;
  size_t open = 0;
  for (const pp::PythonToken& token : tokens) {
    const size_t start = token.range.start().to_size();
    const size_t end = std::min<size_t>(token.range.end().to_size(), text.size());
    switch (token.kind) {
      case pp::PythonTokenKind::String:
        if (depth == 0) add_lines(start, end);
        break;
      case pp::PythonTokenKind::FStringStart:
      case pp::PythonTokenKind::TStringStart:
        if (depth++ == 0) open = start;
        break;
      case pp::PythonTokenKind::FStringEnd:
      case pp::PythonTokenKind::TStringEnd:
        if (depth > 0 && --depth == 0) add_lines(open, end);
        break;
      default:
        break;
    }
  }
  return out;
}

pp::ParseResult read_template_expression(std::string_view text) {
  static constexpr std::string_view kPrefix = "(\n";
  static constexpr std::string_view kSuffix = "\n)";
  pp::ParseResult parsed = pp::parse_python_expression(pp::SourcePieces{kPrefix, text, kSuffix});
  const auto in_text = [&](vesk::TextSize offset) {
    const uint64_t at = offset.to_size();
    return vesk::TextSize::from_size(std::min<uint64_t>(at > kPrefix.size() ? at - kPrefix.size() : 0, text.size()));
  };
  if (!parsed.ok()) {
    pp::PythonParseError error = parsed.error();
    error.range = vesk::TextRange(in_text(error.range.start()), in_text(error.range.end()));
    return pp::ParseResult(std::move(error));
  }
  // The wrapper's own tokens ("(", its line break, the closing line break
  // and ")", then the logical line end of the whole) lie outside the text's
  // bytes.
  pp::PythonTokens& tokens = parsed.value().tokens;
  const uint64_t first = kPrefix.size();
  const uint64_t last = first + text.size();
  size_t kept = 0;
  for (const pp::PythonToken& token : tokens) {
    if (token.range.start().to_size() < first || token.range.end().to_size() > last) continue;
    pp::PythonToken moved = token;
    moved.range = vesk::TextRange(in_text(token.range.start()), in_text(token.range.end()));
    tokens[kept++] = moved;
  }
  tokens.resize(kept);
  pp::PythonToken& end = tokens.emplace_back();
  end.range = vesk::TextRange::empty_at(vesk::TextSize::from_size(text.size()));
  end.kind = pp::PythonTokenKind::Newline;
  return parsed;
}

bool has_format_pragma(std::string_view text, const pp::PythonTokens& tokens) {
  for (const pp::PythonToken& token : tokens) {
    if (token.kind != pp::PythonTokenKind::Comment) continue;
    const size_t start = token.range.start().to_size();
    if (vesk::python_trivia::suppression_kind_from_comment(text.substr(start, token.range.end().to_size() - start))) {
      return true;
    }
  }
  return false;
}

std::vector<PythonCommentPlace> collect_expression_comments(std::string_view text, const pp::PythonTokens& tokens) {
  std::vector<PythonCommentPlace> out;
  const auto is_comment = [](const pp::PythonToken& token) { return token.kind == pp::PythonTokenKind::Comment; };
  if (std::none_of(tokens.begin(), tokens.end(), is_comment)) return out;
  const std::vector<char> wrapping = wrapping_parentheses(tokens);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (is_comment(tokens[i])) out.push_back(python_comment_place(text, tokens, i, wrapping));
  }
  return out;
}

std::optional<pp::PythonTokens> tokens_if_same(std::string_view written, const pp::PythonTokens& written_tokens,
                                               std::string_view candidate) {
  using K = pp::PythonTokenKind;
  const auto skipped = [](K kind) { return kind == K::NonLogicalNewline || kind == K::Comment || kind == K::EndOfFile; };
  const auto text_of = [](std::string_view text, const pp::PythonToken& token) {
    const size_t start = token.range.start().to_size();
    return text.substr(start, token.range.end().to_size() - start);
  };
  const auto templated = [](K kind) { return kind == K::FStringStart || kind == K::TStringStart; };
  pp::LexedSource lexed = pp::lex_source(candidate, pp::Mode::Expression);
  if (!lexed.errors.empty()) return std::nullopt;
  size_t i = 0;
  size_t j = 0;
  while (true) {
    while (i < written_tokens.size() && skipped(written_tokens[i].kind)) ++i;
    while (j < lexed.tokens.size() && skipped(lexed.tokens[j].kind)) ++j;
    if (i == written_tokens.size() || j == lexed.tokens.size()) break;
    const pp::PythonToken& left = written_tokens[i];
    const pp::PythonToken& right = lexed.tokens[j];
    if (left.kind != right.kind || templated(left.kind) || text_of(written, left) != text_of(candidate, right)) {
      return std::nullopt;
    }
    ++i;
    ++j;
  }
  if (i != written_tokens.size() || j != lexed.tokens.size()) return std::nullopt;
  return std::move(lexed.tokens);
}

bool is_canonical_line(std::string_view text, std::span<const pp::PythonToken> tokens, bool top_level_commas) {
  using K = pp::PythonTokenKind;
  static constexpr pp::TokenSet kBinary{K::Plus,   K::Minus,     K::Star,       K::Slash,      K::DoubleSlash,
                                        K::Percent, K::Vbar,     K::Amper,      K::CircumFlex, K::LeftShift,
                                        K::RightShift, K::At,    K::Less,       K::Greater,    K::EqEqual,
                                        K::NotEqual, K::LessEqual, K::GreaterEqual, K::And,    K::Or,
                                        K::In,     K::Is,        K::If,         K::Else};
  static constexpr pp::TokenSet kUnary{K::Plus, K::Minus, K::Tilde};
  const auto token_text = [&](const pp::PythonToken& token) {
    const size_t start = token.range.start().to_size();
    return text.substr(start, token.range.end().to_size() - start);
  };
  // Open brackets, innermost in the low bit: 1 for a call's parentheses, 0
  // for a subscript. A canonical line fits in 100 columns, so 64 levels are
  // more than it can open.
  uint64_t open = 0;
  uint32_t depth = 0;
  const auto call_open = [&] { return depth > 0 && (open & 1) != 0; };
  bool after_operand = false;  // the previous token ends an operand
  bool tight_after = true;     // no blank may follow the previous token
  const pp::PythonToken* previous = nullptr;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const pp::PythonToken& token = tokens[i];
    const K kind = token.kind;
    // The end of the input: an empty logical line end, then end of file.
    if ((kind == K::Newline || kind == K::EndOfFile) && token.range.is_empty()) {
      if (!std::all_of(tokens.begin() + i, tokens.end(), [](const pp::PythonToken& rest) {
            return (rest.kind == K::Newline || rest.kind == K::EndOfFile) && rest.range.is_empty();
          })) {
        return false;
      }
      break;
    }
    const std::string_view written = token_text(token);
    bool tight_before = false;  // no blank may precede this token
    bool tight = false;         // no blank may follow this token
    bool operand_end = false;
    if (kind == K::Name || kind == K::None || kind == K::True || kind == K::False) {
      if (after_operand || !token.flags.is_empty()) return false;
      operand_end = true;
    } else if (kind == K::Int) {
      if (after_operand || written.empty() || (written.size() > 1 && written[0] == '0')) return false;
      for (const char c : written) {
        if (c < '0' || c > '9') return false;
      }
      operand_end = true;
    } else if (kind == K::String) {
      // A plain quote on each side, one line, no escape: printed as is.
      if (after_operand || !(token.flags.is_empty() || token.flags.bits() == pp::PythonTokenFlags::DOUBLE_QUOTES) ||
          written.size() < 2 || written.front() != written.back() || (written.front() != '\'' && written.front() != '"')) {
        return false;
      }
      for (const char c : written) {
        if (c == '\\' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) >= 0x80) return false;
      }
      operand_end = true;
    } else if (kind == K::Dot) {
      if (!after_operand || i + 1 >= tokens.size() || tokens[i + 1].kind != K::Name) return false;
      tight_before = tight = true;
    } else if (kind == K::Lpar || kind == K::Lsqb) {
      if (!after_operand || depth == 64) return false;  // grouping, tuples and displays are laid out
      open = (open << 1) | (kind == K::Lpar ? 1 : 0);
      ++depth;
      tight_before = tight = true;
    } else if (kind == K::Rpar || kind == K::Rsqb) {
      if (depth == 0 || call_open() != (kind == K::Rpar)) return false;
      if (previous->kind == K::Comma || (previous->kind == K::Lsqb)) return false;
      open >>= 1;
      --depth;
      tight_before = true;
      operand_end = true;
    } else if (kind == K::Comma) {
      if (!after_operand || (depth == 0 && !top_level_commas)) return false;
      tight_before = true;
    } else if (kind == K::Equal) {
      // A keyword argument: `(` or `,` then a name, inside a call.
      if (!call_open() || previous->kind != K::Name || i < 2 ||
          (tokens[i - 2].kind != K::Lpar && tokens[i - 2].kind != K::Comma)) {
        return false;
      }
      tight_before = tight = true;
    } else if (!after_operand && kUnary.contains(kind)) {
      if (i + 1 >= tokens.size() || (tokens[i + 1].kind != K::Name && tokens[i + 1].kind != K::Int)) return false;
      tight = true;
    } else if (kind == K::Not) {
      // Unary `not`, or the second word of `is not`; `not in` goes the
      // long way.
      if (after_operand) return false;
    } else if (after_operand && kBinary.contains(kind)) {
    } else {
      return false;
    }
    if (previous != nullptr) {
      const size_t gap_start = previous->range.end().to_size();
      const size_t gap = token.range.start().to_size() - gap_start;
      const size_t expected = (tight_after || tight_before) ? 0 : 1;
      if (gap != expected || (gap == 1 && text[gap_start] != ' ')) return false;
    }
    after_operand = operand_end;
    tight_after = tight;
    previous = &token;
  }
  return previous != nullptr && after_operand && depth == 0;
}

namespace {

// The token kind of an ASCII word in a plain line: a name, or one of the
// keywords an expression spells with letters. Any other keyword (soft
// ones included) is none: the lexer reads it.
std::optional<pp::PythonTokenKind> plain_word_kind(std::string_view word) {
  using K = pp::PythonTokenKind;
  if (word.size() < 2 || word.size() > 8) return K::Name;
  const auto is = [&](std::string_view keyword) { return word == keyword; };
  const auto other = [&](std::initializer_list<std::string_view> keywords) -> std::optional<K> {
    for (std::string_view keyword : keywords) {
      if (word == keyword) return std::nullopt;
    }
    return K::Name;
  };
  switch (word[0]) {
    case 'F': return is("False") ? K::False : K::Name;
    case 'N': return is("None") ? K::None : K::Name;
    case 'T': return is("True") ? K::True : K::Name;
    case 'a':
      if (is("and")) return K::And;
      return other({"as", "assert", "async", "await"});
    case 'b': return other({"break"});
    case 'c': return other({"case", "class", "continue"});
    case 'd': return other({"def", "del"});
    case 'e':
      if (is("else")) return K::Else;
      return other({"elif", "except"});
    case 'f': return other({"finally", "for", "from"});
    case 'g': return other({"global"});
    case 'i':
      if (is("if")) return K::If;
      if (is("in")) return K::In;
      if (is("is")) return K::Is;
      return other({"import"});
    case 'l': return other({"lambda", "lazy"});
    case 'm': return other({"match"});
    case 'n':
      if (is("not")) return K::Not;
      return other({"nonlocal"});
    case 'o': return is("or") ? K::Or : K::Name;
    case 'p': return other({"pass"});
    case 'r': return other({"raise", "return"});
    case 't': return other({"try", "type"});
    case 'w': return other({"while", "with"});
    case 'y': return other({"yield"});
    default: return K::Name;
  }
}

bool is_word_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_char(char c) { return is_word_start(c) || is_digit(c); }

}  // namespace

bool lex_plain_line(std::string_view text, PlainLine& out) {
  using K = pp::PythonTokenKind;
  out.size = 0;
  // Blanks before the first token make an indentation token.
  if (text.size() > 4096 || text.starts_with(' ')) return false;
  const size_t n = text.size();
  const auto at = [&](size_t i) { return i < n ? text[i] : '\0'; };
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == ' ') {
      ++i;
      continue;
    }
    if (out.size == PlainLine::kCapacity) return false;
    const size_t start = i;
    K kind = K::Name;
    uint16_t flags = 0;
    if (is_word_start(c)) {
      while (i < n && is_word_char(text[i])) ++i;
      // A word before a quote is a string prefix.
      if (at(i) == '\'' || at(i) == '"') return false;
      const std::optional<K> word = plain_word_kind(text.substr(start, i - start));
      if (!word) return false;
      kind = *word;
    } else if (is_digit(c)) {
      while (i < n && is_digit(text[i])) ++i;
      // Exponents, suffixes, separators, fractions and leading zeros are
      // the lexer's.
      if (is_word_char(at(i)) || at(i) == '.' || at(i) == '\'' || at(i) == '"' || (c == '0' && i - start > 1)) {
        return false;
      }
      kind = K::Int;
    } else if (c == '\'' || c == '"') {
      if (at(i + 1) == c && at(i + 2) == c) return false;  // triple quotes
      ++i;
      while (i < n && text[i] != c) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\' || byte < 0x20 || byte >= 0x7f) return false;
        ++i;
      }
      if (i == n) return false;
      ++i;
      kind = K::String;
      if (c == '"') flags = pp::PythonTokenFlags::DOUBLE_QUOTES;
    } else {
      const char next = at(i + 1);
      size_t length = 1;
      switch (c) {
        case '(': kind = K::Lpar; break;
        case ')': kind = K::Rpar; break;
        case '[': kind = K::Lsqb; break;
        case ']': kind = K::Rsqb; break;
        case ',': kind = K::Comma; break;
        case '.':
          if (is_digit(next) || next == '.') return false;
          kind = K::Dot;
          break;
        case '=':
          kind = next == '=' ? K::EqEqual : K::Equal;
          length = next == '=' ? 2 : 1;
          break;
        case '!':
          if (next != '=') return false;
          kind = K::NotEqual;
          length = 2;
          break;
        case '<':
        case '>':
          if (next == c) {
            kind = c == '<' ? K::LeftShift : K::RightShift;
            length = 2;
          } else if (next == '=') {
            kind = c == '<' ? K::LessEqual : K::GreaterEqual;
            length = 2;
          } else if (next == '>') {
            return false;
          } else {
            kind = c == '<' ? K::Less : K::Greater;
          }
          break;
        case '/':
          kind = next == '/' ? K::DoubleSlash : K::Slash;
          length = next == '/' ? 2 : 1;
          break;
        case '*': kind = next == '*' ? K::DoubleStar : K::Star; break;
        case '-':
          if (next == '>') return false;
          kind = K::Minus;
          break;
        case '+': kind = K::Plus; break;
        case '%': kind = K::Percent; break;
        case '|': kind = K::Vbar; break;
        case '&': kind = K::Amper; break;
        case '^': kind = K::CircumFlex; break;
        case '@': kind = K::At; break;
        case '~': kind = K::Tilde; break;
        default: return false;
      }
      // `**` and every augmented assignment (`+=`, `//=`, `<<=`, ...) are
      // the lexer's.
      if (kind == K::DoubleStar || (at(i + length) == '=' && kind != K::EqEqual && kind != K::NotEqual &&
                                    kind != K::LessEqual && kind != K::GreaterEqual)) {
        return false;
      }
      if (at(i + length) == '=' && (kind == K::EqEqual || kind == K::NotEqual)) return false;
      i += length;
    }
    pp::PythonToken& token = out.tokens[out.size++];
    token.range = vesk::TextRange(vesk::TextSize::from_size(start), vesk::TextSize::from_size(i));
    token.flags = pp::PythonTokenFlags(flags);
    token.kind = kind;
  }
  return true;
}

namespace {

// Whether the parsed expression stays as written (see
// `check_python_expression`).
bool stays_as_written(std::string_view text, const pp::ParsedPython& parsed) {
  for (const pp::PythonToken& token : parsed.tokens) {
    if (token.kind == pp::PythonTokenKind::NonLogicalNewline || token.kind == pp::PythonTokenKind::Newline) continue;
    if (token.kind == pp::PythonTokenKind::Comment) return true;
    break;
  }
  return has_format_pragma(text, parsed.tokens);
}

// Whether code follows a line break outside brackets (`# c` NL `a`): such
// a text reads as one expression only while its lines keep their columns,
// and the template indents them, so the pair around it is kept.
bool has_code_after_top_level_line_break(const pp::PythonTokens& tokens) {
  using K = pp::PythonTokenKind;
  uint32_t depth = 0;
  bool line_break = false;
  for (const pp::PythonToken& token : tokens) {
    switch (token.kind) {
      case K::Comment:
      case K::Indent:
      case K::Dedent:
      case K::EndOfFile: continue;
      case K::NonLogicalNewline:
      case K::Newline:
        line_break = line_break || depth == 0;
        continue;
      default: break;
    }
    if (line_break) return true;
    if (token.kind == K::Lpar || token.kind == K::Lsqb || token.kind == K::Lbrace) ++depth;
    if ((token.kind == K::Rpar || token.kind == K::Rsqb || token.kind == K::Rbrace) && depth > 0) --depth;
  }
  return false;
}

FormatError provider_rejected(const pp::ParseResult& parsed) {
  return invariant("Zarvo accepted a Python expression that the formatter provider rejected: ",
                   parsed.error().display());
}

}  // namespace

bool check_python_expression(std::string_view text) {
  pp::ParseResult parsed = read_template_expression(text);
  return parsed.ok() && stays_as_written(text, parsed.value());
}

FormatResult<TextWithStringLines> format_python_expression(std::string_view text, uint64_t width,
                                                           std::string_view newline) {
  // 1-3. The expression as written, read as the template builder reads it.
  pp::ParseResult original = read_template_expression(text);
  if (!original.ok()) return provider_rejected(original);
  if (has_format_pragma(text, original.value().tokens)) {
    return TextWithStringLines{std::string(text), string_line_starts(text, original.value().tokens)};
  }
  return format_parsed_expression(text, original.value(), width, newline);
}

FormatResult<std::optional<TextWithStringLines>> relayout_python_expression(std::string_view text, uint64_t width,
                                                                            std::string_view newline) {
  pp::ParseResult original = read_template_expression(text);
  if (!original.ok()) return provider_rejected(original);
  if (stays_as_written(text, original.value())) return std::optional<TextWithStringLines>();
  TF_ASSIGN_OR_RETURN(TextWithStringLines formatted, format_parsed_expression(text, original.value(), width, newline));
  if (formatted.stays) return std::optional<TextWithStringLines>();
  return std::optional<TextWithStringLines>(std::move(formatted));
}

bool is_accepted_canonical_line(std::string_view text, bool top_level_commas) {
  PlainLine plain;
  if (lex_plain_line(text, plain)) return is_canonical_line(text, plain.view(), top_level_commas);
  const pp::LexedSource lexed = pp::lex_source(text, pp::Mode::Expression);
  return lexed.errors.empty() && is_canonical_line(text, lexed.tokens, top_level_commas);
}

FormatResult<std::optional<TextWithStringLines>> relayout_accepted_expression(std::string_view text, uint64_t width,
                                                                              std::string_view newline) {
  // The template parser has parsed this text as an expression (inside
  // parentheses). For a canonical line, one line without comments, that
  // parse and the formatter's own (bare) one agree, and its tokens alone
  // decide the layout: the text as written.
  // A plain line is read without the lexer.
  const std::string_view written = python_blank_trimmed(text);
  if (written.size() + 3 <= width && is_accepted_canonical_line(text, false)) {
    return std::optional<TextWithStringLines>(TextWithStringLines{std::string(written), {}});
  }
  return relayout_python_expression(text, width, newline);
}

FormatResult<TextWithStringLines> format_parsed_expression(std::string_view text, const pp::ParsedPython& original,
                                                           uint64_t width, std::string_view newline,
                                                           std::optional<pp::PythonTokens>* candidate_tokens,
                                                           uint16_t read_units) {
  // Printed as "x(" + the text + ")" when it fits, which it does with the
  // wrapper's inner parentheses kept too.
  const std::string_view written = python_blank_trimmed(text);
  if (written.size() + 3 <= width && is_canonical_line(text, original.tokens, false)) {
    return TextWithStringLines{std::string(written), {}};
  }
  // A generator's own parentheses take the place of the wrapper's inner
  // pair, which the formatter keeps around any other expression: laid out
  // two columns narrower, it breaks where a list comprehension breaks and
  // its one-line form fits where that of a list would. (A loop clause's
  // wrapper is a generator of ours, narrowed by the clause's layout.)
  const auto* generator = original.expression()->body->as<vesk::python_ast::ExprGenerator>();
  const bool own_pair = generator != nullptr && generator->parenthesized && generator->range.start().to_size() > 0;
  const uint64_t formatter_width = own_pair && read_units != kLoopWrapperReadUnits && width > 2 ? width - 2 : width;
  return format_expression_through_formatter(text, original, formatter_width, newline, candidate_tokens, read_units);
}

FormatResult<TextWithStringLines> format_expression_through_formatter(
    std::string_view text, const pp::ParsedPython& original, uint64_t width, std::string_view newline,
    std::optional<pp::PythonTokens>* candidate_tokens_out, uint16_t read_units) {
  // 4-7. The wrapper module, formatted and printed.
  std::string wrapper = "x((";
  wrapper += newline;
  wrapper += text;
  wrapper += newline;
  wrapper += "))";
  wrapper += newline;
  std::string out;
  {
    pp::ParseResult module = pp::parse_python_source(wrapper, kWrapperOptions);
    if (!module.ok()) return invariant("Python expression wrapper failed to parse: ", module.error().display());
    const pp::ParsedPython& tree = module.value();
    const vesk::python_trivia::CommentRangesAndParentheses ranges =
        vesk::python_trivia::comment_ranges_from_tokens(tree.tokens);
    pf::PythonFormatContext context;
    context.source = tree.source;
    context.options = expression_options(width, newline);
    context.comments = pf::collect_node_comments(tree.syntax, tree.source, ranges);
    context.comment_ranges = &ranges;
    context.tokens = tree.tokens;
    pf::FormatModuleResult document = pf::format_python_module(std::move(context), tree.syntax);
    if (!document.ok()) return invariant("Python provider failed: ", document.error().to_string());
    vesk::formatter::PrintResult printed = pf::print_python_document(document.value());
    if (!printed.ok()) return invariant("Python provider failed: ", printed.error().to_string());
    out = std::move(printed.value().code);
  }

  // 8-10. The expression cut back out.
  const std::string suffix = ")" + std::string(newline);
  if (!out.starts_with("x(") || out.size() < 2 + suffix.size() || !out.ends_with(suffix)) {
    return invariant_error("Python expression provider changed its wrapper structure");
  }
  std::string normalized_storage;
  const std::string_view normalized = normalize_line_endings(out, normalized_storage);
  const std::string_view inner = normalized.substr(2, normalized.size() - 4);
  // The printed wrapper's string lines come from one lexer pass over it; a
  // wrapper whose expression is one line has none.
  std::vector<uint64_t> inner_string_lines;
  if (inner.find('\n') != std::string_view::npos) {
    const std::vector<uint64_t> wrapper_string_lines =
        string_line_starts(normalized, pp::lex_source(normalized, pp::Mode::Module).tokens);
    for (uint64_t line : wrapper_string_lines) {
      if (line > 2 && line - 2 < inner.size()) inner_string_lines.push_back(line - 2);
    }
  }
  TextWithStringLines dedented = dedent_code_lines(inner, inner_string_lines);
  const std::string_view t = trim_white_space(dedented.text);
  std::string candidate(t);
  // A candidate is parsed within what the template reads back, so one that
  // nests deeper (the formatter kept the wrapper's inner pair, or broke a
  // deep expression that already fills the budget) is refused as too deep
  // and the text stays as written. One with the original's tokens nests as
  // the original does.
  const pp::ParseOptions candidate_options = pp::ParseOptions::make(
      pp::Mode::Expression, 3, 10, static_cast<uint16_t>(pp::kExpressionOptions.nesting_budget() - read_units));
  // The candidate's proof: its tokens when they are the original's, else
  // its parse.
  std::optional<pp::PythonTokens> candidate_tokens;
  std::optional<pp::ParseResult> candidate_parse;
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    // Offsets inside t without its parentheses.
    const uint64_t shift = static_cast<uint64_t>(t.data() - dedented.text.data()) + 1;
    std::vector<uint64_t> t_string_lines;
    for (uint64_t line : dedented.string_lines) {
      if (line > shift && line - shift < t.size() - 2) t_string_lines.push_back(line - shift);
    }
    const TextWithStringLines bare = dedent_code_lines(t.substr(1, t.size() - 2), t_string_lines);
    const std::string s(trim_white_space(bare.text));
    if (s == python_blank_trimmed(text)) {
      candidate = s;  // the expression as written: its own parse below
    } else if (std::optional<pp::PythonTokens> same = tokens_if_same(text, original.tokens, s)) {
      candidate = s;  // it parses as the original does
      candidate_tokens = std::move(same);
    } else {
      pp::ParseResult unparenthesised = pp::parse_python_source(s, candidate_options);
      if (unparenthesised.ok() && !has_code_after_top_level_line_break(unparenthesised.value().tokens)) {
        candidate = s;
        candidate_parse.emplace(std::move(unparenthesised));
      }
    }
  }
  // 11-13. The candidate means the same, with the same comments. A
  // candidate that is the text as written, less blanks around it, is its
  // own proof: it has the same tokens, so the same tree and comments.
  const std::string_view written = python_blank_trimmed(text);
  const auto as_written = [&] {
    const uint64_t lead = static_cast<uint64_t>(written.data() - text.data());
    std::vector<uint64_t> string_lines;
    for (uint64_t line : string_line_starts(text, original.tokens)) {
      if (line >= lead && line - lead < written.size()) string_lines.push_back(line - lead);
    }
    return TextWithStringLines{std::string(written), std::move(string_lines)};
  };
  if (!candidate_tokens && !candidate_parse && candidate != written) {
    candidate_tokens = tokens_if_same(text, original.tokens, candidate);
    if (!candidate_tokens) {
      candidate_parse.emplace(pp::parse_python_source(candidate, candidate_options));
      if (!candidate_parse->ok() && candidate_parse->error().kind == pp::ParseErrorKind::TooDeeplyNested) {
        candidate = written;
      }
    }
  }
  if (candidate == written) return as_written();
  // A candidate with the original's tokens has its tree; any other is
  // compared.
  if (!candidate_tokens) {
    if (!candidate_parse->ok()) {
      return invariant("Python expression provider returned invalid syntax: ", candidate_parse->error().display());
    }
    const auto& original_expression = *original.expression()->body;
    const auto& candidate_expression = *candidate_parse->value().expression()->body;
    // Compared by value: the formatter joins `'' f'{x}'` into `f'{x}'` and
    // respells `0XAB...` as `0xAB...`.
    using vesk::python_ast::ComparableExpr;
    if (!ComparableExpr::eq(ComparableExpr::from_expr_by_value(original_expression),
                            ComparableExpr::from_expr_by_value(candidate_expression))) {
      return invariant_error("Python expression provider changed the expression syntax tree");
    }
    candidate_tokens = std::move(candidate_parse->value().tokens);
  }
  // A layout that moves a comment (the provider places the comments
  // between a name and its attribute, or among a comprehension's clauses,
  // by rules of its own) is not taken: the expression keeps its text.
  if (collect_expression_comments(text, original.tokens) != collect_expression_comments(candidate, *candidate_tokens)) {
    TextWithStringLines kept = as_written();
    kept.stays = true;
    return kept;
  }
  std::vector<uint64_t> string_lines = string_line_starts(candidate, *candidate_tokens);
  if (candidate_tokens_out != nullptr) *candidate_tokens_out = std::move(candidate_tokens);
  return TextWithStringLines{std::move(candidate), std::move(string_lines)};
}

}  // namespace zarvo::template_formatter
