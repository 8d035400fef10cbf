// Parsing with tree-sitter and copying the tree (see the header).
//
// Kinds come from a table indexed by the grammar's symbol id, built from
// `ts_language_symbol_name`; fields from a table indexed by field id. The
// copy is one pre-order walk over the runtime's subtrees
// (tree_sitter_walk.h): each node is appended, linked as the next sibling
// of the previous child of its parent (or as the parent's first child), and
// the walk descends unless the node was left out (comments). The repairs
// read the grammar's tree in place with a cursor.
#include "template_parser/browser/tree_sitter_adapter.hpp"

#include <tree_sitter/api.h>

#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/internal_failure.hpp"
#include "template_parser/browser/grammar_input.hpp"
#include "template_parser/browser/tree_sitter_walk.h"

extern "C" const TSLanguage* tree_sitter_javascript(void);

namespace zarvo::template_parser::browser {

namespace {

constexpr uint32_t kGrammarAbi = 14;

// The symbol of ERROR nodes, the same in every grammar.
constexpr TSSymbol kErrorSymbol = static_cast<TSSymbol>(-1);

// What a symbol turns into: a node kind, or left out of the copy.
struct SymbolEntry {
  NodeKind kind = NodeKind::Other;
  bool skip = false;
};

// What the repairs of a parse look for (see `parse_for_module_code`).
enum SymbolRole : uint8_t {
  kComment = 1,
  kAsyncKeyword = 2,
  kClassBody = 4,
  kFieldDefinition = 8,
  kPropertyName = 16,
  kMethodDefinition = 32,
};

struct LanguageTables {
  const TSLanguage* language = nullptr;
  std::vector<SymbolEntry> symbols;
  std::vector<uint8_t> roles;
  std::vector<Field> fields;

  bool has_role(TSSymbol symbol, uint8_t role) const { return symbol < roles.size() && (roles[symbol] & role) != 0; }
};

uint8_t symbol_role(std::string_view name, TSSymbolType type) {
  if (type == TSSymbolTypeAnonymous) {
    return name == "async" ? kAsyncKeyword : 0;
  }
  if (type != TSSymbolTypeRegular) {
    return 0;
  }
  if (name == "comment") {
    return kComment;
  }
  if (name == "class_body") {
    return kClassBody;
  }
  if (name == "field_definition") {
    return kFieldDefinition;
  }
  if (name == "method_definition") {
    return kMethodDefinition;
  }
  const bool property_name = name == "property_identifier" || name == "private_property_identifier" ||
                             name == "string" || name == "number" || name == "computed_property_name";
  return property_name ? kPropertyName : 0;
}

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
    built.roles.resize(symbol_count);
    for (uint32_t symbol = 0; symbol < symbol_count; ++symbol) {
      const char* raw_name = ts_language_symbol_name(built.language, static_cast<TSSymbol>(symbol));
      const std::string_view name = raw_name == nullptr ? std::string_view() : std::string_view(raw_name);
      SymbolEntry& entry = built.symbols[symbol];
      const TSSymbolType type = ts_language_symbol_type(built.language, static_cast<TSSymbol>(symbol));
      built.roles[symbol] = symbol_role(name, type);
      if (type != TSSymbolTypeRegular) {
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

// The copy, from the walk over the runtime's subtrees (see
// tree_sitter_walk.h): each node is linked as the next sibling of the last
// copied child of its nearest copied ancestor, found by its depth. Every
// visible node but the comments is copied, so the tree's count of its
// visible nodes sizes the array once (a doubling array would hold up to
// twice what it needs at its peak, beside the grammar's own tree).
struct WalkedCopy {
  const LanguageTables& tables;
  std::vector<Node> nodes;
  std::vector<uint32_t> open;        // the copied ancestors, by depth
  std::vector<uint32_t> last_child;  // per open ancestor, its last copied child

  static bool visit(void* context, const ZarvoVisibleNode* visible) {
    auto& self = *static_cast<WalkedCopy*>(context);
    SymbolEntry entry =
        visible->symbol < self.tables.symbols.size() ? self.tables.symbols[visible->symbol] : SymbolEntry{};
    if (!visible->named) {
      entry = SymbolEntry{NodeKind::Token, false};
    }
    if (entry.skip) {
      return false;
    }
    self.open.resize(visible->depth);
    self.last_child.resize(visible->depth);
    Node node;
    node.start = visible->start;
    node.end = visible->end;
    node.kind = entry.kind;
    node.field = visible->field < self.tables.fields.size() ? self.tables.fields[visible->field] : Field::None;
    const auto index = static_cast<uint32_t>(self.nodes.size());
    if (!self.open.empty()) {
      node.parent = self.open.back();
      if (self.last_child.back() == kNoNode) {
        self.nodes[self.open.back()].first_child = index;
      } else {
        self.nodes[self.last_child.back()].next_sibling = index;
      }
      self.last_child.back() = index;
    }
    self.nodes.push_back(node);
    self.open.push_back(index);
    self.last_child.push_back(kNoNode);
    return true;
  }
};

std::vector<Node> copy_tree(const LanguageTables& tables, const TSTree* tree) {
  WalkedCopy copy{tables, {}, {}, {}};
  copy.nodes.reserve(ts_node_descendant_count(ts_tree_root_node(tree)));
  if (!zarvo_walk_visible_nodes(tree, &WalkedCopy::visit, &copy)) {
    throw std::bad_alloc();
  }
  return std::move(copy.nodes);
}

std::unique_ptr<TSTree, TreeDeleter> parse_tree(TSParser* parser, std::string_view source) {
  if (source.size() >= UINT32_MAX) {
    return nullptr;
  }
  ts_parser_reset(parser);
  return std::unique_ptr<TSTree, TreeDeleter>(
      ts_parser_parse_string(parser, nullptr, source.data(), static_cast<uint32_t>(source.size())));
}

using Tree = std::unique_ptr<TSTree, TreeDeleter>;

bool has_error(const TSTree* tree) { return tree == nullptr || ts_node_has_error(ts_tree_root_node(tree)); }

// Visits every node of `tree` in pre-order with its parent's and its
// grandparent's symbols (0 where there is none). Iterative, with a heap
// stack of the open ancestors' symbols.
template <typename Visit>
void walk_tree(const TSTree* tree, Visit visit) {
  CursorGuard guard(ts_tree_root_node(tree));
  TSTreeCursor* cursor = &guard.cursor;
  std::vector<TSSymbol> open;
  for (;;) {
    const TSNode node = ts_tree_cursor_current_node(cursor);
    visit(node, open.empty() ? TSSymbol{0} : open.back(), open.size() < 2 ? TSSymbol{0} : open[open.size() - 2]);
    if (ts_tree_cursor_goto_first_child(cursor)) {
      open.push_back(ts_node_symbol(node));
      continue;
    }
    while (!ts_tree_cursor_goto_next_sibling(cursor)) {
      if (open.empty() || !ts_tree_cursor_goto_parent(cursor)) {
        return;
      }
      open.pop_back();
    }
  }
}

// Parses `candidate` and adopts it and its tree when the parse has no
// error, or when `always` is set.
bool adopt(TSParser* parser, GrammarInput& input, Tree& tree, GrammarInput candidate, bool always) {
  Tree reparsed = parse_tree(parser, candidate.text());
  if (!reparsed || (!always && has_error(reparsed.get()))) {
    return false;
  }
  input = std::move(candidate);
  tree = std::move(reparsed);
  return true;
}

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

// `let`, a line break and a binding: blanks the line breaks after each
// `let` read as an identifier; kept when that parses.
void declare_after_let(TSParser* parser, GrammarInput& input, Tree& tree) {
  const std::vector<LetLineBreak> gaps = let_line_break_gaps(input.text());
  if (gaps.empty()) {
    return;
  }
  GrammarInput candidate = input;
  bool blanked = false;
  for (const LetLineBreak& gap : gaps) {
    if (read_as_let_word(tree.get(), gap.let_start)) {
      candidate.blank(gap.let_start + 3, gap.gap_end);
      blanked = true;
    }
  }
  if (blanked) {
    adopt(parser, input, tree, std::move(candidate), false);
  }
}

// Comments read as white space: after a failed parse, its comments are
// blanked and the text parsed again; after a good parse only when a block
// comment follows `async` (the grammar took `async`, a comment with a line
// break and `function` for an async function; `end_async_fields` wants the
// line break after `async` in plain sight). The new parse stands either
// way, as it reads the same text as ECMAScript does, and the repairs after
// this one start from it.
void read_comments_as_space(const LanguageTables& tables, TSParser* parser, GrammarInput& input, Tree& tree) {
  const std::string_view text = input.text();
  const bool failed = has_error(tree.get());
  if (failed ? text.find('/') == std::string_view::npos : !what_follows_async(text).block_comment) {
    return;
  }
  GrammarInput candidate = input;
  bool blanked = false;
  bool misread = false;
  TSSymbol last_leaf = 0;
  walk_tree(tree.get(), [&](TSNode node, TSSymbol, TSSymbol) {
    const TSSymbol symbol = ts_node_symbol(node);
    if (tables.has_role(symbol, kComment)) {
      const uint32_t start = ts_node_start_byte(node);
      const uint32_t end = ts_node_end_byte(node);
      misread = misread || (tables.has_role(last_leaf, kAsyncKeyword) && text.compare(start, 2, "/*") == 0);
      candidate.blank_keeping_line_breaks(start, end);
      blanked = true;
    } else if (ts_node_child_count(node) == 0) {
      last_leaf = symbol;
    }
  });
  if (blanked && (failed || misread)) {
    adopt(parser, input, tree, std::move(candidate), true);
  }
}

// A class field that the grammar could not end before a line break: a
// field name that the grammar left in an ERROR node of a class body (or of
// a field, after `static`). Ends each such field at the line break after
// it; kept when that parses. The words that may begin a longer member
// (`get`, `set`, `static`, `async`, `accessor`) are left alone: a line break
// after them ends nothing.
void end_fields_at_line_breaks(const LanguageTables& tables, TSParser* parser, GrammarInput& input, Tree& tree) {
  if (!has_error(tree.get())) {
    return;
  }
  GrammarInput candidate = input;
  bool ended = false;
  walk_tree(tree.get(), [&](TSNode node, TSSymbol parent, TSSymbol grandparent) {
    if (parent != kErrorSymbol || !tables.has_role(grandparent, kClassBody | kFieldDefinition) ||
        !tables.has_role(ts_node_symbol(node), kPropertyName)) {
      return;
    }
    const uint32_t end = ts_node_end_byte(node);
    const std::string_view name = input.text().substr(ts_node_start_byte(node), end - ts_node_start_byte(node));
    if (name != "get" && name != "set" && name != "static" && name != "async" && name != "accessor") {
      ended = candidate.end_field_at_line_break(end) || ended;
    }
  });
  if (ended) {
    adopt(parser, input, tree, std::move(candidate), false);
  }
}

// A class field named `async` before a line break and `[` or `*`, which
// the grammar read as the start of an async method: ends the field at the
// line break, and the new parse stands.
void end_async_fields(const LanguageTables& tables, TSParser* parser, GrammarInput& input, Tree& tree) {
  if (has_error(tree.get())) {
    return;
  }
  GrammarInput candidate = input;
  bool ended = false;
  walk_tree(tree.get(), [&](TSNode node, TSSymbol parent, TSSymbol grandparent) {
    if (tables.has_role(ts_node_symbol(node), kAsyncKeyword) && tables.has_role(parent, kMethodDefinition) &&
        tables.has_role(grandparent, kClassBody)) {
      ended = candidate.end_field_at_line_break(ts_node_end_byte(node)) || ended;
    }
  });
  if (ended) {
    adopt(parser, input, tree, std::move(candidate), true);
  }
}

// U+2028 and U+2029 between the tokens of a failed parse read as LF, and
// the new parse stands (the same text for ECMAScript). One inside a token
// (a literal, a comment) is left alone: the smallest node around it is then
// a leaf other than an ERROR.
void line_separators_as_line_feeds(TSParser* parser, GrammarInput& input, Tree& tree) {
  if (!has_error(tree.get())) {
    return;
  }
  const std::string_view text = input.text();
  GrammarInput candidate = input;
  bool rewritten = false;
  const TSNode root = ts_tree_root_node(tree.get());
  for (size_t found = text.find("\xE2\x80"); found != std::string_view::npos; found = text.find("\xE2\x80", found + 1)) {
    if (found + 2 >= text.size() || (text[found + 2] != '\xA8' && text[found + 2] != '\xA9')) {
      continue;
    }
    const auto start = static_cast<uint32_t>(found);
    const TSNode around = ts_node_descendant_for_byte_range(root, start, start + 3);
    if (ts_node_child_count(around) != 0 || ts_node_is_error(around)) {
      candidate.line_feed_for_separator(start);
      rewritten = true;
    }
  }
  if (rewritten) {
    adopt(parser, input, tree, std::move(candidate), true);
  }
}

// The grammar's tree of `source`, read through the rewrites of
// `GrammarInput`, then through the repairs above in turn, each of which
// parses the text again only when its case is present.
Tree parse_for_module_code(const LanguageTables& tables, TSParser* parser, std::string_view source) {
  GrammarInput input(source);
  Tree tree = parse_tree(parser, input.text());
  if (!tree) {
    return tree;
  }
  declare_after_let(parser, input, tree);
  read_comments_as_space(tables, parser, input, tree);
  line_separators_as_line_feeds(parser, input, tree);
  end_fields_at_line_breaks(tables, parser, input, tree);
  if (what_follows_async(input.text()).line_break_then_method) {
    end_async_fields(tables, parser, input, tree);
  }
  return tree;
}

}  // namespace

JavascriptParser::JavascriptParser() : parser_(ts_parser_new()) {
  const LanguageTables& tables = language_tables();
  if (parser_ == nullptr || !ts_parser_set_language(parser_, tables.language)) {
    if (parser_ != nullptr) {
      ts_parser_delete(parser_);
    }
    throw support::InternalFailure("the tree-sitter runtime (ABI " +
                                   std::to_string(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION) + " to " +
                                   std::to_string(TREE_SITTER_LANGUAGE_VERSION) +
                                   ") refused the JavaScript grammar (ABI " +
                                   std::to_string(ts_language_version(tables.language)) + ")");
  }
}

JavascriptParser::~JavascriptParser() { ts_parser_delete(parser_); }

std::optional<SyntaxTree> parse_javascript(JavascriptParser& parser, std::string_view source) {
  const LanguageTables& tables = language_tables();
  const auto tree = parse_for_module_code(tables, parser.get(), source);
  if (has_error(tree.get())) {
    return std::nullopt;
  }
  return SyntaxTree(source, copy_tree(tables, tree.get()));
}

std::optional<SyntaxTree> parse_javascript(std::string_view source) {
  JavascriptParser parser;
  return parse_javascript(parser, source);
}

bool grammar_accepts(JavascriptParser& parser, std::string_view source) {
  return !has_error(parse_for_module_code(language_tables(), parser.get(), source).get());
}

bool grammar_accepts(std::string_view source) {
  JavascriptParser parser;
  return grammar_accepts(parser, source);
}

}  // namespace zarvo::template_parser::browser
