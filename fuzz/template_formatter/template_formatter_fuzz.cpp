// libFuzzer target over the template formatter: every text that the native
// `parse_template` accepts goes through the markup engine alone
// (`format_until_stable` with Python values as written) and through the
// verified `format_and_verify`.
//
// Input: the template text; texts that are not valid UTF-8 or that do not
// parse are skipped. The markup run must not throw and must either be
// refused as Suppression or Unsupported, or give a text that parses,
// formats to itself, and holds the same bytes once tab, line feed, form
// feed, carriage return and space are removed. The verified formatting
// must then succeed with the text of a full run, or be refused as
// Suppression or Unsupported too: every Python value is read as the
// template parser reads it, so no internal check may fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "template_formatter/format_and_verify.hpp"
#include "template_formatter/format_until_stable.hpp"
#include "template_parser/builder/parse_template.hpp"
#include "vesk/python_literal/printable.hpp"

namespace {

namespace tf = zarvo::template_formatter;

void check(bool condition) {
  if (!condition) std::abort();
}

std::string without_markup_space(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!tf::is_markup_space(c)) out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vesk::python_literal::is_valid_utf8(text)) return 0;
  if (!zarvo::template_parser::parse_template(text).ok()) return 0;
  tf::RunOptions markup;
  markup.format_content = false;
  auto run = tf::format_until_stable(text, markup);
  if (!run.ok()) {
    const tf::FormatErrorKind kind = run.error().kind;
    check(kind == tf::FormatErrorKind::Suppression || kind == tf::FormatErrorKind::Unsupported);
    return 0;
  }
  const std::string& output = run.value().text;
  check(zarvo::template_parser::parse_template(output).ok());
  auto again = tf::format_until_stable(output, markup);
  check(again.ok() && again.value().text == output);
  check(without_markup_space(text) == without_markup_space(output));
  auto verified = tf::format_and_verify(text);
  if (!verified.ok()) {
    const tf::FormatErrorKind kind = verified.error().kind;
    check(kind == tf::FormatErrorKind::Suppression || kind == tf::FormatErrorKind::Unsupported);
    return 0;
  }
  auto full = tf::format_until_stable(text);
  check(full.ok() && full.value().text == verified.value());
  return 0;
}
