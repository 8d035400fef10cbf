// Per-parse memory of scans, so that no scan repeats over the same text.
//
// Matched as written, every failed attempt of some constructs scans to the
// end of the text again (a `<!--` without `-->`, a `<c-raw>` or `<script>`
// without its end tag, a Python string without its closing quote), and a
// text with many of them takes quadratic time. Each cache here answers a
// later scan from what an earlier one found, with the result the scan would
// have had:
//   - ClosingLiteralCache: the next occurrence of a closing literal. A search
//     from p that found r (or nothing) answers every later search from
//     between p and r.
//   - StringScanMarks: the positions a failed quoted-string scan passed
//     outside an escape. A later scan of the same quote that reaches one
//     proceeds exactly as the failed one did from there, so it fails too.
//   - ContainerRunCache: the text runs that a failed container content scan
//     walked, and where that content ended. A text run starting inside one
//     ends where it ended; the content loop continuing from there ends where
//     the failed one ended, before an end tag that fails again.
// (That no complete `</c-raw>` follows a position is one offset, kept by
// the matcher.)
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace zarvo::template_parser::detail {

// The closing literals searched for, and the one choice of them
// (`python_comment` stops at "\r", "\n" or "}}").
enum class ClosingLiteral : uint8_t {
  CommentEnd,            // "-->"
  TemplateCommentEnd,    // "#}"
  Gt,                    // ">"
  TripleDouble,          // three double quotes
  TripleSingle,          // "'''"
  DoubleQuote,           // a double quote
  SingleQuote,           // "'"
  PythonCommentStop,     // "\r" | "\n" | "}}"
};
inline constexpr size_t kClosingLiteralCount = 8;

class ClosingLiteralCache {
 public:
  explicit ClosingLiteralCache(std::string_view text) : text_(text) {}

  // Offset of the first occurrence starting at or after `from`, or the text
  // length when there is none. `steps` counts the bytes examined.
  uint32_t find(ClosingLiteral literal, uint32_t from, uint64_t& steps);

 private:
  struct Known {
    uint32_t from = 1;  // empty until the first search: from > found
    uint32_t found = 0;
  };

  uint32_t search(ClosingLiteral literal, uint32_t from, uint64_t& steps) const;

  std::string_view text_;
  std::array<Known, kClosingLiteralCount> known_{};
};

class StringScanMarks {
 public:
  enum Quote : uint8_t { kDouble = 1, kSingle = 2 };

  explicit StringScanMarks(size_t text_size) : size_(text_size) {}

  bool marked(Quote quote, uint32_t offset) const { return !marks_.empty() && (marks_[offset] & quote) != 0; }
  void mark(Quote quote, uint32_t offset) {
    if (marks_.empty()) marks_.assign(size_ + 1, 0);
    marks_[offset] |= quote;
  }

 private:
  size_t size_;
  std::vector<uint8_t> marks_;  // allocated on the first failed scan
};

class ContainerRunCache {
 public:
  struct Run {
    uint32_t start;
    uint32_t end;
    uint32_t content_end;  // where the content loop of the failed scan stopped
  };

  // The walked run that contains `offset` (start <= offset < end).
  std::optional<Run> containing(uint32_t offset) const;
  // The walked run that ends at `offset`.
  std::optional<Run> ending_at(uint32_t offset) const;
  void add(uint32_t start, uint32_t end, uint32_t content_end);

 private:
  struct Walked {
    uint32_t start;
    uint32_t content_end;
  };
  // Keyed by the run's end. Two runs that overlap end at the same offset (a
  // run stops at the first stop position after its start), so keying by the
  // end merges them.
  std::map<uint32_t, Walked> runs_;
};

}  // namespace zarvo::template_parser::detail
