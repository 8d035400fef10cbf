// The one place that talks to tree-sitter: parse a JavaScript text with the
// compiled-in grammar and copy the result into a `SyntaxTree`.
//
// The grammar's symbol and field ids are mapped to `NodeKind` and `Field`
// once per process, by name, on first use; the same first use checks that
// the grammar's ABI is 14 and that the runtime accepts it, and throws
// `InternalFailure` naming both versions otherwise. A parse runs on a
// `JavascriptParser` that its caller owns and may keep for many parses (the
// Python binding keeps one for the interpreter); it is reset before each
// use. The grammar reads the
// source through the same-length rewrites of `GrammarInput`, so its offsets
// are the source's, and the copied tree reads names and literals from the
// source itself. A parse whose tree holds an ERROR or MISSING node gives no
// tree. The copy walks the parser's subtrees in pre-order
// (tree_sitter_walk.h, never `ts_node_parent`, which searches from the root
// on every call) with heap stacks of the open ancestors, so any depth is
// fine; its node array is sized once from the tree's node count.
#pragma once

#include <optional>
#include <string_view>

#include "template_parser/browser/syntax_tree.hpp"

struct TSParser;

namespace zarvo::template_parser::browser {

// One tree-sitter parser with the JavaScript grammar set, reused by every
// parse it is given: making one costs about as much as parsing a short
// expression. One parse at a time; not shared between threads.
class JavascriptParser {
 public:
  // Throws `InternalFailure` when the runtime refuses the grammar.
  JavascriptParser();
  ~JavascriptParser();
  JavascriptParser(const JavascriptParser&) = delete;
  JavascriptParser& operator=(const JavascriptParser&) = delete;

  TSParser* get() const { return parser_; }

 private:
  TSParser* parser_;
};

// The tree of `source`, or nothing when the grammar reports an error.
// `source` must outlive the tree.
std::optional<SyntaxTree> parse_javascript(JavascriptParser& parser, std::string_view source);
// The same on a parser of its own.
std::optional<SyntaxTree> parse_javascript(std::string_view source);

// Only the grammar's parse, no copy: whether the grammar reports no error.
// For measuring what the parse alone costs.
bool grammar_accepts(JavascriptParser& parser, std::string_view source);
bool grammar_accepts(std::string_view source);

}  // namespace zarvo::template_parser::browser
