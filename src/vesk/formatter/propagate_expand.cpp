// propagate_expand: one walk over the document and every list it reaches,
// on an explicit stack of list frames, with one shared stack of enclosing
// entries (group, conditional group, fits-expanded, best fitting,
// best-fit-parenthesize). Expanding the parent marks the innermost entry.
// Shared lists may open or close entries that the surrounding list closes
// or opens, so the entry stack is shared across list frames; an end tag
// with nothing open pops nothing.
#include "formatter/propagate_expand.hpp"

#include <optional>
#include <unordered_map>
#include <vector>

namespace vesk::formatter {

namespace {

// Saved on the entry stack from a start tag, or from a best fitting, until its end pops it. `tag`
// points at the element in its list, so a mark set through it lands in the document itself.
struct Enclosing {
  enum class Sort : uint8_t { Group, ConditionalGroup, FitsExpanded, BestFitting, BestFitParenthesize };
  Sort sort;
  // FitsExpanded and BestFitParenthesize only: the list's `expands` from before the start tag, put
  // back at the end tag.
  bool saved_expands = false;
  const FormatElement* tag = nullptr;  // Group, ConditionalGroup, FitsExpanded
};

struct ListFrame {
  std::span<const FormatElement> list;
  size_t next = 0;
  // Set by a break at any depth of entries in this list, not just at its top level.
  bool expands = false;
  // Shared list: its identity, for the result map. Best-fitting list: no
  // identity, pops its enclosing entry and leaves expands alone.
  enum class Sort : uint8_t { Root, Interned, BestFitting } sort = Sort::Root;
  ListIdentity identity{};
};

class Propagation {
 public:
  bool run(std::span<const FormatElement> elements) {
    ListFrame frame{elements};
    for (;;) {
      // An empty list ends here at once with `expands` false.
      if (frame.next == frame.list.size()) {
        if (lists_.empty()) return frame.expands;
        const ListFrame done = frame;
        frame = lists_.back();
        lists_.pop_back();
        if (done.sort == ListFrame::Sort::Interned) {
          // Stored once the list is finished, so a later reference can replay the result on
          // whatever entry encloses it there without a second walk.
          results_.emplace(done.identity, done.expands);
          if (done.expands) expand_parent(frame);
        } else {
          // The list's own `expands` is dropped, which keeps a break in a variant from reaching
          // the content around the best fitting.
          pop_enclosing();
        }
        continue;
      }
      // `next` moves on before the element is handled, so a frame suspended for a nested list
      // resumes after it.
      const FormatElement& element = frame.list[frame.next++];
      switch (element.kind()) {
        case ElementKind::Line:
          if (element.line_mode() == LineMode::Hard || element.line_mode() == LineMode::Empty) expand_parent(frame);
          break;
        case ElementKind::ExpandParent:
          expand_parent(frame);
          break;
        case ElementKind::DynamicText:
        case ElementKind::SourceCodeSlice:
          if (element.text_width().is_multiline()) expand_parent(frame);
          break;
        case ElementKind::Interned: {
          const ListIdentity identity = element.interned_identity();
          if (const auto found = results_.find(identity); found != results_.end()) {
            if (found->second) expand_parent(frame);
          } else {
            lists_.push_back(frame);
            frame = ListFrame{element.interned_elements(), 0, false, ListFrame::Sort::Interned, identity};
          }
          break;
        }
        case ElementKind::BestFitting:
          // This entry shields the outer one: a break directly in a variant finds it on top and
          // marks nothing.
          enclosing_.push_back(Enclosing{Enclosing::Sort::BestFitting});
          lists_.push_back(frame);
          frame = ListFrame{element.best_fitting_list(), 0, false, ListFrame::Sort::BestFitting};
          break;
        case ElementKind::Tag:
          tag(element, frame);
          break;
        default:
          break;
      }
    }
  }

 private:
  void tag(const FormatElement& element, ListFrame& frame) {
    const bool start = element.is_start_tag();
    switch (element.tag_kind()) {
      case TagKind::Group:
      case TagKind::ConditionalGroup: {
        const auto sort = element.tag_kind() == TagKind::Group ? Enclosing::Sort::Group
                                                                : Enclosing::Sort::ConditionalGroup;
        if (start) {
          // The entry is popped even when its sort differs. The sort test must precede the `tag`
          // access, since best-fitting entries hold a null `tag`. Popping first also makes
          // expand_parent mark the entry outside this group. For group A around group B around a
          // hard line, the line marks B, B's end tag marks A, and A's end tag passes it further
          // out.
          enclosing_.push_back(Enclosing{sort, false, &element});
        } else if (const auto popped = pop_enclosing();
                   popped && popped->sort == sort && popped->tag->expand_mode() != GroupExpandMode::Measure) {
          expand_parent(frame);
        }
        break;
      }
      case TagKind::FitsExpanded:
        if (start) {
          enclosing_.push_back(Enclosing{Enclosing::Sort::FitsExpanded, frame.expands, &element});
        } else if (const auto popped = pop_enclosing(); popped && popped->sort == Enclosing::Sort::FitsExpanded) {
          // Content breaks have already marked the tag. Restoring `expands` hides them from the
          // list: false before the start tag is false again here, while true from an earlier hard
          // line stays true.
          frame.expands = popped->saved_expands;
        }
        break;
      case TagKind::BestFitParenthesize:
        if (start) {
          enclosing_.push_back(Enclosing{Enclosing::Sort::BestFitParenthesize, frame.expands});
          frame.expands = false;
        } else if (const auto popped = pop_enclosing();
                   popped && popped->sort == Enclosing::Sort::BestFitParenthesize) {
          frame.expands = popped->saved_expands;
        }
        break;
      // Other tags open no entry, so a break inside them counts for the entry around them.
      default:
        break;
    }
  }

  std::optional<Enclosing> pop_enclosing() {
    if (enclosing_.empty()) return std::nullopt;
    const Enclosing top = enclosing_.back();
    enclosing_.pop_back();
    return top;
  }

  // Marks only the innermost entry; outer groups follow as end tags are reached. Repeating a call
  // for the same entry changes nothing more.
  void expand_parent(ListFrame& frame) {
    frame.expands = true;
    if (enclosing_.empty()) return;
    const Enclosing& parent = enclosing_.back();
    switch (parent.sort) {
      case Enclosing::Sort::Group:
        // A group whose mode was already set to something other than Measure keeps it.
        if (parent.tag->expand_mode() == GroupExpandMode::Measure) {
          parent.tag->set_expand_mode(GroupExpandMode::Propagated);
        }
        break;
      case Enclosing::Sort::ConditionalGroup:
        parent.tag->set_expand_mode(GroupExpandMode::Propagated);
        break;
      case Enclosing::Sort::FitsExpanded:
        parent.tag->set_propagate_expand();
        break;
      case Enclosing::Sort::BestFitting:
      case Enclosing::Sort::BestFitParenthesize:
        break;
    }
  }

  std::vector<ListFrame> lists_;
  std::vector<Enclosing> enclosing_;
  std::unordered_map<ListIdentity, bool, ListIdentityHash> results_;
};

}  // namespace

// A fresh Propagation per call keeps cached list results from outliving the document they were
// computed for.
bool propagate_expand(std::span<const FormatElement> elements) { return Propagation().run(elements); }

}  // namespace vesk::formatter
