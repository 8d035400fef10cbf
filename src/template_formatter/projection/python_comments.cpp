#include "template_formatter/projection/python_comments.hpp"

#include "python_ast/comparable_debug.hpp"
#include "python_formatter/comments/comment_text.hpp"
#include "python_parser/token_kind.hpp"

namespace zarvo::template_formatter {
namespace {

using vesk::python_parser::PythonToken;
using vesk::python_parser::PythonTokenKind;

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

std::vector<char> wrapping_parentheses(const vesk::python_parser::PythonTokens& tokens) {
  std::vector<char> wrapping(tokens.size(), 0);
  std::vector<size_t> significant;
  std::vector<size_t> match(tokens.size(), tokens.size());
  std::vector<size_t> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (skipped_around_comments(tokens[i].kind)) continue;
    significant.push_back(i);
    if (tokens[i].kind == PythonTokenKind::Lpar) {
      open.push_back(i);
    } else if (tokens[i].kind == PythonTokenKind::Rpar && !open.empty()) {
      match[open.back()] = i;
      open.pop_back();
    }
  }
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
      place.trailing = between.find_first_of("\r\n") == std::string_view::npos;
    }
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
