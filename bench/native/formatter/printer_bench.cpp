// Print throughput of the document printer.
//
// Usage: printer_bench TARGET_BYTES REPEAT WIDTH [PEER_DOCUMENT_PATH [OUTPUT_PATH]]
//
// Generates a document shaped like the Python formatter's output (a module
// of assignments, calls, `def` and `if` blocks with nested calls, argument
// lists that break and indent, binary operators, subscripts, trailing commas
// that appear only when a list breaks, some hugged last arguments written as
// best fittings, shared lists and end-of-line comments), sized so that its
// output is about TARGET_BYTES. Names and literals are slices of a generated
// source text, as the formatter writes them. propagate_expand runs once,
// untimed; then print_document runs REPEAT times and the best time is kept.
// Prints one JSON line: output bytes, elements, best seconds.
//
// With a path, also writes the same document for the peer printer, one
// item per line: "T<text>" a text, "B<text>" a break (flat: the text),
// "H" a hard break, "G" a group, "N<n>" a nest of n columns, "E" the end of
// the innermost group or nest. Conditional content is left out (the peer
// has none) and a best fitting becomes its most expanded variant. With a
// second path, the printed output is written there (to look at its shape).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formatter/format_element.hpp"
#include "formatter/printer.hpp"
#include "formatter/propagate_expand.hpp"
#include "formatter/text_width.hpp"

namespace {

using namespace vesk::formatter;  // NOLINT: a benchmark driver
using vesk::TextRange;
using vesk::TextSize;

class DocumentWriter {
 public:
  explicit DocumentWriter(uint32_t seed) : random_(seed) {}

  void module(size_t target_bytes) {
    // The output is a little larger than the source of its words.
    while (source_.size() < target_bytes * 3 / 4) {
      statement(0);
      hard();
    }
  }

  std::vector<FormatElement>& elements() { return *out_; }
  const std::string& source() const { return source_; }
  const std::string& peer() const { return peer_; }

 private:
  int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

  void word(std::string_view text) {
    const auto start = static_cast<uint32_t>(source_.size());
    source_ += text;
    source_ += ' ';
    const TextRange range(TextSize(start), TextSize(start + static_cast<uint32_t>(text.size())));
    out_->push_back(FormatElement::source_code_slice(range, text_width_of(text, 4)));
    peer_ += 'T';
    peer_ += text;
    peer_ += '\n';
  }
  void token(const char* text) {
    out_->push_back(FormatElement::static_text(text));
    peer_ += 'T';
    peer_ += text;
    peer_ += '\n';
  }
  void soft() {
    out_->push_back(FormatElement::line(LineMode::Soft));
    peer_ += "B\n";
  }
  void soft_or_space() {
    out_->push_back(FormatElement::line(LineMode::SoftOrSpace));
    peer_ += "B \n";
  }
  void hard() {
    out_->push_back(FormatElement::line(LineMode::Hard));
    peer_ += "H\n";
  }
  void open(FormatElement start, const char* peer_item) {
    out_->push_back(std::move(start));
    peer_ += peer_item;
  }
  void close(TagKind kind) {
    out_->push_back(FormatElement::end_tag(kind));
    peer_ += "E\n";
  }
  void trailing_comma() {
    out_->push_back(FormatElement::start_conditional_content({0, PrintMode::Expanded}));
    out_->push_back(FormatElement::static_text(","));
    out_->push_back(FormatElement::end_tag(TagKind::ConditionalContent));
  }

  std::string name() {
    static const char* const kStems[] = {"value", "result", "items", "config", "request", "handler", "index",
                                         "payload", "count", "options", "node", "context"};
    return std::string(kStems[pick(12)]) + "_" + std::to_string(pick(100));
  }

  void atom() {
    switch (pick(4)) {
      case 0:
        word(std::to_string(pick(100000)));
        break;
      case 1:
        word("\"" + name() + " text\"");
        break;
      default:
        word(name());
        break;
    }
  }

  // "(" indent(soft, arg, ",", soft-or-space, ...) trailing comma soft ")"
  void arguments(int depth, const char* open_bracket, const char* close_bracket) {
    open(FormatElement::start_group(std::nullopt, GroupExpandMode::Measure), "G\n");
    token(open_bracket);
    open(FormatElement::start_tag(TagKind::Indent), "N4\n");
    soft();
    const int count = 1 + pick(4);
    for (int i = 0; i < count; ++i) {
      if (i > 0) {
        token(",");
        soft_or_space();
      }
      expression(depth + 1);
    }
    trailing_comma();
    close(TagKind::Indent);
    soft();
    token(close_bracket);
    close(TagKind::Group);
  }

  void expression(int depth) {
    const int choice = depth >= 3 ? pick(2) : pick(9);
    switch (choice) {
      case 0:
      case 1:
        atom();
        break;
      case 2:
      case 3:
        word(name());
        arguments(depth, "(", ")");
        break;
      case 4:
        word(name());
        token(".");
        word(name());
        arguments(depth, "(", ")");
        break;
      case 5:
        arguments(depth, "[", "]");
        break;
      case 6: {
        open(FormatElement::start_group(std::nullopt, GroupExpandMode::Measure), "G\n");
        atom();
        soft_or_space();
        token("+ ");
        expression(depth + 1);
        close(TagKind::Group);
        break;
      }
      case 7: {
        // A hugged last argument: flat on the call's line, or the call
        // broken around it; both variants hold the same argument.
        word(name());
        std::vector<FormatElement> variants;
        std::vector<FormatElement>* saved = out_;
        out_ = &variants;
        const std::mt19937 state = random_;
        const size_t peer_size = peer_.size();
        variants.push_back(FormatElement::start_tag(TagKind::BestFittingEntry));
        token("(");
        expression(depth + 1);
        token(")");
        variants.push_back(FormatElement::end_tag(TagKind::BestFittingEntry));
        peer_.resize(peer_size);  // the peer gets the expanded variant only
        random_ = state;
        variants.push_back(FormatElement::start_tag(TagKind::BestFittingEntry));
        open(FormatElement::start_group(std::nullopt, GroupExpandMode::Forced), "G\n");
        token("(");
        open(FormatElement::start_tag(TagKind::Indent), "N4\n");
        soft();
        expression(depth + 1);
        trailing_comma();
        close(TagKind::Indent);
        soft();
        token(")");
        close(TagKind::Group);
        variants.push_back(FormatElement::end_tag(TagKind::BestFittingEntry));
        out_ = saved;
        out_->push_back(FormatElement::best_fitting(BestFittingMode::FirstLineOnly, std::move(variants)));
        break;
      }
      default: {
        // The same subscript written in two places shares one list.
        std::vector<FormatElement> shared;
        std::vector<FormatElement>* saved = out_;
        out_ = &shared;
        word(name());
        token("[");
        atom();
        token("]");
        out_ = saved;
        out_->push_back(FormatElement::interned(std::move(shared)));
        break;
      }
    }
  }

  void block(int depth) {
    open(FormatElement::start_tag(TagKind::Indent), "N4\n");
    const int count = 1 + pick(4);
    for (int i = 0; i < count; ++i) {
      hard();
      statement(depth + 1);
    }
    close(TagKind::Indent);
  }

  void statement(int depth) {
    switch (depth >= 2 ? pick(3) : pick(6)) {
      case 0:
        word(name());
        token(" = ");
        expression(0);
        break;
      case 1:
        expression(0);
        break;
      case 2:
        token("return ");
        expression(0);
        if (pick(3) == 0) {
          open(FormatElement::start_line_suffix(8), "");
          token("  # done");
          out_->push_back(FormatElement::end_tag(TagKind::LineSuffix));
        }
        break;
      case 3:
      case 4:
        token("def ");
        word(name());
        arguments(depth, "(", "):");
        block(depth);
        break;
      default:
        token("if ");
        expression(1);
        token(":");
        block(depth);
        break;
    }
  }

  std::mt19937 random_;
  std::vector<FormatElement> elements_;
  std::vector<FormatElement>* out_ = &elements_;
  std::string source_;
  std::string peer_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: printer_bench TARGET_BYTES REPEAT WIDTH [PEER_DOCUMENT_PATH [OUTPUT_PATH]]\n");
    return 2;
  }
  const size_t target = std::strtoull(argv[1], nullptr, 10);
  const int repeat = std::max(1, std::atoi(argv[2]));
  PrinterOptions options;
  options.line_width = static_cast<uint16_t>(std::atoi(argv[3]));
  options.indent_width = 4;
  options.indent_style = IndentStyle::Space;

  DocumentWriter writer(12345);
  writer.module(target);
  propagate_expand(writer.elements());
  if (argc > 4) {
    std::ofstream(argv[4], std::ios::binary) << writer.peer();
  }
  double best = 1e300;
  size_t bytes = 0;
  for (int pass = 0; pass < repeat; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    const PrintResult printed = print_document(writer.source(), options, writer.elements());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!printed) {
      std::fprintf(stderr, "%s\n", printed.error().to_string().c_str());
      return 1;
    }
    bytes = printed.value().code.size();
    best = std::min(best, elapsed.count());
    if (pass == 0 && argc > 5) std::ofstream(argv[5], std::ios::binary) << printed.value().code;
  }
  std::printf("{\"bytes\": %zu, \"elements\": %zu, \"seconds\": %.6f}\n", bytes, writer.elements().size(), best);
  return 0;
}
