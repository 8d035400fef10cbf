// Source copies; see source_copy.hpp.
#include "python_formatter/statement/source_copy.hpp"

#include "formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using python_ast::PythonNodeKind;
using python_ast::PythonNodeRef;

// Copies parts of the source into the output instead of laying them out. A node's copy first has
// its end extended to cover comments inside its last nested bodies, and the resulting range is
// then written between Verbatim tags and recorded in the context.
bool is_compound_statement_kind(PythonNodeKind kind) {
  switch (kind) {
    case PythonNodeKind::StmtFunctionDef:
    case PythonNodeKind::StmtClassDef:
    case PythonNodeKind::StmtFor:
    case PythonNodeKind::StmtWhile:
    case PythonNodeKind::StmtIf:
    case PythonNodeKind::StmtWith:
    case PythonNodeKind::StmtMatch:
    case PythonNodeKind::StmtTry: return true;
    default: return false;
  }
}

std::optional<std::string> normalize_newlines(std::string_view text) {
  // No value tells the caller that the text can be used as it stands, which spares a copy.
  if (text.find('\r') == std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    // Skips the LF of a CR LF pair, since the CR has already produced one. `a\r\nb\rc` becomes
    // `a\nb\nc`, and `\r\r\n` gives two line breaks.
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

TextSize copied_source_end(BufferRef& f, PythonNodeRef node) {
  const CommentsMap& comments = comments_of(f);
  // The search begins with the node's last child, so trailing comments of the node itself do not
  // extend the copy.
  TextSize end = node.range().end();
  for (PythonNodeRef child = python_ast::last_body_child(node); !child.is_none();
       child = python_ast::last_body_child(child)) {
    const CommentList trailing = comments.trailing(child);
    if (!trailing.empty() && trailing.back().slice.end() > end) end = trailing.back().slice.end();
  }
  return end;
}

FormatResult format_verbatim_source(BufferRef& f, TextRange range) {
  PythonFormatContext& context = context_of(f);
  // Recorded as the range in the source, not as the text written, because comments are looked up
  // by source position.
  context.copied_ranges.push_back(range);
  // The length is that of the source text. For `a\r\nb` it is 4, although 3 characters are
  // written.
  f.write_element(FormatElement::start_verbatim(VerbatimReason::Copied, range.len()));
  if (std::optional<std::string> normalized = normalize_newlines(range.slice(context.source))) {
    write_text(f, *normalized);
  } else if (FormatResult result = f.write({source_text_slice(range)}); !result) {
    return result;
  }
  f.write_element(FormatElement::end_tag(TagKind::Verbatim));
  return {};
}

FormatResult format_node_as_source(BufferRef& f, PythonNodeRef node) {
  const TextRange range(node.range().start(), copied_source_end(f, node));
  if (FormatResult result = format_verbatim_source(f, range); !result) return result;
  if (is_compound_statement_kind(node.kind)) f.write_element(FormatElement::line(LineMode::Hard));
  return {};
}

}  // namespace vesk::python_formatter
