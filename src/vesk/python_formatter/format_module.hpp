// The formatter's front door: a parsed root and its context in, a document
// out.
//
// `format_python_module` takes the context over (source, options, the
// comments map collected for the same parse), writes the module form or the
// expression form of the root into one element list, checks that every
// comment reached the document exactly once (written by a comment writer,
// or inside a range copied from the source, never both; a failure is an
// internal failure naming the comment's range), runs `propagate_expand`
// and returns the `Document`: the elements with the context, which keeps
// the comments map alive until the document is dropped. On an error, or
// when memory runs out (`std::bad_alloc` passes through), everything the
// run built is released.
#pragma once

#include <vector>

#include "formatter/format_element.hpp"
#include "formatter/printer.hpp"
#include "formatter/result.hpp"
#include "python_ast/statement.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

struct Document {
  std::vector<formatter::FormatElement> elements;
  PythonFormatContext context;
};

using FormatModuleResult = formatter::Result<Document, formatter::DocumentFormatError>;

FormatModuleResult format_python_module(PythonFormatContext context, const python_ast::PythonModule& root);

FormatResult format_module(BufferRef& f, const python_ast::ModModule& module);
FormatResult format_expression_module(BufferRef& f, const python_ast::ModExpression& module);

// The end-of-run check alone: every comment of the context's map written
// or inside a copied range, not both. Throws InternalFailure otherwise.
void check_every_comment_written_once(const PythonFormatContext& context);

// Prints a finished document with the printer options of its context.
formatter::PrintResult print_python_document(const Document& document, formatter::PrintWork* work = nullptr);

}  // namespace vesk::python_formatter
