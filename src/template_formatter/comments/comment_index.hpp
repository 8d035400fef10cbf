// The template comments ("{#" ... "#}") of one parsed template, sorted once
// by span, and the loose comments of a body taken from the gaps between its
// elements by galloping searches. The index keeps each comment's span beside
// its pointer, so its searches read one flat list and never the comments.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "template_formatter/span.hpp"
#include "template_formatter/work_counter.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_formatter {

class CommentIndex {
 public:
  explicit CommentIndex(std::span<const template_parser::Comment> comments, WorkCounter* work = nullptr);

  // Comments within [start, end] that lie within no element of the body
  // (given by its element spans, in order), sorted by start; a span is
  // taken once.
  std::vector<const template_parser::Comment*> loose_comments(const std::vector<Span>& element_spans, uint64_t start,
                                                              uint64_t end) const;
  // The same into `out` (cleared first).
  void loose_comments(const std::vector<Span>& element_spans, uint64_t start, uint64_t end,
                      std::vector<const template_parser::Comment*>& out) const;

 private:
  // Offsets fit 32 bits: the parser takes texts below 4 GiB.
  struct Entry {
    uint32_t start;
    uint32_t end;
    const template_parser::Comment* comment;
  };
  using Iterator = std::vector<Entry>::const_iterator;

  // The comments within [start, end], searched from `cursor` (no comment
  // before it starts at or after `start`), which moves to the first one
  // that does.
  void take_within(uint64_t start, uint64_t end, Iterator& cursor,
                   std::vector<const template_parser::Comment*>& out) const;

  // Template comments sorted by (start, end), equal spans once.
  std::vector<Entry> sorted_;
  WorkCounter* work_;
};

}  // namespace zarvo::template_formatter
