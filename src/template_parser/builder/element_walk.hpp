// A pre-order walk over a list of template elements that descends into the
// bodies its caller enters, with its own stack: any depth is fine.
//
// Each list walked carries a small value of the caller's (`Frame`: say,
// whether the list lies inside a loop), given when the list is entered and
// read back with each of its elements.
#pragma once

#include <cstddef>
#include <variant>
#include <vector>

#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

template <class Frame = std::monostate>
class ElementWalk {
 public:
  explicit ElementWalk(const std::vector<TemplateElement>& elements, Frame frame = {}) {
    stack_.push_back(Level{&elements, 0, frame});
  }

  // The next element in document order (a body entered after an element
  // comes before that element's later siblings), or null at the end.
  const TemplateElement* next() {
    while (!stack_.empty()) {
      Level& level = stack_.back();
      if (level.next < level.elements->size()) {
        frame_ = level.frame;
        return &(*level.elements)[level.next++];
      }
      stack_.pop_back();
    }
    return nullptr;
  }

  // The value of the list the last element came from.
  const Frame& frame() const { return frame_; }

  // Walks `body` next.
  void enter(const Template& body, Frame frame = {}) { stack_.push_back(Level{&body.elements, 0, frame}); }

 private:
  struct Level {
    const std::vector<TemplateElement>* elements;
    size_t next;
    Frame frame;
  };
  std::vector<Level> stack_;
  Frame frame_{};
};

}  // namespace zarvo::template_parser
