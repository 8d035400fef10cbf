/*
 * Works out where a comment token stands among the tokens of an expression and writes that place
 * as text. wrapping_parentheses() goes first, over the whole token list; its marks, one per token,
 * are handed to python_comment_place(), which scans backward and forward from the comment for
 * tokens that count as neighbours. project_python_comment() then joins the result into one string.
 * The marks must come from the same token list the comment index refers to, because both scans
 * index them by token position.
 */
#include "template_formatter/projection/python_comments.hpp"

#include "python_ast/comparable_debug.hpp"
#include "python_formatter/comments/comment_text.hpp"
#include "python_parser/token_kind.hpp"
#include "template_formatter/newline/newline.hpp"

namespace zarvo::template_formatter {
namespace {

using vesk::python_parser::PythonToken;
using vesk::python_parser::PythonTokenKind;

// Comments belong to this set themselves, so two comments in a row get the same neighbours. With
// EndOfFile in it too, a comment at the very end has no `after`.
bool skipped_around_comments(PythonTokenKind kind) {
  switch (kind) {
    case PythonTokenKind::Comment:
    case PythonTokenKind::Newline:
    case PythonTokenKind::NonLogicalNewline:
    case PythonTokenKind::Indent:
    case PythonTokenKind::Dedent:
    case PythonTokenKind::EndOfFile:
      return true;
    default:
      return false;
  }
}

bool is_literal(PythonTokenKind kind) {
  switch (kind) {
    case PythonTokenKind::Int:
    case PythonTokenKind::Float:
    case PythonTokenKind::Complex:
    case PythonTokenKind::String:
    case PythonTokenKind::FStringStart:
    case PythonTokenKind::FStringMiddle:
    case PythonTokenKind::FStringEnd:
    case PythonTokenKind::TStringStart:
    case PythonTokenKind::TStringMiddle:
    case PythonTokenKind::TStringEnd:
      return true;
    default:
      return false;
  }
}

bool is_neighbour(PythonTokenKind kind) { return !skipped_around_comments(kind) && kind != PythonTokenKind::Comma; }

std::string token_text(std::string_view text, const PythonToken& token) {
  const auto start = token.range.start().to_size();
  return std::string(text.substr(start, token.range.end().to_size() - start));
}

// A literal gives its kind name alone; any other token adds a colon and its source text, so
// renaming a neighbouring variable changes the result while respelling a number does not.
std::string neighbour_text(std::string_view text, const PythonToken& token) {
  std::string out(vesk::python_parser::token_kind_name(token.kind));
  if (!is_literal(token.kind)) {
    out += ':';
    out += token_text(text, token);
  }
  return out;
}

void write_optional(std::string& out, const std::optional<std::string>& text) {
  if (!text) {
    out += "None";
    return;
  }
  out += "Some(";
  vesk::python_ast::debug_comparable_text(*text, out);
  out += ')';
}

}  // namespace

// Whether a `(` after this token calls it rather than opening a group.
bool is_callee_end(PythonTokenKind kind) {
  // These tokens can end an operand. In `f(x)` the name before the parenthesis makes it a call; in
  // `-(x)` the minus is not listed, so the parenthesis opens a group.
  switch (kind) {
    case PythonTokenKind::Name:
    case PythonTokenKind::Int:
    case PythonTokenKind::Float:
    case PythonTokenKind::Complex:
    case PythonTokenKind::String:
    case PythonTokenKind::FStringEnd:
    case PythonTokenKind::TStringEnd:
    case PythonTokenKind::Rpar:
    case PythonTokenKind::Rsqb:
    case PythonTokenKind::Rbrace:
    case PythonTokenKind::None:
    case PythonTokenKind::True:
    case PythonTokenKind::False:
    case PythonTokenKind::Ellipsis:
      return true;
    default:
      return false;
  }
}

std::vector<char> wrapping_parentheses(const vesk::python_parser::PythonTokens& tokens) {
  std::vector<char> wrapping(tokens.size(), 0);
  std::vector<size_t> significant;
  // The token count stands for "no match", since no real index can equal it.
  std::vector<size_t> match(tokens.size(), tokens.size());
  // Open brackets; a `(` is a group until a comma, `for` or `async` at its
  // own level shows a tuple or a generator.
  struct Open {
    size_t index;
    bool group;
  };
  std::vector<Open> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const PythonTokenKind kind = tokens[i].kind;
    if (skipped_around_comments(kind)) continue;
    // This flag and the next describe the previous significant token, so both must be computed
    // before `i` is pushed.
    const bool after_callee = !significant.empty() && is_callee_end(tokens[significant.back()].kind);
    const bool empty = !significant.empty() && tokens[significant.back()].kind == PythonTokenKind::Lpar;
    significant.push_back(i);
    switch (kind) {
      case PythonTokenKind::Lpar: open.push_back({i, !after_callee}); break;
      case PythonTokenKind::Lsqb:
      case PythonTokenKind::Lbrace: open.push_back({i, false}); break;
      case PythonTokenKind::Comma:
      case PythonTokenKind::For:
      case PythonTokenKind::Async:
        // Only the innermost open bracket loses its group status: in `(f(a, b))` the comma belongs
        // to the call, and the outer pair still counts as a group.
        if (!open.empty()) open.back().group = false;
        break;
      case PythonTokenKind::Rpar:
      case PythonTokenKind::Rsqb:
      case PythonTokenKind::Rbrace:
        if (open.empty()) break;
        if (kind == PythonTokenKind::Rpar && tokens[open.back().index].kind == PythonTokenKind::Lpar) {
          match[open.back().index] = i;
          // `empty` keeps `()` from being marked here, as it is an empty tuple and not a group.
          if (open.back().group && !empty) wrapping[open.back().index] = wrapping[i] = 1;
        }
        open.pop_back();
        break;
      default: break;
    }
  }
  // Peels pairs that enclose the whole expression, whatever they hold. For `((a, b))` it marks the
  // outer pair, then the tuple's own pair, and stops at `a`. For `(a) + (b)` the first parenthesis
  // closes before the last token, so it stops at once and the marks stay those of the loop above.
  // The condition keeps at least two tokens in hand, which also covers an empty list.
  for (size_t first = 0, last = significant.size(); first + 1 < last; ++first, --last) {
    const size_t opening = significant[first];
    const size_t closing = significant[last - 1];
    if (tokens[opening].kind != PythonTokenKind::Lpar || match[opening] != closing) break;
    wrapping[opening] = 1;
    wrapping[closing] = 1;
  }
  return wrapping;
}

PythonCommentPlace python_comment_place(std::string_view text, const vesk::python_parser::PythonTokens& tokens,
                                        size_t index, const std::vector<char>& wrapping) {
  PythonCommentPlace place;
  const size_t comment_start = tokens[index].range.start().to_size();
  std::string_view body = text.substr(comment_start, tokens[index].range.end().to_size() - comment_start);
  if (body.starts_with('#')) body.remove_prefix(1);
  place.body = std::string(vesk::python_formatter::trim_end_unicode_white_space(
      vesk::python_formatter::trim_start_unicode_white_space(body)));
  // Makes sure that only the first non-trivia token met going backward decides `trailing`. If
  // there is none, `trailing` stays false and `before` stays empty.
  bool measured = false;
  for (size_t i = index; i-- > 0;) {
    if (skipped_around_comments(tokens[i].kind)) continue;
    // Whether the comment trails its line is read at the nearest token,
    // commas and wrapping parentheses included: a broken `(a, b)  # c`
    // keeps the comment after its `)`, behind a comma added on the line
    // before.
    if (!measured) {
      measured = true;
      const size_t end = tokens[i].range.end().to_size();
      const std::string_view between = text.substr(end, comment_start - end);
      place.trailing = !has_line_break(between);
    }
    // Comes after the measurement on purpose: when `(a, b)  # c` is the whole expression, the `)`
    // makes the comment trailing, but the neighbour recorded is `b`.
    if (wrapping[i]) continue;
    if (is_neighbour(tokens[i].kind)) {
      place.before = neighbour_text(text, tokens[i]);
      break;
    }
  }
  for (size_t i = index + 1; i < tokens.size(); ++i) {
    if (is_neighbour(tokens[i].kind) && !wrapping[i]) {
      place.after = neighbour_text(text, tokens[i]);
      break;
    }
  }
  return place;
}

// A comment "# c" with no tokens around it gives c|None|false|None.
std::string project_python_comment(const PythonCommentPlace& place) {
  std::string out = place.body;
  out += '|';
  write_optional(out, place.before);
  out += '|';
  out += place.trailing ? "true" : "false";
  out += '|';
  write_optional(out, place.after);
  return out;
}

}  // namespace zarvo::template_formatter
