// libFuzzer target over the safe-expression rewriter: the path of every
// `safe_eval` call, whose text comes from someone the host may not trust.
//
// Input: the expression text; texts that are not valid UTF-8 are skipped
// (every caller passes a Python string). Then:
//   - nothing throws (an InternalFailure is a rewriter defect);
//   - the full rewrite and the check-only walk agree: both succeed with the
//     same names and comments, or both fail with the same message;
//   - every name and comment holds the text's bytes at its range, and the
//     names come sorted by start;
//   - a rewritten source parses as one Python expression within the
//     nesting budget of 202 (the rewriter refuses deeper nesting),
//     rewriting again gives the same source, and it is the source of the
//     full rewritten tree (the binding writes out a smaller one).
// Any violation aborts, which libFuzzer reports with the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "python_parser/python_parse.hpp"
#include "python_safe_eval/safe_eval.hpp"
#include "vesk/python_literal/printable.hpp"

namespace {

namespace se = zarvo::python_safe_eval;
namespace pp = vesk::python_parser;

void require(bool condition) {
  if (!condition) std::abort();
}

bool holds(std::string_view text, uint32_t start, uint32_t end, std::string_view expected) {
  return start <= end && end <= text.size() && text.substr(start, end - start) == expected;
}

void check_names(std::string_view text, const std::vector<se::NameUse>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    require(holds(text, names[i].start, names[i].end, names[i].text));
    require(names[i].line >= 1 && names[i].column >= 1);
    if (i > 0) require(names[i - 1].start <= names[i].start);
  }
}

void check_outputs(std::string_view text, const se::SafeEvalOutput& full, const se::SafeEvalOutput& checked) {
  require(full.used == checked.used && full.assigned == checked.assigned && full.comments == checked.comments);
  check_names(text, full.used);
  check_names(text, full.assigned);
  for (const se::SafeEvalComment& comment : full.comments) {
    require(holds(text, comment.start, comment.end, comment.text));
    require(holds(text, comment.body_start, comment.body_end, comment.body));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vesk::python_literal::is_valid_utf8(text)) return 0;
  try {
    const auto full = se::rewrite_safe_expression(text);
    const auto checked = se::check_safe_expression(text);
    require(full.ok() == checked.ok());
    if (!full.ok()) {
      require(full.error() == checked.error() && !full.error().empty());
      const auto source = se::safe_eval_source(text);
      require(!source.ok() && source.error() == full.error());
      return 0;
    }
    check_outputs(text, full.value(), checked.value());
    const auto source = se::safe_eval_source(text);
    require(source.ok());
    // The rewriter bounds the nesting of what it accepts below what
    // CPython's tokenizer takes (200 brackets): the rewritten source parses
    // within the nesting budget every parse of this system uses.
    const pp::ParseOptions options = pp::ParseOptions::make(pp::Mode::Expression, 3, 14, 202);
    const pp::ParseResult reparsed = pp::parse_python_source(source.value(), options);
    if (!reparsed.ok()) {
      std::fprintf(stderr, "rewritten source does not parse: %s\n%s\n", reparsed.error().display().c_str(),
                   source.value().c_str());
      std::abort();
    }
    const auto again = se::safe_eval_source(text);
    require(again.ok() && again.value() == source.value());
    // The binding's smaller written-out tree writes what the full tree does.
    require(se::rewritten_source(*full.value().expr) == source.value());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "exception: %s\n", failure.what());
    std::abort();
  } catch (...) {
    std::abort();
  }
  return 0;
}
