// The state shared by every buffer of one formatting run.
//
// It holds what the framework's own builders read (the source text for
// source slices, the indent width for text widths) and the `GroupId`
// counter. A writer that needs a context of its own derives from it and
// reaches it through `Buffer::state()`.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "formatter/format_element.hpp"

namespace vesk::formatter {

class FormatState {
 public:
  explicit FormatState(std::string_view source_code = {}, uint8_t indent_width = 2, uint32_t first_group_id = 1)
      : source_code_(source_code), indent_width_(indent_width), next_group_id_(first_group_id) {}
  FormatState(const FormatState&) = delete;
  FormatState& operator=(const FormatState&) = delete;

  std::string_view source_code() const { return source_code_; }
  uint8_t indent_width() const { return indent_width_; }

  // Takes the counter's value as the new id and increments it (1, 2, ...);
  // throws "Group ID counter overflowed" once the counter has wrapped.
  GroupId new_group_id();

 private:
  std::string_view source_code_;
  uint8_t indent_width_;
  std::atomic<uint32_t> next_group_id_;
};

}  // namespace vesk::formatter
