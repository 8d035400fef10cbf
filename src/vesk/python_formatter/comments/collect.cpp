// The collection walk: enter and leave hooks over an explicit stack.
//
// `enter_node` hands over the comments that end at or before the node's
// start (they lie between the previous sibling and this node) and tells
// the walk to skip the node's children when no comment lies inside it.
// `leave_node` hands over the comments that start before the node's end
// (they lie after its last child); leaving the root hands over everything
// left. A statement list is walked whole only when a comment lies before
// its last statement's end; otherwise its first statement is visited (its
// comments before it still need handing over) and the last becomes the
// preceding node.
#include "python_formatter/comments/collect.hpp"

#include <algorithm>

#include "python_formatter/comments/walk_children.hpp"

namespace vesk::python_formatter {

using python_ast::PythonNodeRef;

namespace {

class CommentsVisitor {
 public:
  CommentsVisitor(std::string_view source, const python_trivia::CommentRangesAndParentheses& ranges,
                  CollectOptions options)
      : source_(source),
        comments_(ranges.comment_ranges),
        placer_(source, ranges, options.work),
        work_(options.work),
        log_(options.log) {}

  void walk(PythonNodeRef root) {
    std::vector<WalkItem> stack;
    std::vector<WalkItem> children;
    stack.push_back({WalkItem::Op::Visit, root, {}});
    while (!stack.empty()) {
      const WalkItem item = stack.back();
      stack.pop_back();
      switch (item.op) {
        case WalkItem::Op::Visit:
          if (enter_node(item.node)) {
            stack.push_back({WalkItem::Op::Leave, item.node, {}});
            children.clear();
            append_walk_children(item.node, children);
            stack.insert(stack.end(), children.rbegin(), children.rend());
          } else {
            leave_node(item.node);
          }
          break;
        case WalkItem::Op::Leave: leave_node(item.node); break;
        case WalkItem::Op::SetPreceding: preceding_ = item.node; break;
        case WalkItem::Op::Body: push_body(item.body, stack); break;
      }
    }
  }

  CommentsMap take_map() { return std::move(map_); }

 private:
  bool has_next() const { return next_ < comments_.size(); }
  TextRange next_comment() const { return comments_[next_]; }

  void push_body(python_ast::StmtList body, std::vector<WalkItem>& stack) {
    if (body.empty()) return;
    const PythonNodeRef last = PythonNodeRef::from_stmt(body.back());
    if (body.size() >= 2 && (!has_next() || next_comment().start() >= last.range().end())) {
      stack.push_back({WalkItem::Op::SetPreceding, last, {}});
      stack.push_back({WalkItem::Op::Visit, PythonNodeRef::from_stmt(body.front()), {}});
      return;
    }
    for (auto it = body.end(); it != body.begin();) {
      --it;
      stack.push_back({WalkItem::Op::Visit, PythonNodeRef::from_stmt(*it), {}});
    }
  }

  bool enter_node(PythonNodeRef node) {
    if (work_ != nullptr) ++work_->nodes_visited;
    const TextRange range = node.range();
    const PythonNodeRef enclosing = parents_.empty() ? node : parents_.back();
    const PythonNodeRef parent = parents_.size() >= 2 ? parents_[parents_.size() - 2] : PythonNodeRef::none();
    while (has_next() && next_comment().end() <= range.start()) {
      handle({enclosing, preceding_, node, parent, next_comment(), CommentLinePosition::OwnLine});
    }
    preceding_ = PythonNodeRef::none();
    parents_.push_back(node);
    return has_next() && next_comment().start() < range.end();
  }

  void leave_node(PythonNodeRef node) {
    parents_.pop_back();
    const TextSize end = node.range().end();
    const PythonNodeRef parent = parents_.empty() ? PythonNodeRef::none() : parents_.back();
    while (has_next() && (parents_.empty() || next_comment().start() < end)) {
      handle({node, preceding_, PythonNodeRef::none(), parent, next_comment(), CommentLinePosition::OwnLine});
    }
    preceding_ = node;
  }

  void handle(CommentContext context) {
    context.line_position = comment_line_position(context.slice.start(), source_);
    const auto index = static_cast<uint32_t>(next_);
    const Placement placement = placer_.place_comment(context, index);
    const SourceComment comment{context.slice, index, false, false, context.line_position};
    switch (placement.side) {
      case CommentSide::Leading: map_.push_leading(placement.node, comment); break;
      case CommentSide::Dangling: map_.push_dangling(placement.node, comment); break;
      case CommentSide::Trailing: map_.push_trailing(placement.node, comment); break;
    }
    if (log_ != nullptr) log_->push_back({context, placement});
    ++next_;
  }

  std::string_view source_;
  std::span<const TextRange> comments_;
  size_t next_ = 0;
  PythonNodeRef preceding_;
  std::vector<PythonNodeRef> parents_;
  CommentPlacer placer_;
  CommentsMap map_;
  WorkCounter* work_;
  std::vector<PlacementRecord>* log_;
};

}  // namespace

SharedCommentsMap collect_node_comments(const python_ast::PythonModule& root, std::string_view source,
                                        const python_trivia::CommentRangesAndParentheses& ranges,
                                        CollectOptions options) {
  if (ranges.comment_ranges.empty()) return SharedCommentsMap::make(CommentsMap());
  CommentsVisitor visitor(source, ranges, options);
  visitor.walk(PythonNodeRef::from_module(root));
  return SharedCommentsMap::make(visitor.take_map());
}

}  // namespace vesk::python_formatter
