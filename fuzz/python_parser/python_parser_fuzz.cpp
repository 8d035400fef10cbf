// Fuzzes the Python parser in every mode with arbitrary bytes.
//
// Input layout: one option byte, then the source. Option bits 0-1 pick the
// mode (module, expression, parenthesized expression, IPython); bits 2-4 the
// target version 3.7 + n (3.7 to 3.14). The nesting budget is the callers'
// 202.
//
// `parse_python_source` runs first; when it reports an error the full parse
// (`parse_python_unchecked`) runs too, so recovered trees are checked as
// well. Besides the sanitizers, the target checks:
// - no exception of any kind (an InternalFailure is a parser defect);
// - the first error of the full parse is the error `parse_python_source`
//   gave, and an error-free full parse means success;
// - every token, error and version note range is ordered and inside the
//   text, and tokens come in source order without overlapping;
// - every node range (the tree written as the dump tool's JSON, which holds
//   every node with its range) is ordered, inside the text and inside its
//   parent's. An empty node may lie outside its parent: recovery puts a
//   placeholder for a missing part (and a node made only of one, such as
//   the value pattern around it) at the end of the previous token, which
//   can be before the parent's start (`case |`: the or-pattern starts at
//   `|`, its missing first alternative at the end of `case`).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "json_dump.hpp"
#include "python_parser/python_parse.hpp"

namespace {

namespace pp = vesk::python_parser;

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void check_range(vesk::TextRange range, size_t size) {
  require(range.start().raw <= range.end().raw && range.end().raw <= size);
}

// Reads the dump's JSON and checks the node ranges, as described above.
class RangeWalk {
 public:
  RangeWalk(std::string_view json, size_t size) : json_(json), size_(size) {}

  void run() {
    while (at_ < json_.size()) {
      const char c = json_[at_];
      if (c == '"') {
        string_token();
      } else if (c == '{') {
        frames_.push_back(Frame{});
        ++at_;
      } else if (c == '}') {
        close();
        ++at_;
      } else {
        ++at_;
      }
    }
    require(frames_.empty());
  }

 private:
  struct Frame {
    bool has_range = false;
    uint64_t start = 0;
    uint64_t end = 0;
    bool outside = false;
  };

  void close() {
    require(!frames_.empty());
    const Frame frame = frames_.back();
    frames_.pop_back();
    if (frame.outside) require(frame.start == frame.end);
  }

  // The nearest enclosing frame with a range, below the top one.
  const Frame* parent() const {
    for (size_t i = frames_.size() - 1; i-- > 0;) {
      if (frames_[i].has_range) return &frames_[i];
    }
    return nullptr;
  }

  std::string_view read_string() {
    const size_t begin = ++at_;
    while (at_ < json_.size() && json_[at_] != '"') {
      at_ += json_[at_] == '\\' ? 2 : 1;
    }
    require(at_ < json_.size());
    return json_.substr(begin, at_++ - begin);
  }

  uint64_t read_number() {
    uint64_t value = 0;
    require(at_ < json_.size() && json_[at_] >= '0' && json_[at_] <= '9');
    while (at_ < json_.size() && json_[at_] >= '0' && json_[at_] <= '9') {
      value = value * 10 + static_cast<uint64_t>(json_[at_++] - '0');
    }
    return value;
  }

  void string_token() {
    const std::string_view text = read_string();
    if (at_ >= json_.size() || json_[at_] != ':') return;  // a value
    ++at_;
    if (text != "range" || frames_.empty()) return;
    require(json_.substr(at_, 1) == "[");
    ++at_;
    Frame& frame = frames_.back();
    frame.start = read_number();
    require(json_.substr(at_, 1) == ",");
    ++at_;
    frame.end = read_number();
    frame.has_range = true;
    require(frame.start <= frame.end && frame.end <= size_);
    if (const Frame* up = parent()) {
      frame.outside = frame.start < up->start || frame.end > up->end;
    }
  }

  std::string_view json_;
  size_t size_;
  size_t at_ = 0;
  std::vector<Frame> frames_;
};

void check_parsed(const pp::ParsedPython& parsed, size_t size) {
  uint32_t previous_end = 0;
  for (const pp::PythonToken& token : parsed.tokens) {
    check_range(token.range, size);
    require(token.range.start().raw >= previous_end);
    previous_end = token.range.end().raw;
  }
  for (const pp::PythonParseError& error : parsed.errors) {
    check_range(error.range, size);
    require(!error.display().empty());
  }
  for (const pp::TargetVersionNote& note : parsed.version_notes) check_range(note.range, size);
  std::string json;
  pyast_dump::write_module(json, parsed.syntax);
  RangeWalk(json, size).run();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t option = data[0];
  const std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto mode = static_cast<pp::Mode>(option & 3);
  const auto minor = static_cast<uint8_t>(7 + ((option >> 2) & 7));
  const pp::ParseOptions options = pp::ParseOptions::make(mode, 3, minor);
  try {
    const pp::ParseResult result = pp::parse_python_source(source, options);
    if (result.ok()) {
      check_parsed(result.value(), source.size());
      return 0;
    }
    check_range(result.error().range, source.size());
    const pp::ParsedPython full = pp::parse_python_unchecked(source, options);
    require(!full.errors.empty());
    require(full.errors.front().display() == result.error().display());
    check_parsed(full, source.size());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "exception: %s\n", failure.what());
    std::abort();
  } catch (...) {
    std::abort();
  }
  return 0;
}
