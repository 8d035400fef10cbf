// Fast bodies, part two: scans with the results of matching their rules
// rule by rule.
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
//   - A fill-data pattern of ASCII names is matched in one pass with the
//     rule's own choices (an item is a rest when it starts with "**", a
//     field's "as" needs white space on both sides, and a separator the next
//     item does not follow is the trailing comma) and records the pairs the
//     rules record; it only ever answers a success. At anything else (a byte
//     that is not ASCII, a shape the rules refuse) it records nothing and the
//     rules run, so failures and their expectations are theirs.
//   - Skipping a scan already made (the caches of scan_caches.hpp) skips
//     rule invocations whose tracking lies inside an atomic rule, or at or
//     behind the attempt position that the earlier scan set, with ids
//     already listed there; the invocations around the skipped stretch are
//     still made and tracked.
#include "html_transform/ascii.hpp"
#include "template_parser/grammar/grammar_matcher.hpp"
#include "template_parser/grammar/template_rule.hpp"
#include "template_parser/grammar/utf8_chars.hpp"

namespace zarvo::template_parser::detail {
namespace {

using R = TemplateRule;

using html_transform::is_ascii_alpha;

// Byte sets of the stop characters of the name and value runs; "{" stops a
// run only before "#".
struct StopSet {
  bool bytes[256] = {};
  constexpr explicit StopSet(std::string_view stops) {
    for (char c : stops) bytes[static_cast<unsigned char>(c)] = true;
  }
  bool operator[](char c) const { return bytes[static_cast<unsigned char>(c)]; }
};

constexpr StopSet kTagNameStops(" \t\n\f\r/>{");
constexpr StopSet kAttributeNameStops(" \t\n\f\r=/><{");
constexpr StopSet kUnquotedValueStops(" \t\n\f\r\"'=<>{");
constexpr StopSet kUnquotedValueAfterBracesStops(" \t\n\f\r<>{");

}  // namespace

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
// unquoted_value: one or more up to whitespace, quotes, "=", "<", ">", "{#";
// after its first "{{", up to whitespace, "<", ">", "{#".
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
    if (!(*stops)[c]) continue;
    if (c != '{') break;
    if (x + 1 < size_ && text_[x + 1] == '#') break;
    if (rule == R::unquoted_value && x + 1 < size_ && text_[x + 1] == '{') stops = &kUnquotedValueAfterBracesStops;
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
    if (invoke(R::template_expression) || invoke_template_comment()) continue;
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

namespace {

bool is_fill_data_space(char c) { return is_template_space(c); }
bool is_ascii_name_start(char c) { return is_ascii_alpha(c) || c == '_'; }
bool is_ascii_name_char(char c) { return is_ascii_name_start(c) || (c >= '0' && c <= '9'); }

}  // namespace

// fill_data_pattern (its entry already made by `invoke`) for a pattern of
// ASCII names; false, with nothing recorded and the position unchanged,
// where the rules must decide.
bool GrammarMatcher::fast_fill_data_pattern() {
  const uint32_t start = pos_;
  const size_t mark = entries_.size();
  uint32_t at = pos_;
  bool plain = true;  // only ASCII met where a name could go on
  const auto skip_spaces = [&] {
    while (at < size_ && is_fill_data_space(text_[at])) ++at;
  };
  const auto open = [&](TemplateRule rule) {
    entries_.push_back({at, at, 0, rule});
    return entries_.size() - 1;
  };
  const auto close = [&](size_t entry) {
    entries_[entry].end = at;
    entries_[entry].next = static_cast<uint32_t>(entries_.size());
  };
  // fill_data_identifier: an ASCII name not followed by a byte that is not
  // ASCII (which might continue it).
  const auto identifier = [&] {
    if (at >= size_ || !is_ascii_name_start(text_[at])) {
      if (at < size_ && static_cast<unsigned char>(text_[at]) >= 0x80) plain = false;
      return false;
    }
    const size_t entry = open(R::fill_data_identifier);
    ++at;
    while (at < size_ && is_ascii_name_char(text_[at])) ++at;
    if (at < size_ && static_cast<unsigned char>(text_[at]) >= 0x80) plain = false;
    close(entry);
    return plain;
  };
  // fill_data_item: a rest or a field; on failure the position and the
  // entries are as they were.
  const auto item = [&] {
    const uint32_t item_start = at;
    const size_t item_mark = entries_.size();
    const size_t item_entry = open(R::fill_data_item);
    bool ok = false;
    if (starts_with(at, "**")) {
      const size_t rest = open(R::fill_data_rest);
      at += 2;
      skip_spaces();
      ok = identifier();
      if (ok) close(rest);
    } else {
      const size_t field = open(R::fill_data_field);
      ok = identifier();
      if (ok) {
        // ( ws+ "as" ws+ identifier )?
        const uint32_t before = at;
        const size_t before_mark = entries_.size();
        skip_spaces();
        bool renamed = at > before && starts_with(at, "as");
        if (renamed) {
          at += 2;
          const uint32_t after_as = at;
          skip_spaces();
          renamed = at > after_as && identifier();
        }
        if (!renamed) {
          at = before;
          entries_.resize(before_mark);
        }
        close(field);
      }
    }
    if (ok) {
      close(item_entry);
    } else {
      at = item_start;
      entries_.resize(item_mark);
    }
    return ok;
  };

  skip_spaces();
  bool ok = false;
  if (at < size_ && text_[at] == '{') {
    const size_t destructure = open(R::fill_data_destructure);
    ++at;
    skip_spaces();
    ok = item();
    while (ok && plain) {
      // ( ws* "," ws* item )*
      const uint32_t before = at;
      skip_spaces();
      if (at < size_ && text_[at] == ',') {
        ++at;
        skip_spaces();
        if (item()) continue;
      }
      at = before;
      break;
    }
    if (ok) {
      skip_spaces();
      if (at < size_ && text_[at] == ',') ++at;
      skip_spaces();
      ok = at < size_ && text_[at] == '}';
      if (ok) {
        ++at;
        close(destructure);
      }
    }
  } else {
    ok = identifier();
  }
  if (ok && plain) {
    skip_spaces();
    ok = at == size_;
  }
  if (!ok || !plain) {
    entries_.resize(mark);
    pos_ = start;
    return false;
  }
  entries_.push_back({at, at, static_cast<uint32_t>(entries_.size() + 1), R::EOI});
  pos_ = at;
  return true;
}

}  // namespace zarvo::template_parser::detail
