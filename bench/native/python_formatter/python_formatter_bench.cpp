// The Python formatter on one-line expressions, as modules and as the
// wrapper that carries a template expression.
//
// Usage: python_formatter_bench RUNS < expressions
//
// Standard input holds the expressions, each framed as "<bytes>\n<text>".
// Each is formatted as the module "E\n" at width 88 and as the wrapper
// "x((\nE\n))\n" (indent 2, quotes preserved).
//
// A road is timed twice per run. As a pipeline, the way a caller formats
// one expression after another: parse, collect comments, format and print
// one expression, drop it, go on; this is the time per expression. And by
// stage, each stage over all expressions before the next starts, for the
// share of each stage (this keeps every tree alive at once, so its total is
// somewhat higher). The checked road adds, per expression, a parse of the
// output, the comparison forms of E before and after, and a second pass
// that must print the same text. Each road runs RUNS times; the medians
// are reported. Prints one JSON line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "python_ast/comparable.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/comments/collect.hpp"
#include "python_formatter/format_module.hpp"
#include "python_parser/python_parse.hpp"
#include "python_trivia/comment_ranges.hpp"

namespace {

namespace pf = vesk::python_formatter;
namespace pp = vesk::python_parser;
using vesk::python_ast::ComparableExpr;
using vesk::python_ast::ExprCall;
using vesk::python_ast::PythonExpr;
using vesk::python_ast::StmtExpr;
using Clock = std::chrono::steady_clock;

struct Parsed {
  pp::ParsedPython tree;
  vesk::python_trivia::CommentRangesAndParentheses ranges;
  pf::SharedCommentsMap comments;
};

struct Stages {
  double parse = 0;
  double collect = 0;
  double format = 0;
  double print = 0;
  double check = 0;
  double total() const { return parse + collect + format + print + check; }
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

pf::PythonFormatOptions options_for(bool wrapped) {
  pf::PythonFormatOptions options;
  if (wrapped) {
    options.indent_width = 2;
    options.quote_style = pf::QuoteStyle::Preserve;
  }
  return options;
}

std::unique_ptr<Parsed> parse(const std::string& source) {
  pp::ParseResult result = pp::parse_python_source(source, pp::kModuleOptions);
  if (!result.ok()) return nullptr;
  auto parsed = std::make_unique<Parsed>();
  parsed->tree = std::move(result.value());
  return parsed;
}

void collect(Parsed& parsed) {
  parsed.ranges = vesk::python_trivia::comment_ranges_from_tokens(parsed.tree.tokens);
  parsed.comments = pf::collect_node_comments(parsed.tree.syntax, parsed.tree.source, parsed.ranges);
}

pf::PythonFormatContext context_of(const Parsed& parsed, const pf::PythonFormatOptions& options) {
  pf::PythonFormatContext context;
  context.source = parsed.tree.source;
  context.options = options;
  context.comments = parsed.comments;
  context.comment_ranges = &parsed.ranges;
  context.tokens = parsed.tree.tokens;
  return context;
}

// One whole road for one source, for the second pass of the check.
std::string format_once(const std::string& source, const pf::PythonFormatOptions& options) {
  std::unique_ptr<Parsed> parsed = parse(source);
  if (parsed == nullptr) return "";
  collect(*parsed);
  pf::FormatModuleResult document = pf::format_python_module(context_of(*parsed, options), parsed->tree.syntax);
  if (!document.ok()) return "";
  vesk::formatter::PrintResult printed = pf::print_python_document(document.value());
  return printed.ok() ? printed.value().code : "";
}

const PythonExpr& expression_of(const Parsed& parsed, bool wrapped) {
  const PythonExpr& value = *parsed.tree.module()->body[0].as<StmtExpr>()->value;
  return wrapped ? value.as<ExprCall>()->arguments.args[0] : value;
}

// One run of a road over all sources; counts the failures of the check.
Stages run_road(const std::vector<std::string>& sources, bool wrapped, bool checked, size_t& failures) {
  const pf::PythonFormatOptions options = options_for(wrapped);
  Stages stages;
  std::vector<std::unique_ptr<Parsed>> trees(sources.size());
  Clock::time_point start = Clock::now();
  for (size_t i = 0; i < sources.size(); ++i) trees[i] = parse(sources[i]);
  stages.parse = seconds_since(start);
  start = Clock::now();
  for (auto& tree : trees) {
    if (tree) collect(*tree);
  }
  stages.collect = seconds_since(start);
  std::vector<pf::Document> documents;
  documents.reserve(trees.size());
  // The source of each document (a source that does not parse has none).
  std::vector<size_t> document_sources;
  document_sources.reserve(trees.size());
  start = Clock::now();
  for (size_t i = 0; i < trees.size(); ++i) {
    if (!trees[i]) continue;
    pf::FormatModuleResult document = pf::format_python_module(context_of(*trees[i], options), trees[i]->tree.syntax);
    if (!document.ok()) continue;
    documents.push_back(std::move(document).value());
    document_sources.push_back(i);
  }
  stages.format = seconds_since(start);
  std::vector<std::string> outputs;
  outputs.reserve(documents.size());
  start = Clock::now();
  for (const pf::Document& document : documents) {
    vesk::formatter::PrintResult printed = pf::print_python_document(document);
    outputs.push_back(printed.ok() ? std::move(printed.value().code) : std::string());
  }
  stages.print = seconds_since(start);
  documents.clear();
  if (!checked) return stages;
  start = Clock::now();
  for (size_t i = 0; i < outputs.size(); ++i) {
    std::unique_ptr<Parsed> again = parse(outputs[i]);
    const bool same = again != nullptr &&
                      ComparableExpr::from_expr(expression_of(*trees[document_sources[i]], wrapped)) ==
                          ComparableExpr::from_expr(expression_of(*again, wrapped));
    if (!same || format_once(outputs[i], options) != outputs[i]) ++failures;
  }
  stages.check = seconds_since(start);
  return stages;
}

// The road one expression at a time; the seconds for all of them.
double run_pipeline(const std::vector<std::string>& sources, bool wrapped, bool checked, size_t& failures) {
  const pf::PythonFormatOptions options = options_for(wrapped);
  const Clock::time_point start = Clock::now();
  for (const std::string& source : sources) {
    std::unique_ptr<Parsed> tree = parse(source);
    if (!tree) continue;
    collect(*tree);
    pf::FormatModuleResult document = pf::format_python_module(context_of(*tree, options), tree->tree.syntax);
    if (!document.ok()) continue;
    vesk::formatter::PrintResult printed = pf::print_python_document(document.value());
    if (!checked || !printed.ok()) continue;
    const std::string& output = printed.value().code;
    std::unique_ptr<Parsed> again = parse(output);
    const bool same = again != nullptr && ComparableExpr::from_expr(expression_of(*tree, wrapped)) ==
                                              ComparableExpr::from_expr(expression_of(*again, wrapped));
    if (!same || format_once(output, options) != output) ++failures;
  }
  return seconds_since(start);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Stages median_of(const std::vector<Stages>& runs) {
  const auto pick = [&](double Stages::*field) {
    std::vector<double> values;
    for (const Stages& run : runs) values.push_back(run.*field);
    return median(values);
  };
  return {pick(&Stages::parse), pick(&Stages::collect), pick(&Stages::format), pick(&Stages::print),
          pick(&Stages::check)};
}

std::string stages_json(const Stages& s) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer,
                "{\"parse\": %.6f, \"collect\": %.6f, \"format\": %.6f, \"print\": %.6f, \"check\": %.6f, "
                "\"total\": %.6f}",
                s.parse, s.collect, s.format, s.print, s.check, s.total());
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<std::string> expressions;
  std::string header;
  while (std::getline(std::cin, header)) {
    std::string text(static_cast<size_t>(std::stoul(header)), '\0');
    std::cin.read(text.data(), static_cast<std::streamsize>(text.size()));
    expressions.push_back(std::move(text));
  }
  std::vector<std::string> modules;
  std::vector<std::string> wrappers;
  for (const std::string& expression : expressions) {
    modules.push_back(expression + "\n");
    wrappers.push_back("x((\n" + expression + "\n))\n");
  }
  std::string out = "{\"expressions\": " + std::to_string(expressions.size());
  for (const bool wrapped : {false, true}) {
    const std::vector<std::string>& sources = wrapped ? wrappers : modules;
    for (const bool checked : {false, true}) {
      std::vector<Stages> stages;
      std::vector<double> pipeline;
      size_t failures = 0;
      size_t unused = 0;
      for (int run = 0; run < runs; ++run) {
        pipeline.push_back(run_pipeline(sources, wrapped, checked, failures));
        stages.push_back(run_road(sources, wrapped, checked, unused));
      }
      const std::string road = std::string(wrapped ? "wrapper" : "module") + (checked ? "_checked" : "");
      out += ", \"" + road + "\": " + std::to_string(median(pipeline)) + ", \"" + road +
             "_stages\": " + stages_json(median_of(stages));
      if (checked) {
        out += ", \"" + road + "_failures\": " + std::to_string(failures / static_cast<size_t>(runs));
      }
    }
  }
  std::cout << out << "}\n";
  return 0;
}
