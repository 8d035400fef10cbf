// Docstring code examples; see docstring_code.hpp.
#include "python_formatter/string/docstring_code.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "formatter/text_width.hpp"
#include "python_formatter/comments/collect.hpp"
#include "python_formatter/comments/comment_text.hpp"
#include "python_formatter/format_module.hpp"
#include "python_parser/python_parse.hpp"
#include "python_trivia/comment_ranges.hpp"
#include "python_trivia/whitespace.hpp"

namespace vesk::python_formatter {

using formatter::DecodedChar;
using formatter::decode_char;
using formatter::DocumentFormatError;

namespace {

// Simple case folding of the letters the patterns name.
char32_t fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
  if (c == 0x212A) return 'k';
  if (c == 0x017F) return 's';
  return c;
}

// One line read code point by code point.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}
  bool at_end() const { return at_ >= text_.size(); }
  std::string_view rest() const { return text_.substr(at_); }
  void skip_white_space() {
    while (!at_end()) {
      const DecodedChar c = decode_char(text_, at_);
      if (!is_unicode_white_space(c.code_point)) return;
      at_ += c.length;
    }
  }
  bool take(std::string_view literal) {
    if (!rest().starts_with(literal)) return false;
    at_ += literal.size();
    return true;
  }
  // `word` (lower-case ASCII) in any letter case.
  bool take_folded(std::string_view word) {
    size_t at = at_;
    for (const char expected : word) {
      if (at >= text_.size()) return false;
      const DecodedChar c = decode_char(text_, at);
      if (fold(c.code_point) != static_cast<char32_t>(expected)) return false;
      at += c.length;
    }
    at_ = at;
    return true;
  }
  // Whether the rest is exactly `word` in any letter case.
  bool rest_is_folded(std::string_view word) const {
    LineCursor copy = *this;
    return copy.take_folded(word) && copy.at_end();
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

std::string_view python_indentation(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && python_trivia::is_python_whitespace(line[n])) ++n;
  return line.substr(0, n);
}

bool is_python_blank(std::string_view line) { return python_indentation(line).size() == line.size(); }

// The line after as much leading white space as makes up `indent`'s
// columns; a tab that overshoots is removed whole.
std::string_view strip_leading_indent(const LeadingIndent& indent, std::string_view line) {
  size_t consumed = 0;
  size_t at = 0;
  while (consumed < indent.visual_width() && at < line.size()) {
    const DecodedChar c = decode_char(line, at);
    if (!is_unicode_white_space(c.code_point)) break;
    if (c.code_point == '\t') {
      consumed = consumed - consumed % kTabWidth + kTabWidth;
    } else {
      consumed += c.code_point < 0x80 ? 1 : c.length;
    }
    at += c.length;
  }
  return line.substr(at);
}

}  // namespace

bool is_rst_code_block_line(std::string_view line) {
  LineCursor cursor(line);
  cursor.skip_white_space();
  if (!cursor.take(".. ")) return false;
  cursor.skip_white_space();
  if (!cursor.take_folded("code-block") && !cursor.take_folded("sourcecode")) return false;
  if (!cursor.take("::")) return false;
  cursor.skip_white_space();
  return cursor.rest_is_folded("python") || cursor.rest_is_folded("py") || cursor.rest_is_folded("python3") ||
         cursor.rest_is_folded("py3");
}

std::optional<MarkdownFence> match_markdown_fence(std::string_view rest) {
  if (rest.empty() || (rest.front() != '`' && rest.front() != '~')) return std::nullopt;
  const char fence = rest.front();
  const size_t count = std::min(rest.find_first_not_of(fence), rest.size());
  if (count < 3) return std::nullopt;
  LineCursor cursor(rest.substr(count));
  if (cursor.at_end()) return MarkdownFence{fence, count};
  cursor.skip_white_space();
  if (!cursor.take_folded("py")) return std::nullopt;
  if (fence == '`' && cursor.rest().find('`') != std::string_view::npos) return std::nullopt;
  return MarkdownFence{fence, count};
}

uint16_t example_line_width(const PythonFormatContext& context, bool doctest, size_t example_indent,
                            size_t common_indent) {
  const PythonFormatOptions& options = context.options;
  if (options.docstring_code_line_width != 0) return options.docstring_code_line_width;
  constexpr uint32_t kMax = UINT16_MAX;
  const size_t inner = example_indent > common_indent ? example_indent - common_indent : 0;
  if (inner > kMax) return 1;
  const uint32_t levels = context.indent_level > 0 ? context.indent_level - 1U : 0U;
  uint32_t used = std::min<uint32_t>(kMax, static_cast<uint32_t>(options.indent_width) * levels);
  if (doctest) used = std::min<uint32_t>(kMax, used + 4);
  used = std::min<uint32_t>(kMax, used + static_cast<uint32_t>(inner));
  const uint32_t width = options.line_width > used ? options.line_width - used : 0;
  return static_cast<uint16_t>(std::max<uint32_t>(width, 1));
}

FormatResult DocstringExamples::take_line(const BodyLine& line) {
  recognise(line);
  return drain();
}

FormatResult DocstringExamples::finish() {
  if (pending_) {
    Example example = std::move(*pending_);
    pending_.reset();
    if (example.kind == Kind::Markdown) {
      // An unclosed fence: blank lines at the end stay outside, so the
      // closing quotes do not join the last code line.
      close_trailing_blank_lines(std::move(example));
    } else {
      queue_.push_back(Action{ActionKind::Reformat, {}, {}, std::move(example)});
    }
  }
  return drain();
}

void DocstringExamples::recognise(const BodyLine& line) {
  if (!pending_) return start_example(line);
  Example example = std::move(*pending_);
  pending_.reset();
  const std::string_view indentation = python_indentation(line.text);
  const std::string_view rest = line.text.substr(indentation.size());
  switch (example.kind) {
    case Kind::Doctest: {
      const size_t dots = line.text.find("...");
      if (dots != std::string_view::npos && line.text.substr(0, dots) == example.prompt_indent) {
        const std::string_view after = line.text.substr(dots + 3);
        if (after.empty() || after.front() == ' ') {
          example.lines.push_back(ExampleLine{line, after.empty() ? after : after.substr(1)});
          queue_.push_back(Action{ActionKind::Hold, line, {}, std::nullopt});
          pending_ = std::move(example);
          return;
        }
      }
      queue_.push_back(Action{ActionKind::Reformat, {}, {}, std::move(example)});
      return start_example(line);
    }
    case Kind::Markdown: {
      if (!line.text.empty() && (rest.starts_with("```") || rest.starts_with("~~~"))) {
        const size_t count = std::min(rest.find_first_not_of(example.fence_char), rest.size());
        if (count >= example.fence_count && is_python_blank(rest.substr(count))) {
          queue_.push_back(Action{ActionKind::Reformat, {}, {}, std::move(example)});
          queue_.push_back(Action{ActionKind::WriteLine, line, {}, std::nullopt});
          return;
        }
      }
      if (is_python_blank(line.text) ||
          measure_leading_indent(line.text).visual_width() >= example.fence_indent.visual_width()) {
        example.lines.push_back(ExampleLine{line, strip_leading_indent(example.fence_indent, line.text)});
        queue_.push_back(Action{ActionKind::Hold, line, {}, std::nullopt});
        pending_ = std::move(example);
        return;
      }
      queue_.push_back(Action{ActionKind::GiveUp, {}, std::move(example.lines), std::nullopt});
      queue_.push_back(Action{ActionKind::WriteLine, line, {}, std::nullopt});
      return;
    }
    case Kind::Rst: break;
  }
  const size_t opener = example.opener_indent.visual_width();
  const size_t width = measure_leading_indent(indentation).visual_width();
  if (!example.min_indent) {
    if (is_python_blank(line.text) ||
        (example.directive && trim_start_unicode_white_space(rest).starts_with(":"))) {
      queue_.push_back(Action{ActionKind::WriteLine, line, {}, std::nullopt});
      pending_ = std::move(example);
      return;
    }
    if (width <= opener) {
      queue_.push_back(Action{ActionKind::GiveUp, {}, {}, std::nullopt});
      return start_example(line);
    }
    example.min_indent = measure_leading_indent(indentation);
    example.lines.push_back(ExampleLine{line, line.text});
    queue_.push_back(Action{ActionKind::Hold, line, {}, std::nullopt});
    pending_ = std::move(example);
    return;
  }
  if (is_python_blank(line.text)) {
    const bool ends = line.last || (!is_python_blank(line.following) &&
                                    measure_leading_indent(python_indentation(line.following)).visual_width() <= opener);
    if (ends) {
      close_trailing_blank_lines(std::move(example));
      return start_example(line);
    }
    example.lines.push_back(ExampleLine{line, line.text});
    queue_.push_back(Action{ActionKind::Hold, line, {}, std::nullopt});
    pending_ = std::move(example);
    return;
  }
  if (width > opener) {
    if (width < example.min_indent->visual_width()) example.min_indent = measure_leading_indent(indentation);
    example.lines.push_back(ExampleLine{line, line.text});
    queue_.push_back(Action{ActionKind::Hold, line, {}, std::nullopt});
    pending_ = std::move(example);
    return;
  }
  queue_.push_back(Action{ActionKind::GiveUp, {}, std::move(example.lines), std::nullopt});
  start_example(line);
}

void DocstringExamples::start_example(const BodyLine& line) {
  const std::string_view trimmed = trim_start_unicode_white_space(line.text);
  if (trimmed.starts_with(">>> ")) {
    Example example;
    example.kind = Kind::Doctest;
    example.prompt_indent = line.text.substr(0, line.text.size() - trimmed.size());
    example.lines.push_back(ExampleLine{line, trimmed.substr(4)});
    queue_.push_back(Action{ActionKind::Hold, line, {}, std::nullopt});
    pending_ = std::move(example);
    return;
  }
  const std::string_view indentation = python_indentation(line.text);
  const std::string_view rest = line.text.substr(indentation.size());
  const bool directive_like = rest.starts_with(".. ");
  if (directive_like && is_rst_code_block_line(line.text)) {
    Example example;
    example.kind = Kind::Rst;
    example.opener_indent = measure_leading_indent(line.text);
    example.directive = true;
    pending_ = std::move(example);
  } else if (!directive_like && trim_end_unicode_white_space(rest).ends_with("::")) {
    Example example;
    example.kind = Kind::Rst;
    example.opener_indent = measure_leading_indent(indentation);
    pending_ = std::move(example);
  } else if (rest.starts_with("```") || rest.starts_with("~~~")) {
    if (std::optional<MarkdownFence> fence = match_markdown_fence(rest)) {
      Example example;
      example.kind = Kind::Markdown;
      example.fence_char = fence->fence_char;
      example.fence_count = fence->count;
      example.fence_indent = measure_leading_indent(indentation);
      pending_ = std::move(example);
    }
  }
  queue_.push_back(Action{ActionKind::WriteLine, line, {}, std::nullopt});
}

void DocstringExamples::close_trailing_blank_lines(Example example) {
  size_t keep = example.lines.size();
  while (keep > 0 && is_python_blank(example.lines[keep - 1].line.text)) --keep;
  std::vector<ExampleLine> blank(example.lines.begin() + static_cast<std::ptrdiff_t>(keep), example.lines.end());
  example.lines.resize(keep);
  queue_.push_back(Action{ActionKind::Reformat, {}, {}, std::move(example)});
  for (const ExampleLine& line : blank) queue_.push_back(Action{ActionKind::WriteLine, line.line, {}, std::nullopt});
}

FormatResult DocstringExamples::write_body_line(const BodyLine& line) {
  return writer_.write_line(line.text, line.offset, line.last);
}

FormatResult DocstringExamples::drain() {
  while (!queue_.empty()) {
    Action action = std::move(queue_.front());
    queue_.pop_front();
    switch (action.kind) {
      case ActionKind::WriteLine:
        if (FormatResult result = write_body_line(action.line); !result) return result;
        break;
      case ActionKind::Hold: break;
      case ActionKind::GiveUp:
        for (const ExampleLine& line : action.lines) {
          if (FormatResult result = write_body_line(line.line); !result) return result;
        }
        break;
      case ActionKind::Reformat: {
        const Example& example = *action.example;
        auto formatted = format_example(example);
        if (!formatted.ok()) return formatted.error();
        if (!formatted.value()) {
          queue_.push_front(Action{ActionKind::GiveUp, {}, example.lines, std::nullopt});
          break;
        }
        writer_.stop_source_slices();
        const std::vector<std::string>& lines = *formatted.value();
        const ExampleLine& first = example.lines.front();
        const bool last = example.lines.back().line.last;
        std::string prefix;
        if (example.kind == Kind::Doctest) {
          prefix = example.prompt_indent;
        } else {
          prefix.assign(example_indent(example), ' ');
        }
        for (size_t i = 0; i < lines.size(); ++i) {
          std::string text = prefix;
          if (example.kind == Kind::Doctest) text += i == 0 ? ">>> " : "... ";
          text += lines[i];
          if (FormatResult result = writer_.write_line(text, first.line.offset, i + 1 == lines.size() && last);
              !result) {
            return result;
          }
        }
        break;
      }
    }
  }
  return {};
}

size_t DocstringExamples::example_indent(const Example& example) const {
  switch (example.kind) {
    case Kind::Doctest: return measure_leading_indent(example.prompt_indent).visual_width();
    case Kind::Rst: return (example.min_indent ? *example.min_indent : example.opener_indent).visual_width();
    case Kind::Markdown: return example.fence_indent.visual_width();
  }
  return 0;
}

formatter::Result<std::optional<std::vector<std::string>>, DocumentFormatError> DocstringExamples::format_example(
    const Example& example) {
  using Lines = std::optional<std::vector<std::string>>;
  if (example.lines.empty() || (example.kind == Kind::Rst && !example.min_indent)) return Lines();
  const PythonFormatContext& outer = context_of(writer_.buffer());
  // Each code line without the trailing white space that the docstring
  // writer drops from every line anyway: a given-up example then reads the
  // same on the next pass.
  std::string code;
  for (size_t i = 0; i < example.lines.size(); ++i) {
    if (i > 0) code += '\n';
    const ExampleLine& line = example.lines[i];
    if (example.kind != Kind::Rst) {
      code += trim_end_unicode_white_space(line.code);
    } else if (!trim_start_unicode_white_space(line.line.text).empty()) {
      code += trim_end_unicode_white_space(strip_leading_indent(*example.min_indent, line.line.text));
    }
  }
  const python_parser::ParseOptions parse_options = python_parser::ParseOptions::make(
      outer.options.is_notebook() ? python_parser::Mode::Ipython : python_parser::Mode::Module);
  python_parser::ParseResult parsed = python_parser::parse_python_source(code, parse_options);
  if (!parsed.ok()) return Lines();
  const python_parser::ParsedPython& tree = parsed.value();
  const python_trivia::CommentRangesAndParentheses ranges = python_trivia::comment_ranges_from_tokens(tree.tokens);
  PythonFormatContext context;
  context.source = tree.source;
  context.options = outer.options;
  context.options.line_width = example_line_width(outer, example.kind == Kind::Doctest, example_indent(example),
                                                  writer_.common_indent().visual_width());
  context.options.indent_style = formatter::IndentStyle::Space;
  context.options.source_map_generation = false;
  context.comments = collect_node_comments(tree.syntax, tree.source, ranges);
  context.comment_ranges = &ranges;
  context.tokens = tree.tokens;
  context.docstring_quote = quote_ == python_ast::Quote::Single ? 0 : 1;
  context.work = outer.work;
  FormatModuleResult document = format_python_module(std::move(context), tree.syntax);
  if (!document.ok()) return document.error();
  formatter::PrintResult printed = print_python_document(document.value());
  if (!printed.ok()) return Lines();
  const std::string& text = printed.value().code;
  // Nothing printed: the example (a bare prompt) stays as written.
  if (text.empty()) return Lines();
  const std::string quotes = quote_ == python_ast::Quote::Single ? "'''" : "\"\"\"";
  if (!python_parser::parse_python_source(quotes + text + quotes, parse_options).ok()) return Lines();
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t content_end = end;
    if (content_end > start && text[content_end - 1] == '\r') --content_end;
    lines.emplace_back(text.substr(start, content_end - start));
    start = end + 1;
  }
  return Lines(std::move(lines));
}

}  // namespace vesk::python_formatter
