// The placement chain: parenthesized comments, comments around bodies
// (rules A and B), then the rules by enclosing node, then the default.
//
// Indentations count bytes. "Comment indentation after P" is the smallest
// indentation of an own-line comment between the end of P's line and the
// comment, so a comment never counts as deeper than an earlier one; the
// scan is carried on from the previous question while P stays the same.
// The newline run of rule B is counted once per gap (see
// newline_run_after_comment).
#include "python_formatter/comments/placement.hpp"

#include <algorithm>

#include "python_ast/nodes.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using namespace python_ast;  // NOLINT: node records
using K = PythonNodeKind;
using python_trivia::SimpleTokenizer;

namespace {

// An empty body gives the none node. The callers turn away a none `node` first, as it would
// otherwise compare equal to the start of an empty body.
PythonNodeRef first_of(const StmtList& body) {
  return body.empty() ? PythonNodeRef::none() : PythonNodeRef::from_stmt(body.front());
}

bool is_clause_header_node(PythonNodeRef node) {
  return node.kind == K::ExceptHandler || node.kind == K::ElifElseClause;
}

}  // namespace

std::string_view comment_side_name(CommentSide side) {
  switch (side) {
    case CommentSide::Leading: return "leading";
    case CommentSide::Dangling: return "dangling";
    case CommentSide::Trailing: return "trailing";
  }
  return "?";
}

// A range test on the enum: it holds only while the statement kinds are declared side by side
// between these two.
bool is_statement_kind(PythonNodeKind kind) { return kind >= K::StmtFunctionDef && kind <= K::StmtIpyEscapeCommand; }

bool is_first_statement_in_body(PythonNodeRef node, PythonNodeRef owner) {
  if (node.is_none()) return false;
  switch (owner.kind) {
    case K::StmtFunctionDef: return first_of(owner.get<StmtFunctionDef>()->body) == node;
    case K::StmtClassDef: return first_of(owner.get<StmtClassDef>()->body) == node;
    case K::StmtIf: return first_of(owner.get<StmtIf>()->body) == node;
    case K::StmtWith: return first_of(owner.get<StmtWith>()->body) == node;
    case K::ExceptHandler: return first_of(owner.get<ExceptHandler>()->body) == node;
    case K::MatchCase: return first_of(owner.get<MatchCase>()->body) == node;
    case K::ElifElseClause: return first_of(owner.get<ElifElseClause>()->body) == node;
    case K::StmtFor: {
      const auto* n = owner.get<StmtFor>();
      return first_of(n->body) == node || first_of(n->orelse) == node;
    }
    case K::StmtWhile: {
      const auto* n = owner.get<StmtWhile>();
      return first_of(n->body) == node || first_of(n->orelse) == node;
    }
    case K::StmtTry: {
      const auto* n = owner.get<StmtTry>();
      return first_of(n->body) == node || first_of(n->orelse) == node || first_of(n->finalbody) == node;
    }
    // A `match` has no statements directly below it, so its first case stands in for the first
    // statement.
    case K::StmtMatch: {
      const auto* n = owner.get<StmtMatch>();
      return !n->cases.empty() && PythonNodeRef::of(n->cases.front()) == node;
    }
    default: return false;
  }
}

// Covers the parts after the main body. For `if` and `try` the first clause or handler counts as a
// node itself; a second handler does not match, so a comment between two handlers takes the
// ordinary route.
bool is_first_statement_in_alternate_body(PythonNodeRef node, PythonNodeRef owner) {
  if (node.is_none()) return false;
  switch (owner.kind) {
    case K::StmtFor: return first_of(owner.get<StmtFor>()->orelse) == node;
    case K::StmtWhile: return first_of(owner.get<StmtWhile>()->orelse) == node;
    case K::StmtIf: {
      const auto* n = owner.get<StmtIf>();
      return !n->elif_else_clauses.empty() && PythonNodeRef::of(n->elif_else_clauses.front()) == node;
    }
    case K::StmtTry: {
      const auto* n = owner.get<StmtTry>();
      if (!n->handlers.empty() && PythonNodeRef::of(n->handlers.front()) == node) return true;
      return first_of(n->orelse) == node || first_of(n->finalbody) == node;
    }
    default: return false;
  }
}

// Follows the last body child downwards until a node has none. A node without a body is returned
// unchanged.
PythonNodeRef innermost_last_child(PythonNodeRef node) {
  PythonNodeRef current = node;
  for (PythonNodeRef next = last_body_child(current); !next.is_none(); next = last_body_child(current)) {
    current = next;
  }
  return current;
}

// Keeps the address of `ranges`, which must therefore outlive the placer.
CommentPlacer::CommentPlacer(std::string_view source, const python_trivia::CommentRangesAndParentheses& ranges,
                             WorkCounter* work)
    : source_(source), ranges_(&ranges), trivia_(source, ranges.comment_ranges, work) {}

// Each rule returns nothing to pass the comment on, so the order of the calls is the priority of
// the rules. The default always gives an answer, which is why every comment gets a place.
Placement CommentPlacer::place_comment(const CommentContext& c, uint32_t index) {
  if (MaybePlacement placed = parenthesized_comment(c)) return *placed;
  if (c.is_end_of_line()) {
    if (MaybePlacement placed = end_of_line_around_body(c)) return *placed;
  } else {
    if (MaybePlacement placed = own_line_around_body(c, index)) return *placed;
  }
  if (MaybePlacement placed = by_enclosing_node(c, index)) return *placed;
  return default_rule(c);
}

// Looks for a parenthesis between the comment and its neighbours. In `a + (  # c` with `b)` on the
// next line, the opening one makes the comment lead `b`; in `(a  # c` followed by `) + b`, the
// closing one makes it trail `a`. The scan before the comment runs first and so wins when both
// would match. `as`, `class` and `def` end a scan, so a parenthesis beyond them does not count.
MaybePlacement CommentPlacer::parenthesized_comment(const CommentContext& c) {
  if (c.enclosing.kind == K::ExprFString || c.preceding.is_none() || c.following.is_none()) return std::nullopt;
  auto is_stop = [](SimpleTokenKind kind) {
    return kind == SimpleTokenKind::As || kind == SimpleTokenKind::Class || kind == SimpleTokenKind::Def;
  };
  TriviaScan before(trivia_, TextRange(c.preceding.range().end(), c.slice.start()));
  while (std::optional<SimpleToken> token = before.next_non_trivia()) {
    if (token->kind == SimpleTokenKind::LParen) return Placement::leading(c.following);
    if (is_stop(token->kind)) break;
  }
  TriviaScan after(trivia_, TextRange(c.slice.end(), c.following.range().start()));
  while (std::optional<SimpleToken> token = after.next_non_trivia()) {
    if (token->kind == SimpleTokenKind::RParen) return Placement::trailing(c.preceding);
    if (is_stop(token->kind)) break;
  }
  return std::nullopt;
}

MaybePlacement CommentPlacer::end_of_line_around_body(const CommentContext& c) {
  // A comment after the colon of `if x:` belongs to the header, so it dangles on the enclosing
  // node. A token still to come before the body, such as the colon of a header broken over lines,
  // rules this out.
  if (is_first_statement_in_body(c.following, c.enclosing) &&
      !first_non_trivia_in(trivia_, TextRange(c.slice.end(), c.following.range().start()))) {
    return Placement::dangling(c.enclosing);
  }
  if (!c.preceding.is_none() && !last_body_child(c.preceding).is_none()) {
    // The comment ends the last line of a compound statement, so it goes to the deepest last
    // statement: in an `if a:` block ending in `b  # c`, it trails `b`, not the `if`.
    return Placement::trailing(innermost_last_child(c.preceding));
  }
  return std::nullopt;
}

MaybePlacement CommentPlacer::own_line_around_body(const CommentContext& c, uint32_t index) {
  // A token between the preceding node and the comment, such as the `else` of a loop, means the
  // comment no longer adjoins that node, so the body rules do not apply.
  if (c.preceding.is_none() || first_non_trivia_in(trivia_, TextRange(c.preceding.range().end(), c.slice.start()))) {
    return std::nullopt;
  }
  if (c.following.is_none()) return rule_a(c, last_body_child(c.preceding), index);
  // Here the comment sits between one body and the next clause, and its indentation decides which
  // side owns it.
  if (is_first_statement_in_alternate_body(c.following, c.enclosing)) {
    const uint32_t comment_indentation = comment_indentation_after(c.preceding.range().end(), c.slice.end());
    const std::optional<uint32_t> preceding_indentation = indentation_of(c.preceding.range().start(), source_);
    if (preceding_indentation && comment_indentation > *preceding_indentation) {
      // Deeper than the preceding node means inside its body, so the search for the matching level
      // goes down from there.
      return rule_a(c, last_body_child(c.preceding), index);
    }
    if (preceding_indentation && comment_indentation == *preceding_indentation) {
      // At the same column the comment trails the preceding statement. After a handler or an
      // `elif` clause it dangles on the whole statement instead.
      return is_clause_header_node(c.preceding) ? Placement::dangling(c.enclosing) : Placement::trailing(c.preceding);
    }
    // A shallower comment belongs to what follows. Between an `if` body and `else:` it leads the
    // else clause; before the `else:` of a loop, which has no clause node, it dangles on the loop.
    return is_clause_header_node(c.following) ? Placement::leading(c.following) : Placement::dangling(c.enclosing);
  }
  return rule_a(c, last_body_child(c.preceding), index);
}

// Finds the owner of a comment that follows a body by going down the chain of last children until
// the indentation fits. With an outer `if` at 0, an inner `if` at 4 and its statement at 8, a
// comment at 4 trails the inner `if`. One at 6 passes the inner `if`, stops short of the
// statement, and so trails the inner `if` too.
MaybePlacement CommentPlacer::rule_a(const CommentContext& c, PythonNodeRef start_child, uint32_t index) {
  if (start_child.is_none()) {
    if (!is_first_statement_in_alternate_body(c.following, c.enclosing)) return rule_b(c, index);
    // Without a body there is nothing to go down into, so before an alternate body the walk starts
    // at the preceding node itself.
    start_child = c.preceding;
  }
  const uint32_t comment_indentation = comment_indentation_after(c.preceding.range().end(), c.slice.end());
  const uint32_t preceding_indentation = indentation_of(c.preceding.range().start(), source_).value_or(0);
  // At the preceding node's own column the comment stands between siblings, which rule B settles
  // by blank lines.
  if (comment_indentation == preceding_indentation) return rule_b(c, index);
  PythonNodeRef child = start_child;
  PythonNodeRef parent = PythonNodeRef::none();
  while (true) {
    const uint32_t child_indentation = indentation_of(child.range().start(), source_).value_or(0);
    if (comment_indentation < child_indentation) {
      if (!parent.is_none()) return Placement::trailing(parent);
      return rule_b(c, index);
    }
    if (comment_indentation == child_indentation) return Placement::trailing(child);
    const PythonNodeRef last = last_body_child(child);
    // The chain ends here while the comment is still deeper, so the deepest node takes it.
    if (last.is_none()) return Placement::trailing(child);
    parent = child;
    child = last;
  }
}

MaybePlacement CommentPlacer::rule_b(const CommentContext& c, uint32_t index) {
  if (c.preceding.is_none() || c.following.is_none() || !is_statement_kind(c.preceding.kind) ||
      !is_statement_kind(c.following.kind)) {
    return std::nullopt;
  }
  // One newline means the comment touches the next statement and leads it. A run of two or more is
  // a blank line, which cuts the comment off from that statement and leaves it trailing the one
  // before.
  if (newline_run_after_comment(index, c.following.range().start()) <= 1) return Placement::leading(c.following);
  return Placement::trailing(c.preceding);
}

// The preference follows the line: an end-of-line comment looks back to the code before it, an
// own-line comment forward to the code after it. The enclosing node takes the comment when it has
// neither neighbour.
Placement CommentPlacer::default_rule(const CommentContext& c) {
  if (c.is_end_of_line()) {
    if (!c.preceding.is_none()) return Placement::trailing(c.preceding);
    if (!c.following.is_none()) return Placement::leading(c.following);
    return Placement::dangling(c.enclosing);
  }
  if (!c.following.is_none()) return Placement::leading(c.following);
  if (!c.preceding.is_none()) return Placement::trailing(c.preceding);
  return Placement::dangling(c.enclosing);
}

uint32_t CommentPlacer::comment_indentation_after(TextSize node_end, TextSize offset) {
  IndentationScan& scan = indentation_scan_;
  // The saved scan only runs forward, so another node or an earlier offset starts it afresh on the
  // line after the node. A `\r\n` pair counts as one line end.
  if (scan.node_end != node_end || offset < scan.scanned_to) {
    size_t line_end = source_.find_first_of("\r\n", node_end.to_size());
    if (line_end == std::string_view::npos) {
      line_end = source_.size();
    } else {
      line_end += (source_[line_end] == '\r' && line_end + 1 < source_.size() && source_[line_end + 1] == '\n') ? 2 : 1;
    }
    scan = IndentationScan{node_end, TextSize::from_size(line_end), TextSize::from_size(line_end), std::nullopt, false};
  }
  // The comment is still on the node's own line, so there is no own-line indentation to report.
  if (offset <= scan.line_end) return 0;
  if (!scan.gave_up && scan.scanned_to < offset) {
    // Resumes where the previous question stopped, so text is not tokenised again for each comment
    // in a row.
    SimpleTokenizer tokenizer(source_, TextRange(scan.scanned_to, offset));
    while (std::optional<SimpleToken> token = tokenizer.next_token()) {
      trivia_.count_token();
      if (token->kind == SimpleTokenKind::Comment) {
        if (const std::optional<uint32_t> width = indentation_of(token->range.start(), source_)) {
          // Keeping the minimum carries a step to the left over to later comments: columns 8, 4, 8
          // are reported as 8, 4, 4.
          scan.smallest = scan.smallest ? std::min(*scan.smallest, *width) : *width;
        }
      } else if (token->kind == SimpleTokenKind::Other || token->kind == SimpleTokenKind::Bogus) {
        // Past such a token the text is no longer plain trivia. The smallest width found so far
        // stays the answer for later offsets as well.
        scan.gave_up = true;
        break;
      }
    }
    scan.scanned_to = offset;
  }
  return scan.smallest.value_or(0);
}

// Returns the largest newline run between the comment and `to`, and stores the answer for every
// comment met on the way, so a block of comments before one node is scanned once.
uint32_t CommentPlacer::newline_run_after_comment(uint32_t index, TextSize to) {
  const std::span<const TextRange> comments = trivia_.comments();
  if (newline_runs_.empty()) newline_runs_.resize(comments.size());
  // Adding one leaves 0 to mean a slot that is not filled yet, even when `to` is 0.
  const uint32_t key = to.raw + 1;
  if (newline_runs_[index].first == key) return newline_runs_[index].second;

  // The runs before each later comment met, then the run after the last
  // one; a comment whose answer is known ends the scan.
  constexpr uint32_t kUnknown = UINT32_MAX;
  struct Seen {
    uint32_t comment;
    uint32_t run_before;
  };
  std::vector<Seen> seen;
  uint32_t current = 0;
  uint32_t tail = 0;
  TriviaScan scan(trivia_, TextRange(comments[index].end(), to));
  while (std::optional<SimpleToken> token = scan.next_token()) {
    if (token->kind == SimpleTokenKind::Newline) {
      ++current;
    } else if (token->kind == SimpleTokenKind::Comment) {
      const std::optional<uint32_t> comment = trivia_.comment_starting_at(token->range.start());
      if (comment && newline_runs_[*comment].first == key) {
        // The run before this comment still counts, but its own answer is already stored, so it is
        // entered as unknown and not written again.
        seen.push_back({kUnknown, current});
        current = 0;
        tail = newline_runs_[*comment].second;
        break;
      }
      seen.push_back({comment.value_or(kUnknown), current});
      current = 0;
    } else if (token->kind != SimpleTokenKind::Whitespace) {
      break;
    }
  }
  uint32_t largest = std::max(current, tail);
  // Goes backwards so that each comment gets the largest run after it; its `run_before` joins only
  // once its answer is stored. With runs of 1, 3 and 1 around comments A, B and C, C gets 1 while
  // B and A get 3, so rule B lets C lead the next statement and leaves A and B trailing.
  for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
    if (it->comment != kUnknown) newline_runs_[it->comment] = {key, largest};
    largest = std::max(largest, it->run_before);
  }
  newline_runs_[index] = {key, largest};
  return largest;
}

}  // namespace vesk::python_formatter
