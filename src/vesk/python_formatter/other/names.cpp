// Identifiers, name lists and import aliases; see names.hpp.
//
// Comments around an alias key on its Identifier records: a comment
// between the imported name and `as` trails the name, one between `as`
// and the alias name leads the alias name; both force the rest of the
// alias onto the next line.
#include "python_formatter/other/names.hpp"

#include <string>

#include "python_formatter/comments/format_comments.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using python_ast::PythonNodeRef;

// Writes identifiers, the name lists of statements and import aliases into the buffer, taking the
// text from the source by range. The two list writers work differently: format_continued_names
// hands a fixed separator to join_identifiers, while format_import_names gives JoinCommaSeparated
// one format_alias entry per alias. format_alias looks up the comments of the alias and of its two
// identifiers and writes them between the parts. A failed write ends the method and goes back to
// the caller.
FormatResult format_identifier(BufferRef& f, TextRange range) {
  const std::string_view text = range.slice(context_of(f).source);
  // A name such as `os.path` holds none of these characters and is written as a slice of the
  // source; `a . b` goes on to the rebuild below and comes out as `a.b`.
  if (text.find_first_of(" \t\n\f\r\\") == std::string_view::npos) return f.write({source_text_slice(range)});
  std::string joined;
  joined.reserve(text.size());
  for (char c : text) {
    // The set must match the search above. Every other byte is kept, so the bytes of a non-ASCII
    // letter pass through in order.
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != '\\') joined += c;
  }
  write_text(f, joined);
  return {};
}

FormatResult join_identifiers(BufferRef& f, python_ast::NodeList<python_ast::Identifier> names,
                              std::initializer_list<FormatArgument> separator) {
  bool first = true;
  for (const python_ast::Identifier& name : names) {
    if (!first) {
      if (FormatResult result = f.write(separator); !result) return result;
    }
    first = false;
    if (FormatResult result = f.write({source_text_slice(name.range)}); !result) return result;
  }
  return {};
}

FormatResult format_continued_names(BufferRef& f, python_ast::NodeList<python_ast::Identifier> names) {
  // Python accepts a continuation only when the backslash is the last character of its line, so
  // the line break has to stay last in the separator.
  const auto backslash = static_text("\\");
  return join_identifiers(f, names, {static_text(","), space(), if_group_breaks(backslash), soft_line_break()});
}

FormatResult format_import_names(BufferRef& f, const python_ast::StmtImportFrom& statement) {
  JoinCommaSeparated join(f, statement.range.end(), true);
  for (const python_ast::Alias& alias : statement.names) {
    const auto content = [&alias](BufferRef& g) { return format_alias(g, alias); };
    join.entry(alias.range.end(), content);
  }
  return join.finish();
}

FormatResult format_alias(BufferRef& f, const python_ast::Alias& alias) {
  const CommentsMap& comments = comments_of(f);
  const LeadingDanglingTrailing own = comments.leading_dangling_trailing(PythonNodeRef::of(alias));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  if (FormatResult result = format_identifier(f, alias.name.range); !result) return result;
  const CommentList name_trailing = comments.trailing(PythonNodeRef::of(alias.name));
  if (!name_trailing.empty()) {
    if (FormatResult result = format_trailing_comments(f, name_trailing); !result) return result;
    // Stands in for the space: a comment runs to the end of its line, so an `as` on the same line
    // would become part of it.
    f.write_element(FormatElement::line(LineMode::Hard));
  } else if (alias.asname) {
    f.write_element(FormatElement::space());
  }
  if (alias.asname) {
    f.write_element(FormatElement::static_text("as"));
    const CommentList asname_leading = comments.leading(PythonNodeRef::of(*alias.asname));
    if (!asname_leading.empty()) {
      // These lead the alias name in the map, but in the output they follow `as`, so the
      // trailing-comment writer is used for them.
      if (FormatResult result = format_trailing_comments(f, asname_leading); !result) return result;
      f.write_element(FormatElement::line(LineMode::Hard));
    } else {
      f.write_element(FormatElement::space());
    }
    // The grammar allows a single name here, never a dotted one, so there are no inner blanks to
    // strip.
    if (FormatResult result = f.write({source_text_slice(alias.asname->range)}); !result) return result;
  }
  if (!own.dangling.empty()) {
    if (FormatResult result = format_trailing_comments(f, own.dangling); !result) return result;
    // The first own-line comment adds one hard line and ends the loop, so several of them still
    // give a single break.
    for (const SourceComment& comment : own.dangling) {
      if (comment.is_own_line()) {
        f.write_element(FormatElement::line(LineMode::Hard));
        break;
      }
    }
  }
  return format_trailing_comments(f, own.trailing);
}

}  // namespace vesk::python_formatter
