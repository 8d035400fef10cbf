// Fast bodies, part one: the dispatch, and the rules whose alternatives the
// next byte or two already decide.
//
// Most alternatives of an element, a tag or an expression item fail on
// their first literal. Such a failure records nothing and tracks only the
// rule itself (`fail_untried`); a rule whose only tracked inner rule failed
// that way is represented by it, and one tried at an offset behind the
// attempt position tracks nothing. So where the byte decides, these bodies
// make the tracking calls the alternatives would make and invoke only the
// alternatives that can get further. Tag bodies, spacing and attribute
// values are their sequences spelled out, with the same recording and
// cut-back. The scans are in grammar_scans.cpp; plain mode uses neither.
#include <array>
#include <string_view>

#include "html_transform/ascii.hpp"
#include "template_parser/grammar/grammar_matcher.hpp"
#include "template_parser/grammar/template_rule.hpp"
#include "template_parser/grammar/utf8_chars.hpp"

namespace zarvo::template_parser::detail {
namespace {

using R = TemplateRule;

using html_transform::is_ascii_alpha;
bool is_whitespace(char c) { return is_template_space(c); }

// Where a run of python_other_char stops: a comment, a string or a brace.
constexpr auto kExpressionStops = [] {
  std::array<bool, 256> stops{};
  for (char c : std::string_view("#\"'{}")) stops[static_cast<unsigned char>(c)] = true;
  return stops;
}();
bool is_expression_stop(char c) { return kExpressionStops[static_cast<unsigned char>(c)]; }

}  // namespace

bool GrammarMatcher::fast_body(TemplateRule rule, bool& handled) {
  handled = true;
  // The element-level shortcuts list what the alternatives track in compound
  // mode outside lookaheads, the only place where these rules are invoked.
  const bool element_level = atomicity_ == Atomicity::Compound && lookahead_ == Lookahead::None;
  switch (rule) {
    case R::template_:
      return fast_template();
    case R::template_element:
      if (element_level) return fast_template_element();
      break;
    case R::html_raw:
      if (element_level) return fast_raw();
      break;
    case R::html_text_container:
      if (element_level) return fast_text_container();
      break;
    case R::html_tag:
      if (element_level) return fast_tag();
      break;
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
    case R::html_attribute:
      return fast_attribute();
    case R::html_attribute_value:
      return fast_attribute_value();
    case R::template_expression:
      return fast_template_expression();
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
    case R::fill_data_pattern:
      if (lookahead_ == Lookahead::None && fast_fill_data_pattern()) return true;
      break;
    default:
      break;
  }
  const size_t index = rule_index(rule);
  if (index >= rule_index(R::html_script) && index <= rule_index(R::html_noframes_tag_name)) {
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

// template_element* EOI
bool GrammarMatcher::fast_template() {
  while (invoke_fast(R::template_element, [&] { return fast_template_element(); })) {
  }
  return !aborted_ && invoke(R::EOI);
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
    // The container names begin with "s", "t", "x", "i" or "n": only those
    // with the letter that follows are compared.
    const char first = static_cast<char>((at + 1 < size_ ? text_[at + 1] : '\0') | 0x20);
    bool container_name = false;
    if (first == 's' || first == 't' || first == 'x' || first == 'i' || first == 'n') {
      for (const Container& k : containers_) {
        if (k.tag_name.front() == first && starts_with_folded(at + 1, k.tag_name)) {
          container_name = true;
          break;
        }
      }
    }
    if (container_name) {
      if (invoke(R::html_text_container)) return true;
    } else {
      fail_untried(container_tag_names_, at + 1);
    }
    if (aborted_) return false;
    if (invoke_fast(R::html_tag, [&] { return fast_tag(); })) return true;
    if (aborted_) return false;
    fail_untried(R::template_expression, at);
    fail_untried(R::template_comment, at);
    return invoke_text();
  }
  // What the markup alternatives and (before anything but "{") the two
  // template alternatives track when they fail on their first literal.
  static constexpr TemplateRule kUntried[] = {R::html_comment,       R::html_directive,
                                              R::html_processing_instruction, R::html_raw_start_tag,
                                              R::html_text_container, R::html_tag,
                                              R::template_expression, R::template_comment};
  if (c != '{') {
    fail_untried(kUntried, at);
    return invoke_text();
  }
  fail_untried(std::span(kUntried).first(6), at);
  return invoke_fast(R::template_expression, [&] { return fast_template_expression(); }) ||
         invoke_template_comment() || invoke_text();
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

// html_script | html_style | ... | html_noframes, trying a container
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
    if (invoke_fast(R::html_start_tag, [&] { return fast_tag_body(R::html_start_tag); })) return true;
  } else {
    fail_untried(R::html_tag_name, at + 1);
  }
  if (aborted_) return false;
  if (starts_with(at + 1, "/")) {
    if (invoke_fast(R::html_end_tag, [&] { return fast_tag_body(R::html_end_tag); })) return true;
  } else {
    fail_untried(R::html_end_tag, at);
  }
  if (letter) return invoke_fast(R::html_self_closing_tag, [&] { return fast_tag_body(R::html_self_closing_tag); });
  fail_untried(R::html_tag_name, at + 1);
  return false;
}

// "{{" WHITESPACE* python_expr WHITESPACE* "}}"; the silent whitespace
// tracks nothing.
bool GrammarMatcher::fast_template_expression() {
  const uint32_t start = pos_;
  const size_t mark = entries_.size();
  if (!starts_with(start, "{{")) return false;
  pos_ += 2;
  while (pos_ < size_ && is_whitespace(text_[pos_])) ++pos_;
  // python_expr records its own pair and nothing inside it.
  const auto expression = [&] {
    const bool caller_recording = recording_;
    recording_ = false;
    const bool ok = fast_python_expr();
    recording_ = caller_recording;
    return ok;
  };
  if (invoke_fast(R::python_expr, expression)) {
    while (pos_ < size_ && is_whitespace(text_[pos_])) ++pos_;
    if (starts_with(pos_, "}}")) {
      pos_ += 2;
      return true;
    }
  }
  pos_ = start;
  entries_.resize(mark);
  return false;
}

// ( python_comment | ... | python_other_char )*, deciding by the character
// which alternatives can get past their first literal. Nothing inside an
// expression records (see `recording_`), so a run of characters that can
// begin no comment, string or brace group is stepped over at once: at each
// of them the five atomic alternatives before python_other_char fail on
// their first literal, and that tracking at a position is superseded by the
// same tracking one character further, so it is done once, at the last
// character of the run.
bool GrammarMatcher::fast_python_expr() {
  static constexpr TemplateRule kOpeners[] = {R::python_comment, R::python_str_triple_double,
                                              R::python_str_triple_single, R::python_str_double,
                                              R::python_str_single};
  while (!aborted_) {
    uint32_t at = pos_;
    uint32_t last = at;
    if (tracking_) {
      while (at < size_) {
        const char c = text_[at];
        if (is_expression_stop(c)) break;
        last = at;
        at += static_cast<uint32_t>(char_length(text_, at));
      }
    } else {
      // The stops are ASCII, never inside a character: bytes will do, and
      // nothing needs the run's last character.
      while (at < size_ && !is_expression_stop(text_[at])) ++at;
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
  if (!(name == R::html_tag_name ? invoke_name_run(name) : invoke(name))) {
    pos_ = start;
    return false;
  }
  while (true) {
    const uint32_t before = pos_;
    const size_t before_mark = entries_.size();
    // spacing_with_whitespace begins with white space or a comment's "{#";
    // a run of white space that no "{#" follows is all of it, and no pair.
    const bool untracked = !tracking_ && lookahead_ == Lookahead::None;
    if (untracked && (pos_ >= size_ || (!is_whitespace(text_[pos_]) && text_[pos_] != '{'))) break;
    uint32_t run_end = pos_;
    while (run_end < size_ && is_whitespace(text_[run_end])) ++run_end;
    if (untracked && run_end > pos_ && !starts_with(run_end, "{#")) {
      steps_ += run_end - pos_ + 1;
      pos_ = run_end;
    } else if (!invoke_fast(R::spacing_with_whitespace, [&] { return fast_spacing_with_whitespace(); })) {
      break;
    }
    if (!invoke_fast(R::html_attribute, [&] { return fast_attribute(); })) {
      pos_ = before;
      entries_.resize(before_mark);
      break;
    }
  }
  while (true) {
    // Outside lookaheads, in a pass that tracks nothing, plain white space
    // is a spacing that records no pair (one step), and a byte that is
    // neither white space nor the "{" of a comment ends the spacing.
    if (!tracking_ && lookahead_ == Lookahead::None) {
      if (pos_ < size_ && is_whitespace(text_[pos_])) {
        ++steps_;
        ++pos_;
        continue;
      }
      if (pos_ >= size_ || text_[pos_] != '{') break;
    }
    if (!invoke(R::spacing)) break;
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
    if (!invoke_template_comment()) return;
  }
}

// WHITESPACE | template_comment
bool GrammarMatcher::fast_spacing() {
  if (pos_ < size_ && is_whitespace(text_[pos_])) {
    pos_ += 1;
    return true;
  }
  if (starts_with(pos_, "{#")) return invoke_template_comment();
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

// ( html_meta_attribute_name | html_attribute_name ) html_attribute_value?
bool GrammarMatcher::fast_attribute() {
  const uint32_t at = pos_;
  if (starts_with(at, "#c-")) {
    if (!invoke_name_run(R::html_meta_attribute_name) && !invoke_name_run(R::html_attribute_name)) return false;
  } else {
    fail_untried(R::html_meta_attribute_name, at);
    if (!invoke_name_run(R::html_attribute_name)) return false;
  }
  invoke_fast(R::html_attribute_value, [&] { return fast_attribute_value(); });
  return true;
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
  if (invoke_double_quoted_value() || invoke_single_quoted_value() || invoke_name_run(R::unquoted_value)) {
    return true;
  }
  pos_ = start;
  return false;
}

}  // namespace zarvo::template_parser::detail
