// The heap one verified formatting holds at once, per byte of its input, on
// pages of many small elements (where the records per tag weigh most): a
// call holds one parse at a time, and the plans of passes that changed the
// text keep only what the checks compare. Counted in bytes by the replaced
// operator new of this binary (tests/cpp/shared/counted_heap.cpp).
#include <gtest/gtest.h>

#include <string>

#include "counted_heap.hpp"
#include "template_formatter/format_and_verify.hpp"

namespace zarvo::template_formatter {
namespace {

constexpr size_t kSize = 256 * 1024;

std::string repeat(const std::string& unit, size_t size) {
  std::string text;
  while (text.size() < size) text += unit;
  return text;
}

TEST(TemplateFormatterPeakHeap, AVerifiedCallHoldsABoundedHeapPerInputByte) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitized build looks for memory errors only: its calls are too slow for inputs this size";
#endif
  struct Shape {
    const char* name;
    std::string unit;
    double at_most;  // bytes held per byte of input
  };
  const Shape shapes[] = {
      {"short paragraphs on one line", "<p>x</p>", 170},
      {"short paragraphs, already laid out", "<p>x</p>\n", 120},
      {"cards with expressions", "<div class=\"card\"><h2>{{ title }}</h2><p>{{ text }}</p></div>", 90},
      {"nested lists of links", "<ul><li><a href=\"{{ url }}\">link</a></li><li>b</li></ul>\n", 125},
      {"comments and blank text", "{# note #}<span>a</span> <!-- c --> <i>b</i>\n", 64},
  };
  for (const Shape& shape : shapes) {
    const std::string text = repeat(shape.unit, kSize);
    counted_heap::reset_peak();
    const size_t before = counted_heap::current_bytes();
    auto result = format_and_verify(text);
    const double per_byte = static_cast<double>(counted_heap::peak_bytes() - before) / static_cast<double>(text.size());
    ASSERT_TRUE(result.ok()) << shape.name << ": " << result.error().message;
    EXPECT_LE(per_byte, shape.at_most) << shape.name << " " << per_byte;
  }
}

}  // namespace
}  // namespace zarvo::template_formatter
