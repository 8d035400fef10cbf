// The forced-break test: a depth-first walk over the list and the lists it
// reaches, each with its own skip depth for line-suffix and FitsExpanded
// content. A shared list that was walked without finding a break is
// remembered, so a list repeated in many places (across the variants of
// every level of a call chain) costs one walk, not one per place.
#include "formatter/element_will_break.hpp"

#include <unordered_set>
#include <vector>

#include "formatter/best_fitting_variants.hpp"

namespace vesk::formatter {

bool element_will_break(std::span<const FormatElement> elements) {
  struct Frame {
    ElementSpan list;
    size_t next;
    size_t skip_depth;
  };
  std::vector<Frame> stack;
  std::unordered_set<ListIdentity, ListIdentityHash> walked;
  Frame frame{elements, 0, 0};
  for (;;) {
    if (frame.next == frame.list.size()) {
      // Nothing in this list breaks; a shared list was marked walked when
      // it was entered.
      if (stack.empty()) return false;
      frame = stack.back();
      stack.pop_back();
      continue;
    }
    const FormatElement& element = frame.list[frame.next++];
    if (element.is_tag() &&
        (element.tag_kind() == TagKind::LineSuffix || element.tag_kind() == TagKind::FitsExpanded)) {
      if (element.is_start_tag()) {
        ++frame.skip_depth;
      } else if (frame.skip_depth > 0) {
        --frame.skip_depth;
      }
      continue;
    }
    if (frame.skip_depth > 0) continue;
    switch (element.kind()) {
      case ElementKind::ExpandParent:
        return true;
      case ElementKind::Line:
        if (element.line_mode() == LineMode::Hard || element.line_mode() == LineMode::Empty) return true;
        break;
      case ElementKind::DynamicText:
      case ElementKind::SourceCodeSlice:
        if (element.text_width().is_multiline()) return true;
        break;
      case ElementKind::Tag:
        if (element.is_start_of(TagKind::Group) && element.expand_mode() != GroupExpandMode::Measure) return true;
        break;
      case ElementKind::Interned:
        if (walked.insert(element.interned_identity()).second) {
          stack.push_back(frame);
          frame = Frame{element.interned_elements(), 0, 0};
        }
        break;
      case ElementKind::BestFitting:
        stack.push_back(frame);
        frame = Frame{most_flat_variant(element.best_fitting_list()), 0, 0};
        break;
      default:
        break;
    }
  }
}

}  // namespace vesk::formatter
