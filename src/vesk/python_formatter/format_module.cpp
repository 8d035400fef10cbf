// The entry, the two root rules and the end-of-run check.
//
// The check visits the comments in source order (each carries its ordinal)
// beside the copied ranges sorted by start, in one pass.
#include "python_formatter/format_module.hpp"

#include <algorithm>
#include <string>

#include "formatter/builders.hpp"
#include "formatter/propagate_expand.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/statement/suite.hpp"
#include "python_trivia/whitespace.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using python_ast::PythonNodeRef;

namespace {

// Does not return, so the check below can go on to use a comment pointer right after a null test
// that ends in this call.
[[noreturn]] void comment_failure(const char* what, TextRange range) {
  throw zarvo::support::InternalFailure(std::string("Comment at ") + range.to_debug_string() + " " + what);
}

}  // namespace

FormatResult format_module(BufferRef& f, const python_ast::ModModule& module) {
  PythonFormatContext& context = context_of(f);
  const PythonNodeRef node = PythonNodeRef::of(module);
  const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(node);
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  const bool positions = context.options.source_map_generation;
  // The start marker goes after the leading comments and the end marker before the trailing ones,
  // so the two enclose just the body.
  if (positions) (void)f.write({source_position(module.range.start())});
  if (!module.body.empty()) {
    if (FormatResult result = format_suite(f, module.body, SuiteKind::TopLevel); !result) return result;
    // Ends the last statement's line, ahead of the end marker and the trailing comments.
    f.write_element(FormatElement::line(LineMode::Hard));
  } else if (own.leading.empty() && python_trivia::lines_after(module.range.start(), context.source) > 0) {
    // A source of nothing but line breaks keeps one empty line, however many it had; a source of
    // zero bytes gets nothing here.
    f.write_element(FormatElement::line(LineMode::Empty));
  }
  if (positions) (void)f.write({source_position(module.range.end())});
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_expression_module(BufferRef& f, const python_ast::ModExpression& module) {
  const PythonNodeRef node = PythonNodeRef::of(module);
  if (FormatResult result = format_leading_comments(f, node); !result) return result;
  if (FormatResult result = format_expr_maybe_parenthesized(f, *module.body, ParenthesesMode::Preserve); !result) {
    return result;
  }
  return format_trailing_comments(f, node);
}

void check_every_comment_written_once(const PythonFormatContext& context) {
  // Sorting needs a list of its own, since the context is const and its recorded order must stay
  // as it is.
  std::vector<TextRange> copied = context.copied_ranges;
  // Tests first so that ranges already recorded in source order cost one linear pass and no sort.
  if (!std::is_sorted(copied.begin(), copied.end(),
                      [](TextRange a, TextRange b) { return a.start() < b.start(); })) {
    std::sort(copied.begin(), copied.end(), [](TextRange a, TextRange b) { return a.start() < b.start(); });
  }
  const std::span<const TextRange> ranges = context.comment_range_list();
  const std::vector<const SourceComment*> comments = context.comments->comments_in_source_order(ranges.size());
  size_t next_copy = 0;
  TextSize covered_end;  // the furthest end of the copied ranges passed so far
  for (size_t i = 0; i < comments.size(); ++i) {
    const SourceComment* comment = comments[i];
    // A null entry stands for a comment that was not placed on a node. The index is checked before
    // the range is read, with an empty range as the fallback for the message.
    if (comment == nullptr) comment_failure("was never placed", i < ranges.size() ? ranges[i] : TextRange());
    const TextRange range = comment->slice;
    // Ranges that start at or before the comment may cover it.
    while (next_copy < copied.size() && copied[next_copy].start() <= range.start()) {
      // The maximum matters for nested copies. With [0, 100) and [10, 20) passed, a comment at
      // [50, 55) is still covered; keeping just the latest end, 20, would report it as missing.
      covered_end = std::max(covered_end, copied[next_copy].end());
      ++next_copy;
    }
    // Every range passed so far starts at or before the comment, so a furthest end at or past the
    // comment's end means one range holds it whole. With a copy of [0, 40), a comment at [30, 38)
    // is inside, but one at [35, 45) is not.
    const bool in_copy = covered_end >= range.end() && covered_end > range.start();
    if (comment->written && in_copy) comment_failure("was written and also copied from the source", range);
    if (!comment->written && !in_copy) comment_failure("was neither written nor copied from the source", range);
  }
}

FormatModuleResult format_python_module(PythonFormatContext context, const python_ast::PythonModule& root) {
  // Half an element per source byte; a short source (a template
  // expression in its wrapper) writes a few dozen elements whatever its
  // length, which this floor holds without growing the list.
  constexpr size_t kMinimumCapacity = 64;
  // A source of 2000 bytes reserves 1000 elements; one of 20 bytes gets the floor of 64.
  const size_t capacity = std::max(context.source.size() / 2, kMinimumCapacity);
  // The root has to be set before the context is moved into the state on the next line. From there
  // on the context is reached through the state alone.
  context.root = &root;
  PythonFormatState state(std::move(context));
  VecBuffer buffer(state, capacity);
  BufferRef f(buffer);
  FormatResult result;
  if (const auto* expression = std::get_if<python_ast::ModExpression>(&root.node)) {
    result = format_expression_module(f, *expression);
  } else {
    // The root holds one of two forms; std::get would throw if it were neither the expression form
    // tested above nor a module.
    result = format_module(f, std::get<python_ast::ModModule>(root.node));
  }
  // An error returns before the comment check, since a run that stopped early may have left
  // comments unwritten for that reason alone.
  if (!result) return result.error();
  // Must come before the context is moved into the document, because it reads the copied ranges
  // and the comments' written marks from it.
  check_every_comment_written_once(state.context());
  std::vector<FormatElement> elements = buffer.take_elements();
  propagate_expand(elements);
  return Document{std::move(elements), std::move(state.context())};
}

PrintResult print_python_document(const Document& document, PrintWork* work) {
  // Source and printer options both come from the document's own context, so the element list is
  // printed against the same text it was built from.
  return print_document(document.context.source, document.context.options.printer_options(), document.elements, work);
}

}  // namespace vesk::python_formatter
