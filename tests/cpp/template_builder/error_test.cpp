// Error construction and rendering: when a range becomes a syntax error and
// when a value error, the error rule's lines and columns (CRLF once, a
// position between "\r" and "\n" on the next line, lone "\r" ordinary), the
// reported end of a span, the rendered frame's corner cases and the
// diagnostic record.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "template_parser/builder/template_parse_error.hpp"

namespace zarvo::template_parser {
namespace {

using Kind = TemplateParseErrorKind;

TEST(TemplateParseError, RangesThatAreNotSyntaxErrors) {
  const std::string source = "a\u00e9b";  // "é" is bytes 1..3
  struct Case {
    uint64_t start, end;
  };
  for (const Case c : {Case{2, 3}, Case{0, 2}, Case{3, 1}, Case{0, 5}, Case{UINT64_MAX, UINT64_MAX}}) {
    const TemplateParseError error = span_error(source, c.start, c.end, "m");
    EXPECT_EQ(error.kind, Kind::Value) << c.start << ".." << c.end;
    EXPECT_EQ(error.message, "m");
  }
  EXPECT_EQ(position_error(source, 2, "m").kind, Kind::Value);
  EXPECT_EQ(position_error(source, 5, "m").kind, Kind::Value);
  EXPECT_EQ(span_error(source, 0, 4, "m").kind, Kind::SyntaxOverSpan);
  EXPECT_EQ(span_error(source, 4, 4, "m").kind, Kind::SyntaxOverSpan);
  EXPECT_EQ(position_error(source, 4, "m").kind, Kind::SyntaxAtPosition);
}

TEST(TemplateParseError, ValueDiagnosticHasNoPositions) {
  const ParseDiagnosticRecord record = to_parse_diagnostic(value_error("Broken"));
  EXPECT_EQ(record.code, "zarvo.parse.value");
  EXPECT_EQ(record.message, "Parse error: Broken");
  EXPECT_FALSE(record.start_index || record.end_index || record.start_line || record.start_column ||
               record.end_line || record.end_column);
}

TEST(TemplateParseError, SyntaxDiagnostics) {
  const ParseDiagnosticRecord at = to_parse_diagnostic(position_error("ab\ncd", 4, "m"));
  EXPECT_EQ(at.code, "zarvo.parse.syntax");
  EXPECT_EQ(std::tuple(*at.start_index, *at.end_index, *at.start_line, *at.start_column, *at.end_line,
                       *at.end_column),
            std::tuple(4u, 4u, 2u, 2u, 2u, 2u));
  const ParseDiagnosticRecord span = to_parse_diagnostic(span_error("ab\ncd", 1, 3, "m"));
  EXPECT_EQ(std::tuple(*span.start_index, *span.end_index, *span.start_line, *span.start_column, *span.end_line,
                       *span.end_column),
            std::tuple(1u, 3u, 1u, 2u, 1u, 4u));
  EXPECT_EQ(span.message.substr(0, 13), "Parse error: ");
  // An empty span ends where it starts, also at a line start, where the end
  // alone would be reported one character back, on the line before.
  for (const uint64_t at : {0u, 3u}) {
    const ParseDiagnosticRecord empty = to_parse_diagnostic(span_error("ab\ncd", at, at, "m"));
    EXPECT_EQ(std::pair(*empty.end_line, *empty.end_column), std::pair(*empty.start_line, *empty.start_column)) << at;
  }
}

TEST(TemplateParseError, ErrorLinesAndColumns) {
  struct Case {
    const char* source;
    uint64_t offset;
    ErrorLineColumn expected;
  };
  const Case cases[] = {
      {"a\r\nb", 1, {1, 2}},         // on the "\r"
      {"a\r\nb", 2, {2, 1}},         // between "\r" and "\n"
      {"a\r\nb", 3, {2, 1}},         // after the pair
      {"a\rb", 2, {2, 1}},           // a lone "\r" ends a line
      {"a\rb\r\rc", 5, {4, 1}},
      {"\u00e9\u00e9x", 4, {1, 3}},  // columns count characters
      {"a\n\nb", 2, {2, 1}},
      {"", 0, {1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_line_column(c.source, c.offset), c.expected) << c.source << " @" << c.offset;
  }
}

TEST(TemplateParseError, ReportedEndOfASpan) {
  EXPECT_EQ(error_end_line_column("abc", 0), (ErrorLineColumn{1, 2}));
  EXPECT_EQ(error_end_line_column("ab\ncd", 3), (ErrorLineColumn{1, 4}));    // just after "\n"
  EXPECT_EQ(error_end_line_column("ab\r\ncd", 4), (ErrorLineColumn{1, 4}));  // just after "\r\n": as after "\n"
  EXPECT_EQ(error_end_line_column("ab\r\ncd", 3), (ErrorLineColumn{1, 4}));  // between: back to the "\r"
  EXPECT_EQ(error_end_line_column("ab\u00e9\ncd", 5), (ErrorLineColumn{1, 5}));
  EXPECT_EQ(error_end_line_column("abc", 2), (ErrorLineColumn{1, 3}));
  EXPECT_EQ(error_end_line_column("ab\rcd", 3), (ErrorLineColumn{1, 4}));  // just after a lone "\r"
}

TEST(TemplateParseError, RenderedCorners) {
  struct Case {
    TemplateParseError error;
    const char* rendered;
  };
  const Case cases[] = {
      // An empty source: an empty line, and a position at its end.
      {position_error("", 0, "m"), " --> 1:1\n  |\n1 | \n  | ^---\n  |\n  = m"},
      // A one-character span has a single caret; an empty one too.
      {span_error("abc", 1, 2, "m"), " --> 1:2\n  |\n1 | abc\n  |  ^\n  |\n  = m"},
      {span_error("abc", 1, 1, "m"), " --> 1:2\n  |\n1 | abc\n  |  ^\n  |\n  = m"},
      // An empty span at the end of a source ending with "\n": no line is
      // shown, and the span ends where it starts.
      {span_error("ab\n", 3, 3, "m"), " --> 2:1\n  |\n2 | \n  | ^\n  |\n  = m"},
      // A lone "\r" ends a line, as a "\n" does; each line of a span is
      // underlined within it.
      {span_error("a\rbc", 0, 4, "m"), " --> 1:1\n  |\n1 | a\n  | ^\n2 | bc\n  | ^^\n  |\n  = m"},
      {span_error("a\nbc", 0, 4, "m"), " --> 1:1\n  |\n1 | a\n  | ^\n2 | bc\n  | ^^\n  |\n  = m"},
      // A span whose text begins with a break shows the first line's breaks,
      // and the last line's: no line of the frame goes unlabeled.
      {span_error("ab\ncd\nef", 2, 5, "m"),
       " --> 1:3\n  |\n1 | ab\u240a\n  |   ^\n2 | cd\u240a\n  | ^^\n  |\n  = m"},
      // A line starting exactly at the span's end holds none of it: the frame
      // ends with the line the span ends on (line 2).
      {span_error("ab\ncd\nef", 2, 6, "m"),
       " --> 1:3\n  |\n1 | ab\u240a\n  |   ^\n2 | cd\u240a\n  | ^-^\n  |\n  = m"},
      {span_error("ab\r\ncd\r\nef", 2, 8, "m"),
       " --> 1:3\n  |\n1 | ab\u240d\u240a\n  |   ^^\n2 | cd\u240d\u240a\n  | ^-^\n  |\n  = m"},
      // A position between "\r" and "\n" is on line 2, the line shown is 1.
      {position_error("a\r\nb", 2, "m"), " --> 2:1\n  |\n1 | a\u240d\u240a\n  | ^---\n  |\n  = m"},
      // An empty span at a line start: one caret, on that line.
      {span_error("{{\n}}", 3, 3, "m"), " --> 2:1\n  |\n2 | }}\n  | ^\n  |\n  = m"},
  };
  for (const Case& c : cases) EXPECT_EQ(render_syntax_error(c.error), c.rendered);
}

TEST(TemplateParseError, DisplayText) {
  EXPECT_EQ(error_display(value_error("x")), "Parse error: x");
  EXPECT_EQ(error_display(position_error("a", 1, "x")), "Parse error:  --> 1:2\n  |\n1 | a\n  |  ^---\n  |\n  = x");
}

}  // namespace
}  // namespace zarvo::template_parser
