// Comment collection: attaching every comment of a root to one node.
//
// `collect_node_comments` walks the tree in source order with enter and
// leave hooks (the walk runs on an explicit stack, so a 100,000-deep
// operator chain is ordinary input), hands each comment with its context to
// the placement rules and pushes the result into a new comments map. A
// subtree that holds no comment is entered and left without walking its
// children, and a statement list without comments is reduced to its first
// statement, so the walk's cost follows where the comments are.
//
// The optional log records every decision (the `--placement` output of the
// pyfmt tool and the placement tests read it); the optional counter counts
// nodes entered and trivia tokens read.
#pragma once

#include <string_view>
#include <vector>

#include "python_ast/statement.hpp"
#include "python_formatter/comments/comments_map.hpp"
#include "python_formatter/comments/placement.hpp"
#include "python_formatter/context.hpp"
#include "python_trivia/comment_ranges.hpp"

namespace vesk::python_formatter {

struct PlacementRecord {
  CommentContext context;
  Placement placement;
};

struct CollectOptions {
  WorkCounter* work = nullptr;
  std::vector<PlacementRecord>* log = nullptr;
};

SharedCommentsMap collect_node_comments(const python_ast::PythonModule& root, std::string_view source,
                                        const python_trivia::CommentRangesAndParentheses& ranges,
                                        CollectOptions options = {});

}  // namespace vesk::python_formatter
