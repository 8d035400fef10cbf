// Match patterns; see patterns.hpp.
#include "python_formatter/pattern/patterns.hpp"

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/comments/trivia_scan.hpp"
#include "python_formatter/expression/parentheses_need.hpp"
#include "python_formatter/other/arguments.hpp"
#include "python_formatter/pattern/sequence_brackets.hpp"
#include "python_trivia/tokenizer.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records
using python_trivia::SimpleToken;
using python_trivia::SimpleTokenKind;

namespace {

// Writes match patterns and decides which parentheses they get. format_case_pattern handles the
// whole pattern of a case: comments can force parentheses, otherwise case_pattern_need picks the
// strategy. The pattern itself goes through format_pattern, which puts the leading and trailing
// comments around format_pattern_layout; nested patterns come back through
// format_pattern_maybe_parenthesized, so the recursion follows the tree. Parentheses and the
// bracket style of a sequence aren't taken from the tree but read from the tokens around a node.
// PatternVisitor collects what can_omit_pattern_parentheses needs to know about brackets at either
// end.
PythonNodeRef node_of(const PythonPattern& pattern) { return PythonNodeRef::from_pattern(pattern); }

// Token scans over short gaps between neighbouring nodes; comments are
// read as tokens.
TriviaIndex gap_index(const PythonFormatContext& context) { return TriviaIndex(context.source, {}, context.work); }

// Used for captured names, which are single tokens and so have no inner blanks to strip.
FormatResult format_identifier_text(BufferRef& f, TextRange range) { return f.write({source_text_slice(range)}); }

FormatResult format_sequence_items(BufferRef& f, const PatternMatchSequence& sequence) {
  JoinCommaSeparated join(f, sequence.range.end());
  for (const PythonPattern& element : sequence.patterns) {
    const auto content = [&element](BufferRef& g) {
      return format_pattern_maybe_parenthesized(g, element, ParenthesesMode::Preserve);
    };
    join.entry(element.range().end(), content);
  }
  return join.finish();
}

FormatResult format_sequence(BufferRef& f, const PatternMatchSequence& sequence, CommentList dangling) {
  const PythonFormatContext& context = context_of(f);
  TriviaIndex trivia = gap_index(context);
  // `[a, b]`, `(a, b)` and `a, b` are the same kind of node, so the bracket style has to come from
  // the source.
  const SequenceBrackets brackets = sequence_pattern_parentheses(trivia, sequence);
  const bool square = brackets == SequenceBrackets::SquareBrackets;
  if (sequence.patterns.empty()) {
    return format_dangling_open_parenthesis_comments(f, square ? "[" : "(", dangling, square ? "]" : ")");
  }
  const auto items = [&sequence](BufferRef& g) { return format_sequence_items(g, sequence); };
  // The comma is what makes `(a,)` a sequence; without it `(a)` is just a parenthesized pattern.
  // It is therefore written unconditionally, and an unbracketed `a,` gets parentheses as well.
  // `[a]` needs no comma and takes the usual path.
  if (sequence.patterns.size() == 1 && !square) {
    const PythonPattern& element = sequence.patterns[0];
    const auto with_comma = [&element](BufferRef& g) -> FormatResult {
      if (FormatResult result = format_pattern_maybe_parenthesized(g, element, ParenthesesMode::Preserve); !result) {
        return result;
      }
      return g.write({static_text(",")});
    };
    return format_parenthesized(f, "(", dangling, with_comma, ")", false);
  }
  switch (brackets) {
    case SequenceBrackets::SquareBrackets: return format_parenthesized(f, "[", dangling, items, "]", false);
    case SequenceBrackets::ParenthesesPair: return format_parenthesized(f, "(", dangling, items, ")", false);
    case SequenceBrackets::Unbracketed: return format_optional_parentheses_group(f, items);
  }
  return {};
}

FormatResult format_mapping(BufferRef& f, const PatternMatchMapping& mapping, CommentList dangling) {
  // A mapping with nothing but `**rest` isn't empty and goes on to the code below.
  if (mapping.keys.empty() && !mapping.rest) return format_dangling_open_parenthesis_comments(f, "{", dangling, "}");
  const PythonFormatContext& context = context_of(f);
  // With a rest name the dangling comments are split into three runs: after the opening brace,
  // before the rest name, and after it. Without one they all stay with the brace.
  CommentList open = dangling;
  CommentList double_star;
  CommentList after_rest;
  if (mapping.rest) {
    // Starting behind the last value keeps the scan out of the pairs, so the first `**` it meets
    // is the one before the rest name.
    const TextSize from = mapping.patterns.empty() ? mapping.range.start() : mapping.patterns.back().range().end();
    python_trivia::SimpleTokenizer tokenizer = python_trivia::SimpleTokenizer::starts_at(from, context.source);
    std::optional<TextSize> star;
    while (std::optional<SimpleToken> token = tokenizer.next_token()) {
      if (context.work != nullptr) ++context.work->trivia_tokens;
      if (token->kind == SimpleTokenKind::DoubleStar) {
        star = token->range.start();
        break;
      }
    }
    if (star) {
      size_t open_count = 0;
      // Takes the end-of-line comments in front of the `**` and stops at the first own-line one.
      // With `# a` after the brace, `# b` on its own line and `# c` after `**rest`, open_count
      // becomes 1 and star_count 2, so the runs are a, b and c.
      while (open_count < dangling.size() && dangling[open_count].is_end_of_line() &&
             dangling[open_count].slice.start() < *star) {
        ++open_count;
      }
      open = dangling.subspan(0, open_count);
      size_t star_count = open_count;
      while (star_count < dangling.size() && dangling[star_count].slice.start() < mapping.rest->range.start()) {
        ++star_count;
      }
      double_star = dangling.subspan(open_count, star_count - open_count);
      after_rest = dangling.subspan(star_count);
    }
  }
  const auto items = [&](BufferRef& g) -> FormatResult {
    JoinCommaSeparated join(g, mapping.range.end());
    // Keys and values are parallel lists; the smaller size keeps the index valid in both.
    const size_t pairs = std::min(mapping.keys.size(), mapping.patterns.size());
    for (size_t i = 0; i < pairs; ++i) {
      const PythonExpr& key = mapping.keys[i];
      const PythonPattern& value = mapping.patterns[i];
      const auto pair = [&key, &value](BufferRef& h) -> FormatResult {
        const auto content = [&key, &value](BufferRef& k) -> FormatResult {
          if (FormatResult result = format_expr_maybe_parenthesized(k, key, ParenthesesMode::Preserve); !result) {
            return result;
          }
          // An own-line comment before the value keeps it on a line of its own.
          const bool leading = comments_of(k).has_leading(node_of(value)) &&
                               !is_pattern_parenthesized(value, context_of(k));
          (void)k.write({static_text(":"), leading ? hard_line_break() : space()});
          return format_pattern_maybe_parenthesized(k, value, ParenthesesMode::Preserve);
        };
        // Each pair has a group of its own, so one that has to break doesn't break the others.
        return h.write({group(content)});
      };
      join.entry(value.range().end(), pair);
    }
    if (mapping.rest) {
      const TextRange rest = mapping.rest->range;
      const auto rest_entry = [double_star, rest](BufferRef& h) -> FormatResult {
        // Comments found on either side of the `**` are written in front of it, which keeps the
        // prefix and the name together.
        if (FormatResult result = format_leading_comments(h, double_star); !result) return result;
        (void)h.write({static_text("**")});
        return format_identifier_text(h, rest);
      };
      join.entry(rest.end(), rest_entry);
    }
    if (FormatResult result = join.finish(); !result) return result;
    // Written after the list is finished, so the separator handling of the last entry is done
    // before a comment ends the line.
    return format_trailing_comments(g, after_rest);
  };
  return format_parenthesized(f, "{", open, items, "}", false);
}

FormatResult format_argument_items(BufferRef& f, const PatternArguments& arguments) {
  JoinCommaSeparated join(f, arguments.range.end());
  if (arguments.patterns.size() == 1 && arguments.keywords.empty()) {
    const PythonPattern& lone = arguments.patterns[0];
    // Preserve would mislead here: in `Foo(a)` the parentheses of the class directly enclose `a`,
    // and is_pattern_parenthesized would take them for the pattern's own. Two closing parentheses
    // in a row, as in `Foo((a))`, show that the pattern has its own pair. With several arguments a
    // comma or `=` stands next to each pattern, so Preserve works below.
    const ParenthesesMode mode = two_closing_parentheses_follow(lone.range().end(), arguments.range.end(), context_of(f))
                                     ? ParenthesesMode::Always
                                     : ParenthesesMode::Never;
    const auto content = [&lone, mode](BufferRef& g) { return format_pattern_maybe_parenthesized(g, lone, mode); };
    join.entry(lone.range().end(), content);
    return join.finish();
  }
  for (const PythonPattern& positional : arguments.patterns) {
    const auto content = [&positional](BufferRef& g) {
      return format_pattern_maybe_parenthesized(g, positional, ParenthesesMode::Preserve);
    };
    join.entry(positional.range().end(), content);
  }
  for (const PatternKeyword& keyword : arguments.keywords) {
    const auto content = [&keyword](BufferRef& g) -> FormatResult {
      const LeadingDanglingTrailing own = comments_of(g).leading_dangling_trailing(PythonNodeRef::of(keyword));
      if (FormatResult result = format_leading_comments(g, own.leading); !result) return result;
      (void)g.write({source_text_slice(keyword.attr.range), static_text("=")});
      if (FormatResult result = format_pattern_maybe_parenthesized(g, keyword.pattern, ParenthesesMode::Preserve);
          !result) {
        return result;
      }
      return format_trailing_comments(g, own.trailing);
    };
    join.entry(keyword.range.end(), content);
  }
  return join.finish();
}

FormatResult format_class(BufferRef& f, const PatternMatchClass& pattern, CommentList dangling) {
  if (FormatResult result = format_expr_maybe_parenthesized(f, *pattern.cls, ParenthesesMode::Preserve); !result) {
    return result;
  }
  // These stand between the class name and its opening parenthesis. The argument list is a node of
  // its own, and its comments are looked up separately.
  if (FormatResult result = format_dangling_comments(f, dangling); !result) return result;
  const PatternArguments& arguments = pattern.arguments;
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(PythonNodeRef::of(arguments));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  FormatResult written;
  if (arguments.patterns.empty() && arguments.keywords.empty()) {
    written = format_dangling_open_parenthesis_comments(f, "(", own.dangling, ")");
  } else {
    const auto items = [&arguments](BufferRef& g) { return format_argument_items(g, arguments); };
    // The inner group lets the arguments stay together on one indented line when the outer
    // parentheses have to break.
    const auto grouped = [&items](BufferRef& g) { return g.write({group(items)}); };
    written = format_parenthesized(f, "(", own.dangling, grouped, ")", false);
  }
  if (!written) return written;
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_as(BufferRef& f, const PatternMatchAs& pattern, CommentList dangling) {
  // One node kind covers three forms: neither name nor pattern is the wildcard `_`, a name alone
  // is a capture such as `x`, and both together are `p as x`.
  if (!pattern.name) return f.write({static_text("_")});
  if (pattern.pattern == nullptr) return format_identifier_text(f, pattern.name->range);
  if (FormatResult result = format_pattern_maybe_parenthesized(f, *pattern.pattern, ParenthesesMode::Preserve);
      !result) {
    return result;
  }
  // A trailing comment of the inner pattern runs to the end of its line, so `as` has to start a
  // new one.
  const bool inner_trailing = comments_of(f).has_trailing(node_of(*pattern.pattern));
  (void)f.write({inner_trailing ? hard_line_break() : space(), static_text("as")});
  // Without comments a space separates `as` from the name. If every comment is on its own line,
  // they start on the next line. A list with an end-of-line comment gets no break here, as that
  // comment has to stay on the line of `as`.
  if (dangling.empty()) {
    (void)f.write({space()});
  } else {
    bool all_own_line = true;
    for (const SourceComment& comment : dangling) all_own_line = all_own_line && comment.is_own_line();
    if (all_own_line) (void)f.write({hard_line_break()});
  }
  if (FormatResult result = format_dangling_comments(f, dangling); !result) return result;
  return format_identifier_text(f, pattern.name->range);
}

FormatResult format_or(BufferRef& f, const PatternMatchOr& pattern) {
  const auto items = [&pattern](BufferRef& g) -> FormatResult {
    const CommentsMap& comments = comments_of(g);
    bool first = true;
    for (const PythonPattern& alternative : pattern.patterns) {
      if (!first) {
        // Leading comments of an alternative are written before the `|`, so the operator stays on
        // the same line as the pattern it introduces.
        const CommentList leading = comments.leading(node_of(alternative));
        if (!leading.empty()) {
          (void)g.write({hard_line_break()});
          if (FormatResult result = format_leading_comments(g, leading); !result) return result;
        } else if (FormatResult result = in_parentheses_only_soft_line(g, true); !result) {
          return result;
        }
        (void)g.write({static_text("|"), space()});
      }
      first = false;
      if (FormatResult result = format_pattern_maybe_parenthesized(g, alternative, ParenthesesMode::Preserve);
          !result) {
        return result;
      }
    }
    return {};
  };
  return in_parentheses_only_group(f, items);
}

FormatResult format_pattern_layout(BufferRef& f, const PythonPattern& pattern, CommentList dangling) {
  // The same kind numbers are used in PatternVisitor::visit, has_non_empty_brackets and
  // case_pattern_need, where 7 is the or-pattern handled by the default here. A change in the
  // numbering has to reach all four switches.
  switch (pattern.kind_number()) {
    // Parentheses around the value were already dealt with by format_pattern_maybe_parenthesized;
    // preserving them here as well could write them twice.
    case 0: return format_expr_maybe_parenthesized(f, *pattern.as<PatternMatchValue>()->value, ParenthesesMode::Never);
    case 1: {
      const PatternSingleton value = pattern.as<PatternMatchSingleton>()->value;
      return f.write({static_text(value == PatternSingleton::None   ? "None"
                                  : value == PatternSingleton::True ? "True"
                                                                    : "False")});
    }
    case 2: return format_sequence(f, *pattern.as<PatternMatchSequence>(), dangling);
    case 3: return format_mapping(f, *pattern.as<PatternMatchMapping>(), dangling);
    case 4: return format_class(f, *pattern.as<PatternMatchClass>(), dangling);
    case 5: {
      const auto& star = *pattern.as<PatternMatchStar>();
      (void)f.write({static_text("*")});
      if (FormatResult result = format_dangling_comments(f, dangling); !result) return result;
      // A star without a name is the wildcard `*_`.
      return star.name ? format_identifier_text(f, star.name->range) : f.write({static_text("_")});
    }
    case 6: return format_as(f, *pattern.as<PatternMatchAs>(), dangling);
    default: return format_or(f, *pattern.as<PatternMatchOr>());
  }
}

// Gathers facts in one walk: the first and last sub-pattern, whether brackets occur, and how often
// the operator of the highest precedence value occurs. A parenthesized sub-pattern isn't entered,
// so operators inside it don't count.
struct PatternVisitor {
  enum class First : uint8_t { None, Token, Pattern };
  First first = First::None;
  const PythonPattern* first_pattern = nullptr;
  const PythonPattern* last = nullptr;
  bool any_parenthesized = false;
  uint8_t max_precedence = 0;  // 0 none, 1 additive, 2 or
  size_t max_precedence_count = 0;

  // A lower value than the current maximum is ignored, an equal one adds to the count, and a
  // higher one starts the count again. With `1 + 2j | x` the `|` is recorded first as (2, 1), and
  // the later (1, 1) for the sum changes nothing.
  void record(uint8_t precedence, size_t count) {
    if (max_precedence > precedence) return;
    if (max_precedence == precedence) {
      max_precedence_count += count;
    } else {
      max_precedence = precedence;
      max_precedence_count = count;
    }
  }

  void visit(const PythonPattern& pattern, const PythonFormatContext& context);

  void visit_sub_pattern(const PythonPattern& pattern, const PythonFormatContext& context) {
    // Set before the descent, so a nested sub-pattern overwrites it and the innermost one at the
    // right end remains.
    last = &pattern;
    if (is_pattern_parenthesized(pattern, context)) {
      any_parenthesized = true;
    } else {
      visit(pattern, context);
    }
    // Checked after the descent, so whatever was found deeper at the left end keeps the place.
    if (first == First::None) {
      first = First::Pattern;
      first_pattern = &pattern;
    }
  }
};

void PatternVisitor::visit(const PythonPattern& pattern, const PythonFormatContext& context) {
  switch (pattern.kind_number()) {
    case 2:
    case 3: any_parenthesized = true; break;
    case 4:
      any_parenthesized = true;
      // A class pattern starts with a name and not with a bracket. Taking the first place as a
      // token stops it from counting as a bracketed start: for `Foo(x) | y`, `first` stays Token.
      if (first == First::None) first = First::Token;
      break;
    case 0:
      // Complex literals such as `1 + 2j` are the only binary operations the pattern grammar
      // allows.
      if (pattern.as<PatternMatchValue>()->value->is<ExprBinOp>()) record(1, 1);
      break;
    case 6:
      if (const PythonPattern* inner = pattern.as<PatternMatchAs>()->pattern) visit_sub_pattern(*inner, context);
      break;
    case 7: {
      const auto& alternatives = pattern.as<PatternMatchOr>()->patterns;
      // n alternatives have n - 1 operators, so `a | b | c` records 2. The check for an empty list
      // keeps the subtraction from going below zero.
      record(2, alternatives.empty() ? 0 : alternatives.size() - 1);
      for (const PythonPattern& alternative : alternatives) visit_sub_pattern(alternative, context);
      break;
    }
    default: break;
  }
}

// Whether the pattern has brackets with something inside to split at;
// an as-pattern asks its sub-pattern; otherwise source parentheses count.
bool has_non_empty_brackets(const PythonPattern& pattern, const PythonFormatContext& context) {
  const CommentsMap& comments = context.comments.map();
  switch (pattern.kind_number()) {
    case 2:
      // A comment inside empty brackets counts as content too, since it also gives them something
      // to split around.
      if (!pattern.as<PatternMatchSequence>()->patterns.empty() || !comments.dangling(node_of(pattern)).empty()) {
        return true;
      }
      break;
    case 3:
      if (!pattern.as<PatternMatchMapping>()->keys.empty() || !comments.dangling(node_of(pattern)).empty()) {
        return true;
      }
      break;
    case 4:
      if (!pattern.as<PatternMatchClass>()->arguments.patterns.empty()) return true;
      break;
    case 6:
      if (const PythonPattern* inner = pattern.as<PatternMatchAs>()->pattern;
          inner != nullptr && has_non_empty_brackets(*inner, context)) {
        return true;
      }
      break;
    default: break;
  }
  return is_pattern_parenthesized(pattern, context);
}

// Sequences and mappings answer Never because their own layout provides the brackets to split at.
// format_sequence treats the unbracketed form itself.
ParenthesesNeed case_pattern_need(const PythonPattern& pattern, const MatchCase& match_case,
                                  const PythonFormatContext& context) {
  switch (pattern.kind_number()) {
    case 0:
      // A value pattern follows the rules for expressions, with the case as the parent node.
      return needs_parentheses(*pattern.as<PatternMatchValue>()->value, PythonNodeRef::of(match_case), context);
    case 1: return ParenthesesNeed::BestFit;
    case 4:
      // A comment between the class name and its parenthesis forces a line break outside those
      // brackets, which Python accepts only within an enclosing pair.
      return context.comments->dangling(node_of(pattern)).empty() ? ParenthesesNeed::Never : ParenthesesNeed::Always;
    // The wildcard `_` has nothing to split at; a capture or an `as` form is wrapped only if it
    // doesn't stay on one line.
    case 6: return pattern.as<PatternMatchAs>()->name ? ParenthesesNeed::WhenMultiline : ParenthesesNeed::BestFit;
    case 7: return ParenthesesNeed::WhenMultiline;
    default: return ParenthesesNeed::Never;
  }
}

}  // namespace

// Checks just the nearest tokens on both sides, so parentheses of an enclosing construct that
// directly surround the pattern also give true. A caller has to rule that case out itself.
bool is_pattern_parenthesized(const PythonPattern& pattern, const PythonFormatContext& context) {
  const TextRange range = pattern.range();
  const std::optional<SimpleToken> after = python_trivia::first_non_trivia_token(range.end(), context.source);
  if (context.work != nullptr) ++context.work->trivia_tokens;
  if (!after || after->kind != SimpleTokenKind::RParen) return false;
  // Reading backwards, a `#` is met only after the text of its comment, so the tokenizer needs the
  // known comment ranges to skip them.
  python_trivia::BackwardsTokenizer tokenizer =
      python_trivia::BackwardsTokenizer::up_to(range.start(), context.source, context.comment_range_list());
  const std::optional<SimpleToken> before = tokenizer.next_non_trivia_token();
  return before && before->kind == SimpleTokenKind::LParen;
}

bool can_omit_pattern_parentheses(const PythonPattern& pattern, const PythonFormatContext& context) {
  PatternVisitor visitor;
  // The root is visited directly and not as a sub-pattern, so it is never its own first or last; a
  // lone capture leaves `last` null.
  visitor.visit(pattern, context);
  // For `[x] | Foo(y)` there are brackets and one operator, and the last pattern `Foo(y)` has an
  // argument, so the result is true. `[x] | y | z` has two operators and gives false here.
  if (!visitor.any_parenthesized || visitor.max_precedence_count > 1) return false;
  if (visitor.last != nullptr && has_non_empty_brackets(*visitor.last, context)) return true;
  // First::Pattern and `first_pattern` are set together, so the pointer isn't null when it is
  // read.
  return visitor.first == PatternVisitor::First::Pattern && has_non_empty_brackets(*visitor.first_pattern, context);
}

FormatResult format_pattern(BufferRef& f, const PythonPattern& pattern) {
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(node_of(pattern));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  if (FormatResult result = format_pattern_layout(f, pattern, own.dangling); !result) return result;
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_pattern_maybe_parenthesized(BufferRef& f, const PythonPattern& pattern, ParenthesesMode mode) {
  const bool parenthesize = mode == ParenthesesMode::Always ||
                            (mode == ParenthesesMode::Preserve && is_pattern_parenthesized(pattern, context_of(f)));
  if (!parenthesize) return format_pattern(f, pattern);
  const CommentList leading = comments_of(f).leading(node_of(pattern));
  CommentList opening;
  // At most one comment can share the line of the opening parenthesis, and it has to be the first.
  // It goes to the bracket writer.
  if (!leading.empty() && leading.front().is_end_of_line()) opening = leading.subspan(0, 1);
  const auto content = [&pattern](BufferRef& g) { return format_pattern(g, pattern); };
  return format_parenthesized(f, "(", opening, content, ")", false);
}

FormatResult format_case_pattern(BufferRef& f, const PythonPattern& pattern, const MatchCase& match_case) {
  const PythonFormatContext& context = context_of(f);
  const CommentsMap& comments = comments_of(f);
  const PythonNodeRef node = node_of(pattern);
  // Such comments need lines of their own within the case header, and a header can continue over
  // several lines only inside brackets.
  if (comments.has_leading(node) || comments.has_trailing_own_line(node)) {
    return format_pattern_maybe_parenthesized(f, pattern, ParenthesesMode::Always);
  }
  switch (case_pattern_need(pattern, match_case, context)) {
    case ParenthesesNeed::Never: return format_pattern(f, pattern);
    case ParenthesesNeed::Always: return format_pattern_maybe_parenthesized(f, pattern, ParenthesesMode::Always);
    case ParenthesesNeed::BestFit: {
      if (comments.has_trailing(node)) return format_pattern_maybe_parenthesized(f, pattern, ParenthesesMode::Always);
      // The node level and the parenthesizing helper share this id, which ties line breaks in the
      // content to the group that adds the parentheses. The scope must be open before the content
      // is written.
      const GroupId id = new_group_id(f);
      NodeLevelScope level(f, NodeLevel::expression(id));
      const auto content = [&pattern](BufferRef& g) { return format_pattern(g, pattern); };
      return format_best_fit_parenthesize(f, content, id);
    }
    case ParenthesesNeed::WhenMultiline: {
      const auto content = [&pattern](BufferRef& g) {
        // The enclosing helper decides on the parentheses, so those from the source are dropped
        // here to avoid a second pair.
        return format_pattern_maybe_parenthesized(g, pattern, ParenthesesMode::Never);
      };
      // With usable brackets at either end the pattern can split there and may go without outer
      // parentheses; otherwise it is wrapped once it expands.
      if (can_omit_pattern_parentheses(pattern, context)) return format_optional_parentheses_group(f, content);
      return format_parenthesize_if_expands(f, content, true);
    }
  }
  return {};
}

}  // namespace vesk::python_formatter
