// The printer's call stack and element queue, shared by printing and
// measuring.
//
// `FrameStack` holds frames of its own on top of an optional read-only view
// of another stack: the printer's stack has no view (its own bottom frame
// is the root frame); a measurer's stack views the printer's and pops
// through it by moving the view's end, never changing it. `ElementQueue`
// is the same for element slices: pops take from its own slices (last
// pushed, first popped) and then copy the viewed slices one at a time,
// from the top down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formatter/closed_lists.hpp"
#include "formatter/format_element.hpp"
#include "formatter/format_error.hpp"
#include "formatter/printer.hpp"
#include "formatter/result.hpp"
#include "support/internal_failure.hpp"

namespace vesk::formatter {

enum class MeasureMode : uint8_t { FirstLineOnly = 0, EveryLine = 1, EveryLineOverflowOk = 2 };

// Level(n) when align is 0, else Align(n, align).
struct FrameIndent {
  uint16_t level = 0;
  uint8_t align = 0;

  FrameIndent increment(IndentStyle style) const;
  FrameIndent set_alignment(uint8_t count) const;
  FrameIndent decrement() const;
  bool is_level_zero() const { return level == 0 && align == 0; }
  friend bool operator==(FrameIndent, FrameIndent) = default;
};

struct FrameArgs {
  FrameIndent indent;
  PrintMode mode = PrintMode::Expanded;
  MeasureMode measure_mode = MeasureMode::FirstLineOnly;

  FrameArgs with_indent(FrameIndent value) const {
    FrameArgs args = *this;
    args.indent = value;
    return args;
  }
  FrameArgs with_mode(PrintMode value) const {
    FrameArgs args = *this;
    args.mode = value;
    return args;
  }
  FrameArgs with_measure_mode(MeasureMode value) const {
    FrameArgs args = *this;
    args.measure_mode = value;
    return args;
  }
};

// The kind of the bottom frame, after the 15 tag kinds.
inline constexpr uint8_t kRootFrameKind = 15;

struct CallFrame {
  FrameArgs args;
  uint8_t kind = kRootFrameKind;  // a TagKind or kRootFrameKind
};

using PopResult = Result<FrameArgs, InvalidDocumentError>;

class FrameStack {
 public:
  // A stack of its own; `frames` is the storage to use (cleared).
  explicit FrameStack(std::vector<CallFrame> frames = {}, std::span<const CallFrame> view = {});

  // The root frame: Level(0), Expanded, FirstLineOnly.
  void push_root() { own_.push_back(CallFrame{}); }
  // Throws "Expected `stack` to never be empty." when empty.
  const CallFrame& top_frame() const;
  FrameArgs top() const { return top_frame().args; }
  void push(TagKind kind, FrameArgs args) { own_.push_back(CallFrame{args, static_cast<uint8_t>(kind)}); }
  // Removes the top frame when it is of `kind`. The root frame stays, with
  // StartTagMissing; another kind is removed, with StartEndTagMismatch.
  PopResult pop(TagKind kind);
  PopResult pop_slow(TagKind kind);
  // Whether nothing but the root frame is left.
  bool only_root_left() const;
  std::span<const CallFrame> own_frames() const { return own_; }
  std::vector<CallFrame> take_storage() { return std::move(own_); }

 private:
  std::vector<CallFrame> own_;
  std::span<const CallFrame> view_;
  size_t view_end_;
};

struct QueueSlice {
  const FormatElement* next;
  const FormatElement* end;
};

class ElementQueue {
 public:
  explicit ElementQueue(std::vector<QueueSlice> slices = {}, std::span<const QueueSlice> view = {});

  // The next element, or null when none is left.
  const FormatElement* pop();
  // The next element without taking it.
  const FormatElement* peek() const;
  // The next element, looking through shared lists at their first element;
  // null at the end or at an empty shared list.
  const FormatElement* peek_inside_shared() const;
  // Makes `elements` the next to pop; false (nothing pushed) when empty.
  bool push(std::span<const FormatElement> elements);
  // Removes the slice pushed last (which must not have been popped from
  // since).
  void drop_top_slice() { own_.pop_back(); }
  std::span<const QueueSlice> own_slices() const { return own_; }
  std::vector<QueueSlice> take_storage() { return std::move(own_); }
  // How many elements were popped.
  uint64_t popped() const { return popped_; }

 private:
  std::vector<QueueSlice> own_;
  uint64_t popped_ = 0;
  std::span<const QueueSlice> view_;
  size_t view_next_;  // view_[0, view_next_) not yet copied
};

// Hot paths of printing and measuring, inline.

inline const CallFrame& FrameStack::top_frame() const {
  if (!own_.empty()) return own_.back();
  if (view_end_ == 0) [[unlikely]] throw zarvo::support::InternalFailure("Expected `stack` to never be empty.");
  return view_[view_end_ - 1];
}

inline PopResult FrameStack::pop(TagKind kind) {
  if (!own_.empty() && own_.back().kind == static_cast<uint8_t>(kind)) {
    const FrameArgs args = own_.back().args;
    own_.pop_back();
    return args;
  }
  return pop_slow(kind);
}

inline const FormatElement* ElementQueue::pop() {
  for (;;) {
    if (!own_.empty()) {
      QueueSlice& slice = own_.back();
      if (slice.next != slice.end) {
        ++popped_;
        return slice.next++;
      }
      own_.pop_back();
      continue;
    }
    if (view_next_ == 0) return nullptr;
    own_.push_back(view_[--view_next_]);
  }
}

inline bool ElementQueue::push(std::span<const FormatElement> elements) {
  if (elements.empty()) return false;
  own_.push_back(QueueSlice{elements.data(), elements.data() + elements.size()});
  return true;
}

// Consumes elements from `queue` up to and including the end tag that
// closes an already opened tag of `kind`, taking shared lists element by
// element; hands every other element to `consume`. Throws "Missing end
// signal." when the elements run out first. With `closed_lists`, for
// callers that consume nothing, a shared list whose tags pair up is passed
// over whole.
template <class Consume>
void skip_to_matching_end(ElementQueue& queue, TagKind kind, ClosedLists* closed_lists, Consume&& consume) {
  size_t depth = 1;
  for (;;) {
    const FormatElement* element = queue.pop();
    zarvo::support::check_invariant(element != nullptr, "Missing end signal.");
    if (element->is(ElementKind::Interned)) {
      const std::span<const FormatElement> list = element->interned_elements();
      if (closed_lists == nullptr || !closed_lists->closed(list)) queue.push(list);
      continue;
    }
    if (element->is_start_of(kind)) {
      ++depth;
    } else if (element->is_end_of(kind) && --depth == 0) {
      return;
    }
    consume(*element);
  }
}

// What stands where a start tag was expected, looking through shared lists
// when `element` is one.
ActualStart classify_actual_start(const FormatElement* element);

}  // namespace vesk::formatter
