// Frame indentation arithmetic, the frame stack and the element queue.
#include "formatter/call_stack.hpp"

#include "support/internal_failure.hpp"

namespace vesk::formatter {

namespace {

// Saturates instead of wrapping. With level 65534 and amount 2, the level exceeds 65535 - 2 =
// 65533, so the result is 65535.
uint16_t add_levels(uint16_t level, uint16_t amount) {
  return level > UINT16_MAX - amount ? UINT16_MAX : static_cast<uint16_t>(level + amount);
}

}  // namespace

FrameIndent FrameIndent::increment(IndentStyle style) const {
  if (align == 0) return FrameIndent{add_levels(level, 1), 0};
  // Under tabs an alignment cannot be written after the levels, so it
  // becomes a level of its own.
  if (style == IndentStyle::Tab) return FrameIndent{add_levels(level, 2), 0};
  // The alignment is kept beside the new level: level 2 with align 3 becomes level 3 with align 3,
  // where tabs give level 4 with align 0.
  return FrameIndent{add_levels(level, 1), align};
}

// There is room for one alignment only, so an earlier one is turned into a level: level 2 with
// align 4, set to 3, becomes level 3 with align 3.
FrameIndent FrameIndent::set_alignment(uint8_t count) const {
  return FrameIndent{align == 0 ? level : add_levels(level, 1), count};
}

// Takes off the alignment before any level, and stays at level 0. It does not always undo
// increment: under tabs (2, 3) becomes (4, 0), which decrements to (3, 0).
FrameIndent FrameIndent::decrement() const {
  if (align != 0) return FrameIndent{level, 0};
  return FrameIndent{static_cast<uint16_t>(level == 0 ? 0 : level - 1), 0};
}

FrameStack::FrameStack(std::vector<CallFrame> frames, std::span<const CallFrame> view)
    : own_(std::move(frames)), view_(view), view_end_(view.size()) {
  // The passed vector only lends its storage; frames left in it would otherwise sit on top of the
  // view.
  own_.clear();
}

PopResult FrameStack::pop_slow(TagKind kind) {
  const CallFrame* top = nullptr;
  if (!own_.empty()) {
    top = &own_.back();
  } else if (view_end_ > 0) {
    top = &view_[view_end_ - 1];
  } else {
    return InvalidDocumentError::start_tag_missing(kind);
  }
  if (top->kind == kRootFrameKind) return InvalidDocumentError::start_tag_missing(kind);
  // Copied before the removal, since pop_back destroys the frame that `top` points to.
  const CallFrame frame = *top;
  if (!own_.empty()) {
    own_.pop_back();
  } else {
    --view_end_;
  }
  if (frame.kind != static_cast<uint8_t>(kind)) {
    return InvalidDocumentError::start_end_tag_mismatch(static_cast<TagKind>(frame.kind), kind);
  }
  return frame.args;
}

bool FrameStack::only_root_left() const {
  const size_t count = own_.size() + view_end_;
  // The count is tested first because top_frame throws on an empty stack.
  return count == 0 || (count == 1 && top_frame().kind == kRootFrameKind);
}

ElementQueue::ElementQueue(std::vector<QueueSlice> slices, std::span<const QueueSlice> view)
    : own_(std::move(slices)), view_(view), view_next_(view.size()) {
  own_.clear();
}

const FormatElement* ElementQueue::peek() const {
  for (size_t i = own_.size(); i > 0; --i) {
    // pop leaves a used-up slice in place until its next call, so such slices have to be stepped
    // over here.
    if (own_[i - 1].next != own_[i - 1].end) return own_[i - 1].next;
  }
  for (size_t i = view_next_; i > 0; --i) {
    if (view_[i - 1].next != view_[i - 1].end) return view_[i - 1].next;
  }
  return nullptr;
}

namespace {

// The first element inside (nested) shared lists; null for an empty one.
const FormatElement* look_through_shared(const FormatElement* element) {
  while (element != nullptr && element->is(ElementKind::Interned)) {
    const std::span<const FormatElement> list = element->interned_elements();
    element = list.empty() ? nullptr : list.data();
  }
  return element;
}

}  // namespace

const FormatElement* ElementQueue::peek_inside_shared() const { return look_through_shared(peek()); }

ActualStart classify_actual_start(const FormatElement* element) {
  // An empty shared list yields null as well, and is therefore classified as EndOfDocument even if
  // elements follow it.
  element = look_through_shared(element);
  if (element == nullptr) return ActualStart{ActualStart::Sort::EndOfDocument};
  if (!element->is_tag()) return ActualStart{ActualStart::Sort::Content};
  return ActualStart{element->is_start_tag() ? ActualStart::Sort::Start : ActualStart::Sort::End,
                     element->tag_kind()};
}

}  // namespace vesk::formatter
