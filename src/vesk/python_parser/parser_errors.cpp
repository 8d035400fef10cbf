// Error recording, the nesting budget and version notes.
//
// An error is dropped when the last recorded one starts at the same offset,
// so the first error reported at a position wins. Running out of nesting
// budget records one "Source is too deeply nested" and consumes the rest of
// the input, so every enclosing rule unwinds at once.
#include <array>

#include "python_parser/parser.hpp"

namespace vesk::python_parser {

void Parser::add_error(PythonParseError error) {
  if (!errors_.empty() && errors_.back().range.start() == error.range.start()) return;
  errors_.push_back(std::move(error));
}

void Parser::abort_too_deeply_nested(TextRange range) {
  add_error(ParseErrorKind::TooDeeplyNested, range);
  while (!at(PythonTokenKind::EndOfFile)) bump_any();
}

bool Parser::enter_nested() {
  if (budget_left_ == 0) {
    abort_too_deeply_nested(current_range());
    return false;
  }
  --budget_left_;
  return true;
}

namespace {

// The version from which each note kind's syntax is supported (kind 4 marks
// removed syntax: due from 3.8 on).
constexpr std::array<std::pair<uint8_t, uint8_t>, 20> kSupportedFrom = {{
    {3, 10}, {3, 8}, {3, 11}, {3, 9}, {3, 8}, {3, 8},  {3, 9},  {3, 8},  {3, 12}, {3, 15},
    {3, 12}, {3, 13}, {3, 12}, {3, 9}, {3, 11}, {3, 11}, {3, 15}, {3, 9}, {3, 14}, {3, 14},
}};

}  // namespace

bool Parser::note_due(uint8_t kind) const {
  const auto [major, minor] = kSupportedFrom.at(kind);
  const bool before = options_.target_before(major, minor);
  return kind == 4 ? !before : before;
}

void Parser::add_note(uint8_t kind, uint8_t payload, TextRange range) {
  version_notes_.push_back(
      TargetVersionNote{kind, payload, {}, range, options_.target_major(), options_.target_minor()});
}

}  // namespace vesk::python_parser
