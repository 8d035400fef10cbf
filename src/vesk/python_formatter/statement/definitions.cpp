// Class and function definitions; see definitions.hpp.
#include "python_formatter/statement/definitions.hpp"

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/maybe_parenthesize.hpp"
#include "python_formatter/expression/parentheses_need.hpp"
#include "python_formatter/other/arguments.hpp"
#include "python_formatter/other/parameters.hpp"
#include "python_formatter/other/type_params.hpp"
#include "python_formatter/statement/clause.hpp"
#include "python_formatter/statement/compound.hpp"
#include "python_formatter/statement/source_copy.hpp"
#include "python_trivia/whitespace.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

namespace {

// Lays out a class or function definition: blank lines owed to a comment above it, the decorators,
// one clause with header and body, then blank lines owed to a comment below it. Both entry points
// wrap their header builder in a lambda and pass it to `format_definition`, which shares the
// dangling comments out between the decorator block and the header's colon. All steps write to one
// buffer, so the order of calls is the order of the output.
FormatResult write_empty_lines(BufferRef& f, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) f.write_element(FormatElement::line(LineMode::Empty));
  return {};
}

FormatResult format_decorator(BufferRef& f, const Decorator& decorator) {
  const PythonNodeRef node = PythonNodeRef::of(decorator);
  const PythonFormatContext& context = context_of(f);
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(node);
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  const bool positions = context.options.source_map_generation;
  if (positions) (void)f.write({source_position(decorator.range.start())});
  // The verbatim copy spans the whole decorator range, `@` included, which is why only the other
  // branch writes `@`. The trailing comment lies outside that range and is written below for both
  // branches.
  if (has_skip_comment(own.trailing, context.source)) {
    if (FormatResult result = format_verbatim_source(f, decorator.range); !result) return result;
  } else {
    (void)f.write({static_text("@")});
    if (FormatResult result =
            maybe_parenthesize_expression(f, decorator.expression, node, ParenthesizePolicy::KeepSource);
        !result) {
      return result;
    }
  }
  if (positions) (void)f.write({source_position(decorator.range.end())});
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_decorators(BufferRef& f, const NodeList<Decorator>& decorators, CommentList leading_definition) {
  if (decorators.empty()) return {};
  bool first = true;
  for (const Decorator& decorator : decorators) {
    if (!first) (void)f.write({hard_line_break()});
    first = false;
    if (FormatResult result = format_decorator(f, decorator); !result) return result;
  }
  // Without comments in between, the definition goes on the very next line, so blank lines after
  // the last decorator are dropped.
  if (leading_definition.empty()) return f.write({hard_line_break()});
  // Two or more line breaks after the last decorator mean a blank line before the comments;
  // however many there were, one empty line is written.
  const uint32_t lines =
      python_trivia::lines_after_ignoring_trivia(decorators.back().range.end(), context_of(f).source);
  (void)f.write({lines >= 2 ? empty_line() : hard_line_break()});
  return format_leading_comments(f, leading_definition);
}

FormatResult format_class_header(BufferRef& f, const StmtClassDef& statement) {
  (void)f.write({static_text("class"), space(), source_text_slice(statement.name.range)});
  if (statement.type_params != nullptr) {
    if (FormatResult result = format_type_params(f, *statement.type_params); !result) return result;
  }
  const Arguments* arguments = statement.arguments;
  if (arguments == nullptr) return {};
  // Empty brackets are dropped unless an own-line comment sits inside them, which needs the
  // brackets to have a line of its own. End-of-line comments alone don't keep them: they follow
  // the class name as trailing comments.
  if (arguments->args.empty() && arguments->keywords.empty()) {
    const CommentList dangling = comments_of(f).dangling(PythonNodeRef::of(*arguments));
    bool own_line = false;
    for (const SourceComment& comment : dangling) own_line = own_line || comment.is_own_line();
    if (!own_line) return format_trailing_comments(f, dangling);
  }
  return format_arguments(f, *arguments);
}

bool parameters_are_empty(const Parameters& parameters) {
  return parameters.posonlyargs.empty() && parameters.args.empty() && parameters.vararg == nullptr &&
         parameters.kwonlyargs.empty() && parameters.kwarg == nullptr;
}

FormatResult format_return_annotation(BufferRef& f, const StmtFunctionDef& statement) {
  const PythonExpr& annotation = *statement.returns;
  const CommentsMap& comments = comments_of(f);
  const PythonNodeRef node = PythonNodeRef::from_expr(annotation);
  // A tuple is settled here and never reaches the layouts below. A leading comment forces
  // parentheses because it runs to the end of its line, and the header could not continue on the
  // next line outside brackets.
  if (annotation.is<ExprTuple>()) {
    return format_expr_maybe_parenthesized(
        f, annotation, comments.has_leading(node) ? ParenthesesMode::Always : ParenthesesMode::Never);
  }
  // Parentheses keep the trailing comment with the annotation, ahead of the colon that the clause
  // writes after the header.
  if (comments.has_trailing(node)) return format_expr_maybe_parenthesized(f, annotation, ParenthesesMode::Always);
  // An empty, comment-free parameter list offers nothing to split, as in `def f() -> X`, so the
  // annotation gets a parenthesizing policy of its own.
  const bool plain = parameters_are_empty(*statement.parameters) &&
                     !has_comments(PythonNodeRef::of(*statement.parameters), comments);
  return maybe_parenthesize_expression(f, annotation, PythonNodeRef::of(statement),
                                       plain ? ParenthesizePolicy::IfBreaksPlain : ParenthesizePolicy::IfBreaks);
}

FormatResult format_function_header(BufferRef& f, const StmtFunctionDef& statement) {
  if (statement.is_async) (void)f.write({static_text("async"), space()});
  (void)f.write({static_text("def"), space(), source_text_slice(statement.name.range)});
  if (statement.type_params != nullptr) {
    if (FormatResult result = format_type_params(f, *statement.type_params); !result) return result;
  }
  // Parameters and return annotation share one group, so their layout is decided together. The
  // name and type parameters are written before it and stay outside that decision.
  const auto rest = [&statement](BufferRef& g) -> FormatResult {
    if (FormatResult result = format_parameters_node(g, *statement.parameters, ParametersBrackets::Default);
        !result) {
      return result;
    }
    if (statement.returns == nullptr) return {};
    (void)g.write({space(), static_text("->"), space()});
    return format_return_annotation(g, statement);
  };
  return f.write({group(rest)});
}

// The empty lines a definition's comments want: `before_body` after its
// last own-line leading comment (from the decorators' side), otherwise
// before its first own-line trailing comment.
uint32_t empty_line_limit(const PythonFormatContext& context, bool leading, bool is_class) {
  const bool top = context.node_level.is_top_level();
  // Outside stubs the answer depends on nesting alone. In a stub's block, only a comment that
  // follows a class gets an empty line.
  if (!context.options.is_stub()) return top ? 2 : 1;
  if (top) return 1;
  return !leading && is_class ? 1 : 0;
}

template <class Definition>
FormatResult format_definition(BufferRef& f, const Definition& statement, ClauseKind kind, SuiteKind body_kind,
                               FormatArgument header) {
  const PythonNodeRef node = PythonNodeRef::of(statement);
  const PythonFormatContext& context = context_of(f);
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(node);
  // The search relies on own-line comments coming first: those stand between the decorators and
  // the keyword, the rest follow the colon. With two own-line comments and one end-of-line comment
  // the split is 2, so the decorators take two and the clause takes one.
  const size_t split = partition_point(own.dangling, [](const SourceComment& c) { return c.is_own_line(); });
  const CommentList leading_definition = own.dangling.subspan(0, split);
  const bool is_class = kind == ClauseKind::ClassHeader;

  const SourceComment* last_leading = nullptr;
  for (const SourceComment& comment : own.leading) {
    if (comment.is_own_line()) last_leading = &comment;
  }
  if (last_leading != nullptr) {
    const uint32_t limit = empty_line_limit(context, true, is_class);
    const uint32_t after = python_trivia::lines_after(last_leading->slice.end(), context.source);
    const uint32_t actual = after < 2 ? 0 : after - 1;
    // A comment directly above the definition has `actual` 0 and stays attached. Only the
    // shortfall is added: at top level outside stubs, two line breaks after the comment give
    // `actual` 1 against a limit of 2, so one more empty line is written.
    if (actual >= 1 && actual < limit) (void)write_empty_lines(f, limit - actual);
  }
  if (FormatResult result = format_decorators(f, statement.decorator_list, leading_definition); !result) {
    return result;
  }
  // The leading comments stay empty and `preceding` is none because the dispatcher has already
  // written the statement's own leading comments.
  const ClauseSpec spec{kind,   node, {}, std::nullopt, header, own.dangling.subspan(split), statement.body,
                        body_kind};
  if (FormatResult result = format_clause(f, spec); !result) return result;
  for (const SourceComment& comment : own.trailing) {
    // End-of-line comments belong to the body's last line and need no gap. Only the first own-line
    // comment is measured; the loop stops there.
    if (!comment.is_own_line()) continue;
    const uint32_t limit = empty_line_limit(context, false, is_class);
    const uint32_t before = python_trivia::lines_before(comment.slice.start(), context.source);
    // The zero check keeps the unsigned subtraction from wrapping. Unlike the gap above the
    // definition, a comment directly below the body is moved away too: one line break gives
    // `actual` 0, so at top level outside stubs two empty lines are written.
    const uint32_t actual = before == 0 ? 0 : before - 1;
    if (actual < limit) (void)write_empty_lines(f, limit - actual);
    break;
  }
  return {};
}

}  // namespace

FormatResult format_class_def(BufferRef& f, const StmtClassDef& statement) {
  // The lambda is a named local, so it and the statement it refers to outlive the whole
  // `format_definition` call, in which the clause runs it.
  const auto header = [&statement](BufferRef& g) { return format_class_header(g, statement); };
  return format_definition(f, statement, ClauseKind::ClassHeader, SuiteKind::Class, header);
}

FormatResult format_function_def(BufferRef& f, const StmtFunctionDef& statement) {
  const auto header = [&statement](BufferRef& g) { return format_function_header(g, statement); };
  return format_definition(f, statement, ClauseKind::FunctionHeader, SuiteKind::Function, header);
}

}  // namespace vesk::python_formatter
