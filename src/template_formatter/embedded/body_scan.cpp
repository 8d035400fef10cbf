/*
 * Tells whether the body of an embedded script or style can be re-indented and set between other
 * lines without changing what it means, and does the re-indenting. The hazard scan decodes the
 * text to code points and walks it once with a CSS or JavaScript scanner, whose helpers return
 * either a hazard or the position to go on from; the first hazard ends the walk. The JavaScript
 * side carries a small state that tells a regular expression from a division. The remaining checks
 * work on raw bytes, and no function keeps state between calls, so a caller may use them in any
 * order.
 */
#include "template_formatter/embedded/body_scan.hpp"

#include <array>
#include <cstring>
#include <vector>

#include "formatter/text_width.hpp"
#include "html_transform/ascii.hpp"
#include "template_formatter/newline/newline.hpp"

namespace zarvo::template_formatter {

namespace {

bool is_indent(char c) { return c == ' ' || c == '\t'; }

// Breaks only at "\n", so other line endings have to be normalized first. Text with n breaks gives
// n + 1 lines, and empty text gives one empty line. The views point into `text`, which must
// outlive them.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// ---- the scanner ----------------------------------------------------------

using Chars = std::u32string;

bool is_css_break(char32_t c) { return c == '\n' || c == '\r'; }
// JavaScript also ends a line at U+2028 and U+2029. They are several bytes long in UTF-8, which is
// why the scanners run on decoded code points.
bool is_js_break(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }
bool is_js_blank(char32_t c) { return c == '\t' || c == '\f' || c == ' ' || is_js_break(c); }
bool is_quote(char32_t c) { return c == '"' || c == '\''; }
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_identifier_start(char32_t c) { return is_ascii_letter(c) || c == '_' || c == '$'; }
bool is_identifier_part(char32_t c) { return is_identifier_start(c) || is_ascii_digit(c); }

Chars decode(std::string_view text) {
  Chars chars;
  chars.reserve(text.size());
  size_t offset = 0;
  while (offset < text.size()) {
    const auto decoded = vesk::formatter::decode_char(text, offset);
    chars.push_back(decoded.code_point);
    offset += decoded.length;
  }
  return chars;
}

// Keywords after which a "/" opens a regular expression.
constexpr std::array<std::u32string_view, 10> kRegexKeywords = {
    U"in", U"new", U"case", U"else", U"void", U"throw", U"delete", U"return", U"typeof", U"instanceof",
};

// Characters after which an operand is expected. Closing brackets are absent because a value ends
// there: the slash in `(a) / b` is a division.
bool allows_regex_after(char32_t c) {
  switch (c) {
    case '!': case '%': case '&': case '(': case '*': case ',': case '/': case ':': case ';':
    case '=': case '?': case '[': case '^': case '{': case '|': case '~': case '+': case '-':
      return true;
    default:
      return false;
  }
}

// `next` means something only where `hazard` is false; a caller has to test `hazard` before it
// moves on.
struct ScanStep {
  bool hazard = false;
  size_t next = 0;
};

ScanStep hazard() { return {true, 0}; }
ScanStep resume(size_t next) { return {false, next}; }

// Whether a quote or backtick follows a division before the next line
// break. Both cursors only move forward, so a long line of divisions is
// read once.
class DivisionLookAhead {
 public:
  explicit DivisionLookAhead(const Chars& c) : c_(c) {}

  // Calls must come with rising positions, since a cursor still at or past `from` is reused as it
  // is. In `a / b / c`, a line break and then a quote, the first call puts the break at 9 and the
  // quote at 10 and returns false; the second, from 7, searches nothing. Where neither is found
  // both cursors equal the size, so the answer is false.
  bool quote_before_break(size_t division) {
    const size_t from = division + 1;
    if (next_quote_ < from) {
      next_quote_ = from;
      while (next_quote_ < c_.size() && !is_quote(c_[next_quote_]) && c_[next_quote_] != '`') ++next_quote_;
    }
    if (next_break_ < from) {
      next_break_ = from;
      while (next_break_ < c_.size() && !is_js_break(c_[next_break_])) ++next_break_;
    }
    return next_quote_ < next_break_;
  }

 private:
  const Chars& c_;
  size_t next_quote_ = 0;
  size_t next_break_ = 0;
};

// Starts on the opening quote. A line break inside the string is a hazard even after a backslash,
// because a continued string takes the next line's indentation into its value.
template <bool (*IsBreak)(char32_t)>
ScanStep scan_string(const Chars& c, size_t i) {
  const char32_t quote = c[i];
  size_t j = i + 1;
  while (j < c.size()) {
    const char32_t ch = c[j];
    if (IsBreak(ch)) return hazard();
    if (ch == '\\') {
      if (j + 1 < c.size() && IsBreak(c[j + 1])) return hazard();
      // Skips the escaped character so that `\"` does not close the string. This may step past the
      // end, which the loop condition catches.
      j += 2;
      continue;
    }
    if (ch == quote) return resume(j + 1);
    ++j;
  }
  return resume(c.size());  // still open at the end: no hazard
}

template <bool (*IsBreak)(char32_t)>
ScanStep scan_block_comment(const Chars& c, size_t i) {
  const size_t n = c.size();
  if (i + 3 >= n) return resume(std::min(n, i + 4));
  for (size_t j = i + 2; j <= n - 2; ++j) {
    if (IsBreak(c[j])) return hazard();
    if (c[j] == '*' && c[j + 1] == '/') return resume(j + 2);
  }
  return resume(n);
}

// Returns a position and reports no hazard. A slash inside a character class does not close the
// expression: in `/[/]/g` the slash at 2 is passed over, the one at 4 closes, the flag is read and
// 6 is returned.
size_t scan_regular_expression(const Chars& c, size_t i) {
  const size_t n = c.size();
  bool in_class = false;
  size_t j = i + 1;
  while (j < n) {
    const char32_t ch = c[j];
    if (ch == '\\') {
      j += 2;
      continue;
    }
    // An expression cannot span lines, so the scan stops on the break itself and leaves it for the
    // caller to read.
    if (is_js_break(ch)) return j;
    if (ch == '[') {
      in_class = true;
    } else if (ch == ']') {
      in_class = false;
    } else if (ch == '/' && !in_class) {
      ++j;
      while (j < n && is_ascii_letter(c[j])) ++j;
      return j;
    }
    ++j;
  }
  return n;
}

// The two flags of the JavaScript scanner and the token rules that
// the top level and substitutions share (identifiers, numbers, "++"/"--",
// other characters).
struct JsState {
  // Starts true because a slash at the very beginning can only open an expression, there being no
  // value to divide.
  bool regex_allowed = true;
  bool after_dot = false;

  // Rules for identifiers, numbers, doubled signs and single characters;
  // returns the next position.
  size_t token(const Chars& c, size_t i) {
    const char32_t ch = c[i];
    if (is_identifier_start(ch)) {
      size_t j = i + 1;
      while (j < c.size() && is_identifier_part(c[j])) ++j;
      // After a dot a word is a property name, even if it is spelled like a keyword: in `a.return
      // / 2` the slash divides, while in `return /2/` it opens a regular expression.
      if (after_dot) {
        regex_allowed = false;
      } else {
        const std::u32string_view word(c.data() + i, j - i);
        regex_allowed = false;
        for (auto keyword : kRegexKeywords) regex_allowed = regex_allowed || word == keyword;
      }
      after_dot = false;
      return j;
    }
    if (is_ascii_digit(ch)) {
      // Takes the dot and letters along, so `1.5`, `0xFF` and `10n` are one token each and the dot
      // inside a number does not set `after_dot`.
      size_t j = i + 1;
      while (j < c.size() && (is_identifier_part(c[j]) || c[j] == '.') && c[j] != '$') ++j;
      regex_allowed = after_dot = false;
      return j;
    }
    // Leaves `regex_allowed` as it was: in `a++ / b` it stays false from `a`. Read as two single
    // signs, the `+` would set it to true and the slash would open a regular expression.
    if ((ch == '+' || ch == '-') && i + 1 < c.size() && c[i + 1] == ch) {
      after_dot = false;
      return i + 2;
    }
    operator_character(ch);
    return i + 1;
  }

  void operator_character(char32_t ch) {
    regex_allowed = allows_regex_after(ch);
    if (ch == '.') {
      // "#" keeps the flag, so in `this.#in / 2` the word `in` still counts as a property name and
      // the slash as a division.
      after_dot = true;
    } else if (ch != '#') {
      after_dot = false;
    }
  }
};

ScanStep scan_template_literal(const Chars& c, size_t i, DivisionLookAhead& look);

// A substitution of a template literal, from the character after "${".
ScanStep scan_substitution(const Chars& c, size_t k, DivisionLookAhead& look) {
  const size_t n = c.size();
  size_t depth = 1;
  JsState state;
  while (true) {
    if (k >= n) return hazard();  // open substitution
    const char32_t ch = c[k];
    if (ch == '\t' || ch == '\f' || ch == ' ') {
      ++k;
    } else if (is_js_break(ch) || ch == '`') {
      return hazard();
    } else if (is_quote(ch)) {
      const ScanStep r = scan_string<is_js_break>(c, k);
      if (r.hazard) return r;
      k = r.next;
      state.regex_allowed = state.after_dot = false;
    } else if (ch == '/') {
      // A line comment could end only at a line break, which is itself a hazard in here.
      if (k + 1 < n && c[k + 1] == '/') return hazard();
      if (k + 1 < n && c[k + 1] == '*') {
        const ScanStep r = scan_block_comment<is_js_break>(c, k);
        if (r.hazard) return r;
        k = r.next;
      } else if (state.regex_allowed) {
        k = scan_regular_expression(c, k);
        state.regex_allowed = state.after_dot = false;
      } else {
        if (look.quote_before_break(k)) return hazard();
        state.operator_character(ch);
        ++k;
      }
    } else if (ch == '{') {
      ++depth;
      state.regex_allowed = true;
      state.after_dot = false;
      ++k;
    } else if (ch == '}') {
      --depth;
      if (depth == 0) return resume(k + 1);
      state.regex_allowed = state.after_dot = false;
      ++k;
    } else {
      k = state.token(c, k);
    }
  }
}

// Line breaks and indentation inside the literal are part of its value, so a break is a hazard
// both in its text and in its substitutions. A literal still open at the end is none, but an open
// substitution is.
ScanStep scan_template_literal(const Chars& c, size_t i, DivisionLookAhead& look) {
  const size_t n = c.size();
  size_t j = i + 1;
  while (j < n) {
    const char32_t ch = c[j];
    if (is_js_break(ch)) return hazard();
    if (ch == '\\') {
      if (j + 1 >= n) return resume(n);
      if (is_js_break(c[j + 1])) return hazard();
      j += 2;
    } else if (ch == '$' && j + 1 < n && c[j + 1] == '{') {
      const ScanStep r = scan_substitution(c, j + 2, look);
      if (r.hazard) return r;
      j = r.next;
    } else if (ch == '`') {
      return resume(j + 1);
    } else {
      ++j;
    }
  }
  return resume(n);
}

bool scan_javascript(const Chars& c) {
  const size_t n = c.size();
  DivisionLookAhead look(c);
  JsState state;
  size_t i = 0;
  while (i < n) {
    const char32_t ch = c[i];
    if (is_js_blank(ch)) {
      ++i;
    } else if (is_quote(ch) || ch == '`') {
      const ScanStep r = ch == '`' ? scan_template_literal(c, i, look) : scan_string<is_js_break>(c, i);
      if (r.hazard) return true;
      i = r.next;
      // A string or template literal is a value, so a slash after it divides.
      state.regex_allowed = state.after_dot = false;
    } else if (ch == '/' && i + 1 < n && c[i + 1] == '/') {
      // Stops before the break, which the next round reads as a blank. Both comment forms are
      // tested ahead of the regular expression, as otherwise `//` would be taken for one wherever
      // an operand may stand.
      i += 2;
      while (i < n && !is_js_break(c[i])) ++i;
    } else if (ch == '/' && i + 1 < n && c[i + 1] == '*') {
      const ScanStep r = scan_block_comment<is_js_break>(c, i);
      if (r.hazard) return true;
      i = r.next;
    } else if (ch == '/' && state.regex_allowed) {
      i = scan_regular_expression(c, i);
      state.regex_allowed = state.after_dot = false;
    } else if (ch == '/') {
      // The slash was judged by the token before it alone. If that were wrong, a quote later on
      // the line could belong to a regular expression instead of opening a string, and everything
      // after it would be misread; so it counts as a hazard.
      if (look.quote_before_break(i)) return true;
      state.operator_character(ch);
      ++i;
    } else {
      i = state.token(c, i);
    }
  }
  return false;
}

bool scan_css(const Chars& c) {
  const size_t n = c.size();
  size_t i = 0;
  while (i < n) {
    const char32_t ch = c[i];
    if (is_quote(ch)) {
      const ScanStep r = scan_string<is_css_break>(c, i);
      if (r.hazard) return true;
      i = r.next;
    } else if (ch == '/' && i + 1 < n && c[i + 1] == '*') {
      const ScanStep r = scan_block_comment<is_css_break>(c, i);
      if (r.hazard) return true;
      i = r.next;
    } else if (ch == '\\') {
      if (i + 1 < n && is_css_break(c[i + 1])) return true;
      // An escaped quote outside a string must not open one, so the character after the backslash
      // is skipped.
      i += 2;
    } else {
      ++i;
    }
  }
  return false;
}

// ---- script data states of a browser's tokenizer --------------------------

enum class ScriptState : uint8_t {
  Data,
  LessThan,
  EscapeStart,
  EscapeStartDash,
  // The escaped states lie inside `<!--`. The dashes just read are part of the state because `-->`
  // leads back to `Data`.
  Escaped,
  EscapedDash,
  EscapedDashDash,
  EscapedLessThan,
  DoubleEscapeStart,
  // Reached by a `<script` tag inside `<!--`; here `</script>` leads back to `Escaped` and does
  // not close the element.
  DoubleEscaped,
  DoubleEscapedDash,
  DoubleEscapedDashDash,
  DoubleEscapedLessThan,
  DoubleEscapeEnd,
};

bool is_tag_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_byte_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
using html_transform::ascii_lower;

}  // namespace

// Drops blank lines at both ends and takes the smallest indentation off the rest: lines indented
// by 4 and 6 come out at 0 and 2. A tab and a space count as one character each. It knows no
// syntax, so lines inside a multi-line literal would be shifted too; `scan_reframing_hazards`
// finds those.
std::string dedent_body(std::string_view text) {
  std::string storage;
  const std::string_view normalized = normalize_line_endings(text, storage);
  const std::vector<std::string_view> lines = split_lines(normalized);
  size_t first = 0;
  size_t last = lines.size();
  while (first < last && is_markup_space_only(lines[first])) ++first;
  while (last > first && is_markup_space_only(lines[last - 1])) --last;
  if (first == last) return {};
  size_t common = std::string_view::npos;
  for (size_t k = first; k < last; ++k) {
    // An empty line between two indented ones would otherwise bring `common` down to 0.
    if (is_markup_space_only(lines[k])) continue;
    size_t width = 0;
    while (width < lines[k].size() && is_indent(lines[k][width])) ++width;
    common = std::min(common, width);
  }
  std::string result;
  result.reserve(normalized.size());
  for (size_t k = first; k < last; ++k) {
    if (k != first) result += '\n';
    std::string_view line = lines[k];
    // Only a line passed over above can be shorter than `common`; it is kept as it is.
    if (line.size() >= common) line.remove_prefix(common);
    result += line;
  }
  return result;
}

// Handles two-byte delimiters only; one of another length is reported as not contained.
bool contains_delimiter(std::string_view delimiter, std::string_view text) {
  if (delimiter.size() != 2 || text.size() < 2) return false;
  // memchr for the first byte skips most of a long text at once.
  const char* data = text.data();
  size_t offset = 0;
  while (offset + 1 < text.size()) {
    // Leaves the last byte out of the search, so `data[offset + 1]` stays within the text.
    const void* found = std::memchr(data + offset, delimiter[0], text.size() - 1 - offset);
    if (found == nullptr) return false;
    offset = static_cast<size_t>(static_cast<const char*>(found) - data);
    if (data[offset + 1] == delimiter[1]) return true;
    // Moves on by one byte, not two, so that `{%` is found in `{{%`.
    ++offset;
  }
  return false;
}

// These marks count only as the very first bytes, so text put before them would take away their
// meaning. `@charset` is matched in either letter case.
bool has_position_sentinel(std::string_view text, EmbeddedLanguage language) {
  if (text.starts_with("\xEF\xBB\xBF")) return true;
  if (language == EmbeddedLanguage::Css) {
    constexpr std::string_view charset = "@charset";
    if (text.size() < charset.size()) return false;
    for (size_t k = 0; k < charset.size(); ++k) {
      if (ascii_lower(text[k]) != charset[k]) return false;
    }
    return true;
  }
  if (language == EmbeddedLanguage::JavaScript) return text.starts_with("#!");
  return false;
}

// Any language other than CSS is scanned as JavaScript. True means that a line break stands where
// it must not be touched, or that the scanner cannot be sure how the text reads.
bool scan_reframing_hazards(std::string_view text, EmbeddedLanguage language) {
  const Chars chars = decode(text);
  return language == EmbeddedLanguage::Css ? scan_css(chars) : scan_javascript(chars);
}

// Whether a browser, having read `text` as a script, would take the next `</script>` for content.
// After `<!--<script>` the state is `DoubleEscaped` and the result true; a further `</script>`
// leads back to `Escaped` and makes it false.
bool ends_double_escaped(std::string_view text) {
  using S = ScriptState;
  S state = S::Data;
  std::string name;  // the temporary buffer of a tag name after "<"
  size_t k = 0;
  while (k < text.size()) {
    const char c = text[k];
    // False has the same character read again in the new state. Each such state then consumes it,
    // so the loop always advances.
    bool consumed = true;
    switch (state) {
      case S::Data:
        if (c == '<') state = S::LessThan;
        break;
      case S::LessThan:
        if (c == '!') {
          state = S::EscapeStart;
        } else {
          // In `<<!--` the second `<` is read again as data and can still open the escape.
          state = S::Data;
          consumed = c == '/';  // an end tag other than the element's own stays data
        }
        break;
      case S::EscapeStart:
        if (c == '-') {
          state = S::EscapeStartDash;
        } else {
          state = S::Data;
          consumed = false;
        }
        break;
      case S::EscapeStartDash:
        if (c == '-') {
          // The opening dashes already count as closing ones, so `<!-->` is back in `Data` at
          // once.
          state = S::EscapedDashDash;
        } else {
          state = S::Data;
          consumed = false;
        }
        break;
      case S::Escaped:
      case S::EscapedDash:
      case S::EscapedDashDash:
        if (c == '-') {
          state = state == S::Escaped ? S::EscapedDash : S::EscapedDashDash;
        } else if (c == '<') {
          state = S::EscapedLessThan;
        } else if (c == '>' && state == S::EscapedDashDash) {
          state = S::Data;
        } else {
          state = S::Escaped;
        }
        break;
      case S::EscapedLessThan:
        if (is_byte_letter(c)) {
          name.clear();
          state = S::DoubleEscapeStart;
          consumed = false;
        } else {
          state = S::Escaped;
          consumed = c == '/';
        }
        break;
      case S::DoubleEscapeStart:
      case S::DoubleEscapeEnd:
        if (is_tag_space(c) || c == '/' || c == '>') {
          const bool script = name == "script";
          if (state == S::DoubleEscapeStart) {
            state = script ? S::DoubleEscaped : S::Escaped;
          } else {
            state = script ? S::Escaped : S::DoubleEscaped;
          }
        } else if (is_byte_letter(c)) {
          // Once the name turns into "-", letters added later cannot make it equal "script", and
          // the buffer never passes eight bytes.
          if (name.size() < 8) name += ascii_lower(c);
          else name = "-";  // longer than any name compared
        } else {
          state = state == S::DoubleEscapeStart ? S::Escaped : S::DoubleEscaped;
          consumed = false;
        }
        break;
      case S::DoubleEscaped:
      case S::DoubleEscapedDash:
      case S::DoubleEscapedDashDash:
        if (c == '-') {
          state = state == S::DoubleEscaped ? S::DoubleEscapedDash : S::DoubleEscapedDashDash;
        } else if (c == '<') {
          state = S::DoubleEscapedLessThan;
        } else if (c == '>' && state == S::DoubleEscapedDashDash) {
          state = S::Data;
        } else {
          state = S::DoubleEscaped;
        }
        break;
      case S::DoubleEscapedLessThan:
        if (c == '/') {
          name.clear();
          state = S::DoubleEscapeEnd;
        } else {
          state = S::DoubleEscaped;
          consumed = false;
        }
        break;
    }
    if (consumed) ++k;
  }
  // An unfinished `</script` still counts as double escaped, since a following `<` leads back to
  // `DoubleEscaped`. An unfinished `<script` does not, as the same `<` leads back to `Escaped`.
  switch (state) {
    case S::DoubleEscaped:
    case S::DoubleEscapedDash:
    case S::DoubleEscapedDashDash:
    case S::DoubleEscapedLessThan:
    case S::DoubleEscapeEnd:
      return true;
    default:
      return false;
  }
}

}  // namespace zarvo::template_formatter
