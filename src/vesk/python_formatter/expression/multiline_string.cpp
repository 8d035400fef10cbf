// Multi-line strings and comments below a node; see multiline_string.hpp.
#include "python_formatter/expression/multiline_string.hpp"

#include <vector>

#include "python_ast/nodes.hpp"
#include "python_formatter/comments/trivia_scan.hpp"
#include "python_formatter/comments/walk_children.hpp"

namespace vesk::python_formatter {

using namespace python_ast;  // NOLINT: node records

namespace {

// Testing both characters covers LF, CR and CRLF sources.
bool has_line_break(std::string_view text) { return text.find_first_of("\n\r") != std::string_view::npos; }

// A literal piece counts only inside triple quotes, while a replacement field is examined whatever
// the quotes are.
bool element_multiline(const InterpolatedStringElement& element, const PythonFormatContext& context,
                       bool not_triple) {
  if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
    return !not_triple && contains_line_break(context.source, literal->range);
  }
  // std::get throws if the element holds another alternative, so a new element kind needs its own
  // branch before this line.
  const InterpolatedElement& field = std::get<InterpolatedElement>(element);
  if (contains_comments(context.comments.map(), PythonNodeRef::of(field))) return true;
  // A format spec can hold fields of its own, as in `f"{x:{y}}"`, so this calls back into the list
  // function. The spec lies within the same quotes, hence the unchanged `not_triple`.
  if (field.format_spec != nullptr &&
      interpolated_elements_multiline(field.format_spec->elements, context, not_triple)) {
    return true;
  }
  return field.debug_text && (has_line_break(field.debug_text->leading()) || has_line_break(field.debug_text->trailing()));
}

}  // namespace

bool is_string_like(const PythonExpr& expr) {
  switch (expr.tag()) {
    case ExprTag::StringLiteral:
    case ExprTag::BytesLiteral:
    case ExprTag::FString:
    case ExprTag::TString: return true;
    default: return false;
  }
}

// True for `'a' 'b'`, false for `'ab'`. Each tag needs its own cast because the literal records
// are distinct types.
bool is_implicit_concatenation(const PythonExpr& expr) {
  switch (expr.tag()) {
    case ExprTag::StringLiteral: return expr.as<ExprStringLiteral>()->value.is_concatenated();
    case ExprTag::BytesLiteral: return expr.as<ExprBytesLiteral>()->value.is_concatenated();
    case ExprTag::FString: return expr.as<ExprFString>()->value.is_concatenated();
    case ExprTag::TString: return expr.as<ExprTString>()->value.is_concatenated();
    default: return false;
  }
}

// Stops at the first multi-line element; an empty list yields false.
bool interpolated_elements_multiline(NodeList<InterpolatedStringElement> elements, const PythonFormatContext& context,
                                     bool not_triple) {
  for (const InterpolatedStringElement& element : elements) {
    if (element_multiline(element, context, not_triple)) return true;
  }
  return false;
}

bool is_multiline_string(const PythonExpr& expr, const PythonFormatContext& context) {
  if (!is_string_like(expr)) return false;
  // Each part is judged by its own quotes: `'a' """b⏎c"""` is multi-line through its second part.
  // A line break between two parts does not count.
  for (const StringPart& part : string_parts(expr)) {
    const bool triple = string_part_flags(part).triple_quoted();
    switch (part.kind()) {
      case StringPartKind::String:
      case StringPartKind::Bytes:
        // A backslash-continued line in a single-quoted part does not count, since `triple` is
        // false there.
        if (triple && contains_line_break(context.source, part.range())) return true;
        break;
      case StringPartKind::FString:
        // The flag is passed negated, and single-quoted f-strings are still searched because their
        // fields may hold comments or debug text with line breaks.
        if (interpolated_elements_multiline(std::get<const FString*>(part.part)->elements, context, !triple)) {
          return true;
        }
        break;
      case StringPartKind::TString:
        if (interpolated_elements_multiline(std::get<const TString*>(part.part)->elements, context, !triple)) {
          return true;
        }
        break;
    }
  }
  return false;
}

bool contains_comments(const CommentsMap& comments, PythonNodeRef node) {
  // With no entries at all the walk is skipped.
  if (comments.entry_count() == 0) return false;
  if (comments.has_entry(node)) return true;
  std::vector<WalkItem> stack;
  append_walk_children(node, stack);
  while (!stack.empty()) {
    // Copied, not referenced: the pop and the later pushes would invalidate a reference into the
    // vector.
    const WalkItem item = stack.back();
    stack.pop_back();
    // A body item stands for a list of statements, so it is expanded into one visit per statement.
    // Visiting order does not matter, as only the existence of a hit is reported.
    if (item.op == WalkItem::Op::Body) {
      for (const PythonStmt& statement : item.body) stack.push_back({WalkItem::Op::Visit, PythonNodeRef::from_stmt(statement), {}});
      continue;
    }
    // Items that are neither a body nor a visit have no node to look up here.
    if (item.op != WalkItem::Op::Visit) continue;
    if (comments.has_entry(item.node)) return true;
    append_walk_children(item.node, stack);
  }
  return false;
}

}  // namespace vesk::python_formatter
