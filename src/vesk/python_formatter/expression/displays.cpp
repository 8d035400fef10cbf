// Displays and comprehensions; see displays.hpp.
#include "python_formatter/expression/displays.hpp"

#include <algorithm>

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/tuple.hpp"
#include "python_formatter/node_ref.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

namespace {

// How many comments at the list's front end before `offset`.
size_t count_ending_before(CommentList comments, TextSize offset) {
  // The bisection relies on the comments standing in source order. The bound is inclusive: a
  // comment that ends exactly at `offset` counts, so comments at 5..9 and 12..20 with offset 12
  // give 1.
  return static_cast<size_t>(std::partition_point(comments.begin(), comments.end(),
                                                  [&](const SourceComment& c) { return c.slice.end() <= offset; }) -
                             comments.begin());
}
// The looser cut of the two: only a comment's start must lie before `offset`, and a comment
// starting exactly there stays with what follows. It bisects like the function above, so the list
// must be in source order here too.
size_t count_starting_before(CommentList comments, TextSize offset) {
  return static_cast<size_t>(std::partition_point(comments.begin(), comments.end(),
                                                  [&](const SourceComment& c) { return c.slice.start() < offset; }) -
                             comments.begin());
}

// A blank before an expression, or a line that breaks when it carries
// leading comments outside parentheses.
FormatResult comprehension_spacer(BufferRef& f, const PythonExpr& expr, bool keep_parentheses) {
  const PythonFormatContext& context = context_of(f);
  const bool leading = !context.comments->leading(ref(expr)).empty();
  // Leading comments call for a breakable line only if they end up outside parentheses. When the
  // caller keeps the source's parentheses and the expression has them, a plain space before the
  // opening one is enough.
  if (leading && !(keep_parentheses && context.is_parenthesized_in_source(expr.range()))) {
    return f.write({soft_line_break_or_space()});
  }
  return f.write({space()});
}

// The conditions share one comment list, and `next` marks how much of it earlier conditions have
// used. With conditions starting at 40 and 60 and comments starting at 35 and 50, the first
// condition takes one comment, `next` becomes 1, and the second takes the other. This works only
// while conditions and comments are both in source order.
FormatResult format_comprehension_ifs(BufferRef& f, NodeList<PythonExpr> conditions, CommentList comments) {
  size_t next = 0;
  bool first = true;
  for (const PythonExpr& condition : conditions) {
    // The caller has already written the line break before the first `if`, so only later ones need
    // a separator here.
    if (!first) {
      if (FormatResult result = f.write({soft_line_break_or_space()}); !result) return result;
    }
    first = false;
    const CommentList rest = comments.subspan(next);
    const CommentList own = rest.first(count_starting_before(rest, condition.range().start()));
    next += own.size();
    // Splits the condition's share around the keyword: the own-line comments at its front are
    // printed before `if`, the rest directly after it. The bisection expects the own-line ones to
    // come first.
    const auto own_line_end = static_cast<size_t>(
        std::partition_point(own.begin(), own.end(), [](const SourceComment& c) { return c.is_own_line(); }) -
        own.begin());
    if (FormatResult result = format_leading_comments(f, own.first(own_line_end)); !result) return result;
    if (FormatResult result = f.write({static_text("if")}); !result) return result;
    if (FormatResult result = format_trailing_comments(f, own.subspan(own_line_end)); !result) return result;
    if (FormatResult result = comprehension_spacer(f, condition, true); !result) return result;
    if (FormatResult result = write_preserve(f, condition); !result) return result;
  }
  return {};
}

// Writes one `for ... in ... if ...` clause. The clause's dangling comments arrive as a single
// list and are cut by source position into four runs: after `for`, before `in`, after `in`, and
// those for the conditions. The cuts must be made from left to right, because each one looks only
// at what the previous ones left over.
FormatResult format_comprehension(BufferRef& f, const Comprehension& clause) {
  const PythonFormatContext& context = context_of(f);
  context.count_expression_step();
  const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(PythonNodeRef::of(clause));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  if (clause.is_async) {
    if (FormatResult result = f.write({static_text("async"), space()}); !result) return result;
  }
  const PythonExpr& target = clause.target;
  const PythonExpr& iter = clause.iter;
  // The gap between target and iterable is turned into a range below, so a reversed pair is
  // rejected before that range is built.
  if (target.range().end() > iter.range().start()) {
    throw zarvo::support::InternalFailure("assertion failed: start.raw <= end.raw");
  }
  // A target's range leaves out parentheses around it, so in `for (x) in y` the gap starts with
  // `)`. Those are skipped, and the token found is taken as the `in` keyword; its start is the
  // border between the second and third comment runs.
  const std::optional<python_trivia::SimpleToken> in_token =
      first_token_past_closing_parens(context, TextRange(target.range().end(), iter.range().start()));
  if (!in_token) throw zarvo::support::InternalFailure("Expected a token");
  CommentList dangling = own.dangling;
  // Traced on a clause with a comment `a` after `for`, `b` after the target and `c` after `in`:
  // `a` ends before the target and goes to `for_comments`, `b` ends before the `in` token and goes
  // to `before_in`, `c` starts before the iterable and goes to `after_in`. Whatever remains
  // becomes `if_comments`.
  const CommentList for_comments = dangling.first(count_ending_before(dangling, target.range().start()));
  dangling = dangling.subspan(for_comments.size());
  const CommentList before_in = dangling.first(count_ending_before(dangling, in_token->range.start()));
  dangling = dangling.subspan(before_in.size());
  const CommentList after_in = dangling.first(count_starting_before(dangling, iter.range().start()));
  const CommentList if_comments = dangling.subspan(after_in.size());

  if (FormatResult result = f.write({static_text("for")}); !result) return result;
  if (FormatResult result = format_trailing_comments(f, for_comments); !result) return result;
  // A tuple target goes straight to the tuple layout in its bare mode instead of through
  // `write_preserve`. The spacer is therefore told that parentheses are not kept, so leading
  // comments on the tuple get a breakable line even if the source had parentheses there.
  const auto* tuple = target.as<ExprTuple>();
  if (FormatResult result = comprehension_spacer(f, target, tuple == nullptr); !result) return result;
  if (tuple != nullptr) {
    if (FormatResult result = format_tuple_node(f, *tuple, TupleMode::TupleBare); !result) return result;
  } else if (FormatResult result = write_preserve(f, target); !result) {
    return result;
  }
  // Comments before `in` are written as leading comments of the keyword, so they need a place
  // where the line can break; without them a fixed space keeps `in` next to the target.
  if (FormatResult result = f.write({before_in.empty() ? space() : soft_line_break_or_space()}); !result) return result;
  if (FormatResult result = format_leading_comments(f, before_in); !result) return result;
  if (FormatResult result = f.write({static_text("in")}); !result) return result;
  if (FormatResult result = format_trailing_comments(f, after_in); !result) return result;
  if (FormatResult result = comprehension_spacer(f, iter, true); !result) return result;
  if (FormatResult result = write_preserve(f, iter); !result) return result;
  // The separator before the first condition is written here, since `format_comprehension_ifs`
  // separates only the later ones.
  if (!clause.ifs.empty()) {
    if (FormatResult result = f.write({soft_line_break_or_space()}); !result) return result;
    if (FormatResult result = format_comprehension_ifs(f, clause.ifs, if_comments); !result) return result;
  }
  return format_trailing_comments(f, own.trailing);
}

// Puts breakable lines between clauses but none before the first; both callers write that one
// after the element. These lines sit directly in the caller's group, so they break together.
FormatResult format_comprehension_clauses(BufferRef& f, NodeList<Comprehension> clauses) {
  bool first = true;
  for (const Comprehension& clause : clauses) {
    if (!first) {
      if (FormatResult result = f.write({soft_line_break_or_space()}); !result) return result;
    }
    first = false;
    if (FormatResult result = format_comprehension(f, clause); !result) return result;
  }
  return {};
}

// group(element), a line, the clauses.
FormatResult format_element_and_clauses(BufferRef& f, const PythonExpr& element, NodeList<Comprehension> clauses) {
  // The element has a group of its own and can stay flat while the clauses break. For `x for x in
  // y if z` the broken form has three lines: `x`, `for x in y` and `if z`.
  const auto elt = [&](BufferRef& g) { return write_preserve(g, element); };
  if (FormatResult result = f.write({group(elt), soft_line_break_or_space()}); !result) return result;
  return format_comprehension_clauses(f, clauses);
}

// Shared by list, set and parenthesized generator comprehensions; the dangling comments all go
// right after the opening bracket. The inner group is decided apart from the brackets, so the
// brackets can break first and leave the whole comprehension on one indented line.
FormatResult format_bracketed_comprehension(BufferRef& f, std::string_view opening, std::string_view closing,
                                            CommentList dangling, const PythonExpr& element,
                                            NodeList<Comprehension> clauses) {
  const auto content = [&](BufferRef& g) -> FormatResult {
    const auto inner = [&](BufferRef& h) { return format_element_and_clauses(h, element, clauses); };
    return g.write({group(inner)});
  };
  return format_parenthesized(f, opening, dangling, content, closing, false);
}

// `end` is the end of the whole display, not of the last element; the joiner gets it along with
// each element's end, so the source between the last element and the closing bracket is within its
// reach.
FormatResult format_elements(BufferRef& f, NodeList<PythonExpr> elements, TextSize end) {
  JoinCommaSeparated join(f, end);
  for (const PythonExpr& element : elements) {
    join.entry(element.range().end(), format_expr_with_mode(element, ParenthesesMode::Preserve));
  }
  return join.finish();
}

// Writes one entry without its comma. A missing key means `**value`; the value's leading comments
// are then written ahead of the stars and outside the group, so that they do not separate `**`
// from its operand.
FormatResult format_dict_item(BufferRef& f, const DictItem& item, CommentList pair_comments) {
  if (!item.key) {
    if (FormatResult result = format_leading_comments(f, ref(item.value)); !result) return result;
    const auto unpacked = [&](BufferRef& g) -> FormatResult {
      if (FormatResult result = g.write({static_text("**")}); !result) return result;
      return write_preserve(g, item.value);
    };
    return f.write({group(unpacked)});
  }
  const auto pair = [&](BufferRef& g) -> FormatResult {
    if (FormatResult result = write_preserve(g, *item.key); !result) return result;
    if (FormatResult result = g.write({static_text(":")}); !result) return result;
    // The comments between key and value take the place of the space after the colon, so exactly
    // one of the two is written.
    if (pair_comments.empty()) {
      if (FormatResult result = g.write({space()}); !result) return result;
    } else if (FormatResult result = format_dangling_comments(g, pair_comments); !result) {
      return result;
    }
    return write_preserve(g, item.value);
  };
  return f.write({group(pair)});
}

}  // namespace

TextRange dict_item_range(const DictItem& item) {
  if (!item.key) return item.value.range();
  // Key and value are expected in source order; a reversed pair fails here before a range is made
  // from it.
  if (item.key->range().start() > item.value.range().end()) {
    throw zarvo::support::InternalFailure("assertion failed: start.raw <= end.raw");
  }
  return TextRange(item.key->range().start(), item.value.range().end());
}

FormatResult format_expr_dict(BufferRef& f, const ExprDict& dict) {
  const CommentList dangling = comments_of(f).dangling(PythonNodeRef::of(dict));
  // This return must stay ahead of the split below, which reads `dict.items[0]`. An empty dict has
  // no entry to attach comments to, so they are written between the braces.
  if (dict.items.empty()) return format_dangling_open_parenthesis_comments(f, "{", dangling, "}");
  // Comments that end before the first entry belong to the opening brace; the others are left for
  // the entries. For a first entry `**value` the border is the start of the value, since that
  // entry's range leaves out the stars.
  const CommentList opening = dangling.first(count_ending_before(dangling, dict_item_range(dict.items[0]).start()));
  const CommentList pairs = dangling.subspan(opening.size());
  const auto items = [&](BufferRef& g) -> FormatResult {
    JoinCommaSeparated join(g, dict.range.end());
    size_t next = 0;
    for (const DictItem& item : dict.items) {
      context_of(g).count_expression_step();
      const TextRange range = dict_item_range(item);
      const CommentList rest = pairs.subspan(next);
      // Each entry takes the unused comments that start before its own end. In `{a: 1, b: # c`
      // with `2` on the next line, `a: 1` ends at 5 and the comment starts at 10, so the first
      // entry takes none and the second takes it. The entries must be visited in source order for
      // this.
      const CommentList own = rest.first(count_starting_before(rest, range.end()));
      next += own.size();
      const auto entry = [&item, own](BufferRef& h) { return format_dict_item(h, item, own); };
      join.entry(range.end(), entry);
    }
    return join.finish();
  };
  return format_parenthesized(f, "{", opening, items, "}", false);
}

FormatResult format_expr_set(BufferRef& f, const ExprSet& set) {
  // Python has no empty set display, since `{}` is a dict, so a set node without elements is
  // treated as an internal error and not printed.
  if (set.elts.empty()) throw zarvo::support::InternalFailure("assertion failed: !elts.is_empty()");
  const CommentList dangling = comments_of(f).dangling(PythonNodeRef::of(set));
  const auto elements = [&](BufferRef& g) { return format_elements(g, set.elts, set.range.end()); };
  return format_parenthesized(f, "{", dangling, elements, "}", false);
}

FormatResult format_expr_list(BufferRef& f, const ExprList& list) {
  const CommentList dangling = comments_of(f).dangling(PythonNodeRef::of(list));
  // With no elements to indent, the comments are all that can stand between the brackets, and the
  // comma joiner is not involved.
  if (list.elts.empty()) return format_dangling_open_parenthesis_comments(f, "[", dangling, "]");
  const auto elements = [&](BufferRef& g) { return format_elements(g, list.elts, list.range.end()); };
  return format_parenthesized(f, "[", dangling, elements, "]", false);
}

FormatResult format_expr_list_comp(BufferRef& f, const ExprListComp& comp) {
  return format_bracketed_comprehension(f, "[", "]", comments_of(f).dangling(PythonNodeRef::of(comp)), *comp.elt,
                                        comp.generators);
}

FormatResult format_expr_set_comp(BufferRef& f, const ExprSetComp& comp) {
  return format_bracketed_comprehension(f, "{", "}", comments_of(f).dangling(PythonNodeRef::of(comp)), *comp.elt,
                                        comp.generators);
}

// Does not use the shared bracketed helper because its dangling comments may belong to two places:
// after the opening brace, or between the key's colon and the value. The start of the key, or of
// the value when there is no key, divides them.
FormatResult format_expr_dict_comp(BufferRef& f, const ExprDictComp& comp) {
  const CommentList dangling = comments_of(f).dangling(PythonNodeRef::of(comp));
  const PythonExpr& first = comp.key != nullptr ? *comp.key : *comp.value;
  const CommentList opening = dangling.first(count_ending_before(dangling, first.range().start()));
  const CommentList pair_comments = dangling.subspan(opening.size());
  const auto content = [&](BufferRef& g) -> FormatResult {
    if (comp.key != nullptr) {
      // The key is grouped alone with the colon outside, so a key that breaks within itself does
      // not force the clauses onto new lines by its soft breaks.
      const auto key = [&](BufferRef& h) { return write_preserve(h, *comp.key); };
      if (FormatResult result = g.write({group(key), static_text(":")}); !result) return result;
      if (pair_comments.empty()) {
        if (FormatResult result = g.write({space()}); !result) return result;
      } else if (FormatResult result = format_dangling_comments(g, pair_comments); !result) {
        return result;
      }
    } else {
      if (FormatResult result = g.write({static_text("**")}); !result) return result;
      // Here the value's leading comments follow the stars, unlike in a dict display, and the gap
      // before them must be written by hand. The first comment decides: an own-line one gets a new
      // line, an end-of-line one the customary two spaces.
      const CommentList leading = comments_of(g).leading(ref(*comp.value));
      if (!leading.empty()) {
        if (FormatResult result = leading.front().is_own_line() ? g.write({hard_line_break()}) : g.write({space(), space()});
            !result) {
          return result;
        }
      }
    }
    if (FormatResult result = write_preserve(g, *comp.value); !result) return result;
    if (FormatResult result = g.write({soft_line_break_or_space()}); !result) return result;
    return format_comprehension_clauses(g, comp.generators);
  };
  // As with the other comprehensions, a group inside the braces lets the content stay on one line
  // after the braces have broken.
  const auto grouped = [&](BufferRef& g) { return g.write({group(content)}); };
  return format_parenthesized(f, "{", opening, grouped, "}", false);
}

FormatResult format_expr_generator(BufferRef& f, const ExprGenerator& generator, GeneratorParentheses parentheses) {
  const CommentList dangling = comments_of(f).dangling(PythonNodeRef::of(generator));
  // All three conditions are needed to leave out the brackets: the caller asks for `Preserve`,
  // there are no dangling comments, and the source has no pair for this generator. So `sum(x for x
  // in y)` borrows the call's brackets, while `sum((x for x in y))` keeps its own. Dangling
  // comments force a pair because they are placed after an opening bracket.
  if (parentheses == GeneratorParentheses::Preserve && dangling.empty() && !generator.parenthesized) {
    return format_element_and_clauses(f, *generator.elt, generator.generators);
  }
  return format_bracketed_comprehension(f, "(", ")", dangling, *generator.elt, generator.generators);
}

// For callers that must choose the parentheses mode, which `format_expr` has no argument for. As
// this goes past that entry, the node's leading and trailing comments have to be written here.
FormatResult format_generator_node(BufferRef& f, const ExprGenerator& generator, GeneratorParentheses parentheses) {
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(PythonNodeRef::of(generator));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  if (FormatResult result = format_expr_generator(f, generator, parentheses); !result) return result;
  return format_trailing_comments(f, own.trailing);
}

}  // namespace vesk::python_formatter
