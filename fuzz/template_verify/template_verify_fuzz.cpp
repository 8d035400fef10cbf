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
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "template_formatter/format_and_verify.hpp"
#include "template_formatter/format_and_verify_reference.hpp"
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
  if (!zarvo::template_parser::parse_template(text).ok()) return 0;
  check(outcome(tf::format_and_verify(text)) == outcome(tf::format_and_verify_reference(text)));
  return 0;
}
