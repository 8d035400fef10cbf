// The one place that talks to tree-sitter: parse a JavaScript text with the
// compiled-in grammar and copy the result into a `SyntaxTree`.
//
// The grammar's symbol and field ids are mapped to `NodeKind` and `Field`
// once per process, by name, on first use; the same first use checks that
// the grammar's ABI is 14 and that the runtime accepts it, and throws
// `InternalFailure` naming both versions otherwise. The grammar reads the
// source through the same-length rewrites of `GrammarInput`, so its offsets
// are the source's, and the copied tree reads names and literals from the
// source itself. A parse whose tree holds an ERROR or MISSING node gives no
// tree. The copy walks the parser's tree
// with a `TSTreeCursor` (never `ts_node_parent`, which searches from the
// root on every call) and a heap stack of the open ancestors, so any depth
// is fine.
#pragma once

#include <optional>
#include <string_view>

#include "template_parser/browser/syntax_tree.hpp"

namespace zarvo::template_parser::browser {

// The tree of `source`, or nothing when the grammar reports an error.
// `source` must outlive the tree.
std::optional<SyntaxTree> parse_javascript(std::string_view source);

// Only the grammar's parse, no copy: whether the grammar reports no error.
// For measuring what the parse alone costs.
bool grammar_accepts(std::string_view source);

}  // namespace zarvo::template_parser::browser
