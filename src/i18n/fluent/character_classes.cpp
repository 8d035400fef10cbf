/*
 * Checks whole strings against the forms of Fluent names, literals and text elements. Each
 * function scans its view without allocating and returns false as soon as a byte breaks the form;
 * a string that stops short of a complete form is refused too. An empty view passes only as the
 * body of a string literal.
 */
#include "i18n/fluent/character_classes.hpp"

namespace zarvo::i18n::fluent {

bool is_identifier(std::string_view text) {
  if (text.empty() || !is_letter(text[0])) return false;
  for (char c : text) {
    if (!is_identifier_char(c)) return false;
  }
  return true;
}

bool is_callee(std::string_view text) {
  if (text.empty() || !(text[0] >= 'A' && text[0] <= 'Z')) return false;
  for (char c : text) {
    if (!is_callee_char(c)) return false;
  }
  return true;
}

bool is_number_literal(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const size_t digits = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i == digits) return false;
  if (i == text.size()) return true;
  if (text[i] != '.') return false;
  // Steps over the dot, so the last test demands a digit after it: "1.5" passes, "1." fails.
  const size_t fraction = ++i;
  while (i < text.size() && is_digit(text[i])) ++i;
  return i > fraction && i == text.size();
}

bool is_string_literal_body(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) return false;
    if (c != '\\') {
      ++i;
      continue;
    }
    const char e = i + 1 < text.size() ? text[i + 1] : '\0';
    if (e == '\\' || e == '"') {
      i += 2;
      continue;
    }
    const size_t hex = e == 'u' ? 4 : e == 'U' ? 6 : 0;
    // The zero test comes first because it also covers a backslash as the last byte; past it e
    // exists, so the subtraction cannot wrap below zero.
    if (hex == 0 || text.size() - i - 2 < hex) return false;
    for (size_t k = 0; k < hex; ++k) {
      if (!is_hex(text[i + 2 + k])) return false;
    }
    i += 2 + hex;
  }
  return true;
}

bool is_text_element(std::string_view text, bool line_head, bool last) {
  if (text.empty()) return false;
  size_t body = text.size();
  // Leaves out the one permitted final line end: "ab\r\n" has a body of 2, and a line end inside
  // the body is refused.
  if (text.back() == '\n') body -= (body >= 2 && text[body - 2] == '\r') ? 2 : 1;
  for (size_t i = 0; i < body; ++i) {
    const char c = text[i];
    if (c == '{' || c == '}' || c == '\n' || (c == '\r' && i + 1 < body && text[i + 1] == '\n')) return false;
  }
  if (line_head) {
    size_t first = 0;
    while (first < text.size() && text[first] == ' ') ++first;
    if (first < body && (text[first] == '[' || text[first] == '*' || text[first] == '.')) return false;
  }
  if (last) {
    const char end = text.back();
    if (end == ' ' || end == '\n' || end == '\r') return false;
  }
  return true;
}

}  // namespace zarvo::i18n::fluent
