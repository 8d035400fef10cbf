// The matcher: one parse of one text from one start rule.
//
// It interprets the rule table (grammar_table.hpp) directly. `invoke` holds
// all that a rule's marker means: the atomicity mode (a compound-atomic rule
// switches to compound for its whole invocation; an atomic rule is recorded
// and tracked in its caller's mode and matches its body in atomic mode),
// recording (the pair's entry before the body, completed on success,
// the list cut back on failure; nothing inside a lookahead or in atomic
// mode) and expectation tracking at the furthest attempt position. `match`
// interprets one expression node; every failing expression leaves the
// position and the entry list as it found them. Lookaheads flip the
// lookahead mode (`&` keeps negative, `!` turns negative into positive) and
// restore position and mode afterwards.
//
// Fast mode replaces the bodies of some rules by code with the same results:
// where the next byte decides, alternatives that fail on their first
// literal are only tracked (grammar_shortcuts.cpp); forward searches for
// closing literals, byte loops for text, names and unquoted values, and
// scans of raw and container content that run the real end-tag lookahead
// only where an end tag's name begins, with the caches of scan_caches.hpp
// (grammar_scans.cpp). Plain mode interprets every body, keeps no cache, and
// serves the tests as the oracle.
//
// Tracking never changes what matches, and a successful parse never reads
// it, so fast mode first runs a pass that tracks nothing (`tracking_`
// false): there the untried alternatives cost a step count, and the hot
// rules call their fast bodies directly (`invoke_fast`, `invoke_scan`)
// instead of going through `invoke`'s dispatch. Only when that pass fails
// (other than by nesting too deep) does a second, tracking pass run, with
// every fast path taken as before, to make the error.
//
// The only recursion that follows the input is an expression's nested
// braces: at most kMaxBraceNesting levels, after which the parse ends with
// the nesting error (`aborted_` makes every pending match fail at once).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "support/internal_failure.hpp"
#include "template_parser/grammar/grammar_table.hpp"
#include "template_parser/grammar/scan_caches.hpp"
#include "template_parser/grammar/template_grammar.hpp"

namespace zarvo::template_parser::detail {

class GrammarMatcher {
 public:
  // `tracking`: whether failures are tracked for the error (a parse that
  // succeeds never reads them; see `parse`).
  GrammarMatcher(std::string_view text, bool fast, bool tracking = true);

  // The whole parse of `text` from `start`. In fast mode a first pass tracks
  // nothing; only when it fails (other than by nesting too deep) does a
  // second, tracking pass make the error. Plain mode is one tracking pass.
  // `steps` receives the steps of every pass.
  static GrammarResult parse(TemplateRule start, std::string_view text, bool fast, uint64_t& steps);

 private:
  enum class Lookahead : uint8_t { None, Positive, Negative };
  enum class Atomicity : uint8_t { Plain, Compound, Atomic };

  // What the fast paths of one text container need.
  struct Container {
    TemplateRule container, start_tag, end_tag, content, text, tag_name_rule;
    std::string_view tag_name;
    ExprId text_lookahead;  // the `! ( end_tag | "{{" | "{#" )` of its text rule
  };

  GrammarResult run(TemplateRule start);
  bool invoke(TemplateRule rule);
  static bool is_spacing(TemplateRule rule) {
    return rule == TemplateRule::spacing || rule == TemplateRule::spacing_with_whitespace;
  }
  // invoke(rule) where `body` is the rule's fast body, called directly: in
  // a pass that tracks nothing and outside lookaheads, invoking a rule is
  // its marker's mode, its pair and its body, which this does without the
  // dispatch by rule (a python_expr body turns `recording_` off itself).
  template <typename Body>
  bool invoke_fast(TemplateRule rule, Body body) {
    if (tracking_ || !fast_ || lookahead_ != Lookahead::None) return invoke(rule);
    ++steps_;
    if (aborted_) return false;
    const RuleMarker marker = g_.marker(rule);
    const Atomicity caller_mode = atomicity_;
    if (marker == RuleMarker::CompoundAtomic) atomicity_ = Atomicity::Compound;
    const bool record = recording_ && atomicity_ != Atomicity::Atomic;
    const uint32_t start = pos_;
    const auto mark = static_cast<uint32_t>(entries_.size());
    if (record) {
      support::check_invariant(mark < UINT32_MAX - 1, "too many pairs");
      entries_.push_back({start, start, 0, rule});
    }
    if (marker == RuleMarker::Atomic) atomicity_ = Atomicity::Atomic;
    const bool ok = body();
    atomicity_ = caller_mode;
    if (!ok) {
      entries_.resize(mark);
      pos_ = start;
      return false;
    }
    if (record) {
      if (is_spacing(rule) && entries_.size() == mark + 1) {
        entries_.pop_back();  // plain white space (see `invoke`)
        return true;
      }
      entries_[mark].end = pos_;
      entries_[mark].next = static_cast<uint32_t>(entries_.size());
      if (rule == TemplateRule::template_element) count_element(mark);
    }
    return true;
  }
  // For an atomic rule whose fast body is a scan that invokes nothing.
  template <typename Scan>
  bool invoke_scan(TemplateRule rule, Scan scan) {
    if (tracking_ || !fast_ || lookahead_ != Lookahead::None) return invoke(rule);
    ++steps_;
    if (aborted_) return false;
    const uint32_t start = pos_;
    if (!scan()) {
      pos_ = start;
      return false;
    }
    if (recording_ && atomicity_ != Atomicity::Atomic) {
      support::check_invariant(entries_.size() < UINT32_MAX - 1, "too many pairs");
      entries_.push_back({start, pos_, static_cast<uint32_t>(entries_.size() + 1), rule});
    }
    return true;
  }
  // The atomic rules invoked most, through invoke_scan.
  bool invoke_text() {
    return invoke_scan(TemplateRule::text, [&] { return fast_text(); });
  }
  bool invoke_template_comment() {
    return invoke_scan(TemplateRule::template_comment,
                       [&] { return fast_delimited("{#", ClosingLiteral::TemplateCommentEnd, "#}", true); });
  }
  // html_tag_name, html_meta_attribute_name, html_attribute_name or unquoted_value.
  bool invoke_name_run(TemplateRule rule) {
    return invoke_scan(rule, [&] { return fast_name_run(rule); });
  }
  bool invoke_double_quoted_value() {
    return invoke_scan(TemplateRule::double_quoted_value,
                       [&] { return fast_delimited("\"", ClosingLiteral::DoubleQuote, "\"", true); });
  }
  bool invoke_single_quoted_value() {
    return invoke_scan(TemplateRule::single_quoted_value,
                       [&] { return fast_delimited("'", ClosingLiteral::SingleQuote, "'", true); });
  }
  void count_element(uint32_t element);
  bool run_body(TemplateRule rule);
  bool match(ExprId id);
  void track(TemplateRule rule, uint32_t start, size_t noted_expected, size_t noted_unexpected);
  bool match_nested_curly();
  void abort_nesting(uint32_t position);
  void fail_untried(TemplateRule rule, uint32_t at) {
    ++steps_;
    if (tracking_) note_untried(rule, at);
  }
  // For rules of one kind: compound-atomic or not.
  void fail_untried(std::span<const TemplateRule> rules, uint32_t at, bool compound_atomic = false) {
    steps_ += rules.size();
    if (tracking_) note_untried(rules, at, compound_atomic);
  }
  void note_untried(TemplateRule rule, uint32_t at);
  void note_untried(std::span<const TemplateRule> rules, uint32_t at, bool compound_atomic);
  bool tracks_untried(uint32_t at, bool compound_atomic);

  // Fast bodies (grammar_shortcuts.cpp, grammar_scans.cpp).
  bool fast_body(TemplateRule rule, bool& handled);
  bool fast_template();
  bool fast_template_element();
  bool fast_raw();
  bool fast_text_container();
  bool fast_tag();
  bool fast_python_expr();
  bool fast_tag_body(TemplateRule rule);
  bool fast_spacing();
  bool fast_spacing_with_whitespace();
  void fast_comments();
  bool fast_attribute();
  bool fast_attribute_value();
  bool fast_template_expression();
  bool fast_text();
  bool fast_name_run(TemplateRule rule);
  bool fast_delimited(std::string_view open, ClosingLiteral closing, std::string_view close, bool required);
  bool fast_content_until(ClosingLiteral closing);
  bool fast_python_string(char quote);
  bool fast_raw_content();
  bool fast_container(const Container& c, size_t kind);
  bool fast_container_content(const Container& c, size_t kind);
  bool fast_container_text(const Container& c, size_t kind);
  bool fast_fill_data_pattern();
  bool starts_with(uint32_t at, std::string_view bytes) const {
    if (size_ - at < bytes.size()) return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (text_[at + i] != bytes[i]) return false;
    }
    return true;
  }
  bool starts_with_folded(uint32_t at, std::string_view bytes) const;

  const GrammarTable& g_;
  std::string_view text_;
  uint32_t size_;
  bool fast_;
  bool tracking_;

  uint32_t pos_ = 0;
  std::vector<PairEntry> entries_;
  // False inside an expression's body: `python_expr` records its own pair
  // and nothing within it (no consumer reads an expression's parts, and
  // they would be one pair per character).
  bool recording_ = true;
  Lookahead lookahead_ = Lookahead::None;
  Atomicity atomicity_ = Atomicity::Plain;

  uint32_t attempt_ = 0;
  std::vector<TemplateRule> expected_;
  std::vector<TemplateRule> unexpected_;

  uint32_t brace_depth_ = 0;
  bool aborted_ = false;
  uint32_t abort_position_ = 0;
  uint64_t steps_ = 0;  // node matches, rule invocations and scanned bytes

  // The body sizes of a `template` parse (GrammarTree::body_sizes) and the
  // indices into them of the bodies open at the element last recorded,
  // innermost last: both start with the root's in `run` (a `fill_data_pattern`
  // parse, run once per `<c-fill data>`, allocates neither).
  std::vector<uint32_t> body_sizes_;
  std::vector<uint32_t> open_bodies_;

  // Fast mode only.
  ExprId element_choice_;  // the choice of template_element
  ExprId raw_lookahead_;   // the `! html_raw_end_tag` of html_raw_content
  std::array<Container, kTextContainerCount> containers_;
  std::array<TemplateRule, kTextContainerCount> container_tag_names_;  // each container's tag-name rule
  ClosingLiteralCache closing_;
  StringScanMarks string_marks_;
  std::array<ContainerRunCache, kTextContainerCount> container_runs_;
  uint32_t raw_without_end_from_;  // no complete `</c-raw>` starts at or after this offset
  struct PendingRun {
    uint32_t start, end;
  };
  std::vector<PendingRun> pending_runs_;  // text runs of the container content being scanned
  bool run_from_cache_ = false;           // the last container text run was answered by the cache
  uint32_t cached_content_end_ = 0;
};

}  // namespace zarvo::template_parser::detail
