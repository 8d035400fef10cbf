// A depth-first walk over the shared lists not yet known, on a stack of its
// own: a list is closed when every end tag in it closes the start tag
// opened last in the same list and none is left open; a nested list that
// is not closed makes its holder not closed (a conservative answer: the
// caller then walks the holder element by element, as it would anyway).
#include "formatter/closed_lists.hpp"

namespace vesk::formatter {

bool ClosedLists::closed(std::span<const FormatElement> list) {
  const ListIdentity identity{list.data(), list.size()};
  if (const auto found = known_.find(identity); found != known_.end()) return found->second;
  struct Frame {
    std::span<const FormatElement> list;
    size_t next;
    size_t open_base;
    bool closed;
  };
  std::vector<Frame> frames{Frame{list, 0, open_kinds_.size(), true}};
  bool answer = true;
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (!frame.closed || frame.next == frame.list.size()) {
      answer = frame.closed && open_kinds_.size() == frame.open_base;
      open_kinds_.resize(frame.open_base);
      known_.emplace(ListIdentity{frame.list.data(), frame.list.size()}, answer);
      frames.pop_back();
      if (!answer && !frames.empty()) frames.back().closed = false;
      continue;
    }
    const FormatElement& element = frame.list[frame.next++];
    ++walked_;
    if (element.is(ElementKind::Interned)) {
      const std::span<const FormatElement> inner = element.interned_elements();
      const auto found = known_.find(ListIdentity{inner.data(), inner.size()});
      if (found == known_.end()) {
        frames.push_back(Frame{inner, 0, open_kinds_.size(), true});
      } else if (!found->second) {
        frame.closed = false;
      }
      continue;
    }
    if (!element.is_tag()) continue;
    const auto kind = static_cast<uint8_t>(element.tag_kind());
    if (element.is_start_tag()) {
      open_kinds_.push_back(kind);
    } else if (open_kinds_.size() == frame.open_base || open_kinds_.back() != kind) {
      frame.closed = false;
    } else {
      open_kinds_.pop_back();
    }
  }
  return answer;
}

}  // namespace vesk::formatter
