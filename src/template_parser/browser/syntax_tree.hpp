// The JavaScript syntax tree that the browser analysis works on: a flat
// array of nodes in source (pre-)order copied once out of the parser's
// tree, each with its byte span, its parent, its first child, its next
// sibling and the field it fills in its parent.
//
// Every pass walks this array through the parent/child/sibling links with
// no recursion and no stack of its own beyond what it chooses to keep, so a
// tree of any depth is safe. Anonymous tokens (keywords, operators,
// punctuation) are kept as `NodeKind::Token` nodes; their text is their
// span. Comments are left out. Names of node kinds and fields are the
// grammar's; the adapter (tree_sitter_adapter.hpp) maps them once.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zarvo::template_parser::browser {

inline constexpr uint32_t kNoNode = UINT32_MAX;

// The grammar's named node kinds that the analysis distinguishes. Anything
// else named is `Other`; JSX and the grammar's HTML-comment nodes have kinds
// of their own only so that they can be refused. The grammar's `undefined`
// node is an `Identifier`: to module code it is a name like any other.
#define ZARVO_JS_NODE_KINDS(X)                                                                     \
  X(Program, "program")                                                                            \
  X(HashBangLine, "hash_bang_line")                                                                \
  X(HtmlComment, "html_comment")                                                                   \
  X(ExpressionStatement, "expression_statement")                                                   \
  X(VariableDeclaration, "variable_declaration")                                                   \
  X(LexicalDeclaration, "lexical_declaration")                                                     \
  X(VariableDeclarator, "variable_declarator")                                                     \
  X(FunctionDeclaration, "function_declaration")                                                   \
  X(GeneratorFunctionDeclaration, "generator_function_declaration")                                \
  X(ClassDeclaration, "class_declaration")                                                         \
  X(StatementBlock, "statement_block")                                                             \
  X(IfStatement, "if_statement")                                                                   \
  X(ElseClause, "else_clause")                                                                     \
  X(SwitchStatement, "switch_statement")                                                           \
  X(SwitchBody, "switch_body")                                                                     \
  X(SwitchCase, "switch_case")                                                                     \
  X(SwitchDefault, "switch_default")                                                               \
  X(ForStatement, "for_statement")                                                                 \
  X(ForInStatement, "for_in_statement")                                                            \
  X(WhileStatement, "while_statement")                                                             \
  X(DoStatement, "do_statement")                                                                   \
  X(TryStatement, "try_statement")                                                                 \
  X(CatchClause, "catch_clause")                                                                   \
  X(FinallyClause, "finally_clause")                                                               \
  X(WithStatement, "with_statement")                                                               \
  X(BreakStatement, "break_statement")                                                             \
  X(ContinueStatement, "continue_statement")                                                       \
  X(ReturnStatement, "return_statement")                                                           \
  X(ThrowStatement, "throw_statement")                                                             \
  X(EmptyStatement, "empty_statement")                                                             \
  X(LabeledStatement, "labeled_statement")                                                         \
  X(DebuggerStatement, "debugger_statement")                                                       \
  X(ImportStatement, "import_statement")                                                           \
  X(ImportClause, "import_clause")                                                                 \
  X(NamedImports, "named_imports")                                                                 \
  X(ImportSpecifier, "import_specifier")                                                           \
  X(NamespaceImport, "namespace_import")                                                           \
  X(ImportAttribute, "import_attribute")                                                           \
  X(ExportStatement, "export_statement")                                                           \
  X(ExportClause, "export_clause")                                                                 \
  X(ExportSpecifier, "export_specifier")                                                           \
  X(NamespaceExport, "namespace_export")                                                           \
  X(Identifier, "identifier")                                                                      \
  X(This, "this")                                                                                  \
  X(Super, "super")                                                                                \
  X(True, "true")                                                                                  \
  X(False, "false")                                                                                \
  X(Null, "null")                                                                                  \
  X(Number, "number")                                                                              \
  X(String, "string")                                                                              \
  X(StringFragment, "string_fragment")                                                             \
  X(EscapeSequence, "escape_sequence")                                                             \
  X(TemplateString, "template_string")                                                             \
  X(TemplateSubstitution, "template_substitution")                                                 \
  X(Regex, "regex")                                                                                \
  X(RegexPattern, "regex_pattern")                                                                 \
  X(RegexFlags, "regex_flags")                                                                     \
  X(Object, "object")                                                                              \
  X(Pair, "pair")                                                                                  \
  X(ShorthandPropertyIdentifier, "shorthand_property_identifier")                                  \
  X(MethodDefinition, "method_definition")                                                         \
  X(SpreadElement, "spread_element")                                                               \
  X(ComputedPropertyName, "computed_property_name")                                                \
  X(PropertyIdentifier, "property_identifier")                                                     \
  X(PrivatePropertyIdentifier, "private_property_identifier")                                      \
  X(Array, "array")                                                                                \
  X(FunctionExpression, "function_expression")                                                     \
  X(GeneratorFunction, "generator_function")                                                       \
  X(ArrowFunction, "arrow_function")                                                               \
  X(Class, "class")                                                                                \
  X(ClassHeritage, "class_heritage")                                                               \
  X(ClassBody, "class_body")                                                                       \
  X(FieldDefinition, "field_definition")                                                           \
  X(ClassStaticBlock, "class_static_block")                                                        \
  X(Decorator, "decorator")                                                                        \
  X(FormalParameters, "formal_parameters")                                                         \
  X(CallExpression, "call_expression")                                                             \
  X(Arguments, "arguments")                                                                        \
  X(NewExpression, "new_expression")                                                               \
  X(MemberExpression, "member_expression")                                                         \
  X(SubscriptExpression, "subscript_expression")                                                   \
  X(OptionalChain, "optional_chain")                                                               \
  X(AssignmentExpression, "assignment_expression")                                                 \
  X(AugmentedAssignmentExpression, "augmented_assignment_expression")                              \
  X(AwaitExpression, "await_expression")                                                           \
  X(UnaryExpression, "unary_expression")                                                           \
  X(BinaryExpression, "binary_expression")                                                         \
  X(UpdateExpression, "update_expression")                                                         \
  X(TernaryExpression, "ternary_expression")                                                       \
  X(SequenceExpression, "sequence_expression")                                                     \
  X(ParenthesizedExpression, "parenthesized_expression")                                           \
  X(YieldExpression, "yield_expression")                                                           \
  X(MetaProperty, "meta_property")                                                                 \
  X(Import, "import")                                                                              \
  X(ObjectPattern, "object_pattern")                                                               \
  X(ArrayPattern, "array_pattern")                                                                 \
  X(PairPattern, "pair_pattern")                                                                   \
  X(AssignmentPattern, "assignment_pattern")                                                       \
  X(ObjectAssignmentPattern, "object_assignment_pattern")                                          \
  X(ShorthandPropertyIdentifierPattern, "shorthand_property_identifier_pattern")                   \
  X(RestPattern, "rest_pattern")                                                                   \
  X(StatementIdentifier, "statement_identifier")

enum class NodeKind : uint8_t {
  Token,  // an anonymous token: keyword, operator or punctuation
  Other,  // a named node that no pass looks at by kind
  Jsx,    // any JSX node
#define ZARVO_JS_KIND_ENUM(name, text) name,
  ZARVO_JS_NODE_KINDS(ZARVO_JS_KIND_ENUM)
#undef ZARVO_JS_KIND_ENUM
};

#define ZARVO_JS_FIELDS(X)                                                                         \
  X(Alias, "alias")                                                                                \
  X(Alternative, "alternative")                                                                    \
  X(Argument, "argument")                                                                          \
  X(ArgumentsField, "arguments")                                                                   \
  X(Body, "body")                                                                                  \
  X(Condition, "condition")                                                                        \
  X(Consequence, "consequence")                                                                    \
  X(Constructor, "constructor")                                                                    \
  X(Declaration, "declaration")                                                                    \
  X(DecoratorField, "decorator")                                                                   \
  X(Finalizer, "finalizer")                                                                        \
  X(Flags, "flags")                                                                                \
  X(Function, "function")                                                                          \
  X(Handler, "handler")                                                                            \
  X(Increment, "increment")                                                                        \
  X(Index, "index")                                                                                \
  X(Initializer, "initializer")                                                                    \
  X(Key, "key")                                                                                    \
  X(Kind, "kind")                                                                                  \
  X(Label, "label")                                                                                \
  X(Left, "left")                                                                                  \
  X(Member, "member")                                                                              \
  X(Name, "name")                                                                                  \
  X(ObjectField, "object")                                                                         \
  X(Operator, "operator")                                                                          \
  X(OptionalChainField, "optional_chain")                                                          \
  X(Parameter, "parameter")                                                                        \
  X(Parameters, "parameters")                                                                      \
  X(Pattern, "pattern")                                                                            \
  X(Property, "property")                                                                          \
  X(Right, "right")                                                                                \
  X(Source, "source")                                                                              \
  X(Value, "value")

enum class Field : uint8_t {
  None,
#define ZARVO_JS_FIELD_ENUM(name, text) name,
  ZARVO_JS_FIELDS(ZARVO_JS_FIELD_ENUM)
#undef ZARVO_JS_FIELD_ENUM
};

struct Node {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t parent = kNoNode;
  uint32_t first_child = kNoNode;
  uint32_t next_sibling = kNoNode;
  NodeKind kind = NodeKind::Other;
  Field field = Field::None;
};

// The tree over one source text. Node 0 is the program.
class SyntaxTree {
 public:
  SyntaxTree(std::string_view source, std::vector<Node> nodes) : source_(source), nodes_(std::move(nodes)) {}

  std::string_view source() const { return source_; }
  size_t size() const { return nodes_.size(); }
  const Node& operator[](uint32_t index) const { return nodes_[index]; }
  NodeKind kind(uint32_t index) const { return nodes_[index].kind; }
  uint32_t parent(uint32_t index) const { return nodes_[index].parent; }
  std::string_view text(uint32_t index) const {
    return source_.substr(nodes_[index].start, nodes_[index].end - nodes_[index].start);
  }

  // The first child that fills `field`, or kNoNode.
  uint32_t child(uint32_t index, Field field) const;
  // The first named child (not a token), or kNoNode.
  uint32_t first_named_child(uint32_t index) const;
  // The next named sibling after `index`, or kNoNode.
  uint32_t next_named_sibling(uint32_t index) const;
  // The first anonymous token child whose text is `text`, or kNoNode.
  uint32_t token(uint32_t index, std::string_view text) const;
  bool has_token(uint32_t index, std::string_view text) const { return token(index, text) != kNoNode; }
  // The text of the child token in `field` (an operator), or "".
  std::string_view field_token(uint32_t index, Field field) const;

  // `index` with every enclosing parenthesized_expression removed from the
  // inside: the expression that the parentheses hold.
  uint32_t skip_parentheses(uint32_t index) const;
  // The nearest ancestor that is not a parenthesized_expression.
  uint32_t parent_skipping_parentheses(uint32_t index) const;

  // The work tally of the passes, for growth tests: while set, every node
  // a pass enters and every step of a walk along children, siblings,
  // ancestors or a scope's names adds to `*steps`. Unset, counting is one
  // test of a null pointer.
  void count_into(uint64_t* steps) { steps_ = steps; }
  void count(uint64_t steps = 1) const {
    if (steps_ != nullptr) *steps_ += steps;
  }

 private:
  std::string_view source_;
  std::vector<Node> nodes_;
  uint64_t* steps_ = nullptr;
};

std::string_view node_kind_name(NodeKind kind);

// Functions, generators, arrows and methods: what has parameters and a body.
bool is_function_like(NodeKind kind);
// Update, unary, await, binary, conditional and sequence expressions: what
// may not stand unparenthesized where a left-hand-side expression is needed.
bool is_operator_expression(NodeKind kind);
// For a class member (method or field), its private name node, or kNoNode.
uint32_t private_member_name(const SyntaxTree& tree, uint32_t member);

// Walks the subtree of `root` in pre-order without recursion: `enter(node)`
// before a node's children (return false to skip them) and `exit(node)`
// after them (also for a node whose children were skipped).
template <class Enter, class Exit>
void walk_subtree(const SyntaxTree& tree, uint32_t root, Enter&& enter, Exit&& exit) {
  uint32_t node = root;
  for (;;) {
    tree.count();
    if (enter(node)) {
      const uint32_t first = tree[node].first_child;
      if (first != kNoNode) {
        node = first;
        continue;
      }
    }
    for (;;) {
      exit(node);
      if (node == root) {
        return;
      }
      const uint32_t sibling = tree[node].next_sibling;
      if (sibling != kNoNode) {
        node = sibling;
        break;
      }
      tree.count();
      node = tree[node].parent;
    }
  }
}

}  // namespace zarvo::template_parser::browser
