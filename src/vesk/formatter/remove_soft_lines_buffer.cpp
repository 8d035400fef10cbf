// Soft-line removal: the per-element rules of the filter and the cleaning
// of shared lists.
//
// `clean_soft_lines` runs on an explicit stack of frames, one per shared
// list being cleaned. A frame first scans its list for the first element
// that has to change; when none does, the list is its own cleaned form.
// Otherwise it builds a new list: copies of what came before, then the rest
// through a work stack on which a best fitting's most flat variant takes
// the best fitting's place, with a conditional-content depth of its own. A
// nested shared list not yet in the cache gets a frame of its own; the
// parent retries the same element once the child's result is cached.
#include "formatter/remove_soft_lines_buffer.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "formatter/best_fitting_variants.hpp"

namespace vesk::formatter {

namespace {

bool is_conditional_content(const FormatElement& element) {
  return element.is_tag() && element.tag_kind() == TagKind::ConditionalContent;
}

bool is_entry_tag(const FormatElement& element) {
  return element.is_tag() && element.tag_kind() == TagKind::BestFittingEntry;
}

bool is_soft_line(const FormatElement& element) {
  return element.is(ElementKind::Line) &&
         (element.line_mode() == LineMode::SoftOrSpace || element.line_mode() == LineMode::Soft);
}

void raise_depth(size_t& depth) {
  if (depth != SIZE_MAX) ++depth;
}

struct RemoveSoftLinesSnapshot final : AnySnapshot {
  static constexpr std::string_view kTypeName = RemoveSoftLinesBuffer::kSnapshotTypeName;
  RemoveSoftLinesSnapshot(BufferSnapshot inner_snapshot, size_t depth)
      : inner(std::move(inner_snapshot)), conditional_content_depth(depth) {}
  std::string_view type_name() const override { return kTypeName; }
  BufferSnapshot inner;
  size_t conditional_content_depth;
};

// One shared list being cleaned.
struct CleanFrame {
  explicit CleanFrame(const FormatElement& interned) : source(&interned), list(interned.interned_elements()) {}

  const FormatElement* source;  // the Interned element; its owner outlives the walk
  ElementSpan list;
  size_t scanned = 0;
  bool building = false;
  std::vector<FormatElement> out;
  std::vector<ElementSpan> work;
  size_t depth = 0;

  // Switches to building at the first change, `scanned`; `cleaned` is the
  // changed shared list found there, if that was the change.
  void start_building(const FormatElement* cleaned) {
    building = true;
    out.reserve(list.size());
    for (size_t i = 0; i < scanned; ++i) out.push_back(list[i]);
    if (cleaned != nullptr) {
      out.push_back(*cleaned);
      work.push_back(list.subspan(scanned + 1));
    } else {
      work.push_back(list.subspan(scanned));
    }
  }
};

}  // namespace

const FormatElement* SoftLineCache::find(ListIdentity identity) const {
  const auto found = entries_.find(identity);
  return found == entries_.end() ? nullptr : &found->second.cleaned;
}

void SoftLineCache::insert(const FormatElement& source, const FormatElement& cleaned) {
  entries_.insert_or_assign(source.interned_identity(), Entry{source, cleaned});
}

FormatElement clean_soft_lines(const FormatElement& interned, SoftLineCache& cache) {
  if (const FormatElement* cached = cache.find(interned.interned_identity())) return *cached;
  std::vector<CleanFrame> stack;
  stack.emplace_back(interned);
  for (;;) {
    CleanFrame& frame = stack.back();
    const FormatElement* child = nullptr;  // a shared list to clean first
    if (!frame.building) {
      for (; frame.scanned < frame.list.size(); ++frame.scanned) {
        const FormatElement& element = frame.list[frame.scanned];
        if (is_soft_line(element) || element.is(ElementKind::BestFitting) || is_conditional_content(element) ||
            is_entry_tag(element)) {
          frame.start_building(nullptr);
          break;
        }
        if (element.is(ElementKind::Interned)) {
          const FormatElement* cleaned = cache.find(element.interned_identity());
          if (cleaned == nullptr) {
            child = &element;
            break;
          }
          if (cleaned->interned_identity() != element.interned_identity()) {
            frame.start_building(cleaned);
            break;
          }
        }
      }
    }
    while (child == nullptr && frame.building && !frame.work.empty()) {
      ElementSpan& rest = frame.work.back();
      if (rest.empty()) {
        frame.work.pop_back();
        continue;
      }
      const FormatElement& element = rest.front();
      if (frame.depth > 0) {
        if (element.is_start_of(TagKind::ConditionalContent)) raise_depth(frame.depth);
        if (element.is_end_of(TagKind::ConditionalContent)) --frame.depth;
        rest = rest.subspan(1);
        continue;
      }
      switch (element.kind()) {
        case ElementKind::Line:
          if (element.line_mode() == LineMode::SoftOrSpace) {
            frame.out.push_back(FormatElement::space());
          } else if (element.line_mode() != LineMode::Soft) {
            frame.out.push_back(element);
          }
          break;
        case ElementKind::Interned:
          if (const FormatElement* cleaned = cache.find(element.interned_identity())) {
            frame.out.push_back(*cleaned);
          } else {
            child = &element;
            continue;  // cleaned first, then this element again
          }
          break;
        case ElementKind::BestFitting: {
          const ElementSpan flat = most_flat_variant(element.best_fitting_list());
          rest = rest.subspan(1);
          frame.work.push_back(flat);
          continue;
        }
        case ElementKind::Tag:
          if (element.is_start_of(TagKind::ConditionalContent)) {
            if (element.condition().mode == PrintMode::Expanded) frame.depth = 1;
          } else if (!is_conditional_content(element) && !is_entry_tag(element)) {
            frame.out.push_back(element);
          }
          break;
        default:
          frame.out.push_back(element);
          break;
      }
      rest = rest.subspan(1);
    }
    if (child != nullptr) {
      stack.emplace_back(*child);
      continue;
    }
    // The frame is complete: its list is unchanged or built.
    FormatElement result = frame.building ? FormatElement::interned(std::move(frame.out)) : *frame.source;
    cache.insert(*frame.source, result);
    stack.pop_back();
    if (stack.empty()) return result;
  }
}

RemoveSoftLinesBuffer::Action RemoveSoftLinesBuffer::action_for(const FormatElement& element) {
  if (conditional_content_depth_ > 0) {
    if (element.is_start_of(TagKind::ConditionalContent)) raise_depth(conditional_content_depth_);
    if (element.is_end_of(TagKind::ConditionalContent)) --conditional_content_depth_;
    return Action::Drop;
  }
  switch (element.kind()) {
    case ElementKind::Line:
      if (element.line_mode() == LineMode::SoftOrSpace) return Action::Blank;
      return element.line_mode() == LineMode::Soft ? Action::Drop : Action::PassOn;
    case ElementKind::Interned:
      return Action::CleanInterned;
    case ElementKind::BestFitting:
      return Action::Flatten;
    case ElementKind::Tag:
      if (element.is_start_of(TagKind::ConditionalContent)) {
        if (element.condition().mode == PrintMode::Expanded) conditional_content_depth_ = 1;
        return Action::Drop;
      }
      return is_conditional_content(element) || is_entry_tag(element) ? Action::Drop : Action::PassOn;
    default:
      return Action::PassOn;
  }
}

void RemoveSoftLinesBuffer::apply(Action action, const FormatElement& element) {
  switch (action) {
    case Action::PassOn:
      inner_->write_element(element);
      break;
    case Action::Blank:
      inner_->write_element(FormatElement::space());
      break;
    case Action::CleanInterned:
      inner_->write_element(clean_soft_lines(element, cache_));
      break;
    case Action::Drop:
    case Action::Flatten:
      break;
  }
}

void RemoveSoftLinesBuffer::write_element(FormatElement element) {
  const Action action = action_for(element);
  if (action == Action::PassOn) {
    inner_->write_element(std::move(element));
    return;
  }
  if (action != Action::Flatten) {
    apply(action, element);
    return;
  }
  // Copies of the most flat variant's elements go through the same rules;
  // a best fitting among them is flattened in its place.
  std::vector<ElementSpan> work{most_flat_variant(element.best_fitting_list())};
  while (!work.empty()) {
    ElementSpan& rest = work.back();
    if (rest.empty()) {
      work.pop_back();
      continue;
    }
    const FormatElement& inner = rest.front();
    rest = rest.subspan(1);
    const Action inner_action = action_for(inner);
    if (inner_action == Action::Flatten) {
      work.push_back(most_flat_variant(inner.best_fitting_list()));
    } else {
      apply(inner_action, inner);
    }
  }
}

FormatResult RemoveSoftLinesBuffer::write_fmt(std::span<const FormatArgument> arguments) {
  BufferRef f(*this);
  return format_arguments(arguments, f);
}

BufferSnapshot RemoveSoftLinesBuffer::snapshot() {
  return BufferSnapshot::any(std::make_unique<RemoveSoftLinesSnapshot>(inner_->snapshot(), conditional_content_depth_));
}

void RemoveSoftLinesBuffer::restore_snapshot(BufferSnapshot snapshot) {
  std::unique_ptr<RemoveSoftLinesSnapshot> saved = std::move(snapshot).unwrap_any<RemoveSoftLinesSnapshot>();
  inner_->restore_snapshot(std::move(saved->inner));
  conditional_content_depth_ = saved->conditional_content_depth;
}

}  // namespace vesk::formatter
