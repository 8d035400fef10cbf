// Helpers for the Python formatter tests: parse a module, collect its
// comments, format it (the whole module, or one suite of a given kind) and
// print the document; read the placement log.
//
// Sources in the tables are written with "⏎" for a line break (as the
// tables of the Parts write them); `lines` turns them into text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formatter/buffer.hpp"
#include "formatter/propagate_expand.hpp"
#include "python_formatter/comments/collect.hpp"
#include "python_formatter/format_module.hpp"
#include "python_formatter/statement/suite.hpp"
#include "python_parser/python_parse.hpp"
#include "python_trivia/comment_ranges.hpp"
#include "support/internal_failure.hpp"

namespace python_formatter_test {

namespace pf = vesk::python_formatter;
namespace pp = vesk::python_parser;
using vesk::TextRange;
using vesk::TextSize;

// "a⏎b" -> "a\nb".
inline std::string lines(std::string_view text) {
  std::string out;
  constexpr std::string_view kMark = "\xE2\x8F\x8E";  // ⏎
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, kMark.size()) == kMark) {
      out += '\n';
      i += kMark.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// One parsed module with its comment ranges and comments map.
struct Parsed {
  pp::ParsedPython tree;
  vesk::python_trivia::CommentRangesAndParentheses ranges;
  pf::SharedCommentsMap comments;
  std::vector<pf::PlacementRecord> log;

  std::string_view source() const { return tree.source; }
  const vesk::python_ast::ModModule& module() const { return *tree.module(); }

  pf::PythonFormatContext context(const pf::PythonFormatOptions& options) const {
    pf::PythonFormatContext context;
    context.source = tree.source;
    context.options = options;
    context.comments = comments;
    context.comment_ranges = &ranges;
    context.tokens = tree.tokens;
    return context;
  }
};

inline std::unique_ptr<Parsed> parse(std::string_view source, pf::CollectOptions collect = {},
                                     pp::Mode mode = pp::Mode::Module) {
  pp::ParseResult result = pp::parse_python_source(source, pp::ParseOptions::make(mode));
  if (!result.ok()) throw std::runtime_error("parse error: " + result.error().display());
  auto parsed = std::make_unique<Parsed>(Parsed{std::move(result.value()), {}, {}, {}});
  parsed->ranges = vesk::python_trivia::comment_ranges_from_tokens(parsed->tree.tokens);
  if (collect.log == nullptr) collect.log = &parsed->log;
  parsed->comments = pf::collect_node_comments(parsed->tree.syntax, parsed->tree.source, parsed->ranges, collect);
  return parsed;
}

// The printed module, or "error: <display text>".
inline std::string format(std::string_view source, const pf::PythonFormatOptions& options = {}) {
  const auto parsed = parse(source);
  pf::FormatModuleResult document = pf::format_python_module(parsed->context(options), parsed->tree.syntax);
  if (!document.ok()) return "error: " + document.error().to_string();
  vesk::formatter::PrintResult printed = pf::print_python_document(document.value());
  if (!printed.ok()) return "error: " + printed.error().to_string();
  return printed.value().code;
}

// Trivia tokens read, nodes entered, expression steps and document
// elements, for one run (the linear-work tests compare these).
inline uint64_t steps(const std::string& source, const pf::PythonFormatOptions& options = {}) {
  pf::WorkCounter work;
  const auto parsed = parse(source, {&work, nullptr});
  pf::PythonFormatContext context = parsed->context(options);
  context.work = &work;
  const pf::FormatModuleResult document = pf::format_python_module(std::move(context), parsed->tree.syntax);
  EXPECT_TRUE(document.ok());
  return work.trivia_tokens + work.nodes_visited + work.expression_steps +
         (document.ok() ? document.value().elements.size() : 0);
}

// A source that grows with n: its steps for 2N may be at most 2.2 times
// those for N.
struct LinearCase {
  const char* name;
  std::function<std::string(size_t)> source;
};
inline void expect_linear(const std::vector<LinearCase>& cases, size_t n = 2000) {
  for (const LinearCase& c : cases) {
    const uint64_t small = steps(c.source(n));
    const uint64_t large = steps(c.source(2 * n));
    EXPECT_LE(static_cast<double>(large), 2.2 * static_cast<double>(small))
        << c.name << ": " << small << " steps for " << n << ", " << large << " for " << 2 * n;
  }
}

// The module's statements written by format_suite of `kind` alone.
inline std::string format_suite_of_kind(std::string_view source, pf::SuiteKind kind,
                                        const pf::PythonFormatOptions& options = {}) {
  const auto parsed = parse(source);
  pf::PythonFormatState state(parsed->context(options));
  vesk::formatter::VecBuffer buffer(state);
  vesk::formatter::BufferRef f(buffer);
  if (pf::FormatResult result = pf::format_suite(f, parsed->module().body, kind); !result) {
    return "error: " + result.error().to_string();
  }
  std::vector<vesk::formatter::FormatElement> elements = buffer.take_elements();
  vesk::formatter::propagate_expand(elements);
  vesk::formatter::PrintResult printed =
      vesk::formatter::print_document(parsed->source(), options.printer_options(), elements);
  return printed.ok() ? printed.value().code : "error: " + printed.error().to_string();
}

// The text of the InternalFailure `body` throws, or "no failure".
template <class Body>
std::string failure_text(Body body) {
  try {
    body();
  } catch (const zarvo::support::InternalFailure& failure) {
    return failure.what();
  }
  return "no failure";
}

// The parser's nesting budget.
inline constexpr size_t kDeepest = 202;

inline TextRange at(uint32_t start, uint32_t end) { return TextRange(TextSize(start), TextSize(end)); }

// Options for the tables.
inline pf::PythonFormatOptions width(uint16_t line_width) {
  pf::PythonFormatOptions options;
  options.line_width = line_width;
  return options;
}
inline pf::PythonFormatOptions stub() {
  pf::PythonFormatOptions options;
  options.source_type = pf::PythonSourceType::Stub;
  return options;
}
inline pf::PythonFormatOptions notebook() {
  pf::PythonFormatOptions options;
  options.source_type = pf::PythonSourceType::Notebook;
  return options;
}
inline pf::PythonFormatOptions preview(pf::PythonFormatOptions options = {}) {
  options.preview = true;
  return options;
}
inline pf::PythonFormatOptions ignore_magic_comma() {
  pf::PythonFormatOptions options;
  options.magic_trailing_comma = pf::MagicTrailingComma::Ignore;
  return options;
}

struct Row {
  const char* input;
  pf::PythonFormatOptions options;
  const char* output;  // nullptr: unchanged
};

inline void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    const std::string input = lines(row.input);
    const std::string expected = row.output != nullptr ? lines(row.output) : input;
    EXPECT_EQ(format(input, row.options), expected) << "input: " << row.input;
  }
}

}  // namespace python_formatter_test
