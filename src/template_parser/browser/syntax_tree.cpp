// Queries over the flat JavaScript syntax tree: fields, named children,
// tokens and parentheses. Each walks one node's child list or one chain of
// parentheses.
#include "template_parser/browser/syntax_tree.hpp"

namespace zarvo::template_parser::browser {

// Answers structural questions about the tree by following first_child, next_sibling and parent
// links, and classifies node kinds. Lookups are linear in the number of children, return the first
// match and give kNoNode when there is none. Steps along the links are added to the tally through
// count().
uint32_t SyntaxTree::child(uint32_t index, Field field) const {
  for (uint32_t child = nodes_[index].first_child; child != kNoNode; child = nodes_[child].next_sibling) {
    count();
    if (nodes_[child].field == field) {
      return child;
    }
  }
  return kNoNode;
}

uint32_t SyntaxTree::first_named_child(uint32_t index) const {
  uint32_t child = nodes_[index].first_child;
  while (child != kNoNode && nodes_[child].kind == NodeKind::Token) {
    count();
    child = nodes_[child].next_sibling;
  }
  return child;
}

// The index must be a real node, since its link is read before any check.
uint32_t SyntaxTree::next_named_sibling(uint32_t index) const {
  uint32_t sibling = nodes_[index].next_sibling;
  count();
  while (sibling != kNoNode && nodes_[sibling].kind == NodeKind::Token) {
    count();
    sibling = nodes_[sibling].next_sibling;
  }
  return sibling;
}

uint32_t SyntaxTree::token(uint32_t index, std::string_view token_text) const {
  for (uint32_t child = nodes_[index].first_child; child != kNoNode; child = nodes_[child].next_sibling) {
    count();
    if (nodes_[child].kind == NodeKind::Token && text(child) == token_text) {
      return child;
    }
  }
  return kNoNode;
}

std::string_view SyntaxTree::field_token(uint32_t index, Field field) const {
  // The child's kind is not tested, so a named child in this field gives its whole text.
  const uint32_t found = child(index, field);
  return found == kNoNode ? std::string_view() : text(found);
}

uint32_t SyntaxTree::skip_parentheses(uint32_t index) const {
  // Testing for kNoNode first lets callers chain this onto child(). For `((a))` the loop runs
  // twice and ends at a.
  while (index != kNoNode && nodes_[index].kind == NodeKind::ParenthesizedExpression) {
    count();
    index = first_named_child(index);
  }
  return index;
}

uint32_t SyntaxTree::parent_skipping_parentheses(uint32_t index) const {
  // Unlike skip_parentheses(), this needs a real node, as it reads the parent at once. For the
  // program node the result is kNoNode.
  uint32_t parent = nodes_[index].parent;
  while (parent != kNoNode && nodes_[parent].kind == NodeKind::ParenthesizedExpression) {
    count();
    parent = nodes_[parent].parent;
  }
  return parent;
}

// ScopeWriteVisitor stops at the parameters and bodies of the kinds listed here, so adding or
// removing one changes which writes it collects. A class static block is not listed and is walked.
bool is_function_like(NodeKind kind) {
  switch (kind) {
    case NodeKind::FunctionDeclaration:
    case NodeKind::GeneratorFunctionDeclaration:
    case NodeKind::FunctionExpression:
    case NodeKind::GeneratorFunction:
    case NodeKind::ArrowFunction:
    case NodeKind::MethodDefinition:
      return true;
    default:
      return false;
  }
}

bool is_operator_expression(NodeKind kind) {
  switch (kind) {
    case NodeKind::UpdateExpression:
    case NodeKind::UnaryExpression:
    case NodeKind::AwaitExpression:
    case NodeKind::BinaryExpression:
    case NodeKind::TernaryExpression:
    case NodeKind::SequenceExpression:
      return true;
    default:
      return false;
  }
}

uint32_t private_member_name(const SyntaxTree& tree, uint32_t member) {
  const NodeKind kind = tree.kind(member);
  // Other kinds use the same fields: without this guard the member expression `this.#x` would be
  // reported through its property.
  if (kind != NodeKind::MethodDefinition && kind != NodeKind::FieldDefinition) {
    return kNoNode;
  }
  const uint32_t key = tree.child(member, kind == NodeKind::MethodDefinition ? Field::Name : Field::Property);
  return key != kNoNode && tree.kind(key) == NodeKind::PrivatePropertyIdentifier ? key : kNoNode;
}

std::string_view node_kind_name(NodeKind kind) {
  switch (kind) {
    case NodeKind::Token:
      return "token";
    case NodeKind::Other:
      return "other";
    case NodeKind::Jsx:
      return "jsx";
#define ZARVO_JS_KIND_NAME(name, text) \
  case NodeKind::name:                 \
    return text;
      // Expands to one case per entry of the kind list, the same list that builds the enum, so a
      // new entry gets its name here by itself. Token, Other and Jsx are not in that list and need
      // the cases above.
      ZARVO_JS_NODE_KINDS(ZARVO_JS_KIND_NAME)
#undef ZARVO_JS_KIND_NAME
  }
  // Reached only by a value outside the enumerators.
  return "other";
}

}  // namespace zarvo::template_parser::browser
