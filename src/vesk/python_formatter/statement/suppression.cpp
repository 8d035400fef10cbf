// Suppressed regions; see suppression.hpp.
//
// A statement's leading or trailing comments are cut by their own-line Off
// and On comments (`CommentRanges`). The region writer is a loop over two
// phases: `Trailing` (a statement written normally whose trailing comments
// open a region) and `Inside` (a statement inside a region, its leading
// comments walked first, then its trailing ones). A statement whose
// leading comments close the region and whose trailing comments reopen it
// switches phases without a nested call, so no input deepens the stack.
#include "python_formatter/statement/suppression.hpp"

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/statement/clause.hpp"
#include "python_formatter/statement/source_copy.hpp"
#include "python_trivia/comments.hpp"
#include "python_trivia/token_queries.hpp"
#include "python_trivia/tokenizer.hpp"
#include "python_trivia/whitespace.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using python_ast::PythonNodeRef;
using python_parser::PythonTokenKind;
using python_trivia::SimpleTokenKind;
using python_trivia::SuppressionKind;

namespace {

// Copies suppressed source through unchanged and picks normal formatting up again where a region
// closes. `SuppressionWriter::write` tries a skipped line first, then an own-line Off among the
// statement's leading comments, then one among its trailing comments. The region loop steps
// through each comment list with `CommentRanges` and remembers the Off comment that opened the
// current region. Nothing is copied until an On comment or the end of the suite fixes where the
// copy stops, so one copy can span several statements. Comments inside a copy are marked
// formatted, because the copied text already holds them.
constexpr const char* kUnreachable = "internal error: entered unreachable code";

// Both tests are needed: the same `fmt: off` text at the end of a code line does not open a region
// here, since only own-line comments match.
bool is_own_line_kind(const SourceComment& comment, std::string_view source, SuppressionKind kind) {
  return comment.is_own_line() && python_trivia::suppression_kind_from_comment(comment.slice.slice(source)) == kind;
}

// Returns `comments.size()` when nothing matches, so callers can use the result directly as the
// end of a subspan.
size_t find_own_line(CommentList comments, size_t from, std::string_view source, SuppressionKind kind) {
  for (size_t i = from; i < comments.size(); ++i) {
    if (is_own_line_kind(comments[i], source, kind)) return i;
  }
  return comments.size();
}

bool holds_own_line_off(CommentList comments, std::string_view source) {
  return find_own_line(comments, 0, source, SuppressionKind::Off) < comments.size();
}

// A walk that is outside a region yields `Starts` or `AllFormatted`; one that is inside yields
// `Stops` or `AllSuppressed`. `End` means the list is used up, and it is also the answer for an
// empty list.
enum class StepKind : uint8_t { Starts, Stops, AllSuppressed, AllFormatted, End };

// One step of the walk: `before` (formatted before an Off comment, or
// suppressed before an On comment), `marker` (that Off or On comment),
// `after` (formatted after the On comment) and the next Off comment.
struct SuppressionStep {
  StepKind kind = StepKind::End;
  CommentList before;
  const SourceComment* marker = nullptr;
  CommentList after;
  const SourceComment* next_off = nullptr;
};

// A cursor over views, cheap to copy; a copy continues from the same position and state. `inside`
// tells whether a region is already open before the first comment, as it is when an earlier
// statement opened it.
class CommentRanges {
 public:
  CommentRanges(CommentList comments, std::string_view source, bool inside)
      : rest_(comments), source_(source), inside_(inside) {}

  // For [a, off, b, on, c, off, d] starting outside, the steps are `Starts` (before [a]), `Stops`
  // (before [b], after [c], with the second Off as `next_off`), `AllSuppressed` ([d]) and `End`.
  SuppressionStep next() {
    SuppressionStep step;
    if (rest_.empty()) return step;
    if (!inside_) {
      const size_t off = find_own_line(rest_, 0, source_, SuppressionKind::Off);
      if (off == rest_.size()) {
        step.kind = StepKind::AllFormatted;
        step.before = rest_;
        rest_ = {};
        return step;
      }
      step.kind = StepKind::Starts;
      step.before = rest_.subspan(0, off);
      step.marker = &rest_[off];
      rest_ = rest_.subspan(off + 1);
      inside_ = true;
      return step;
    }
    // Inside a region only an On comment matters, so a further Off ahead of it is just part of the
    // suppressed run.
    const size_t on = find_own_line(rest_, 0, source_, SuppressionKind::On);
    if (on == rest_.size()) {
      step.kind = StepKind::AllSuppressed;
      step.before = rest_;
      rest_ = {};
      return step;
    }
    const size_t off = find_own_line(rest_, on + 1, source_, SuppressionKind::Off);
    step.kind = StepKind::Stops;
    step.before = rest_.subspan(0, on);
    step.marker = &rest_[on];
    // With On at 1 and the next Off at 3 this takes 3 - 1 - 1 = 1 comment. Without another Off,
    // `off` is the list size and everything after the On is taken.
    step.after = rest_.subspan(on + 1, off - on - 1);
    if (off < rest_.size()) {
      // The reopening Off is consumed by this same step, so `inside_` stays true and no `Starts`
      // step follows for it. Callers must write it from `next_off`.
      step.next_off = &rest_[off];
      rest_ = rest_.subspan(off + 1);
    } else {
      rest_ = {};
      inside_ = false;
    }
    return step;
  }

 private:
  CommentList rest_;
  std::string_view source_;
  bool inside_;
};

void mark_all(CommentList comments) {
  for (const SourceComment& comment : comments) comment.mark_formatted();
}

void unmark_all(CommentList comments) {
  for (const SourceComment& comment : comments) comment.mark_unformatted();
}

FormatResult write_position(BufferRef& f, TextSize offset) { return f.write({source_position(offset)}); }

// The Off comment on its own line after what came before it.
FormatResult write_off_comment(BufferRef& f, const SourceComment& off) {
  // The gap above the Off comment is taken from the source, not from the suite's rules for empty
  // lines.
  const uint32_t lines = python_trivia::lines_before(off.slice.start(), context_of(f).source);
  if (FormatResult result = format_empty_lines(f, lines); !result) return result;
  if (FormatResult result = format_comment(f, off); !result) return result;
  off.mark_formatted();
  return {};
}

// Where a region running to the end of its suite ends after `last`.
TextSize region_end(BufferRef& f, PythonNodeRef last) {
  const PythonFormatContext& context = context_of(f);
  const CommentsMap& comments = context.comments.map();
  PythonNodeRef innermost = last;
  // The walk goes from the statement inwards through its last body children and stops at the first
  // node that has trailing comments; the last of those ends the region. Without any, a semicolon
  // after the innermost node is included, so that it is not cut off the copy.
  for (PythonNodeRef node = last; !node.is_none(); node = python_ast::last_body_child(node)) {
    const CommentList trailing = comments.trailing(node);
    if (!trailing.empty()) return trailing.back().slice.end();
    innermost = node;
  }
  if (std::optional<TextRange> semicolon = trailing_semicolon_range(context, innermost.range().end())) {
    return semicolon->end();
  }
  return last.range().end();
}

FormatResult verbatim_between(BufferRef& f, TextSize start, TextSize end, uint32_t indentation) {
  // A range running backwards would mean that the comments were walked out of source order, so
  // this stops with an internal failure instead of copying.
  if (start > end) throw zarvo::support::InternalFailure("assertion failed: start.raw <= end.raw");
  return format_verbatim_statement_range(f, TextRange(start, end), indentation);
}

// Inside a region, a step that reaches an On comment: the suppressed
// comments before it are taken into the copy of the region so far.
FormatResult copy_up_to_on(BufferRef& f, const SuppressionStep& step, const SourceComment& off, uint32_t indentation) {
  // Only a `Stops` step has an On comment as its marker, and the copy needs that comment's start.
  // Any other kind here breaks the caller's logic.
  if (step.kind != StepKind::Stops) throw zarvo::support::InternalFailure(kUnreachable);
  mark_all(step.before);
  return verbatim_between(f, off.slice.end(), step.marker->slice.start(), indentation);
}

}  // namespace

// Counts characters, not columns, so a tab counts as one. For the `b` in `if a: b` at the start of
// a line the result is 0, because counting stops at the `i`.
uint32_t statement_indentation(std::string_view source, TextSize offset) {
  size_t line_start = offset.to_size();
  while (line_start > 0 && source[line_start - 1] != '\n' && source[line_start - 1] != '\r') --line_start;
  uint32_t count = 0;
  for (size_t i = line_start; i < offset.to_size() && (source[i] == ' ' || source[i] == '\t'); ++i) ++count;
  return count;
}

// Lines are cut at newline tokens rather than at raw line ends, so a line break within brackets or
// a multi-line string stays inside one verbatim piece and its following lines keep their
// indentation.
FormatResult format_verbatim_statement_range(BufferRef& f, TextRange range, uint32_t indentation) {
  PythonFormatContext& context = context_of(f);
  const std::string_view source = context.source;
  bool first_line = true;
  const auto write_line = [&](TextSize start, TextSize end, bool line_break) -> FormatResult {
    size_t content = start.to_size();
    // Removes no more than the line has: with `indentation` 4, a line indented by 8 keeps 4 and a
    // line indented by 2 keeps none. Relative indentation inside nested bodies therefore survives.
    for (uint32_t stripped = 0; stripped < indentation && content < end.to_size() &&
                                (source[content] == ' ' || source[content] == '\t');
         ++stripped) {
      ++content;
    }
    const bool first = first_line;
    first_line = false;
    // Nothing but indentation is left. On the first line this is usually the rest of the Off
    // comment's own line, which needs only a line break; later, the line before has already
    // written its break, so an empty line is asked for.
    if (content == end.to_size()) {
      if (!line_break) return {};
      return f.write({first ? hard_line_break() : empty_line()});
    }
    const TextRange text(TextSize::from_size(content), end);
    // Source positions are written on both sides of the text, which ties the copied piece to its
    // exact range in the source.
    if (FormatResult result = write_position(f, text.start()); !result) return result;
    if (FormatResult result = format_verbatim_source(f, text); !result) return result;
    if (FormatResult result = write_position(f, text.end()); !result) return result;
    return line_break ? f.write({hard_line_break()}) : FormatResult{};
  };
  uint32_t depth = 0;
  TextSize line_start = range.start();
  for (const python_parser::PythonToken& token : python_trivia::tokens_in_range(context.tokens, range)) {
    if (context.work != nullptr) ++context.work->trivia_tokens;
    switch (token.kind) {
      case PythonTokenKind::Lpar:
      case PythonTokenKind::Lsqb:
      case PythonTokenKind::Lbrace:
        if (depth != UINT32_MAX) ++depth;
        break;
      case PythonTokenKind::Rpar:
      case PythonTokenKind::Rsqb:
      case PythonTokenKind::Rbrace:
        // A closing bracket without an opening one in the range leaves the depth at 0 instead of
        // wrapping round.
        if (depth != 0) --depth;
        break;
      case PythonTokenKind::Unknown:
        return DocumentFormatError::syntax_error("Unexpected token when lexing verbatim statement range.");
      case PythonTokenKind::Newline:
      case PythonTokenKind::NonLogicalNewline:
        // A `Newline` token ends a line at any depth, a `NonLogicalNewline` only outside brackets.
        // The token's own characters are left out and a hard line break takes their place, which
        // normalises the line ending.
        if (token.kind == PythonTokenKind::Newline || depth == 0) {
          if (FormatResult result = write_line(line_start, token.range.start(), true); !result) return result;
          line_start = token.range.end();
        }
        break;
      default: break;
    }
  }
  // The tail after the last newline token gets no line break, as the caller decides what follows.
  // A range that ends right after a newline has no tail.
  if (line_start < range.end()) return write_line(line_start, range.end(), false);
  return {};
}

// Extends the run while no line end lies between two statements, then looks only at the last
// statement's trailing comments. For `a = 1; b = 2  # fmt: skip` at index 0, `last` becomes 1 and
// the range covers both statements, without the comment.
std::optional<SkippedRun> skipped_statement_run(BufferRef& f, python_ast::StmtList statements, size_t index) {
  PythonFormatContext& context = context_of(f);
  size_t last = index;
  while (last + 1 < statements.size()) {
    const TextRange between(statements[last].range().end(), statements[last + 1].range().start());
    python_trivia::SimpleTokenizer tokenizer(context.source, between);
    bool line_ended = false;
    while (std::optional<python_trivia::SimpleToken> token = tokenizer.next_token()) {
      if (context.work != nullptr) ++context.work->trivia_tokens;
      // The token after a backslash is the line break it continues over. Dropping it keeps
      // statements joined across a continuation in the same run.
      if (token->kind == SimpleTokenKind::Continuation) {
        (void)tokenizer.next_token();
      } else if (token->kind == SimpleTokenKind::Newline) {
        line_ended = true;
        break;
      }
    }
    if (line_ended) break;
    ++last;
  }
  const PythonNodeRef last_node = PythonNodeRef::from_stmt(statements[last]);
  if (!has_skip_comment(context.comments.map().trailing(last_node), context.source)) return std::nullopt;
  TextSize end = last_node.range().end();
  // A semicolon after the last statement belongs to the kept text, so the range is stretched over
  // it.
  if (std::optional<TextRange> semicolon = trailing_semicolon_range(context, end)) end = semicolon->end();
  return SkippedRun{TextRange(statements[index].range().start(), end), last};
}

SuppressedRun SuppressionWriter::write(size_t index) {
  const PythonFormatContext& context = context_of(f_);
  const CommentsMap& comments = context.comments.map();
  const PythonNodeRef node = PythonNodeRef::from_stmt(statements_[index]);
  // An error and a consumed line both end the hand-off here. Only a successful empty result lets
  // the search for own-line Off comments go on.
  if (SuppressedRun skipped = write_skipped(index); !skipped.ok() || skipped.value()) return skipped;
  if (holds_own_line_off(comments.leading(node), context.source)) return write_from_trailing_or_range(index, true);
  if (holds_own_line_off(comments.trailing(node), context.source)) return write_from_trailing_or_range(index, false);
  return std::optional<size_t>();
}

SuppressedRun SuppressionWriter::write_skipped(size_t index) {
  const PythonNodeRef node = PythonNodeRef::from_stmt(statements_[index]);
  if (std::optional<SkippedRun> run = skipped_statement_run(f_, statements_, index)) {
    // Each later statement that starts before the end of the range is already in the copied text,
    // so the returned index must lie past it or the suite would write it a second time.
    size_t last = index;
    while (last + 1 < statements_.size() && statements_[last + 1].range().start() < run->range.end()) ++last;
    if (FormatResult result = format_leading_comments(f_, node); !result) return result.error();
    if (FormatResult result = write_position(f_, run->range.start()); !result) return result.error();
    if (FormatResult result = format_verbatim_source(f_, run->range); !result) return result.error();
    if (FormatResult result = write_position(f_, run->range.end()); !result) return result.error();
    const PythonNodeRef last_node = PythonNodeRef::from_stmt(statements_[last]);
    // The range stops before the trailing comments, so the skip comment itself is written here by
    // the normal comment writer.
    if (FormatResult result = format_trailing_comments(f_, last_node); !result) return result.error();
    return std::optional<size_t>(last);
  }
  return std::optional<size_t>();
}

// Returns the index of the last statement consumed. In the `Inside` phase `off` is set and is the
// start of the text not yet copied; it stays the same from one statement to the next until an On
// comment ends the copy. With Off before statement 0 and On before statement 2, a single copy
// covers 0 and 1, then 2 is written normally and 2 is returned.
SuppressedRun SuppressionWriter::write_from_trailing_or_range(size_t index, bool from_leading) {
  BufferRef& f = f_;
  const PythonFormatContext& context = context_of(f);
  const std::string_view source = context.source;
  const CommentsMap& comments = context.comments.map();
  const auto leading_of = [&](size_t i) { return comments.leading(PythonNodeRef::from_stmt(statements_[i])); };
  const auto trailing_of = [&](size_t i) { return comments.trailing(PythonNodeRef::from_stmt(statements_[i])); };

  size_t current = index;
  const SourceComment* off = nullptr;
  uint32_t indentation = 0;
  enum class Phase : uint8_t { Trailing, Inside } phase = Phase::Trailing;
  CommentRanges leading_walk(CommentList(), source, true);

  if (from_leading) {
    const CommentList leading = leading_of(index);
    CommentRanges walk(leading, source, false);
    const SuppressionStep step = walk.next();
    if (step.kind != StepKind::Starts) {
      throw zarvo::support::InternalFailure(leading.empty() ? "Suppressed node to have leading comments"
                                                            : "Expected SuppressionStarts");
    }
    if (FormatResult result = format_leading_comments(f, step.before); !result) return result.error();
    if (FormatResult result = format_comment(f, *step.marker); !result) return result.error();
    step.marker->mark_formatted();
    off = step.marker;
    // The copied cursor has passed the Off comment and counts as inside, so the `Inside` phase
    // goes on with the comments between that Off and the statement.
    leading_walk = walk;
    indentation = statement_indentation(source, statements_[index].range().start());
    phase = Phase::Inside;
  }

  for (;;) {
    if (phase == Phase::Trailing) {
      // A statement written normally whose trailing comments open a region.
      indentation = statement_indentation(source, statements_[current].range().start());
      const CommentList trailing = trailing_of(current);
      CommentRanges walk(trailing, source, false);
      const SuppressionStep first = walk.next();
      if (first.kind != StepKind::Starts) {
        throw zarvo::support::InternalFailure(trailing.empty() ? "Suppressed statement to have trailing comments"
                                                               : "Expected SuppressionStarts");
      }
      const CommentList from_off = trailing.subspan(first.before.size());
      // The Off comment and all that follow it are marked as done before the statement is written,
      // so that the statement writer leaves them out. They are then written one by one below, or
      // end up in a copy.
      mark_all(from_off);
      if (FormatResult result = writer_.write_statement(f, current); !result) return result.error();
      first.marker->mark_unformatted();
      if (FormatResult result = write_off_comment(f, *first.marker); !result) return result.error();
      off = first.marker;
      bool region_open = true;
      // The loop is left when the remaining comments are all suppressed or when the list ends
      // right after a reopening Off. In both cases the region is still open and runs on past this
      // statement; a region that closes for good returns from within.
      for (SuppressionStep step = walk.next(); region_open && step.kind != StepKind::End; step = walk.next()) {
        switch (step.kind) {
          case StepKind::Stops: {
            if (FormatResult result = verbatim_between(f, off->slice.end(), step.marker->slice.start(), indentation);
                !result) {
              return result.error();
            }
            // The On comment and those after it were held back while the
            // statement was written; they are written here, once. The copy
            // already wrote the lines before the On comment.
            unmark_all(step.after);
            if (FormatResult result = format_comment(f, *step.marker); !result) return result.error();
            if (FormatResult result = format_trailing_comments(f, step.after); !result) return result.error();
            if (step.next_off == nullptr) return std::optional<size_t>(current);
            step.next_off->mark_unformatted();
            if (FormatResult result = write_off_comment(f, *step.next_off); !result) return result.error();
            off = step.next_off;
            break;
          }
          case StepKind::AllSuppressed: region_open = false; break;
          default: throw zarvo::support::InternalFailure(kUnreachable);
        }
      }
      // No statement follows, so the copy ends at the last trailing comment. If that is the Off
      // comment itself, the range is empty and its start equals its end, which `verbatim_between`
      // accepts.
      if (current + 1 >= statements_.size()) {
        if (!trailing.empty()) {
          if (FormatResult result = verbatim_between(f, off->slice.end(), trailing.back().slice.end(), indentation);
              !result) {
            return result.error();
          }
        }
        return std::optional<size_t>(current);
      }
      ++current;
      leading_walk = CommentRanges(leading_of(current), source, true);
      // Measured again, because the first suppressed statement is now this one and not the one
      // whose trailing comments hold the Off.
      indentation = statement_indentation(source, statements_[current].range().start());
      phase = Phase::Inside;
      continue;
    }

    // Inside the region: the current statement's leading comments.
    bool reopened_after = false;
    for (SuppressionStep step = leading_walk.next(); step.kind != StepKind::End; step = leading_walk.next()) {
      if (step.kind == StepKind::AllSuppressed) {
        // Nothing is written yet: these comments lie between `off` and the end of a later copy,
        // which will carry them.
        mark_all(step.before);
        continue;
      }
      if (FormatResult result = copy_up_to_on(f, step, *off, indentation); !result) return result.error();
      if (FormatResult result = format_leading_comments(f, CommentList(step.marker, 1)); !result) {
        return result.error();
      }
      if (FormatResult result = format_leading_comments(f, step.after); !result) return result.error();
      if (step.next_off != nullptr) {
        if (FormatResult result = format_comment(f, *step.next_off); !result) return result.error();
        step.next_off->mark_formatted();
        off = step.next_off;
        continue;
      }
      // The region closed before this statement but opens again after it. Changing phase lets the
      // same loop write the statement and its Off comment.
      if (holds_own_line_off(trailing_of(current), source)) {
        reopened_after = true;
        break;
      }
      // The statement after the region, written as the suite would (a
      // skipped line stays as written).
      if (SuppressedRun skipped = write_skipped(current); !skipped.ok() || skipped.value()) return skipped;
      if (FormatResult result = writer_.write_statement(f, current); !result) return result.error();
      return std::optional<size_t>(current);
    }
    if (reopened_after) {
      phase = Phase::Trailing;
      continue;
    }
    // Then its trailing comments.
    CommentRanges trailing_walk(trailing_of(current), source, true);
    for (SuppressionStep step = trailing_walk.next(); step.kind != StepKind::End; step = trailing_walk.next()) {
      if (step.kind == StepKind::AllSuppressed) {
        mark_all(step.before);
        continue;
      }
      if (FormatResult result = copy_up_to_on(f, step, *off, indentation); !result) return result.error();
      if (FormatResult result = format_comment(f, *step.marker); !result) return result.error();
      step.marker->mark_formatted();
      if (FormatResult result = f.write({hard_line_break()}); !result) return result.error();
      if (FormatResult result = format_trailing_comments(f, step.after); !result) return result.error();
      // No Off follows the On, so the region is closed and the statement, already inside the copy,
      // counts as consumed.
      if (step.next_off == nullptr) return std::optional<size_t>(current);
      if (FormatResult result = write_off_comment(f, *step.next_off); !result) return result.error();
      off = step.next_off;
    }
    if (current + 1 < statements_.size()) {
      ++current;
      // `off` and `indentation` stay as they are, so the later copy still starts at the original
      // Off comment and strips the indentation of the first suppressed statement.
      leading_walk = CommentRanges(leading_of(current), source, true);
      continue;
    }
    // No On comment: the region runs to the end of the suite.
    const TextSize end = region_end(f, PythonNodeRef::from_stmt(statements_[current]));
    if (FormatResult result = verbatim_between(f, off->slice.end(), end, indentation); !result) {
      return result.error();
    }
    return std::optional<size_t>(current);
  }
}

}  // namespace vesk::python_formatter
