// Code examples inside docstrings (`docstring_code` on): doctest prompts,
// Markdown fences naming Python (or nothing) and reStructuredText blocks
// (a `code-block` / `sourcecode` directive naming Python, or a literal
// block after a line ending in `::`).
//
// `DocstringExamples` takes the body lines one by one, queues what to do
// with each (write it, hold it in the pending example, give an example
// up, re-format one) and drains the queue after every line. An example is
// re-formatted as a module with the same options at the width left inside
// the docstring; one that does not parse, cannot be printed, prints
// nothing, or would end the docstring early is written unchanged. Examples
// inside a re-formatted example are not looked at.
//
// The two line patterns are matched by hand, over one line: `\s` is
// White_Space, letter case is simple case folding (U+212A is a `k`,
// U+017F an `s`), a directive's language name ends the line, a fence
// takes every leading fence character and a bare fence ends its line.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "python_ast/string_flags.hpp"
#include "python_formatter/string/docstring.hpp"

namespace vesk::python_formatter {

// Tabs in a docstring stop every eight columns.
inline constexpr size_t kTabWidth = 8;

// `.. code-block:: python` and its spellings, the whole line.
bool is_rst_code_block_line(std::string_view line);

// An opening or closing fence line (its indentation removed): the fence
// character and how many of them; none when the line is no Python fence.
struct MarkdownFence {
  char fence_char;
  size_t count;
};
std::optional<MarkdownFence> match_markdown_fence(std::string_view rest);

struct BodyLine {
  std::string_view text;
  TextSize offset;
  bool last = false;             // no following line
  std::string_view following;    // the following line's text when not last
};

// The in-docstring width of an example: the line width less the docstring
// statement's indentation, the prompt's room and the example's own
// indentation beyond the common one; at least 1.
uint16_t example_line_width(const PythonFormatContext& context, bool doctest, size_t example_indent,
                            size_t common_indent);

class DocstringExamples {
 public:
  DocstringExamples(DocstringWriter& writer, python_ast::Quote quote) : writer_(writer), quote_(quote) {}

  FormatResult take_line(const BodyLine& line);
  FormatResult finish();

  enum class Kind : uint8_t { Doctest, Rst, Markdown };
  struct ExampleLine {
    BodyLine line;
    std::string_view code;
  };
  struct Example {
    Kind kind = Kind::Doctest;
    std::vector<ExampleLine> lines;
    std::string_view prompt_indent;
    LeadingIndent opener_indent;
    std::optional<LeadingIndent> min_indent;
    bool directive = false;
    LeadingIndent fence_indent;
    char fence_char = '`';
    size_t fence_count = 0;
  };

 private:
  enum class ActionKind : uint8_t { WriteLine, Hold, GiveUp, Reformat };
  struct Action {
    ActionKind kind;
    BodyLine line;
    std::vector<ExampleLine> lines;
    std::optional<Example> example;
  };

  void recognise(const BodyLine& line);
  void start_example(const BodyLine& line);
  void close_trailing_blank_lines(Example example);
  FormatResult drain();
  FormatResult write_body_line(const BodyLine& line);
  // The formatted lines of an example, or none to write it unchanged.
  formatter::Result<std::optional<std::vector<std::string>>, formatter::DocumentFormatError> format_example(
      const Example& example);
  size_t example_indent(const Example& example) const;

  DocstringWriter& writer_;
  python_ast::Quote quote_;
  std::optional<Example> pending_;
  std::deque<Action> queue_;
};

}  // namespace vesk::python_formatter
