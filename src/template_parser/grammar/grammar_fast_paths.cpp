// Fast bodies: rule bodies replaced by scans with the results of matching
// them rule by rule.
//
// Why each is exact:
//   - Inside an atomic rule nothing records and nothing is tracked, and the
//     lookaheads of `( ! L ANY )*` with literals L touch no state; so such a
//     body is a forward search for the first L (closing-literal cache), and
//     `text`, names and unquoted values are byte loops over their stop
//     characters. Every stop character is ASCII, never inside a multi-byte
//     character, so a byte loop stops where stepping by characters would.
//   - The end-tag lookahead of raw and container content fails at once,
//     touching nothing (the end tag rule runs in atomic mode, and its name
//     rule too), wherever the text does not continue with "</" and the tag
//     name; the scans run the real lookahead only where it does.
//   - Skipping a scan already made (the caches) skips rule invocations whose
//     tracking lies inside an atomic rule, or at or behind the attempt
//     position that the earlier scan set, with ids already listed there; the
//     invocations around the skipped stretch are still made and tracked.
// Plain mode uses none of this.
#include "support/internal_failure.hpp"
#include "template_parser/grammar/grammar_matcher.hpp"
#include "template_parser/grammar/utf8_chars.hpp"

namespace zarvo::template_parser::detail {
namespace {

using R = TemplateRule;

bool is_ascii_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Byte sets of the stop characters of the name and value runs; "{" stops a
// run only before "#".
struct StopSet {
  bool bytes[256] = {};
  constexpr explicit StopSet(std::string_view stops) {
    for (char c : stops) bytes[static_cast<unsigned char>(c)] = true;
  }
  bool operator[](char c) const { return bytes[static_cast<unsigned char>(c)]; }
};

constexpr StopSet kTagNameStops(" \t\n\r/>{");
constexpr StopSet kAttributeNameStops(" \t\n\r=/><{");
constexpr StopSet kUnquotedValueStops(" \t\n\r\"'=<>{");

}  // namespace

bool GrammarMatcher::fast_body(TemplateRule rule, bool& handled) {
  handled = true;
  switch (rule) {
    case R::template_element:
      return fast_template_element();
    case R::html_raw:
      return fast_raw();
    case R::html_text_container:
      return fast_text_container();
    case R::html_tag:
      return fast_tag();
    case R::python_expr:
      return fast_python_expr();
    case R::html_raw_start_tag:
    case R::html_raw_end_tag:
    case R::html_start_tag:
    case R::html_end_tag:
    case R::html_self_closing_tag:
      return fast_tag_body(rule);
    case R::spacing:
      return fast_spacing();
    case R::spacing_with_whitespace:
      return fast_spacing_with_whitespace();
    case R::html_attribute_value:
      return fast_attribute_value();
    case R::text:
      return fast_text();
    case R::html_tag_name:
    case R::html_meta_attribute_name:
    case R::html_attribute_name:
    case R::unquoted_value:
      return fast_name_run(rule);
    case R::template_comment:
      return fast_delimited("{#", ClosingLiteral::TemplateCommentEnd, "#}", true);
    case R::template_comment_content:
      return fast_content_until(ClosingLiteral::TemplateCommentEnd);
    case R::html_comment_content:
      return fast_content_until(ClosingLiteral::CommentEnd);
    case R::html_directive:
      return fast_delimited("<!", ClosingLiteral::Gt, ">", true);
    case R::html_processing_instruction:
      return fast_delimited("<?", ClosingLiteral::Gt, ">", true);
    case R::directive_content:
    case R::processing_instruction_content:
      return fast_content_until(ClosingLiteral::Gt);
    case R::double_quoted_value:
      return fast_delimited("\"", ClosingLiteral::DoubleQuote, "\"", true);
    case R::single_quoted_value:
      return fast_delimited("'", ClosingLiteral::SingleQuote, "'", true);
    case R::python_comment:
      return fast_delimited("#", ClosingLiteral::PythonCommentStop, "", false);
    case R::python_str_triple_double:
      return fast_delimited("\"\"\"", ClosingLiteral::TripleDouble, "\"\"\"", true);
    case R::python_str_triple_single:
      return fast_delimited("'''", ClosingLiteral::TripleSingle, "'''", true);
    case R::python_str_double:
      return fast_python_string('"');
    case R::python_str_single:
      return fast_python_string('\'');
    case R::html_raw_content:
      return fast_raw_content();
    default:
      break;
  }
  const size_t index = rule_index(rule);
  if (index >= rule_index(R::html_script) && index <= rule_index(R::html_title_tag_name)) {
    const size_t kind = (index - rule_index(R::html_script)) / 6;
    const Container& c = containers_[kind];
    if (rule == c.container) return fast_container(c, kind);
    if (rule == c.content) return fast_container_content(c, kind);
    if (rule == c.text) return fast_container_text(c, kind);
    if (rule == c.start_tag || rule == c.end_tag) return fast_tag_body(rule);
  }
  handled = false;
  return false;
}

// The nine alternatives of an element, where the first byte already decides
// that an alternative fails on its opening literal: such an alternative is
// only tracked (for html_raw that is its start tag, which stands for it).
bool GrammarMatcher::fast_template_element() {
  const uint32_t at = pos_;
  if (at >= size_) return match(element_choice_);
  const char c = text_[at];
  if (c == '<') {
    const char next = at + 1 < size_ ? text_[at + 1] : '\0';
    if (next == '!') {
      if (invoke(R::html_comment) || invoke(R::html_directive)) return true;
    } else {
      fail_untried(R::html_comment, at);
      fail_untried(R::html_directive, at);
    }
    if (next == '?') {
      if (invoke(R::html_processing_instruction)) return true;
    } else {
      fail_untried(R::html_processing_instruction, at);
    }
    // html_raw and html_text_container fail on their tag names one byte
    // further unless one follows; their own tracking is then a no-op.
    if (starts_with(at + 1, "c-raw")) {
      if (invoke(R::html_raw)) return true;
    } else {
      fail_untried(R::html_raw_tag_name, at + 1);
    }
    bool container_name = false;
    for (const Container& k : containers_) container_name = container_name || starts_with_folded(at + 1, k.tag_name);
    if (container_name) {
      if (invoke(R::html_text_container)) return true;
    } else {
      for (const Container& k : containers_) fail_untried(k.tag_name_rule, at + 1);
    }
    if (aborted_) return false;
    if (invoke(R::html_tag)) return true;
    if (aborted_) return false;
    fail_untried(R::template_expression, at);
    fail_untried(R::template_comment, at);
    return invoke(R::text);
  }
  // What the markup alternatives and (before anything but "{") the two
  // template alternatives track when they fail on their first literal.
  static constexpr TemplateRule kUntried[] = {R::html_comment,       R::html_directive,
                                              R::html_processing_instruction, R::html_raw_start_tag,
                                              R::html_text_container, R::html_tag,
                                              R::template_expression, R::template_comment};
  if (c != '{') {
    fail_untried(kUntried, at);
    return invoke(R::text);
  }
  fail_untried(std::span(kUntried).first(6), at);
  return invoke(R::template_expression) || invoke(R::template_comment) || invoke(R::text);
}

// html_raw_start_tag html_raw_content html_raw_end_tag, where a text that
// does not continue with "<c-raw" fails on the start tag's "<" or on its
// name (whose tracking, one byte further, makes the start tag's own a no-op).
bool GrammarMatcher::fast_raw() {
  const uint32_t at = pos_;
  if (!starts_with(at, "<")) {
    fail_untried(R::html_raw_start_tag, at);
    return false;
  }
  if (!starts_with(at + 1, "c-raw")) {
    fail_untried(R::html_raw_tag_name, at + 1);
    return false;
  }
  return match(g_.definition(R::html_raw));
}

// html_script | html_style | html_textarea | html_title, trying a container
// only where its tag name follows the "<".
bool GrammarMatcher::fast_text_container() {
  const uint32_t at = pos_;
  if (!starts_with(at, "<")) {
    for (const Container& c : containers_) fail_untried(c.start_tag, at);
    return false;
  }
  for (const Container& c : containers_) {
    if (!starts_with_folded(at + 1, c.tag_name)) {
      fail_untried(c.tag_name_rule, at + 1);
      continue;
    }
    if (invoke(c.container)) return true;
    if (aborted_) return false;
  }
  return false;
}

// html_start_tag | html_end_tag | html_self_closing_tag: after "<" the
// start and self-closing tags need a letter, the end tag needs "/".
bool GrammarMatcher::fast_tag() {
  const uint32_t at = pos_;
  if (!starts_with(at, "<")) {
    fail_untried(R::html_start_tag, at);
    fail_untried(R::html_end_tag, at);
    fail_untried(R::html_self_closing_tag, at);
    return false;
  }
  const bool letter = at + 1 < size_ && is_ascii_alpha(text_[at + 1]);
  if (letter) {
    if (invoke(R::html_start_tag)) return true;
  } else {
    fail_untried(R::html_tag_name, at + 1);
  }
  if (aborted_) return false;
  if (starts_with(at + 1, "/")) {
    if (invoke(R::html_end_tag)) return true;
  } else {
    fail_untried(R::html_end_tag, at);
  }
  if (letter) return invoke(R::html_self_closing_tag);
  fail_untried(R::html_tag_name, at + 1);
  return false;
}

// ( python_comment | ... | python_other_char )*, deciding by the character
// which alternatives can get past their first literal. A run of characters
// that can begin no comment, string or brace group becomes python_other_char
// pairs directly: at each of them the five atomic alternatives before it
// fail on their first literal, and that tracking at a position is
// superseded by the same tracking one character further, so it is done
// once, at the last character of the run.
bool GrammarMatcher::fast_python_expr() {
  static constexpr TemplateRule kOpeners[] = {R::python_comment, R::python_str_triple_double,
                                              R::python_str_triple_single, R::python_str_double,
                                              R::python_str_single};
  const bool record = lookahead_ == Lookahead::None && atomicity_ != Atomicity::Atomic;
  const auto other_char = [&](uint32_t at, uint32_t next) {
    if (record) {
      const auto open = static_cast<uint32_t>(entries_.size());
      entries_.push_back({at, open + 1, R::python_other_char, false});
      entries_.push_back({next, open, R::python_other_char, true});
    }
  };
  while (!aborted_) {
    uint32_t at = pos_;
    uint32_t last = at;
    while (at < size_) {
      const char c = text_[at];
      if (c == '#' || c == '"' || c == '\'' || c == '{' || c == '}') break;
      last = at;
      at += static_cast<uint32_t>(char_length(text_, at));
      other_char(last, at);
    }
    if (at != pos_) {
      fail_untried(kOpeners, last);
      steps_ += at - pos_;
      pos_ = at;
    }
    if (at >= size_) {
      fail_untried(kOpeners, at);
      fail_untried(R::python_other_char, at);
      break;
    }
    const char c = text_[at];
    if (c == '#') {
      invoke(R::python_comment);  // runs to a line break, "}}" or the end: never fails
      continue;
    }
    if (c == '"' || c == '\'') {
      const bool is_double = c == '"';
      fail_untried(R::python_comment, at);
      if (is_double && starts_with(at, "\"\"\"")) {
        if (invoke(R::python_str_triple_double)) continue;
      } else {
        fail_untried(R::python_str_triple_double, at);
      }
      if (!is_double && starts_with(at, "'''")) {
        if (invoke(R::python_str_triple_single)) continue;
      } else {
        fail_untried(R::python_str_triple_single, at);
      }
      if (is_double) {
        if (invoke(R::python_str_double)) continue;
      } else {
        fail_untried(R::python_str_double, at);
        if (invoke(R::python_str_single)) continue;
      }
      if (is_double) fail_untried(R::python_str_single, at);
      pos_ = at + 1;
      other_char(at, pos_);
      continue;
    }
    fail_untried(kOpeners, at);
    if (c == '{' && invoke(R::python_nested_curly)) continue;
    if (aborted_) break;
    fail_untried(R::python_other_char, at);  // "{" or "}"
    break;
  }
  return !aborted_;
}

// open name ( spacing_with_whitespace html_attribute )* spacing* close: the
// body of every start, end and self-closing tag, matched as the sequence
// would be.
bool GrammarMatcher::fast_tag_body(TemplateRule rule) {
  const ExprNode& body = g_.node(g_.definition(rule));
  const std::string_view open = g_.literal(g_.node(g_.child(body, 0)));
  const TemplateRule name = g_.node(g_.child(body, 1)).rule;
  const uint32_t start = pos_;
  const size_t mark = entries_.size();
  if (!starts_with(start, open)) return false;
  pos_ += static_cast<uint32_t>(open.size());
  if (!invoke(name)) {
    pos_ = start;
    return false;
  }
  while (true) {
    const uint32_t before = pos_;
    const size_t before_mark = entries_.size();
    if (!invoke(R::spacing_with_whitespace)) break;
    if (!invoke(R::html_attribute)) {
      pos_ = before;
      entries_.resize(before_mark);
      break;
    }
  }
  while (invoke(R::spacing)) {
  }
  bool closed = !aborted_;
  for (size_t i = 4; closed && i < body.count; ++i) {
    const std::string_view close = g_.literal(g_.node(g_.child(body, i)));
    closed = starts_with(pos_, close);
    if (closed) pos_ += static_cast<uint32_t>(close.size());
  }
  if (closed) return true;
  pos_ = start;
  entries_.resize(mark);
  return false;
}

// template_comment*, where a comment cannot begin without "{#".
void GrammarMatcher::fast_comments() {
  while (true) {
    if (!starts_with(pos_, "{#")) {
      fail_untried(R::template_comment, pos_);
      return;
    }
    if (!invoke(R::template_comment)) return;
  }
}

// WHITESPACE | template_comment
bool GrammarMatcher::fast_spacing() {
  if (pos_ < size_ && is_whitespace(text_[pos_])) {
    pos_ += 1;
    return true;
  }
  if (starts_with(pos_, "{#")) return invoke(R::template_comment);
  fail_untried(R::template_comment, pos_);
  return false;
}

// ( template_comment* WHITESPACE template_comment* )+
bool GrammarMatcher::fast_spacing_with_whitespace() {
  bool any = false;
  while (true) {
    const uint32_t start = pos_;
    const size_t mark = entries_.size();
    fast_comments();
    if (pos_ >= size_ || !is_whitespace(text_[pos_])) {
      pos_ = start;
      entries_.resize(mark);
      return any;
    }
    pos_ += 1;
    fast_comments();
    any = true;
  }
}

// WHITESPACE* "=" WHITESPACE* ( double_quoted_value | single_quoted_value |
// unquoted_value ); the silent whitespace tracks nothing.
bool GrammarMatcher::fast_attribute_value() {
  const uint32_t start = pos_;
  uint32_t x = start;
  while (x < size_ && is_whitespace(text_[x])) ++x;
  if (x >= size_ || text_[x] != '=') return false;
  ++x;
  while (x < size_ && is_whitespace(text_[x])) ++x;
  steps_ += x - start;
  pos_ = x;
  if (invoke(R::double_quoted_value) || invoke(R::single_quoted_value) || invoke(R::unquoted_value)) return true;
  pos_ = start;
  return false;
}

// ( ! ( "<" ( ASCII_ALPHA | "/" | "!" | "?" ) ) ! "{{" ! "{#" ANY )+
bool GrammarMatcher::fast_text() {
  const uint32_t start = pos_;
  uint32_t x = start;
  for (; x < size_; ++x) {
    const char c = text_[x];
    if (c != '<' && c != '{') continue;
    if (x + 1 == size_) continue;
    const char next = text_[x + 1];
    if (c == '<' ? (is_ascii_alpha(next) || next == '/' || next == '!' || next == '?') : (next == '{' || next == '#')) {
      break;
    }
  }
  steps_ += x - start;
  if (x == start) return false;
  pos_ = x;
  return true;
}

// html_tag_name: ASCII_ALPHA, then anything up to whitespace, "/", ">", "{#".
// html_meta_attribute_name: "#c-", then anything up to whitespace, "=", "/",
// ">", "<", "{#"; html_attribute_name: one or more of the same.
// unquoted_value: one or more up to whitespace, quotes, "=", "<", ">", "{#".
bool GrammarMatcher::fast_name_run(TemplateRule rule) {
  const uint32_t start = pos_;
  uint32_t x = start;
  const StopSet* stops = &kAttributeNameStops;
  bool need_one = true;
  if (rule == R::html_tag_name) {
    if (x >= size_ || !is_ascii_alpha(text_[x])) return false;
    x += 1;
    stops = &kTagNameStops;
    need_one = false;
  } else if (rule == R::html_meta_attribute_name) {
    if (!starts_with(x, "#c-")) return false;
    x += 3;
    need_one = false;
  } else if (rule == R::unquoted_value) {
    stops = &kUnquotedValueStops;
  }
  for (; x < size_; ++x) {
    const char c = text_[x];
    if ((*stops)[c] && (c != '{' || (x + 1 < size_ && text_[x + 1] == '#'))) break;
  }
  steps_ += x - start;
  if (need_one && x == start) return false;
  pos_ = x;
  return true;
}

// open ( ! closing ANY )* close: the body of comments, directives, quoted
// values and Python comments and triple-quoted strings. A closing literal
// that is not `required` (the Python comment's stops) may be missing.
bool GrammarMatcher::fast_delimited(std::string_view open, ClosingLiteral closing, std::string_view close,
                                    bool required) {
  if (!starts_with(pos_, open)) return false;
  const uint32_t found = closing_.find(closing, pos_ + static_cast<uint32_t>(open.size()), steps_);
  if (found == size_) {
    if (required) return false;
    pos_ = size_;
    return true;
  }
  pos_ = found + static_cast<uint32_t>(close.size());
  return true;
}

// ( ! closing ANY )*
bool GrammarMatcher::fast_content_until(ClosingLiteral closing) {
  pos_ = closing_.find(closing, pos_, steps_);
  return true;
}

// quote ( python_esc | ! quote ANY )* quote. A failed scan marks the offsets
// where it began an item; a later scan that begins an item at a marked
// offset would go on exactly as the failed one did, so it fails there.
bool GrammarMatcher::fast_python_string(char quote) {
  if (pos_ >= size_ || text_[pos_] != quote) return false;
  const auto kind = quote == '"' ? StringScanMarks::kDouble : StringScanMarks::kSingle;
  const auto item_length = [&](uint32_t at) -> uint32_t {
    if (text_[at] == '\\' && at + 1 < size_) return 1 + static_cast<uint32_t>(char_length(text_, at + 1));
    return static_cast<uint32_t>(char_length(text_, at));
  };
  const uint32_t first = pos_ + 1;
  uint32_t x = first;
  while (x < size_ && !string_marks_.marked(kind, x) && text_[x] != quote) x += item_length(x);
  steps_ += x - pos_;
  if (x < size_ && !string_marks_.marked(kind, x)) {
    pos_ = x + 1;
    return true;
  }
  for (uint32_t y = first; y < x; y += item_length(y)) string_marks_.mark(kind, y);
  string_marks_.mark(kind, x);
  steps_ += x - pos_;
  return false;
}

// ( ! html_raw_end_tag ANY )*: the real lookahead runs only where "</c-raw"
// begins. A scan that found no complete end tag up to the end of the text
// answers every later scan from at or after its start.
bool GrammarMatcher::fast_raw_content() {
  const uint32_t start = pos_;
  if (start >= raw_without_end_from_) {
    ++steps_;
    pos_ = size_;
    return true;
  }
  static constexpr std::string_view kEndTagStart = "</c-raw";
  uint32_t x = start;
  bool found = false;
  while (x < size_) {
    const size_t at = text_.find(kEndTagStart, x);
    steps_ += (at == std::string_view::npos ? size_ : at) - x + 1;
    if (at == std::string_view::npos) {
      x = size_;
      break;
    }
    x = static_cast<uint32_t>(at);
    pos_ = x;
    const bool content_goes_on = match(raw_lookahead_);
    if (aborted_) return false;
    if (!content_goes_on) {
      found = true;
      break;
    }
    x += 1;  // ANY over the "<"
  }
  pos_ = x;
  if (!found) raw_without_end_from_ = std::min(raw_without_end_from_, start);
  return true;
}

// start_tag content end_tag. When the end tag fails, the text runs that the
// content walked are remembered with the offset where the content ended.
bool GrammarMatcher::fast_container(const Container& c, size_t kind) {
  const uint32_t start = pos_;
  const size_t mark = entries_.size();
  if (!invoke(c.start_tag)) return false;
  pending_runs_.clear();
  if (invoke(c.content)) {
    const uint32_t content_end = pos_;
    if (invoke(c.end_tag)) return true;
    if (!aborted_) {
      for (const PendingRun& run : pending_runs_) container_runs_[kind].add(run.start, run.end, content_end);
    }
  }
  pos_ = start;
  entries_.resize(mark);
  return false;
}

// ( template_expression | template_comment | text )*. After a text run that
// a failed scan of the same kind walked (or that ends where one ended), the
// loop would repeat that scan: it goes straight to where that one ended.
bool GrammarMatcher::fast_container_content(const Container& c, size_t kind) {
  while (true) {
    if (invoke(R::template_expression) || invoke(R::template_comment)) continue;
    if (aborted_) return false;
    const uint32_t run_start = pos_;
    run_from_cache_ = false;
    if (!invoke(c.text)) break;
    if (run_from_cache_) {
      pos_ = cached_content_end_;
      break;
    }
    pending_runs_.push_back({run_start, pos_});
    if (auto walked = container_runs_[kind].ending_at(pos_)) {
      ++steps_;
      pos_ = walked->content_end;
      break;
    }
  }
  return !aborted_;
}

// ( ! ( end_tag | "{{" | "{#" ) ANY )+
bool GrammarMatcher::fast_container_text(const Container& c, size_t kind) {
  const uint32_t start = pos_;
  if (auto walked = container_runs_[kind].containing(start)) {
    ++steps_;
    pos_ = walked->end;
    run_from_cache_ = true;
    cached_content_end_ = walked->content_end;
    return true;
  }
  uint32_t x = start;
  for (; x < size_; ++x) {
    const char ch = text_[x];
    if (ch == '{') {
      if (x + 1 < size_ && (text_[x + 1] == '{' || text_[x + 1] == '#')) break;
    } else if (ch == '<' && starts_with(x + 1, "/") && starts_with_folded(x + 2, c.tag_name)) {
      pos_ = x;
      const bool text_goes_on = match(c.text_lookahead);
      if (aborted_) return false;
      if (!text_goes_on) break;
    }
  }
  steps_ += x - start;
  pos_ = x;
  return x > start;
}

}  // namespace zarvo::template_parser::detail
