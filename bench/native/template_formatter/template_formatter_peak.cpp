// The most heap memory one verified template formatting holds at once.
//
// template_formatter_peak FILE...
//   Formats each file once with `format_and_verify` and prints one JSON line
//   per file: "file", "bytes", "output_bytes" (0 when refused) and
//   "peak_bytes": the most heap the call held at once, in bytes (the usable
//   size of every block allocated through operator new, which this driver
//   counts with tests/cpp/shared/counted_heap.cpp; a driver of its own, so
//   the timing driver's instruction counts carry no counting).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "counted_heap.hpp"
#include "template_formatter/format_and_verify.hpp"

namespace {

std::string read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string source = read_file(argv[i]);
    counted_heap::reset_peak();
    const size_t before = counted_heap::current_bytes();
    auto result = zarvo::template_formatter::format_and_verify(source);
    const size_t peak = counted_heap::peak_bytes() - before;
    std::printf("{\"file\": \"%s\", \"bytes\": %zu, \"output_bytes\": %zu, \"peak_bytes\": %zu}\n", argv[i],
                source.size(), result.ok() ? result.value().size() : size_t{0}, peak);
  }
  return 0;
}
