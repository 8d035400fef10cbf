// Targets, chains, line breaks and literals for the static-semantics pass
// (see early_error_rules.hpp).
//
// Pattern checks keep a work list of (node, patterns allowed) pairs, so a
// pattern nested to any depth costs one visit per node.
#include <vector>

#include "template_parser/browser/early_error_rules.hpp"
#include "template_parser/browser/identifier_names.hpp"
#include "template_parser/browser/literal_values.hpp"

namespace zarvo::template_parser::browser {

namespace {

// Judges one construct at a time on a finished syntax tree: whether a node may be assigned to or
// declared, and whether a chain, a gap between two nodes or a literal keeps its own rules. The
// functions keep no state between calls; those that return an error stop at the first one they
// meet. Both target checks rely on the name test below and on rest_is_last, and the assignment
// check also asks chain_has_optional. The pass in early_errors.cpp decides which of them a node
// needs.
bool is_eval_or_arguments(std::string_view name) { return name == "eval" || name == "arguments"; }

}  // namespace

// Looks at the raw siblings, tokens included, because a trailing comma is no named node. In
// `[...a]` only `]` follows, which passes; in `[...a,]` the comma fails, and in `[...a, b]` the
// comma fails before `b` is reached.
bool rest_is_last(const SyntaxTree& tree, uint32_t rest) {
  for (uint32_t next = tree[rest].next_sibling; next != kNoNode; next = tree[next].next_sibling) {
    tree.count();
    if (tree.kind(next) != NodeKind::Token || tree.text(next) == ",") {
      return false;
    }
  }
  return true;
}

// Walks from the outermost link inwards. For `a?.b.c` the outer member has no optional link, but
// its object `a?.b` has one, so the result is true. For `(a?.b).c` the walk meets the parentheses,
// which are no chain link, and returns false.
bool chain_has_optional(const SyntaxTree& tree, uint32_t node) {
  while (node != kNoNode) {
    tree.count();
    const NodeKind kind = tree.kind(node);
    if (kind != NodeKind::MemberExpression && kind != NodeKind::SubscriptExpression &&
        kind != NodeKind::CallExpression) {
      return false;
    }
    if (tree.child(node, Field::OptionalChainField) != kNoNode) {
      return true;
    }
    node = tree.child(node, kind == NodeKind::CallExpression ? Field::Function : Field::ObjectField);
  }
  return false;
}

std::optional<EarlyError> check_binding_name(const SyntaxTree& tree, const IdentifierTable& names, uint32_t name) {
  const NodeKind kind = tree.kind(name);
  if (kind != NodeKind::Identifier && kind != NodeKind::ShorthandPropertyIdentifierPattern) {
    return EarlyError::InvalidBindingPattern;
  }
  if (is_eval_or_arguments(names.name(name))) {
    return EarlyError::EvalOrArgumentsBinding;
  }
  return std::nullopt;
}

// The work list is last in, first out, so the last element of a pattern is judged first. With two
// faults, as in `[eval, a.b]`, the error reported is the one for `a.b`.
std::optional<EarlyError> check_binding_target(const SyntaxTree& tree, const IdentifierTable& names,
                                               uint32_t target) {
  std::vector<uint32_t> work{target};
  while (!work.empty()) {
    tree.count();
    const uint32_t node = work.back();
    work.pop_back();
    // A missing child field arrives here as kNoNode, so the cases below can push what the tree
    // returns without testing it first.
    if (node == kNoNode) {
      return EarlyError::InvalidBindingPattern;
    }
    switch (tree.kind(node)) {
      case NodeKind::Identifier:
      case NodeKind::ShorthandPropertyIdentifierPattern:
        if (auto error = check_binding_name(tree, names, node)) {
          return error;
        }
        break;
      case NodeKind::AssignmentPattern:
      case NodeKind::ObjectAssignmentPattern:
        // Only the left side is a target. The default value is an ordinary expression, which the
        // main walk visits by itself.
        work.push_back(tree.child(node, Field::Left));
        break;
      case NodeKind::PairPattern:
        work.push_back(tree.child(node, Field::Value));
        break;
      case NodeKind::RestPattern: {
        if (!rest_is_last(tree, node)) {
          return EarlyError::RestNotLast;
        }
        // An object rest may only collect into a plain name, so `{...{a}}` is rejected, while an
        // array or parameter rest may be destructured further, as in `[...[a]]`.
        const uint32_t argument = tree.first_named_child(node);
        const NodeKind parent = tree.kind(tree.parent(node));
        if (argument == kNoNode ||
            (parent == NodeKind::ObjectPattern && tree.kind(argument) != NodeKind::Identifier)) {
          return EarlyError::InvalidBindingPattern;
        }
        work.push_back(argument);
        break;
      }
      case NodeKind::ObjectPattern:
      case NodeKind::ArrayPattern:
        for (uint32_t child = tree.first_named_child(node); child != kNoNode;
             child = tree.next_named_sibling(child)) {
          // An object pattern takes just these four kinds of member. Array elements are not
          // filtered here; they are judged when they come off the work list.
          if (tree.kind(node) == NodeKind::ObjectPattern && tree.kind(child) != NodeKind::PairPattern &&
              tree.kind(child) != NodeKind::ShorthandPropertyIdentifierPattern &&
              tree.kind(child) != NodeKind::ObjectAssignmentPattern && tree.kind(child) != NodeKind::RestPattern) {
            return EarlyError::InvalidBindingPattern;
          }
          work.push_back(child);
        }
        break;
      default:
        return EarlyError::InvalidBindingPattern;
    }
  }
  return std::nullopt;
}

std::optional<EarlyError> check_assignment_target(const SyntaxTree& tree, const IdentifierTable& names,
                                                  uint32_t target, bool allow_pattern) {
  // `patterns` says whether an object or array pattern may stand at this place, `in_pattern`
  // whether a default-value wrapper may. They differ for rest elements and for the inside of a
  // wrapper.
  struct Item {
    uint32_t node;
    bool patterns;
    bool in_pattern;
  };
  std::vector<Item> work{{target, allow_pattern, false}};
  while (!work.empty()) {
    tree.count();
    const Item item = work.back();
    work.pop_back();
    if (item.node == kNoNode) {
      return EarlyError::InvalidAssignmentTarget;
    }
    const NodeKind kind = tree.kind(item.node);
    if (kind == NodeKind::ObjectPattern || kind == NodeKind::ArrayPattern) {
      // Reached by compound assignment and update, which pass `allow_pattern` as false: `[a] += b`
      // fails here, `[a] = b` goes on.
      if (!item.patterns) {
        return EarlyError::InvalidAssignmentTarget;
      }
      for (uint32_t child = tree.first_named_child(item.node); child != kNoNode;
           child = tree.next_named_sibling(child)) {
        switch (tree.kind(child)) {
          case NodeKind::ShorthandPropertyIdentifierPattern:
            if (kind != NodeKind::ObjectPattern) {
              return EarlyError::InvalidAssignmentTarget;
            }
            if (is_eval_or_arguments(names.name(child))) {
              return EarlyError::EvalOrArgumentsBinding;
            }
            break;
          case NodeKind::PairPattern:
            work.push_back({tree.child(child, Field::Value), true, true});
            break;
          case NodeKind::ObjectAssignmentPattern:
            work.push_back({tree.child(child, Field::Left), true, true});
            break;
          case NodeKind::RestPattern:
            if (!rest_is_last(tree, child)) {
              return EarlyError::RestNotLast;
            }
            // An array rest may hold a nested pattern, an object rest may not. Neither may have a
            // default, so `in_pattern` is false and `[...a = 1]` is rejected when the wrapper is
            // popped.
            work.push_back({tree.first_named_child(child), kind == NodeKind::ArrayPattern, false});
            break;
          default:
            if (kind == NodeKind::ObjectPattern) {
              return EarlyError::InvalidAssignmentTarget;
            }
            work.push_back({child, true, true});
            break;
        }
      }
      continue;
    }
    if (kind == NodeKind::AssignmentPattern || kind == NodeKind::ObjectAssignmentPattern) {
      if (!item.in_pattern) {
        return EarlyError::InvalidAssignmentTarget;
      }
      // The left side of a default may be a pattern again, as in `[[a] = b]`, but not a second
      // wrapper directly inside the first, hence the final false.
      work.push_back({tree.child(item.node, Field::Left), true, false});
      continue;
    }
    // Parentheses are looked through only after the pattern cases above, so `(a) = 1` passes,
    // while a pattern in parentheses falls to the default case below and is rejected.
    const uint32_t inner = tree.skip_parentheses(item.node);
    if (inner == kNoNode) {
      return EarlyError::InvalidAssignmentTarget;
    }
    switch (tree.kind(inner)) {
      case NodeKind::Identifier:
      case NodeKind::ShorthandPropertyIdentifierPattern:
        if (is_eval_or_arguments(names.name(inner))) {
          return EarlyError::EvalOrArgumentsBinding;
        }
        break;
      case NodeKind::MemberExpression:
      case NodeKind::SubscriptExpression:
        if (chain_has_optional(tree, inner)) {
          return EarlyError::InvalidAssignmentTarget;
        }
        break;
      default:
        return EarlyError::InvalidAssignmentTarget;
    }
  }
  return std::nullopt;
}

bool has_line_terminator(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n' || byte == '\r') {
      return true;
    }
    // U+2028 and U+2029 are the UTF-8 bytes E2 80 A8 and E2 80 A9. The bound on `i + 2` keeps a
    // sequence cut off at the end of the view from being read past it.
    if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      return true;
    }
  }
  return false;
}

bool line_break_between(const SyntaxTree& tree, uint32_t before, uint32_t after) {
  const uint32_t from = tree[before].end;
  const uint32_t to = tree[after].start;
  // The offsets are unsigned, so the order test must come before the subtraction. Nodes that
  // touch, or come in the other order, count as having no break.
  return to > from && has_line_terminator(tree.source().substr(from, to - from));
}

// Private names pass through here as well, so a caller that must tell `#constructor` from
// `constructor` has to test the key's kind itself, as is_derived_constructor does.
bool static_property_name(const SyntaxTree& tree, const IdentifierTable& names, uint32_t key, std::string& out) {
  switch (tree.kind(key)) {
    case NodeKind::PropertyIdentifier:
    case NodeKind::Identifier:
    case NodeKind::PrivatePropertyIdentifier:
      out.assign(names.name(key));
      return true;
    case NodeKind::String: {
      const std::string_view text = tree.text(key);
      return text.size() >= 2 && cook_string_body(text.substr(1, text.size() - 2), out);
    }
    case NodeKind::Number:
      out = numeric_literal_name(tree.text(key));
      return true;
    default:
      return false;
  }
}

std::optional<EarlyError> check_literal(const SyntaxTree& tree, uint32_t node) {
  const std::string_view source = tree.source();
  std::string scratch;
  switch (tree.kind(node)) {
    case NodeKind::Number:
      if (!is_valid_numeric_literal(tree.text(node))) {
        return EarlyError::InvalidNumericLiteral;
      }
      if (continues_identifier(source, tree[node].end)) {
        return EarlyError::IdentifierAfterNumericLiteral;
      }
      return std::nullopt;
    case NodeKind::String: {
      const std::string_view text = tree.text(node);
      // The length test comes first because `text.size() - 2` would wrap for a shorter text. It
      // also covers the same slice taken again for the line break test below.
      if (text.size() < 2 || !cook_string_body(text.substr(1, text.size() - 2), scratch)) {
        return EarlyError::InvalidStringEscape;
      }
      if (has_unescaped_line_break(text.substr(1, text.size() - 2))) {
        return EarlyError::LineBreakInString;
      }
      return std::nullopt;
    }
    case NodeKind::TemplateString: {
      const uint32_t parent = tree.parent(node);
      if (parent != kNoNode && tree.kind(parent) == NodeKind::CallExpression &&
          tree[node].field == Field::ArgumentsField) {
        return std::nullopt;  // a tagged template may hold any escape
      }
      // The template is checked in the pieces between substitutions. For an eight-byte template
      // with `a`, `${x}` and `b` between its backticks, starting at 0, the pieces are bytes 1 to 2
      // and 6 to 7 (end excluded).
      uint32_t chunk_start = tree[node].start + 1;
      for (uint32_t child = tree[node].first_child; child != kNoNode; child = tree[child].next_sibling) {
        tree.count();
        if (tree.kind(child) == NodeKind::TemplateSubstitution) {
          if (!cook_template_chunk(source.substr(chunk_start, tree[child].start - chunk_start), scratch)) {
            return EarlyError::InvalidTemplateEscape;
          }
          chunk_start = tree[child].end;
        }
      }
      const uint32_t chunk_end = tree[node].end - 1;
      // A node of one byte would give an end before the start; testing that first keeps the
      // unsigned length from wrapping.
      if (chunk_end < chunk_start ||
          !cook_template_chunk(source.substr(chunk_start, chunk_end - chunk_start), scratch)) {
        return EarlyError::InvalidTemplateEscape;
      }
      return std::nullopt;
    }
    case NodeKind::Regex: {
      if (has_line_terminator(tree.text(node))) {
        return EarlyError::LineBreakInRegex;
      }
      const uint32_t flags = tree.child(node, Field::Flags);
      if ((flags != kNoNode && !are_valid_regex_flags(tree.text(flags))) ||
          continues_identifier(source, tree[node].end)) {
        return EarlyError::InvalidRegexFlags;
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace zarvo::template_parser::browser
