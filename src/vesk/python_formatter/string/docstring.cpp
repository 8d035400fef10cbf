// Docstrings; see docstring.hpp.
//
// Widths follow tab stops of 8 everywhere, so the extra columns a line
// has over the common indentation are the columns it shows. A line is
// kept (written from the source when the text is unchanged) only when the
// bytes that remain after cutting the common indentation show exactly
// those extra columns; otherwise it is re-spaced.
#include "python_formatter/string/docstring.hpp"

#include <string>

#include "formatter/builders.hpp"
#include "formatter/text_width.hpp"
#include "python_ast/docstring_value.hpp"
#include "python_parser/string_decode.hpp"
#include "python_formatter/comments/comment_text.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/string/concatenation.hpp"
#include "python_formatter/string/docstring_code.hpp"
#include "support/white_space.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using python_ast::AnyStringFlags;

namespace {

size_t next_tab_stop(size_t column) { return column - column % kTabWidth + kTabWidth; }

// Unicode white space removed from the end, but never a line feed.
std::string_view trim_end_before_line_feed(std::string_view text) {
  const std::string_view trimmed = trim_end_unicode_white_space(text);
  if (text.find('\n', trimmed.size()) == std::string_view::npos) return trimmed;
  return text.substr(0, text.rfind('\n') + 1);
}

bool is_blank(std::string_view text) { return trim_start_unicode_white_space(text).empty(); }

// Whether a backslash, then only spaces, tabs and form feeds, then a line
// feed occurs anywhere.
bool has_escaped_line_break(std::string_view text) {
  for (size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i + 1)) {
    size_t j = i + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\f')) ++j;
    if (j < text.size() && text[j] == '\n') return true;
  }
  return false;
}

// Columns shown by a run of spaces and tabs starting at a tab stop, or
// none when it holds anything else.
std::optional<size_t> blank_columns(std::string_view text) {
  size_t column = 0;
  for (const char c : text) {
    if (c == ' ') {
      ++column;
    } else if (c == '\t') {
      column = next_tab_stop(column);
    } else {
      return std::nullopt;
    }
  }
  return column;
}

// Whether the docstring's value may read differently once its lines are
// re-indented: only escapes, tabs, CRs, blanks other than the space at a
// line's start, and the separators U+001C to U+001F (blanks to
// `str.lstrip`) can make it so.
bool value_needs_check(std::string_view text, bool raw) {
  for (size_t at = 0, line_start = 0; at < text.size(); ++at) {
    const char c = text[at];
    if ((c == '\\' && !raw) || c == '\t' || c == '\r' || (c >= 0x1C && c <= 0x1F)) return true;
    if (c == '\n') {
      line_start = at + 1;
    } else if (at == line_start) {
      // The blanks that start a line: spaces alone.
      while (at < text.size() && text[at] == ' ') ++at;
      if (at < text.size() && text[at] != '\n' && zarvo::support::white_space_length_at(text, at) > 0) return true;
      --at;
      line_start = SIZE_MAX;
    }
  }
  return false;
}

// Whether writing the docstring with its lines re-indented (the first line
// `first`, then the lines of `rest` through `writer` after the block's
// indentation) keeps its value as `help()` shows it.
bool reindent_keeps_value(const PythonFormatContext& context, const NormalizedStringPart& part,
                          std::string_view text, std::string_view first, std::string_view rest,
                          const DocstringWriter* writer) {
  const AnyStringFlags flags = part.flags;
  const bool raw = flags.has(AnyStringFlags::kRawLower | AnyStringFlags::kRawUpper);
  std::string written;
  written.reserve(text.size() + 64);
  if (!first.empty() && first.front() == quote_char(flags.quote_style())) written += ' ';
  written += first;
  if (writer == nullptr) {
    if (needs_space_before_closing_quotes(flags, trim_end_unicode_white_space(text.substr(0, text.find('\n')))) ||
        (first.empty() && !text.empty())) {
      written += ' ';
    }
  } else {
    const size_t levels = context.indent_level > 0 ? context.indent_level - 1U : 0U;
    const std::string indent = context.options.indent_style == IndentStyle::Tab
                                   ? std::string(levels, '\t')
                                   : std::string(levels * context.options.indent_width, ' ');
    written += '\n';
    for (size_t start = 0; start <= rest.size();) {
      const size_t end = std::min(rest.find('\n', start), rest.size());
      const std::string_view line = rest.substr(start, end - start);
      const bool last = end == rest.size();
      if (trim_end_unicode_white_space(line).empty()) {
        written += last ? indent : std::string("\n");
      } else {
        written += indent;
        writer->append_line_text(line, written);
        if (!last) written += '\n';
      }
      start = end + 1;
    }
    if (needs_space_before_closing_quotes(flags, trim_end_before_line_feed(text))) written += ' ';
  }
  std::string before;
  std::string after;
  if (python_parser::decode_text_content(text, 0, raw, before) ||
      python_parser::decode_text_content(written, 0, raw, after)) {
    return true;  // not a value this check reads; the layout stays as it is
  }
  return python_ast::cleaned_docstring(before) == python_ast::cleaned_docstring(after);
}

}  // namespace

DocstringWriter::DocstringWriter(BufferRef& f, LeadingIndent common, bool from_source)
    : f_(f),
      common_(common),
      from_source_(from_source),
      space_style_(context_of(f).options.indent_style == IndentStyle::Space) {}

void DocstringWriter::append_line_text(std::string_view text, std::string& out) const {
  const std::string_view line = trim_end_unicode_white_space(text);
  const LeadingIndent own = measure_leading_indent(line);
  const std::string_view content = trim_start_unicode_white_space(line);
  if (std::optional<size_t> cut = kept_cut(own, line.substr(0, line.size() - content.size()))) {
    out.append(line.substr(*cut));
    return;
  }
  out.append(own.visual_width() > common_.visual_width() ? own.visual_width() - common_.visual_width() : 0, ' ');
  out.append(content);
}

FormatResult DocstringWriter::write_line(std::string_view text, TextSize offset, bool last_line) {
  const std::string_view line = trim_end_unicode_white_space(text);
  if (line.empty()) return last_line ? FormatResult{} : f_.write({empty_line()});
  const LeadingIndent own = measure_leading_indent(line);
  const std::string_view content = trim_start_unicode_white_space(line);
  const std::string_view indent = line.substr(0, line.size() - content.size());
  if (std::optional<size_t> cut = kept_cut(own, indent)) {
    const std::string_view rest = line.substr(*cut);
    if (from_source_) {
      const TextRange range = TextRange::at(offset + TextSize::from_size(*cut), TextSize::from_size(rest.size()));
      if (FormatResult result = f_.write({source_text_slice(range)}); !result) return result;
    } else {
      write_text(f_, rest);
    }
  } else {
    const size_t extra = own.visual_width() > common_.visual_width() ? own.visual_width() - common_.visual_width() : 0;
    std::string respaced(extra, ' ');
    respaced += content;
    write_text(f_, respaced);
  }
  return last_line ? FormatResult{} : f_.write({hard_line_break()});
}

std::optional<size_t> DocstringWriter::kept_cut(const LeadingIndent& own, std::string_view indent) const {
  const size_t cut = common_.byte_len();
  if (cut > indent.size()) return std::nullopt;
  if (space_style_) {
    if (indent.find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  } else if (indent.find_first_not_of(" \t") != std::string_view::npos) {
    return std::nullopt;
  }
  // What remains must show exactly the extra columns.
  const std::optional<size_t> remaining = blank_columns(indent.substr(cut));
  if (!remaining || own.visual_width() < common_.visual_width() ||
      *remaining != own.visual_width() - common_.visual_width()) {
    return std::nullopt;
  }
  return cut;
}

LeadingIndent measure_leading_indent(std::string_view text) {
  // The whole leading run of White_Space is the indentation, in the columns
  // the module comparison form counts too; a run of spaces, then tabs, then
  // spaces is told apart by its kind.
  const zarvo::support::WhiteSpaceIndent run = zarvo::support::measure_white_space_indent(text);
  size_t i = 0;
  size_t spaces = 0;
  for (; i < run.length && text[i] == ' '; ++i) ++spaces;
  size_t tabs = 0;
  for (; i < run.length && text[i] == '\t'; ++i) ++tabs;
  size_t after = 0;
  for (; i < run.length && text[i] == ' '; ++i) ++after;
  if (i == run.length) {
    if (tabs == 0) return LeadingIndent{LeadingIndentKind::SpacesOnly, 0, spaces, spaces, spaces};
    if (spaces == 0 && after == 0) return LeadingIndent{LeadingIndentKind::TabsOnly, tabs, 0, run.columns, tabs};
    if (spaces == 0) return LeadingIndent{LeadingIndentKind::TabsThenSpaces, tabs, after, run.columns, run.length};
    if (after == 0) return LeadingIndent{LeadingIndentKind::SpacesThenTabs, tabs, spaces, run.columns, run.length};
  }
  // Any other mixture, or other White_Space (a form feed, a vertical tab, a
  // no-break space) anywhere in the run.
  return LeadingIndent{LeadingIndentKind::Irregular, 0, 0, run.columns, run.length};
}

FormatResult format_docstring(BufferRef& f, const NormalizedStringPart& part) {
  const PythonFormatContext& context = context_of(f);
  const bool borrowed = !part.owned.has_value();
  const std::string_view text = borrowed ? part.content.slice(context.source) : std::string_view(*part.owned);
  if (has_escaped_line_break(text)) return format_normalized_string(f, part);
  const AnyStringFlags flags = part.flags;
  const size_t first_end = std::min(text.find('\n'), text.size());
  const std::string_view first = text.substr(0, first_end);
  const std::string_view right = trim_end_unicode_white_space(first);
  const std::string_view trimmed = trim_start_unicode_white_space(right);
  const std::string_view rest = first_end < text.size() ? text.substr(first_end + 1) : std::string_view();
  const bool one_line = is_blank(rest);

  // The common indentation of the non-blank lines after the first.
  LeadingIndent common;
  bool found = false;
  for (size_t start = 0; !one_line && start <= rest.size();) {
    const size_t end = std::min(rest.find('\n', start), rest.size());
    const std::string_view line = rest.substr(start, end - start);
    if (!is_blank(line)) {
      const LeadingIndent indent = measure_leading_indent(line);
      if (!found || indent.visual_width() < common.visual_width()) common = indent;
      found = true;
    }
    start = end + 1;
  }
  DocstringWriter writer(f, common, borrowed);

  // Escapes, tabs and other blanks can make the re-indented lines read as
  // another value once cleaned (an escaped line break starts a line of the
  // value that no re-indenting moves); such a docstring is written as it
  // stands.
  if (!flags.has(AnyStringFlags::kBytes | AnyStringFlags::kFString | AnyStringFlags::kTString) &&
      value_needs_check(text, flags.has(AnyStringFlags::kRawLower | AnyStringFlags::kRawUpper)) &&
      !reindent_keeps_value(context, part, text, trimmed, rest, one_line ? nullptr : &writer)) {
    return format_normalized_string(f, part);
  }
  if (FormatResult result = write_string_opening(f, flags); !result) return result;
  if (!trimmed.empty() && trimmed.front() == quote_char(flags.quote_style())) {
    if (FormatResult result = f.write({space()}); !result) return result;
  }
  if (!right.empty()) {
    if (borrowed) {
      const TextRange range = TextRange::at(part.content.start() + TextSize::from_size(right.size() - trimmed.size()),
                                            TextSize::from_size(trimmed.size()));
      if (FormatResult result = f.write({source_text_slice(range)}); !result) return result;
    } else {
      write_text(f, trimmed);
    }
  }
  if (one_line) {
    if (needs_space_before_closing_quotes(flags, right) || (right.empty() && !text.empty())) {
      if (FormatResult result = f.write({space()}); !result) return result;
    }
    return write_string_closing(f, flags);
  }
  if (FormatResult result = f.write({hard_line_break()}); !result) return result;

  std::optional<DocstringExamples> examples;
  if (context.options.docstring_code && context.docstring_quote == 2) examples.emplace(writer, flags.quote_style());
  TextSize offset = part.content.start() + TextSize::from_size(first_end + 1);
  for (size_t start = 0; start <= rest.size();) {
    const size_t end = std::min(rest.find('\n', start), rest.size());
    BodyLine line{rest.substr(start, end - start), offset, end == rest.size(), {}};
    if (!line.last) line.following = rest.substr(end + 1, std::min(rest.find('\n', end + 1), rest.size()) - end - 1);
    const FormatResult written =
        examples ? examples->take_line(line) : writer.write_line(line.text, line.offset, line.last);
    if (!written) return written;
    offset += TextSize::from_size(line.text.size() + 1);
    start = end + 1;
  }
  if (examples) {
    if (FormatResult result = examples->finish(); !result) return result;
  }

  if (needs_space_before_closing_quotes(flags, trim_end_before_line_feed(text))) {
    if (FormatResult result = f.write({space()}); !result) return result;
  }
  return write_string_closing(f, flags);
}

}  // namespace vesk::python_formatter
