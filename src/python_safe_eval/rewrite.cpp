// The entry points: wrapping, the mapped parse, the rewrite and its outputs.
//
// The user text is parsed inside "(\n" + text + "\n)" so that a multi-line
// expression is one parenthesised expression. Every offset that leaves this
// file is moved back by the two wrapper bytes (never below 0) and every line
// by one; columns need no change, since the user's first line starts a line
// of the wrapped text. Comments are the parser's comment tokens, so a `#`
// inside any string (f-string fields with nested quotes included) is never
// taken for one. A text that holds no expression (only White_Space and
// comments) is refused with a parse error over the whole text, since wrapped
// it would read as an empty tuple.
#include <algorithm>
#include <charconv>
#include <optional>

#include "python_codegen/generator.hpp"
#include "python_parser/python_parse.hpp"
#include "python_safe_eval/safe_eval.hpp"
#include "python_safe_eval/interpolated.hpp"
#include "python_safe_eval/transformer.hpp"
#include "support/text_excerpt.hpp"
#include "support/white_space.hpp"

namespace zarvo::python_safe_eval {

namespace ast = vesk::python_ast;
namespace parser = vesk::python_parser;
using vesk::TextRange;
using vesk::TextSize;

namespace {

constexpr std::string_view kWrapPrefix = "(\n";
constexpr std::string_view kWrapSuffix = "\n)";
constexpr uint32_t kWrapPrefixLen = kWrappedTextPrefix;
static_assert(kWrapPrefix.size() == kWrapPrefixLen);

uint32_t unwrap_offset(uint32_t offset, uint32_t prefix) { return offset > prefix ? offset - prefix : 0; }

// Adds to a caller's work tally, when it keeps one (growth tests do).
void count(uint64_t* steps, uint64_t n) {
  if (steps != nullptr) *steps += n;
}

// A run of decimal digits as a number; 0 when it does not fit 64 bits.
uint64_t parse_unsigned(std::string_view digits) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

size_t digit_run(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end - at;
}

bool is_char_boundary(std::string_view text, size_t offset) {
  return offset >= text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

struct Position {
  uint32_t offset;
  uint32_t line;
  uint32_t column;
};

// Wrapped-text offsets as user-text positions, asked in ascending order: a
// cursor walks the wrapped text once, so mapping every name of a long line
// costs one pass, not one count from the line's start per name. Lines end
// at "\n", "\r" and "\r\n" (once), as the line index counts them; columns
// count characters from the line's start. The wrapped text's line 1 is the
// prefix's "(", so a line loses one and the prefix is the user's line 1.
class PositionCursor {
 public:
  PositionCursor(std::string_view wrapped, uint64_t* steps) : wrapped_(wrapped), steps_(steps) {}

  Position at(uint32_t offset) {
    zarvo::support::check_invariant(offset <= wrapped_.size() && offset >= at_,
                                    "offsets are mapped in ascending order within the text");
    zarvo::support::check_invariant(is_char_boundary(wrapped_, offset), "offset is not on a character boundary");
    count(steps_, offset - at_);
    for (; at_ < offset; ++at_) {
      const auto byte = static_cast<unsigned char>(wrapped_[at_]);
      if (byte == '\n' || (byte == '\r' && (at_ + 1 == wrapped_.size() || wrapped_[at_ + 1] != '\n'))) {
        ++line_;
        column_ = 1;
      } else if ((byte & 0xC0) != 0x80) {
        ++column_;
      }
    }
    return Position{unwrap_offset(offset, kWrapPrefixLen), line_ > 1 ? line_ - 1 : 1, column_};
  }

 private:
  std::string_view wrapped_;
  uint64_t* steps_;
  uint32_t at_ = 0;
  uint32_t line_ = 1;
  uint32_t column_ = 1;
};

std::vector<NameUse> name_uses(std::vector<NameRecord> records, std::string_view wrapped, uint64_t* steps) {
  // The walk records names almost always in text order already; a stable
  // sort would still take a scratch buffer. Sorted first, the positions are
  // mapped in one forward pass.
  const auto by_start = [](const NameRecord& a, const NameRecord& b) { return a.range.start() < b.range.start(); };
  if (!std::is_sorted(records.begin(), records.end(), by_start)) {
    std::stable_sort(records.begin(), records.end(), by_start);
  }
  std::vector<NameUse> uses;
  uses.reserve(records.size());
  count(steps, records.size());
  PositionCursor positions(wrapped, steps);
  for (const NameRecord& record : records) {
    const uint32_t start = record.range.start().raw;
    const uint32_t end = record.range.end().raw;
    const std::string_view text = start < end && end <= wrapped.size() ? wrapped.substr(start, end - start)
                                                                       : record.name;
    const Position at = positions.at(start);
    uses.push_back(NameUse{std::string(text), at.offset, unwrap_offset(end, kWrapPrefixLen), at.line, at.column});
  }
  return uses;
}

std::vector<SafeEvalComment> comments_of(const parser::PythonTokens& tokens, std::string_view wrapped,
                                         uint64_t* steps) {
  std::vector<SafeEvalComment> comments;
  // A comment token holds a `#`: a text without one needs no token scan.
  if (wrapped.find('#') == std::string_view::npos) return comments;
  count(steps, tokens.size());
  PositionCursor positions(wrapped, steps);
  for (const parser::PythonToken& token : tokens) {
    if (token.kind != parser::PythonTokenKind::Comment) continue;
    const uint32_t start = token.range.start().raw;
    const uint32_t end = token.range.end().raw;
    const Position hash = positions.at(start);
    const Position body = positions.at(start + 1);
    SafeEvalComment comment;
    comment.text = std::string(wrapped.substr(start, end - start));
    comment.start = hash.offset;
    comment.end = unwrap_offset(end, kWrapPrefixLen);
    comment.line = hash.line;
    comment.column = hash.column;
    comment.body = comment.text.substr(1);
    comment.body_start = body.offset;
    comment.body_end = comment.end;
    comment.body_line = body.line;
    comment.body_column = body.column;
    comments.push_back(std::move(comment));
  }
  return comments;
}

}  // namespace

bool is_sandbox_name(std::string_view name) {
  return std::find(kSandboxNames.begin(), kSandboxNames.end(), name) != kSandboxNames.end();
}

std::string map_parse_error_message(std::string_view display, std::string_view user_text, uint32_t prefix_length) {
  constexpr std::string_view kByteRange = "byte range ";
  std::string out = "Parse error: ";
  size_t copied = 0;
  size_t search = 0;
  while (true) {
    const size_t found = display.find(kByteRange, search);
    if (found == std::string_view::npos) break;
    // byte range (\d+)\.\.(\d+)
    const size_t first = found + kByteRange.size();
    const size_t first_len = digit_run(display, first);
    const size_t dots = first + first_len;
    const size_t second = dots + 2;
    const size_t second_len = second <= display.size() ? digit_run(display, second) : 0;
    if (first_len == 0 || display.substr(dots, 2) != ".." || second_len == 0) {
      search = found + 1;
      continue;
    }
    const uint64_t a = parse_unsigned(display.substr(first, first_len));
    const uint64_t b = parse_unsigned(display.substr(second, second_len));
    // Within the caller's text: the wrapper's suffix is no part of it.
    const uint64_t e = std::min<uint64_t>(b > prefix_length ? b - prefix_length : 0, user_text.size());
    const uint64_t s = std::min<uint64_t>(a > prefix_length ? a - prefix_length : 0, e);
    out.append(display.substr(copied, found - copied));
    out += "byte range ";
    out += std::to_string(s);
    out += "..";
    out += std::to_string(e);
    if (s < e && e <= user_text.size() && is_char_boundary(user_text, s) && is_char_boundary(user_text, e)) {
      out += ": '";
      support::append_excerpt(out, user_text.substr(s, e - s));
      out += '\'';
    }
    copied = search = second + second_len;
  }
  out.append(display.substr(copied));
  // What the parser's own texts quote besides (a repeated keyword's name),
  // bounded as every message is.
  return support::excerpt(out, support::kMessageBounds);
}

namespace {

// The `)` that closes the wrapper's opening parenthesis before the
// wrapper's own last byte does: text such as `a) + (b` would otherwise parse
// as the joined text, the user's `)` and `(` pairing with the wrapper's. A
// parse that succeeded has its parentheses balanced, so the one that brings
// the depth back to zero first is the match of the wrapper's.
std::optional<TextRange> stray_closing_parenthesis(const parser::ParsedPython& parse) {
  const parser::PythonTokens& tokens = parse.tokens;
  if (tokens.empty() || tokens.front().kind != parser::PythonTokenKind::Lpar) return std::nullopt;
  size_t depth = 0;
  for (const parser::PythonToken& token : tokens) {
    if (token.kind == parser::PythonTokenKind::Lpar) {
      ++depth;
    } else if (token.kind == parser::PythonTokenKind::Rpar && --depth == 0) {
      if (token.range.end().raw == parse.source.size()) return std::nullopt;
      return token.range;
    }
  }
  return std::nullopt;
}

SafeEvalResult<parser::ParsedPython> mapped_result(parser::ParseResult parsed, std::string_view user_text,
                                                   uint32_t prefix_length) {
  if (!parsed.ok()) {
    return SafeEvalResult<parser::ParsedPython>::failure(
        map_parse_error_message(parsed.error().display(), user_text, prefix_length));
  }
  if (const std::optional<TextRange> stray = stray_closing_parenthesis(parsed.value())) {
    return SafeEvalResult<parser::ParsedPython>::failure(map_parse_error_message(
        "Unmatched ')' at byte range " + std::to_string(stray->start().raw) + ".." + std::to_string(stray->end().raw),
        user_text, prefix_length));
  }
  return std::move(parsed.value());
}

}  // namespace

SafeEvalResult<parser::ParsedPython> parse_expression_mapped(std::string_view wrapped, std::string_view user_text,
                                                             uint32_t prefix_length) {
  return mapped_result(parser::parse_python_expression(wrapped), user_text, prefix_length);
}

SafeEvalResult<parser::ParsedPython> parse_expression_mapped(const parser::SourcePieces& pieces) {
  return mapped_result(parser::parse_python_expression(pieces), pieces.text,
                       static_cast<uint32_t>(pieces.prefix.size()));
}

namespace {

// The parsed and rewritten expression, before any output is derived.
struct Rewritten {
  std::string_view wrapped;  // the parse's copy of the wrapped text
  parser::ParsedPython parse;
  ast::PythonExpr* expr = nullptr;
  std::vector<NameRecord> used;
  std::vector<NameRecord> assigned;
  size_t written_bytes = 0;  // about the source the rewrite adds
};

// Whether `text` holds nothing but White_Space and `#` comments (a comment
// runs to "\n" or "\r"): wrapped, it would read as an empty tuple.
bool holds_no_expression(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    if (const size_t space = zarvo::support::white_space_length_at(text, at)) {
      at += space;
    } else if (text[at] == '#') {
      while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
    } else {
      return false;
    }
  }
  return true;
}

// The refusal of an empty text, in the form of a parse error over the whole
// text.
std::string empty_expression_message(std::string_view text) {
  return map_parse_error_message(
      "Expected an expression, found an empty expression (only whitespace and comments) at byte range 0.." +
          std::to_string(text.size()),
      text, 0);
}

// The wrapper's own parentheses read as an empty tuple: the text between
// them held no expression (a line continuation alone, say).
bool is_wrapper_tuple(const ast::PythonExpr& expr) {
  const auto* tuple = expr.as<ast::ExprTuple>();
  return tuple != nullptr && tuple->elts.empty() && expr.range().start().raw == 0;
}

// Parses the wrapped text and rewrites the expression in place (or, with
// `rewrite` false, only checks it): no caller reads the tree as parsed, so
// it is never copied. With `written_out` the tree is only written out as
// source afterwards (see NodeFactory).
SafeEvalResult<Rewritten> parse_and_rewrite(std::string_view text, bool rewrite, bool written_out, uint64_t* steps) {
  if (holds_no_expression(text)) return SafeEvalResult<Rewritten>::failure(empty_expression_message(text));
  auto parsed = parse_expression_mapped(parser::SourcePieces{kWrapPrefix, text, kWrapSuffix});
  if (!parsed.ok()) return SafeEvalResult<Rewritten>::failure(parsed.error());
  parser::ParsedPython& parse = parsed.value();
  count(steps, parse.tokens.size());
  const ast::ModExpression* module = parse.expression();
  zarvo::support::check_invariant(module != nullptr && module->body != nullptr,
                                  "safe-eval: an expression parse gave no expression");

  ast::PythonExpr* expr = module->body;
  if (is_wrapper_tuple(*expr)) return SafeEvalResult<Rewritten>::failure(empty_expression_message(text));
  // Only comments come from the tokens; a tree written out drops them.
  if (written_out) parser::PythonTokens().swap(parse.tokens);
  SafeEvalTransformer transformer(*parse.arena, kWrapPrefixLen, rewrite, written_out,
                                  static_cast<uint32_t>(text.size()));
  transformer.visit_expr(*expr);
  count(steps, parse.arena->bytes_allocated());
  if (transformer.error().has_value()) {
    return SafeEvalResult<Rewritten>::failure(*transformer.error(), transformer.error_range());
  }
  const std::string_view wrapped = parse.source;
  return Rewritten{wrapped, std::move(parse), expr, transformer.take_used(), transformer.take_assigned(),
                   transformer.written_bytes()};
}

SafeEvalResult<SafeEvalOutput> safe_expression_output(std::string_view text, bool rewrite, uint64_t* steps) {
  auto rewritten = parse_and_rewrite(text, rewrite, false, steps);
  if (!rewritten.ok()) return SafeEvalResult<SafeEvalOutput>::failure(rewritten.error(), rewritten.error_range());
  Rewritten& done = rewritten.value();
  SafeEvalOutput output;
  output.used = name_uses(std::move(done.used), done.wrapped, steps);
  output.assigned = name_uses(std::move(done.assigned), done.wrapped, steps);
  output.comments = comments_of(done.parse.tokens, done.wrapped, steps);
  output.arena = std::move(done.parse.arena);
  output.expr = done.expr;
  return output;
}

}  // namespace

SafeEvalResult<SafeEvalOutput> rewrite_safe_expression(std::string_view text) {
  return safe_expression_output(text, true, nullptr);
}

SafeEvalResult<SafeEvalOutput> check_safe_expression(std::string_view text, uint64_t* steps) {
  return safe_expression_output(text, false, steps);
}

std::optional<std::string> loop_clause_refusal(ast::Arena& arena, ast::PythonExpr& generator, uint32_t wrap_prefix_len,
                                               uint32_t clause_length) {
  SafeEvalTransformer transformer(arena, wrap_prefix_len, false, false, clause_length);
  transformer.check_as_loop_clause();
  transformer.visit_expr(generator);
  return transformer.error();
}

SafeEvalResult<std::vector<NameSpan>> check_safe_subexpression(ast::Arena& arena, ast::PythonExpr& expr,
                                                               std::string_view source) {
  const uint32_t start = expr.range().start().raw;
  const uint32_t end = expr.range().end().raw;
  zarvo::support::check_invariant(start <= end && end <= source.size(),
                                  "safe-eval: a subexpression lies outside its source");
  const std::string_view text = source.substr(start, end - start);
  SafeEvalTransformer transformer(arena, start, false, false, end - start);
  transformer.visit_expr(expr);
  if (transformer.error().has_value()) {
    auto alone = check_safe_expression(text);
    if (!alone.ok()) return SafeEvalResult<std::vector<NameSpan>>::failure(alone.error(), alone.error_range());
    std::vector<NameSpan> names;
    names.reserve(alone.value().used.size());
    for (NameUse& use : alone.value().used) names.push_back(NameSpan{std::move(use.text), use.start, use.end});
    return names;
  }
  std::vector<NameSpan> names;
  names.reserve(transformer.used().size());
  for (const NameRecord& record : transformer.used()) {
    const uint32_t name_start = record.range.start().raw;
    const uint32_t name_end = record.range.end().raw;
    const std::string_view written = name_start < name_end && name_end <= source.size()
                                         ? source.substr(name_start, name_end - name_start)
                                         : record.name;
    names.push_back(NameSpan{std::string(written), unwrap_offset(name_start, start), unwrap_offset(name_end, start)});
  }
  const auto by_start = [](const NameSpan& a, const NameSpan& b) { return a.start < b.start; };
  if (!std::is_sorted(names.begin(), names.end(), by_start)) std::stable_sort(names.begin(), names.end(), by_start);
  return names;
}

namespace {

// Writes a rewritten expression as `eval` takes it: the generator writes a
// top-level tuple bare, which with a starred element is no expression
// ("a, *b"), so such a tuple gets parentheses.
void write_rewritten(const ast::PythonExpr& expr, std::string& source, const vesk::python_codegen::ExprSource* names) {
  const auto* tuple = expr.as<ast::ExprTuple>();
  const bool wrap = tuple != nullptr && std::any_of(tuple->elts.begin(), tuple->elts.end(), [](const ast::PythonExpr& e) {
                      return e.is<ast::ExprStarred>();
                    });
  if (wrap) source += '(';
  vesk::python_codegen::generate_expr(expr, source, names);
  if (wrap) source += ')';
}

}  // namespace

std::string rewritten_source(const ast::PythonExpr& expr) {
  std::string source;
  write_rewritten(expr, source, nullptr);
  return source;
}

SafeEvalResult<std::string> safe_eval_source(std::string_view text, uint64_t* steps) {
  auto rewritten = parse_and_rewrite(text, true, true, steps);
  if (!rewritten.ok()) return SafeEvalResult<std::string>::failure(rewritten.error(), rewritten.error_range());
  std::string source;
  // The text plus what the rewrite adds (every name and replaced node
  // becomes a call with `context`, `source` and its range): room for that
  // up front spares the string its doublings, each of which would hold the
  // old and the new copy at once.
  source.reserve(64 + text.size() + text.size() / 8 + rewritten.value().written_bytes);
  // Free names were left marked and plain f-strings and t-strings deferred;
  // they are written as their sandbox calls.
  const NodeFactory nodes(*rewritten.value().parse.arena, kWrapPrefixLen, true, static_cast<uint32_t>(text.size()));
  const WrittenOutSource written_out(nodes);
  write_rewritten(*rewritten.value().expr, source, &written_out);
  count(steps, source.size());
  return source;
}

}  // namespace zarvo::python_safe_eval
