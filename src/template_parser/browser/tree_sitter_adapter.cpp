// Parsing with tree-sitter and copying the tree (see the header).
//
// Kinds come from a table indexed by the grammar's symbol id, built from
// `ts_language_symbol_name`; fields from a table indexed by field id. The
// copy is one cursor walk in pre-order: each node is appended, linked as the
// next sibling of the previous child of its parent (or as the parent's first
// child), and the cursor descends unless the node was left out (comments).
#include "template_parser/browser/tree_sitter_adapter.hpp"

#include <tree_sitter/api.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/internal_failure.hpp"
#include "template_parser/browser/grammar_input.hpp"

extern "C" const TSLanguage* tree_sitter_javascript(void);

namespace zarvo::template_parser::browser {

namespace {

constexpr uint32_t kGrammarAbi = 14;

// What a symbol turns into: a node kind, or left out of the copy.
struct SymbolEntry {
  NodeKind kind = NodeKind::Other;
  bool skip = false;
};

struct LanguageTables {
  const TSLanguage* language = nullptr;
  std::vector<SymbolEntry> symbols;
  std::vector<Field> fields;
};

const LanguageTables& language_tables() {
  static const LanguageTables tables = [] {
    LanguageTables built;
    built.language = tree_sitter_javascript();
    const uint32_t version = ts_language_version(built.language);
    if (version != kGrammarAbi) {
      throw support::InternalFailure("the JavaScript grammar has ABI " + std::to_string(version) + ", expected " +
                                     std::to_string(kGrammarAbi) + "; the tree-sitter runtime loads ABI " +
                                     std::to_string(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION) + " to " +
                                     std::to_string(TREE_SITTER_LANGUAGE_VERSION));
    }
    std::unordered_map<std::string_view, NodeKind> by_name = {
#define ZARVO_JS_KIND_BY_NAME(name, text) {text, NodeKind::name},
        ZARVO_JS_NODE_KINDS(ZARVO_JS_KIND_BY_NAME)
#undef ZARVO_JS_KIND_BY_NAME
    };
    const uint32_t symbol_count = ts_language_symbol_count(built.language);
    built.symbols.resize(symbol_count);
    for (uint32_t symbol = 0; symbol < symbol_count; ++symbol) {
      const char* raw_name = ts_language_symbol_name(built.language, static_cast<TSSymbol>(symbol));
      const std::string_view name = raw_name == nullptr ? std::string_view() : std::string_view(raw_name);
      SymbolEntry& entry = built.symbols[symbol];
      if (ts_language_symbol_type(built.language, static_cast<TSSymbol>(symbol)) != TSSymbolTypeRegular) {
        entry.kind = NodeKind::Token;
      } else if (name == "comment") {
        entry.skip = true;
      } else if (name.starts_with("jsx_") || name == "html_character_reference") {
        entry.kind = NodeKind::Jsx;
      } else if (name == "undefined") {
        entry.kind = NodeKind::Identifier;
      } else if (auto found = by_name.find(name); found != by_name.end()) {
        entry.kind = found->second;
      }
    }
    std::unordered_map<std::string_view, Field> field_by_name = {
#define ZARVO_JS_FIELD_BY_NAME(name, text) {text, Field::name},
        ZARVO_JS_FIELDS(ZARVO_JS_FIELD_BY_NAME)
#undef ZARVO_JS_FIELD_BY_NAME
    };
    const uint32_t field_count = ts_language_field_count(built.language);
    built.fields.assign(field_count + 1, Field::None);
    for (uint32_t field = 1; field <= field_count; ++field) {
      const char* raw_name = ts_language_field_name_for_id(built.language, static_cast<TSFieldId>(field));
      if (raw_name != nullptr) {
        if (auto found = field_by_name.find(raw_name); found != field_by_name.end()) {
          built.fields[field] = found->second;
        }
      }
    }
    return built;
  }();
  return tables;
}

struct ParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
struct CursorGuard {
  TSTreeCursor cursor;
  explicit CursorGuard(TSNode root) : cursor(ts_tree_cursor_new(root)) {}
  ~CursorGuard() { ts_tree_cursor_delete(&cursor); }
  CursorGuard(const CursorGuard&) = delete;
  CursorGuard& operator=(const CursorGuard&) = delete;
};

std::vector<Node> copy_tree(const LanguageTables& tables, TSNode root, size_t source_length) {
  std::vector<Node> nodes;
  nodes.reserve(source_length / 2 + 16);
  CursorGuard guard(root);
  TSTreeCursor* cursor = &guard.cursor;
  std::vector<uint32_t> open;        // the ancestors of the cursor's node, as copied
  std::vector<uint32_t> last_child;  // per open ancestor, its last copied child
  for (;;) {
    const TSNode current = ts_tree_cursor_current_node(cursor);
    const TSSymbol symbol = ts_node_symbol(current);
    SymbolEntry entry = symbol < tables.symbols.size() ? tables.symbols[symbol] : SymbolEntry{};
    if (!ts_node_is_named(current)) {
      entry = SymbolEntry{NodeKind::Token, false};
    }
    bool descend = false;
    if (!entry.skip) {
      Node node;
      node.start = ts_node_start_byte(current);
      node.end = ts_node_end_byte(current);
      node.kind = entry.kind;
      const TSFieldId field = ts_tree_cursor_current_field_id(cursor);
      node.field = field < tables.fields.size() ? tables.fields[field] : Field::None;
      const auto index = static_cast<uint32_t>(nodes.size());
      if (!open.empty()) {
        node.parent = open.back();
        if (last_child.back() == kNoNode) {
          nodes[open.back()].first_child = index;
        } else {
          nodes[last_child.back()].next_sibling = index;
        }
        last_child.back() = index;
      }
      nodes.push_back(node);
      if (ts_tree_cursor_goto_first_child(cursor)) {
        open.push_back(index);
        last_child.push_back(kNoNode);
        descend = true;
      }
    }
    if (descend) {
      continue;
    }
    while (!ts_tree_cursor_goto_next_sibling(cursor)) {
      if (open.empty() || !ts_tree_cursor_goto_parent(cursor)) {
        return nodes;
      }
      open.pop_back();
      last_child.pop_back();
    }
    if (open.empty()) {
      return nodes;
    }
  }
}

std::unique_ptr<TSTree, TreeDeleter> parse_tree(const LanguageTables& tables, std::string_view source) {
  std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
  if (!parser || !ts_parser_set_language(parser.get(), tables.language)) {
    throw support::InternalFailure("the tree-sitter runtime (ABI " +
                                   std::to_string(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION) + " to " +
                                   std::to_string(TREE_SITTER_LANGUAGE_VERSION) +
                                   ") refused the JavaScript grammar (ABI " +
                                   std::to_string(ts_language_version(tables.language)) + ")");
  }
  if (source.size() >= UINT32_MAX) {
    return nullptr;
  }
  return std::unique_ptr<TSTree, TreeDeleter>(
      ts_parser_parse_string(parser.get(), nullptr, source.data(), static_cast<uint32_t>(source.size())));
}

bool has_error(const TSTree* tree) { return tree == nullptr || ts_node_has_error(ts_tree_root_node(tree)); }

// Whether the grammar read the `let` at `start` as an identifier, or, in a
// tree with errors, as the keyword or not at all: never as a property name,
// nor inside a longer word, a literal or a comment.
bool read_as_let_word(const TSTree* tree, uint32_t start) {
  const TSNode leaf = ts_node_descendant_for_byte_range(ts_tree_root_node(tree), start, start + 3);
  if (ts_node_start_byte(leaf) != start || ts_node_end_byte(leaf) != start + 3) {
    return false;
  }
  const std::string_view type = ts_node_type(leaf);
  return type == "identifier" || ((type == "let" || type == "ERROR") && has_error(tree));
}

// The grammar's tree of `source`, through the rewrites of `GrammarInput`:
// when the first parse read a `let` followed by a line break and a binding
// as an identifier, the text is parsed once more with those line breaks
// blanked, and that parse is kept when it has no error.
std::unique_ptr<TSTree, TreeDeleter> parse_for_module_code(const LanguageTables& tables, std::string_view source) {
  GrammarInput input(source);
  auto tree = parse_tree(tables, input.text());
  if (!tree) {
    return tree;
  }
  bool blanked = false;
  for (const LetLineBreak& gap : let_line_break_gaps(input.text())) {
    if (read_as_let_word(tree.get(), gap.let_start)) {
      input.blank(gap.let_start + 3, gap.gap_end);
      blanked = true;
    }
  }
  if (blanked) {
    if (auto declared = parse_tree(tables, input.text()); !has_error(declared.get())) {
      return declared;
    }
  }
  return tree;
}

}  // namespace

std::optional<SyntaxTree> parse_javascript(std::string_view source) {
  const LanguageTables& tables = language_tables();
  const auto tree = parse_for_module_code(tables, source);
  if (has_error(tree.get())) {
    return std::nullopt;
  }
  return SyntaxTree(source, copy_tree(tables, ts_tree_root_node(tree.get()), source.size()));
}

bool grammar_accepts(std::string_view source) {
  return !has_error(parse_for_module_code(language_tables(), source).get());
}

}  // namespace zarvo::template_parser::browser
