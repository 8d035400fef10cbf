// Rule invocation, expression matching and expectation tracking.
//
// Tracking, for every invocation of a rule that is not silent, at its start
// offset p: before the body runs, note the lengths of both lists if p is the
// attempt position (else zeros). Afterwards, when the rule failed outside a
// negative lookahead or succeeded inside one: in atomic mode nothing;
// otherwise, if exactly one entry was added at the attempt position, that
// entry stands for the rule; else cut the lists back to the noted lengths
// (p at the attempt position), or empty them and move the attempt position
// to p (p beyond it), and append the rule's id to the unexpected list under
// a negative lookahead, to the expected list otherwise. The lists only ever
// describe the furthest attempt; backtracking never restores them.
#include "template_parser/grammar/grammar_matcher.hpp"

#include <algorithm>

#include "html_transform/ascii.hpp"
#include "html_transform/void_elements.hpp"
#include "support/internal_failure.hpp"
#include "template_parser/grammar/utf8_chars.hpp"

namespace zarvo::template_parser::detail {
namespace {

using R = TemplateRule;

constexpr std::array<std::string_view, kTextContainerCount> kContainerNames{"script", "style",  "textarea", "title",
                                                                       "xmp",    "iframe", "noembed",  "noframes"};

using html_transform::is_ascii_alpha;

// The `! ...` inside `( ! X ANY )*` or `( ! X ANY )+`.
ExprId guarded_repetition_lookahead(const GrammarTable& g, TemplateRule rule) {
  const ExprNode& repeat = g.node(g.definition(rule));
  const ExprNode& body = g.node(g.child(repeat, 0));
  const ExprId lookahead = g.child(body, 0);
  support::check_invariant(g.node(lookahead).op == ExprOp::Not, "unexpected shape of a content rule");
  return lookahead;
}

// For each length and first byte, whether a void element name has them (in
// either case): most tag names are settled by this alone.
constexpr size_t kLongestVoidName = 6;
constexpr auto kVoidShapes = [] {
  std::array<std::array<bool, 256>, kLongestVoidName + 1> shapes{};
  for (std::string_view name : html_transform::kVoidElements) {
    const auto first = static_cast<unsigned char>(name[0]);
    shapes[name.size()][first] = true;
    shapes[name.size()][first & ~0x20U] = true;
  }
  return shapes;
}();

bool is_void_name(std::string_view name) {
  if (name.empty() || name.size() > kLongestVoidName || !kVoidShapes[name.size()][static_cast<unsigned char>(name[0])]) {
    return false;
  }
  return html_transform::is_void_element(name);
}

// The rules by id, each once (the lists can hold one entry per attempt at
// the furthest position, so this is linear rather than a sort).
std::vector<TemplateRule> sorted_unique(const std::vector<TemplateRule>& rules) {
  std::array<bool, kTemplateRuleCount> seen{};
  for (TemplateRule rule : rules) seen[rule_index(rule)] = true;
  std::vector<TemplateRule> out;
  for (size_t i = 0; i < kTemplateRuleCount; ++i) {
    if (seen[i]) out.push_back(static_cast<TemplateRule>(i));
  }
  return out;
}

}  // namespace

GrammarMatcher::GrammarMatcher(std::string_view text, bool fast, bool tracking)
    : g_(grammar_table()),
      text_(text),
      size_(static_cast<uint32_t>(text.size())),
      fast_(fast),
      tracking_(tracking),
      element_choice_(g_.definition(R::template_element)),
      raw_lookahead_(guarded_repetition_lookahead(g_, R::html_raw_content)),
      closing_(text),
      string_marks_(text.size()),
      raw_without_end_from_(UINT32_MAX) {
  support::check_invariant(text.size() < UINT32_MAX, "template text of 4 GiB or more");
  // Templates give 0.3 to 0.45 pairs per byte (an expression is one pair,
  // plain white space before a tag's close none): room for 0.5 up front, so
  // the list is allocated once instead of doubling (what a large text
  // leaves unused is never touched).
  entries_.reserve(std::min<size_t>(text.size() / 2 + 16, size_t{1} << 23));
  for (size_t k = 0; k < containers_.size(); ++k) {
    const auto base = static_cast<uint8_t>(rule_index(R::html_script) + 6 * k);
    const auto rule = [&](size_t offset) { return static_cast<TemplateRule>(base + offset); };
    containers_[k] = {rule(0), rule(1), rule(2), rule(3), rule(4), rule(5), kContainerNames[k],
                      guarded_repetition_lookahead(g_, rule(4))};
    container_tag_names_[k] = rule(5);
  }
}

GrammarResult GrammarMatcher::parse(TemplateRule start, std::string_view text, bool fast, uint64_t& steps) {
  GrammarMatcher first(text, fast, !fast);
  GrammarResult result = first.run(start);
  steps = first.steps_;
  if (!fast || result.ok() || first.aborted_) return result;
  GrammarMatcher tracked(text, fast, true);
  result = tracked.run(start);
  steps += tracked.steps_;
  return result;
}

GrammarResult GrammarMatcher::run(TemplateRule start) {
  if (start != R::template_ && start != R::fill_data_pattern) {
    throw support::InternalFailure("the template grammar starts only from template or fill_data_pattern");
  }
  if (start == R::template_) {
    body_sizes_.push_back(0);
    open_bodies_.push_back(0);
  }
  const bool ok = invoke(start);
  if (aborted_) return GrammarResult(GrammarError{abort_position_, {}, {}, std::string(kNestingTooDeep)});
  if (ok) {
    support::check_invariant(pos_ == size_ && !entries_.empty(), "a successful parse ends at the end of the text");
    return GrammarResult(GrammarTree(text_, std::move(entries_), std::move(body_sizes_)));
  }
  GrammarError error{attempt_, sorted_unique(expected_), sorted_unique(unexpected_), {}};
  error.message = grammar_error_message(error.expected, error.unexpected);
  return GrammarResult(std::move(error));
}

bool GrammarMatcher::invoke(TemplateRule rule) {
  ++steps_;
  if (aborted_) return false;
  const RuleMarker marker = g_.marker(rule);
  if (marker == RuleMarker::Silent) return run_body(rule);

  const Atomicity caller_mode = atomicity_;
  if (marker == RuleMarker::CompoundAtomic) atomicity_ = Atomicity::Compound;
  const Atomicity own_mode = atomicity_;
  const uint32_t start = pos_;
  const size_t mark = entries_.size();
  const bool record = recording_ && lookahead_ == Lookahead::None && own_mode != Atomicity::Atomic;
  if (record) {
    support::check_invariant(mark < UINT32_MAX - 1, "too many pairs");
    entries_.push_back({start, start, 0, rule});
  }
  size_t noted_expected = 0;
  size_t noted_unexpected = 0;
  if (tracking_ && start == attempt_) {
    noted_expected = expected_.size();
    noted_unexpected = unexpected_.size();
  }

  if (marker == RuleMarker::Atomic) atomicity_ = Atomicity::Atomic;
  const bool caller_recording = recording_;
  if (rule == R::python_expr) recording_ = false;
  const bool ok = run_body(rule);
  recording_ = caller_recording;
  atomicity_ = own_mode;

  if (ok) {
    if (record) {
      if (is_spacing(rule) && entries_.size() == mark + 1) {
        // Plain white space: a spacing pair is read only for the template
        // comments it holds.
        entries_.pop_back();
      } else {
        PairEntry& entry = entries_[mark];
        entry.end = pos_;
        entry.next = static_cast<uint32_t>(entries_.size());
        // Only `template` repeats elements, and it never gives one back.
        if (rule == R::template_element) count_element(static_cast<uint32_t>(mark));
      }
    }
  } else {
    entries_.resize(mark);
    pos_ = start;
  }
  if (tracking_ && ok == (lookahead_ == Lookahead::Negative)) track(rule, start, noted_expected, noted_unexpected);
  atomicity_ = caller_mode;
  return ok;
}

// Counts the element recorded at `element` into the innermost open body,
// opening one for the start tag of a non-void element and closing one for
// an end tag (the builder reports a stray end tag; its body is the root).
void GrammarMatcher::count_element(uint32_t element) {
  const uint32_t inner = element + 1;
  if (entries_[element].next == inner || entries_[inner].rule == R::template_comment) return;
  if (entries_[inner].rule == R::html_tag && entries_[inner].next != inner + 1) {
    const uint32_t tag = inner + 1;
    if (entries_[tag].rule == R::html_end_tag) {
      if (open_bodies_.size() > 1) open_bodies_.pop_back();
      return;
    }
    ++body_sizes_[open_bodies_.back()];
    if (entries_[tag].rule != R::html_start_tag) return;
    // The tag's name is its first child that is not spacing.
    for (uint32_t child = tag + 1; child < entries_[tag].next; child = entries_[child].next) {
      const PairEntry& e = entries_[child];
      if (e.rule == R::spacing || e.rule == R::spacing_with_whitespace) continue;
      if (is_void_name(text_.substr(e.start, e.end - e.start))) return;
      break;
    }
    open_bodies_.push_back(static_cast<uint32_t>(body_sizes_.size()));
    body_sizes_.push_back(0);
    return;
  }
  ++body_sizes_[open_bodies_.back()];
}

void GrammarMatcher::track(TemplateRule rule, uint32_t start, size_t noted_expected, size_t noted_unexpected) {
  if (atomicity_ == Atomicity::Atomic || aborted_) return;
  const size_t noted = noted_expected + noted_unexpected;
  const size_t current = start == attempt_ ? expected_.size() + unexpected_.size() : 0;
  if (current == noted + 1) return;
  if (start == attempt_) {
    expected_.resize(noted_expected);
    unexpected_.resize(noted_unexpected);
  } else if (start > attempt_) {
    expected_.clear();
    unexpected_.clear();
    attempt_ = start;
  } else {
    return;
  }
  (lookahead_ == Lookahead::Negative ? unexpected_ : expected_).push_back(rule);
}

bool GrammarMatcher::run_body(TemplateRule rule) {
  if (rule == R::python_nested_curly) return match_nested_curly();
  if (fast_) {
    bool handled = false;
    const bool ok = fast_body(rule, handled);
    if (handled) return ok;
  }
  return match(g_.definition(rule));
}

// "{" python_expr "}", counting the brace levels of the expression.
bool GrammarMatcher::match_nested_curly() {
  if (pos_ >= size_ || text_[pos_] != '{') return false;
  if (brace_depth_ == kMaxBraceNesting) {
    abort_nesting(pos_);
    return false;
  }
  // The sequence "{" python_expr "}", spelled out to keep a brace level's
  // stack frames few.
  const uint32_t start = pos_;
  const size_t mark = entries_.size();
  ++brace_depth_;
  pos_ += 1;
  const bool ok = invoke(R::python_expr) && starts_with(pos_, "}");
  --brace_depth_;
  if (ok) {
    pos_ += 1;
    return true;
  }
  pos_ = start;
  entries_.resize(mark);
  return false;
}

// What invoking `rule` at `at` does when its body fails before anything
// inside it is tracked (on its first literal or character class): the rule
// alone is tracked, in the mode it is tracked in.
void GrammarMatcher::note_untried(TemplateRule rule, uint32_t at) {
  if (tracks_untried(at, g_.marker(rule) == RuleMarker::CompoundAtomic)) expected_.push_back(rule);
}

// note_untried of each of `rules` in turn.
void GrammarMatcher::note_untried(std::span<const TemplateRule> rules, uint32_t at, bool compound_atomic) {
  if (tracks_untried(at, compound_atomic)) expected_.insert(expected_.end(), rules.begin(), rules.end());
}

// Whether a failure at `at` is listed: not under a negative lookahead, nor
// in atomic mode unless the rule is compound-atomic, nor behind the attempt
// position; an offset beyond it becomes the attempt position.
bool GrammarMatcher::tracks_untried(uint32_t at, bool compound_atomic) {
  if (lookahead_ == Lookahead::Negative) return false;
  if (atomicity_ == Atomicity::Atomic && !compound_atomic) return false;
  if (at > attempt_) {
    expected_.clear();
    unexpected_.clear();
    attempt_ = at;
  }
  return at == attempt_;
}

void GrammarMatcher::abort_nesting(uint32_t position) {
  aborted_ = true;
  abort_position_ = position;
}

bool GrammarMatcher::starts_with_folded(uint32_t at, std::string_view bytes) const {
  if (size_ - at < bytes.size()) return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char a = text_[at + i];
    char b = bytes[i];
    if (a == b) continue;
    if (!is_ascii_alpha(a) || !is_ascii_alpha(b) || (a | 0x20) != (b | 0x20)) return false;
  }
  return true;
}

bool GrammarMatcher::match(ExprId id) {
  ++steps_;
  if (aborted_) return false;
  const ExprNode& n = g_.node(id);
  switch (n.op) {
    case ExprOp::Literal:
    case ExprOp::LiteralFold: {
      const std::string_view bytes = g_.literal(n);
      if (!(n.op == ExprOp::Literal ? starts_with(pos_, bytes) : starts_with_folded(pos_, bytes))) return false;
      pos_ += static_cast<uint32_t>(bytes.size());
      return true;
    }
    case ExprOp::Any:
      if (pos_ >= size_) return false;
      pos_ += static_cast<uint32_t>(char_length(text_, pos_));
      return true;
    case ExprOp::StartOfInput:
      return pos_ == 0;
    case ExprOp::EndOfInput:
      return pos_ == size_;
    case ExprOp::AsciiAlpha:
      if (pos_ >= size_ || !is_ascii_alpha(text_[pos_])) return false;
      pos_ += 1;
      return true;
    case ExprOp::XidStart:
    case ExprOp::XidContinue: {
      if (pos_ >= size_) return false;
      const size_t length = char_length(text_, pos_);
      const int32_t value = char_value(text_, pos_, length);
      if (!(n.op == ExprOp::XidStart ? is_xid_start(value) : is_xid_continue(value))) return false;
      pos_ += static_cast<uint32_t>(length);
      return true;
    }
    case ExprOp::Rule:
      return invoke(n.rule);
    case ExprOp::Sequence: {
      const uint32_t start = pos_;
      const size_t mark = entries_.size();
      for (ExprId child : g_.child_ids(n)) {
        if (!match(child)) {
          pos_ = start;
          entries_.resize(mark);
          return false;
        }
      }
      return true;
    }
    case ExprOp::Choice:
      for (ExprId child : g_.child_ids(n)) {
        if (match(child)) return true;
      }
      return false;
    case ExprOp::ZeroOrMore:
    case ExprOp::OneOrMore: {
      const ExprId child = g_.child(n, 0);
      size_t count = 0;
      for (uint32_t before = pos_; match(child); before = pos_, ++count) {
        support::check_invariant(pos_ > before, "a repetition matched without consuming");
      }
      return n.op == ExprOp::ZeroOrMore || (count > 0 && !aborted_);
    }
    case ExprOp::Optional:
      match(g_.child(n, 0));
      return !aborted_;
    case ExprOp::Not:
    case ExprOp::And: {
      const uint32_t start = pos_;
      const Lookahead outer = lookahead_;
      if (n.op == ExprOp::Not) {
        lookahead_ = outer == Lookahead::Negative ? Lookahead::Positive : Lookahead::Negative;
      } else {
        lookahead_ = outer == Lookahead::Negative ? Lookahead::Negative : Lookahead::Positive;
      }
      const bool ok = match(g_.child(n, 0));
      pos_ = start;
      lookahead_ = outer;
      if (aborted_) return false;
      return n.op == ExprOp::Not ? !ok : ok;
    }
  }
  return false;
}

}  // namespace zarvo::template_parser::detail
