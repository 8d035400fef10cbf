// libFuzzer target holding the verified formatting to its step-by-step
// reference: for every input that is valid UTF-8 and parses,
// `format_and_verify` (which answers the reproduction, the output's parse
// and plan and the run over the output from its own run) and
// `format_and_verify_reference` (three runs of the pass loop, a fresh parse
// and plan of the output) must give the same text, or errors of the same
// code and message.
//
// Besides libFuzzer's byte mutations, a mutator of its own makes the untidy
// templates users write: blanks, line breaks, tags, comments and
// expressions inserted beside a tag or anywhere, the line breaks between
// block siblings removed, and long inline lines of texts and expressions
// or of inline tags.
//
// The layout never depends on where the input put things: a copy of the
// input with blanks inserted between the tokens of its Python (expressions
// and Python-valued attributes that are laid out) and line breaks between
// the attributes of its laid-out start tags must format to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python_parser/lexer.hpp"
#include "python_parser/token_kind.hpp"
#include "template_formatter/content/content_formatting.hpp"
#include "template_formatter/format_and_verify.hpp"
#include "template_formatter/format_and_verify_reference.hpp"
#include "template_formatter/newline/newline.hpp"
#include "template_formatter/source/build_plan.hpp"
#include "template_parser/builder/parse_template.hpp"
#include "vesk/python_literal/printable.hpp"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

namespace tf = zarvo::template_formatter;

void check(bool condition) {
  if (!condition) std::abort();
}

// The text, or the error's code and message.
std::string outcome(const tf::FormatResult<std::string>& result) {
  if (result.ok()) return "ok\n" + result.value();
  return std::string(tf::format_error_code(result.error().kind)) + "\n" + result.error().message;
}

constexpr std::string_view kPieces[] = {
    " ", "  ", "\t", "\n", "\r\n", "\r", "\n    ", "\n\n",
    "<b>x</b>", "<p>y</p>", "<br>", "<span class=\"k\">s</span>", "<div></div>", "<div id=\"r\">\n</div>", "<p f=\"\n\"></p>",
    "<i  c-if=\"a\" >i</i>", "<pre>{{ a }}</pre>", "<textarea>{{b\n}}</textarea>", "<style>{{ f(x,y) }}</style>",
    "<c-if cond=\"f(a,b)\">t</c-if>", "<c-for each=\"x in xs\"><li>{{ x }}</li></c-for>", "<span c-=\"''+x\n\"></span>",
    "{# c #}", "<!-- h -->", "{# fmt: skip #}", "{# fmt: off #}<b   >x</b>{# fmt: on #}",
    "{{ a }}", "{{ f(x, y) }}", "{{a+b}}", "{{ rows[0].total }}", "{{b\n}}", "{{ {'k': [1, 2]}['k'] }}",
    "{{ a.b.c(d, e=1) }}", "{{ x # note\n}}",
    "<c-if cond=\"a\"><b c-title=\"f(argument_one, argument_two, argument_three)\">x</b></c-if>",
    "<c-for each=\"x in xs\"><a id = \"i0\">{{ g(x, y) }}</a><i c-for=\"y in f(x, z)\">{{ y }}</i></c-for>",
};

// Mostly beside a tag, where an insertion keeps the template whole.
size_t place(std::minstd_rand& random, std::string_view text) {
  const size_t at = random() % (text.size() + 1);
  if (random() % 4 == 0) return at;
  const size_t near = text.find(random() % 2 ? '<' : '>', at);
  if (near == std::string_view::npos) return at;
  return near + (text[near] == '>');
}

std::string long_line(std::minstd_rand& random) {
  const unsigned n = 3 + random() % 11;
  std::string out;
  const bool paragraph = random() % 2;
  if (paragraph) out += "<p>";
  for (unsigned i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    out += paragraph ? "text {{ f(a" + k + ", b) }} " : "<span class=\"c" + k + "\">{{ x.y" + k + " }}</span> ";
  }
  if (paragraph) out += "</p>";
  return out;
}

// Some line breaks, with the blanks after them, removed.
std::string join_lines(std::minstd_rand& random, std::string_view text) {
  std::string out;
  const unsigned keep = random() % 80;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\n' && text[i] != '\r') {
      out += text[i++];
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t' || text[end] == '\n' || text[end] == '\r')) {
      ++end;
    }
    if (random() % 100 < keep) out.append(text.substr(i, end - i));
    i = end;
  }
  return out;
}

namespace tp = zarvo::template_parser;
namespace pp = vesk::python_parser;

struct Span {
  uint64_t start = 0;
  uint64_t end = 0;
};

bool overlaps_any(const std::vector<Span>& spans, uint64_t start, uint64_t end) {
  for (const Span& span : spans) {
    if (span.start < end && start < span.end) return true;
    if (span.start == span.end && start <= span.start && span.start <= end) return true;
  }
  return false;
}

// The Python of the document that the formatter lays out: `{{ }}` values
// and quoted Python-valued attributes, outside verbatim bodies. A value
// with a comment is left out (a layout that would move a comment is not
// taken, so such a value may keep its blanks).
std::vector<Span> python_values(const tp::Template& tree) {
  std::vector<Span> values;
  std::vector<const tp::Template*> bodies{&tree};
  while (!bodies.empty()) {
    const tp::Template* body = bodies.back();
    bodies.pop_back();
    for (const tp::TemplateElement& element : body->elements) {
      if (const tp::Expr* expr = tp::element_expr(element)) {
        values.push_back({expr->value.start_index(), expr->value.end_index()});
        continue;
      }
      const tp::Node* node = tp::element_node(element);
      if (node == nullptr) continue;
      const tp::HtmlStartTag& tag = tp::node_start_tag(*node);
      for (const tp::HtmlAttr& attr : tag.attrs) {
        if (attr.inner_value && attr.quote_char && zarvo::template_formatter::is_python_valued(tag, attr)) {
          values.push_back({attr.inner_value->start_index(), attr.inner_value->end_index()});
        }
      }
      if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value)) bodies.push_back(&with_body->body);
    }
  }
  return values;
}

// The copy: blanks before the tokens of each laid-out Python value (not
// inside f- or t-strings) and at its end, and line breaks between the items
// of each laid-out start tag of the document (not of a template nested in
// an attribute value), away from protected ranges and verbatim bodies.
std::string spread_out(std::string_view text, const tp::Template& tree, const tf::FormatPlan& plan,
                       std::minstd_rand& random) {
  std::vector<Span> kept;
  for (const auto& range : plan.protected_ranges) kept.push_back({range.start, range.end});
  for (const auto& body : plan.verbatim_bodies) kept.push_back({body.start, body.end});
  std::vector<std::pair<uint64_t, std::string>> inserts;
  constexpr std::string_view kBlanks[] = {" ", "  ", "                                        "};
  // Line breaks in the document's own line ending, which its first one
  // decides.
  const std::string newline(tf::document_newline(text));
  const std::string breaks[] = {newline, newline + "  ", newline + newline + "    "};
  for (const Span& value : python_values(tree)) {
    const std::string_view source = text.substr(value.start, value.end - value.start);
    if (overlaps_any(kept, value.start, value.end) || source.find('#') != std::string_view::npos) continue;
    const pp::LexedSource lexed = pp::lex_source(source, pp::Mode::Expression);
    if (!lexed.errors.empty()) continue;
    int in_string = 0;
    for (const pp::PythonToken& token : lexed.tokens) {
      const auto kind = token.kind;
      if (in_string == 0 && random() % 3 == 0 && kind != pp::PythonTokenKind::EndOfFile) {
        inserts.emplace_back(value.start + token.range.start().to_size(), kBlanks[random() % std::size(kBlanks)]);
      }
      if (kind == pp::PythonTokenKind::FStringStart || kind == pp::PythonTokenKind::TStringStart) ++in_string;
      if ((kind == pp::PythonTokenKind::FStringEnd || kind == pp::PythonTokenKind::TStringEnd) && in_string > 0) {
        --in_string;
      }
    }
    if (random() % 3 == 0) inserts.emplace_back(value.end, kBlanks[random() % std::size(kBlanks)]);
  }
  for (const tf::TagLayout& layout : plan.tag_layouts) {
    bool nested = false;
    for (const tf::TagLayout& other : plan.tag_layouts) {
      nested = nested || (other.tag_span.start < layout.tag_span.start && layout.tag_span.end <= other.tag_span.end);
    }
    if (nested || overlaps_any(kept, layout.tag_span.start, layout.tag_span.end)) continue;
    std::vector<uint64_t> gaps{layout.name_span.end};
    for (const tf::StartTagItem& item : layout.items) gaps.push_back(item.span.end);
    for (uint64_t at : gaps) {
      if (random() % 2 == 0) inserts.emplace_back(at, breaks[random() % std::size(breaks)]);
    }
  }
  std::stable_sort(inserts.begin(), inserts.end(),
                   [](const auto& left, const auto& right) { return left.first < right.first; });
  std::string out;
  size_t copied = 0;
  for (const auto& [at, piece] : inserts) {
    out.append(text.substr(copied, at - copied));
    out += piece;
    copied = at;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  std::minstd_rand random(seed);
  if (random() % 3 == 0) return LLVMFuzzerMutate(data, size, max_size);
  std::string text(reinterpret_cast<const char*>(data), size);
  switch (random() % 4) {
    case 0: text = join_lines(random, text); break;
    case 1: text.insert(place(random, text), long_line(random)); break;
    default: {
      const std::string_view piece = kPieces[random() % std::size(kPieces)];
      text.insert(place(random, text), piece);
    }
  }
  if (text.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, text.data(), text.size());
  return text.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vesk::python_literal::is_valid_utf8(text)) return 0;
  auto parsed = tp::parse_template(text);
  if (!parsed.ok()) return 0;
  const tf::FormatResult<std::string> formatted = tf::format_and_verify(text);
  check(outcome(formatted) == outcome(tf::format_and_verify_reference(text)));
  // The same template with blanks inside its Python and line breaks
  // between the attributes of its laid-out tags.
  if (!formatted.ok()) return 0;
  auto plan = tf::build_format_plan(text, parsed.value());
  if (!plan.ok()) return 0;
  std::minstd_rand random(static_cast<unsigned>(size));
  const std::string spread = spread_out(text, parsed.value(), plan.value(), random);
  if (spread == text) return 0;
  const std::string spread_outcome = outcome(tf::format_and_verify(spread));
  if (spread_outcome != outcome(formatted) && std::getenv("TEMPLATE_VERIFY_SHOW_COPY") != nullptr) {
    std::fprintf(stderr, "copy:\n%s\n-- formats to:\n%s\n-- the input to:\n%s\n", spread.c_str(),
                 spread_outcome.c_str(), outcome(formatted).c_str());
  }
  check(spread_outcome == outcome(formatted));
  return 0;
}
