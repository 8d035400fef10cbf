// Formatting one file: parse, collect comments, format, print; the
// placement listing; the batch loop. See pyfmt_run.hpp.
#include "pyfmt_run.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "python_ast/comparable_module.hpp"

#include "python_formatter/comments/collect.hpp"
#include "python_formatter/format_module.hpp"
#include "python_parser/python_parse.hpp"
#include "python_trivia/comment_ranges.hpp"

namespace pyfmt {

namespace pf = vesk::python_formatter;
namespace pp = vesk::python_parser;
using vesk::TextRange;
using vesk::TextSize;

namespace {

// Turns source text into formatted text and can check the result by formatting it again.
// format_file fixes the options for one file, turns exceptions into a status and calls
// format_parsed, which parses, runs format_tree and, on request, check_output. That check parses
// the output, compares both trees and runs format_tree once more. run_batch feeds format_file from
// a framed stream, and parse_option fills the settings beforehand. Failures travel as a status
// with messages, or from check_output as a non-empty string.
bool parse_number(const char* value, unsigned max, unsigned& out) {
  if (value == nullptr) return false;
  const char* end = value + std::strlen(value);
  const auto [ptr, error] = std::from_chars(value, end, out);
  // Requires the whole text to be used, so "88x" fails although from_chars reads 88. A sign, a
  // leading space and empty text fail as well. Zero passes, so callers that need a positive number
  // test for it themselves.
  return error == std::errc() && ptr == end && out <= max;
}

// Leaves the output argument untouched when the name is unknown. The command line and the batch
// header both use it.
bool parse_source_type(std::string_view value, pf::PythonSourceType& out) {
  if (value == "python") out = pf::PythonSourceType::Python;
  else if (value == "stub") out = pf::PythonSourceType::Stub;
  else if (value == "notebook") out = pf::PythonSourceType::Notebook;
  else return false;
  return true;
}

// "12:5" (1-based line, 1-based byte column) of an offset.
std::string line_column(std::string_view text, TextSize offset) {
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < offset.to_size(); ++i) {
    // Counts a CR LF pair once, at the LF, and a lone CR as a break of its own. In "a\r\nb",
    // offset 3 gives 2:1. The offset must not exceed the text's length.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      line_start = i + 1;
    }
  }
  return std::to_string(line) + ":" + std::to_string(offset.to_size() - line_start + 1);
}

std::string node_text(vesk::python_ast::PythonNodeRef node) {
  if (node.is_none()) return "-";
  return std::string(vesk::python_ast::node_kind_name(node.kind)) + "@" + node.range().to_debug_string();
}

// Gives one line per logged comment: where it stands, its text, the nodes around it, then after
// the arrow the side and node chosen.
std::string placement_listing(std::string_view text, const std::vector<pf::PlacementRecord>& log) {
  std::string out;
  for (const pf::PlacementRecord& record : log) {
    const pf::CommentContext& c = record.context;
    out += line_column(text, c.slice.start());
    out += ' ';
    out += pf::comment_line_position_name(c.line_position);
    out += ' ';
    out += c.slice.slice(text);
    out += " | enclosing=" + node_text(c.enclosing) + " preceding=" + node_text(c.preceding) +
           " following=" + node_text(c.following) + " parent=" + node_text(c.parent);
    out += " -> ";
    out += pf::comment_side_name(record.placement.side);
    out += ' ' + node_text(record.placement.node) + '\n';
  }
  return out;
}

// Adds the time between its construction and destruction to a running total, so early returns are
// counted too. Adding, not assigning, lets many files share one total. With a null total nothing
// is stored.
class Stopwatch {
 public:
  explicit Stopwatch(double* total) : total_(total), start_(std::chrono::steady_clock::now()) {}
  ~Stopwatch() {
    if (total_ != nullptr) *total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  // A copy would add the same span to the total a second time.
  Stopwatch(const Stopwatch&) = delete;
  Stopwatch& operator=(const Stopwatch&) = delete;

 private:
  double* total_;
  std::chrono::steady_clock::time_point start_;
};

// Picks one total by member pointer, or null when no times were asked for, which Stopwatch
// accepts.
double* stage(const RunSettings& settings, double StageTimes::*field) {
  return settings.times != nullptr ? &(settings.times->*field) : nullptr;
}

// Used for the input and for the formatted output alike, so the check reads both in the same mode
// and for the same target version.
pp::ParseResult parse(const pf::PythonFormatOptions& options, std::string_view text) {
  const pp::Mode mode = options.is_notebook() ? pp::Mode::Ipython : pp::Mode::Module;
  return pp::parse_python_source(text, pp::ParseOptions::make(mode, options.target_major, options.target_minor));
}

// Formats and prints a parsed tree; `format_time` and `print_time` receive
// the time of each step.
FileResult format_tree(const RunSettings& settings, const pf::PythonFormatOptions& options,
                       const pp::ParsedPython& tree, double* format_time, double* print_time) {
  FileResult result;
  std::optional<Stopwatch> watch(std::in_place, format_time);
  const vesk::python_trivia::CommentRangesAndParentheses ranges =
      vesk::python_trivia::comment_ranges_from_tokens(tree.tokens);
  std::vector<pf::PlacementRecord> log;
  // The log is passed only for a placement listing; otherwise the collector gets a null pointer.
  pf::SharedCommentsMap comments =
      pf::collect_node_comments(tree.syntax, tree.source, ranges, {nullptr, settings.placement ? &log : nullptr});
  // The listing replaces the formatted text, so formatting and printing are skipped.
  if (settings.placement) {
    result.output = placement_listing(tree.source, log);
    return result;
  }
  pf::PythonFormatContext context;
  context.source = tree.source;
  context.options = options;
  context.comments = std::move(comments);
  // Points at a local, which therefore has to stay alive until the document has been printed.
  context.comment_ranges = &ranges;
  context.tokens = tree.tokens;
  pf::FormatModuleResult document = pf::format_python_module(std::move(context), tree.syntax);
  if (!document.ok()) {
    result.status = 2;
    result.messages = document.error().to_string() + "\n";
    return result;
  }
  // emplace destroys the first watch, which books the format time, and then starts the one for
  // printing.
  watch.emplace(print_time);
  vesk::formatter::PrintResult printed = pf::print_python_document(document.value());
  if (!printed.ok()) {
    result.status = 2;
    result.messages = printed.error().to_string() + "\n";
    return result;
  }
  result.output = std::move(printed.value().code);
  return result;
}

FileResult format_parsed(const RunSettings& settings, const pf::PythonFormatOptions& options, std::string_view text) {
  std::optional<Stopwatch> watch(std::in_place, stage(settings, &StageTimes::parse));
  pp::ParseResult parsed = parse(options, text);
  // Stops the parse time here; the watch would otherwise run to the end of the function and count
  // formatting and checking as well.
  watch.reset();
  if (!parsed.ok()) return {1, {}, "parse error: " + parsed.error().display() + "\n"};
  const pp::ParsedPython& tree = parsed.value();
  FileResult result = format_tree(settings, options, tree, stage(settings, &StageTimes::format),
                                  stage(settings, &StageTimes::print));
  // A placement listing is not Python source, so it is never checked even when a check was asked
  // for.
  if (result.status != 0 || !settings.check || settings.placement) return result;
  std::string failure = check_output(settings, options, tree, result.output);
  if (!failure.empty()) {
    // The output stays in the result: run_batch still sends it along with the status, while the
    // command line driver drops the output of a file with a non-zero status.
    result.status = 5;
    // Messages from a failed second pass already end in a newline, so one is added only where it
    // is missing.
    result.messages = failure + (failure.ends_with('\n') ? "" : "\n");
  }
  return result;
}

}  // namespace

// Returns how many arguments after the name were used: 0 for a switch, 1 for an option with a
// value, -1 for an unknown name or a bad value. The caller moves its index on by that number.
int parse_option(RunSettings& settings, const std::string& name, const char* value) {
  pf::PythonFormatOptions& options = settings.options;
  // A missing value becomes empty text, which matches none of the accepted words and so ends in
  // -1.
  const std::string_view v = value != nullptr ? value : "";
  unsigned number = 0;
  if (name == "--preview") return options.preview = true, 0;
  if (name == "--placement") return settings.placement = true, 0;
  if (name == "--check") return settings.check = true, 0;
  if (name == "--docstring-code") return options.docstring_code = true, 0;
  if (name == "--source-map-generation") return options.source_map_generation = true, 0;
  if (name == "--line-width") {
    // The range is tested before the cast below, so the narrowing cannot change the number.
    if (!parse_number(value, UINT16_MAX, number) || number == 0) return -1;
    options.line_width = static_cast<uint16_t>(number);
  } else if (name == "--indent-width") {
    if (!parse_number(value, 16, number) || number == 0) return -1;
    options.indent_width = static_cast<uint8_t>(number);
  } else if (name == "--docstring-code-line-width") {
    if (v == "dynamic") {
      // Zero is how "dynamic" is stored, so giving the number 0 has the same effect.
      options.docstring_code_line_width = 0;
    } else {
      if (!parse_number(value, UINT16_MAX, number)) return -1;
      options.docstring_code_line_width = static_cast<uint16_t>(number);
    }
  } else if (name == "--quote-style") {
    if (v == "single") options.quote_style = pf::QuoteStyle::Single;
    else if (v == "double") options.quote_style = pf::QuoteStyle::Double;
    else if (v == "preserve") options.quote_style = pf::QuoteStyle::Preserve;
    else return -1;
  } else if (name == "--magic-trailing-comma") {
    if (v == "respect") options.magic_trailing_comma = pf::MagicTrailingComma::Respect;
    else if (v == "ignore") options.magic_trailing_comma = pf::MagicTrailingComma::Ignore;
    else return -1;
  } else if (name == "--target-version") {
    const size_t dot = v.find('.');
    unsigned major = 0;
    unsigned minor = 0;
    // Splits at the first dot: "3.12" gives 3 and 12, while "3.12.1" fails because "12.1" is not a
    // whole number. The copies are needed because parse_number relies on a terminating NUL, which
    // a slice lacks.
    if (dot == std::string_view::npos || !parse_number(std::string(v.substr(0, dot)).c_str(), 255, major) ||
        !parse_number(std::string(v.substr(dot + 1)).c_str(), 255, minor)) {
      return -1;
    }
    options.target_major = static_cast<uint8_t>(major);
    options.target_minor = static_cast<uint8_t>(minor);
  } else if (name == "--source-type") {
    if (!parse_source_type(v, options.source_type)) return -1;
    // Keeps format_file from switching a .pyi file to stub when a type was chosen explicitly.
    settings.source_type_given = true;
  } else if (name == "--line-ending") {
    if (v == "lf") options.line_ending = vesk::formatter::LineEnding::LineFeed;
    else if (v == "crlf") options.line_ending = vesk::formatter::LineEnding::CarriageReturnLineFeed;
    else if (v == "cr") options.line_ending = vesk::formatter::LineEnding::CarriageReturn;
    else return -1;
  } else if (name == "--indent-style") {
    if (v == "space") options.indent_style = vesk::formatter::IndentStyle::Space;
    else if (v == "tab") options.indent_style = vesk::formatter::IndentStyle::Tab;
    else return -1;
  } else if (name == "--nested-string-quote-style") {
    if (v == "alternating") options.nested_string_quote_style = pf::NestedStringQuoteStyle::Alternating;
    else if (v == "preferred") options.nested_string_quote_style = pf::NestedStringQuoteStyle::Preferred;
    else return -1;
  } else {
    return -1;
  }
  return 1;
}

// Returns empty text when all three steps pass, or a message for the first that fails. The steps
// build on each other: comparing and formatting again both need the tree parsed from the output.
std::string check_output(const RunSettings& settings, const pf::PythonFormatOptions& options,
                         const pp::ParsedPython& input, const std::string& output) {
  std::optional<Stopwatch> watch(std::in_place, stage(settings, &StageTimes::reparse));
  pp::ParseResult reparsed = parse(options, output);
  if (!reparsed.ok()) return "check failed: the output does not parse: " + reparsed.error().display();
  const pp::ParsedPython& tree = reparsed.value();
  watch.emplace(stage(settings, &StageTimes::compare));
  // With docstring code on, examples inside docstrings may be reformatted, so comparing line by
  // line would report changes that are intended.
  const vesk::python_ast::DocstringComparison docstrings = options.docstring_code
                                                               ? vesk::python_ast::DocstringComparison::Loose
                                                               : vesk::python_ast::DocstringComparison::Lines;
  const auto before = vesk::python_ast::ComparableModule::from_module(input.syntax, input.source, docstrings);
  const auto after = vesk::python_ast::ComparableModule::from_module(tree.syntax, tree.source, docstrings);
  if (const std::optional<size_t> at = vesk::python_ast::ComparableModule::first_difference(before, after)) {
    const auto where = [](const vesk::python_ast::ComparableModule& form, size_t index, std::string_view text) {
      if (form.items().empty()) return std::string("the end");
      // An index past the last item, as when one form is shorter, is clamped to that item and
      // reported at its end: with five items, index 5 shows the end of item 4.
      const auto& item = form.items()[std::min(index, form.items().size() - 1)];
      return std::string(vesk::python_ast::comparable::item_kind_name(item.kind)) + " at " +
             line_column(text, index < form.items().size() ? item.range.start() : item.range.end());
    };
    return "check failed: the output means something else: first difference at the input's " +
           where(before, *at, input.source) + ", the output's " + where(after, *at, tree.source);
  }
  watch.reset();
  // Both of its steps add to the same total, so formatting and printing count together as the
  // second pass.
  const FileResult second = format_tree(settings, options, tree, stage(settings, &StageTimes::second_pass),
                                        stage(settings, &StageTimes::second_pass));
  if (second.status != 0) return "check failed: the second pass failed: " + second.messages;
  if (second.output != output) {
    // Finds the length of the common prefix, stopping at the shorter text. For "x  =  1" against
    // "x = 1" it is 2, reported as 1:3.
    const size_t common = static_cast<size_t>(
        std::mismatch(output.begin(), output.end(), second.output.begin(), second.output.end()).first - output.begin());
    return "check failed: a second pass changes the output at " + line_column(output, TextSize(common));
  }
  return {};
}

std::string StageTimes::to_string() const {
  char text[256];
  // Bounded by the buffer size, so an overlong line would be cut, not written past the end.
  std::snprintf(text, sizeof text,
                "stage times (s): parse %.3f, format %.3f, print %.3f, reparse %.3f, compare %.3f, second pass %.3f\n",
                parse, format, print, reparse, compare, second_pass);
  return text;
}

FileResult format_file(const RunSettings& settings, std::string_view name, std::string_view text) {
  // Works on a copy, so the stub type set for one file does not carry over to the next.
  pf::PythonFormatOptions options = settings.options;
  if (!settings.source_type_given && name.ends_with(".pyi")) options.source_type = pf::PythonSourceType::Stub;
  FileResult result;
  try {
    result = format_parsed(settings, options, text);
  } catch (const std::bad_alloc&) {
    result = {3, {}, "internal failure: out of memory\n"};
  } catch (const std::exception& failure) {
    result = {3, {}, std::string("internal failure: ") + failure.what() + "\n"};
  }
  if (!result.messages.empty()) result.messages = std::string(name) + ": " + result.messages;
  return result;
}

// Reads frames until the input ends and returns the highest status. A frame is a header line with
// name length, text length and source type, then the name and text bytes with nothing between
// them: "4 6 -", a newline, "m.py", "x = 1" and its newline. A malformed or short frame ends the
// run with 4 and gets no reply.
int run_batch(const RunSettings& settings, std::istream& in, std::ostream& out) {
  int status = 0;
  std::string header;
  while (std::getline(in, header)) {
    size_t name_length = 0;
    size_t text_length = 0;
    char source_type[16] = {0};
    // The width of 15 leaves room for the terminating NUL in the 16-byte buffer.
    if (std::sscanf(header.c_str(), "%zu %zu %15s", &name_length, &text_length, source_type) != 3) return 4;
    std::string name(name_length, '\0');
    std::string text(text_length, '\0');
    if (!in.read(name.data(), static_cast<std::streamsize>(name_length)) ||
        !in.read(text.data(), static_cast<std::streamsize>(text_length))) {
      return 4;
    }
    // Copied for each frame, so a source type named in one header does not affect later ones.
    RunSettings file_settings = settings;
    // A dash keeps the type from the command line settings and leaves the .pyi rule in force.
    if (std::string_view(source_type) != "-") {
      if (!parse_source_type(source_type, file_settings.options.source_type)) return 4;
      file_settings.source_type_given = true;
    }
    const FileResult result = format_file(file_settings, name, text);
    status = std::max(status, result.status);
    // The reply gives both byte lengths first, so the reader can split output from messages
    // whatever they contain.
    out << result.status << ' ' << result.output.size() << ' ' << result.messages.size() << '\n'
        << result.output << result.messages;
    // Sends each reply at once; a peer that waits for it before writing its next frame would
    // otherwise hang.
    out.flush();
  }
  return status;
}

}  // namespace pyfmt
