// Component scope writes (see the header). The visitor is one pre-order
// walk of the body that declines to descend into the parameters and bodies
// of nested functions; assignments and calls are looked at on entry, before
// their parts.
#include "template_parser/browser/scope_writes.hpp"

#include <algorithm>

#include "template_parser/browser/key_names.hpp"

namespace zarvo::template_parser::browser {

namespace {

// Collects, for one initializer body, the property writes made on one bound name, as source spans.
// The walk in run() passes each assignment and call it reaches to a visit method; these test the
// target with is_binding() and append to writes_ through record(). An assignment to the bound name
// itself adds no write but lowers cutoff_, which run() applies once the walk has ended. The free
// functions below supply the input: find_scope_binding() picks the name out of the first
// parameter, and collect_scope_writes() takes that binding, finds the body and runs a visitor over
// it.
class ScopeWriteVisitor {
 public:
  // The analysis and the binding are held by reference, so both must outlive the visitor.
  ScopeWriteVisitor(const JavascriptAnalysis& analysis, const ScopeBinding& binding)
      : tree_(analysis.tree), analysis_(analysis), binding_(binding) {}

  // Good for one call per visitor: writes_ is moved out at the end and cutoff_ is not reset.
  std::vector<ScopeWrite> run(uint32_t body) {
    walk_subtree(
        tree_, body,
        [&](uint32_t node) {
          // The root is itself the Body field of the initializer, so without this test the walk
          // would stop at its first node. It also means that the parent looked up below exists.
          if (node != body) {
            const uint32_t parent = tree_.parent(node);
            const Field field = tree_[node].field;
            // Only these fields are skipped. Other children of a nested function, such as a
            // method's computed name, are still walked.
            if (is_function_like(tree_.kind(parent)) &&
                (field == Field::Parameters || field == Field::Parameter || field == Field::Body)) {
              return false;
            }
          }
          if (tree_.kind(node) == NodeKind::AssignmentExpression) {
            visit_assignment(node);
          } else if (tree_.kind(node) == NodeKind::CallExpression) {
            visit_call(node);
          }
          // Descending after a match lets nested writes count too: in `B.a = B.b = 1` both a and b
          // are recorded.
          return true;
        },
        [](uint32_t) {});
    if (cutoff_) {
      // The filter has to wait for the end of the walk, because visit_call() records a whole
      // object literal before the walk enters its values. In `Object.assign(B, {a: (B = q), b:
      // 2})` the keys start at 18 and 30 and are recorded first; the inner assignment then sets
      // the cutoff to 22, so a stays and b is dropped.
      std::erase_if(writes_, [&](const ScopeWrite& write) { return write.key_start >= *cutoff_; });
    }
    return std::move(writes_);
  }

 private:
  // Accepts kNoNode and answers false, so callers can pass the result of child() unchecked. Symbol
  // and name must both match; equal text alone is not enough.
  bool is_binding(uint32_t expression) const {
    const uint32_t inner = tree_.skip_parentheses(expression);
    if (inner == kNoNode || tree_.kind(inner) != NodeKind::Identifier) {
      return false;
    }
    const Reference* reference = analysis_.scopes.reference_at(inner);
    return reference != nullptr && reference->symbol == binding_.symbol && reference->name == binding_.name;
  }

  // The key span is that of the node passed in, so a string key's span includes its quotes, while
  // the name is the text the caller worked out.
  void record(std::string name, uint32_t key, uint32_t value_start, uint32_t value_end) {
    writes_.push_back({std::move(name), tree_[key].start, tree_[key].end, value_start, value_end});
  }

  void visit_assignment(uint32_t node) {
    const uint32_t left = tree_.child(node, Field::Left);
    const uint32_t right = tree_.child(node, Field::Right);
    if (left == kNoNode || right == kNoNode) {
      return;
    }
    // A reassignment is handled before the property forms and records nothing. Taking the smaller
    // start keeps the earliest one when there are several.
    if (is_binding(left)) {
      const uint32_t start = tree_[node].start;
      cutoff_ = cutoff_ ? std::min<uint64_t>(*cutoff_, start) : start;
      return;
    }
    const uint32_t target = tree_.skip_parentheses(left);
    // The object must be the binding directly. For `B.a.b = v` the object is `B.a`, not an
    // identifier, so nothing is recorded. Destructuring targets have no object field and end here
    // as well.
    if (target == kNoNode || !is_binding(tree_.child(target, Field::ObjectField))) {
      return;
    }
    if (tree_.kind(target) == NodeKind::MemberExpression) {
      const uint32_t property = tree_.child(target, Field::Property);
      // The kind test leaves out private names such as `#x`.
      if (property != kNoNode && tree_.kind(property) == NodeKind::PropertyIdentifier) {
        record(std::string(analysis_.names.name(property)), property, tree_[right].start, tree_[right].end);
      }
    } else if (tree_.kind(target) == NodeKind::SubscriptExpression) {
      const uint32_t index = tree_.child(target, Field::Index);
      if (index == kNoNode) {
        return;
      }
      // A computed index such as `B[k]` matches neither branch and yields no write, since its name
      // is not in the source text.
      if (tree_.kind(index) == NodeKind::String) {
        record(string_literal_value(tree_, index), index, tree_[right].start, tree_[right].end);
      } else if (tree_.kind(index) == NodeKind::TemplateString) {
        if (auto text = plain_template_text(tree_, index)) {
          record(std::move(*text), index, tree_[right].start, tree_[right].end);
        }
      }
    }
  }

  // Whether a call's callee is `Object.assign` in one of its spellings.
  bool is_object_assign(uint32_t call) const {
    const uint32_t callee = tree_.skip_parentheses(tree_.child(call, Field::Function));
    if (callee == kNoNode) {
      return false;
    }
    // A callee without an object field, such as a plain `f(...)`, gives kNoNode here, which
    // skip_parentheses() passes through to the test below.
    const uint32_t object = tree_.skip_parentheses(tree_.child(callee, Field::ObjectField));
    if (object == kNoNode || tree_.kind(object) != NodeKind::Identifier ||
        analysis_.names.name(object) != "Object") {
      return false;
    }
    if (tree_.kind(callee) == NodeKind::MemberExpression) {
      const uint32_t property = tree_.child(callee, Field::Property);
      return property != kNoNode && tree_.kind(property) == NodeKind::PropertyIdentifier &&
             analysis_.names.name(property) == "assign";
    }
    if (tree_.kind(callee) == NodeKind::SubscriptExpression) {
      const uint32_t index = tree_.child(callee, Field::Index);
      if (index == kNoNode) {
        return false;
      }
      if (tree_.kind(index) == NodeKind::String) {
        return string_literal_value(tree_, index) == "assign";
      }
      if (tree_.kind(index) == NodeKind::TemplateString) {
        const auto text = plain_template_text(tree_, index);
        return text && *text == "assign";
      }
    }
    return false;
  }

  void visit_call(uint32_t call) {
    const uint32_t arguments = tree_.child(call, Field::ArgumentsField);
    // A tagged template is a call too, but its arguments node is the template string, so the kind
    // is checked before the children are read as arguments.
    if (arguments == kNoNode || tree_.kind(arguments) != NodeKind::Arguments || !is_object_assign(call)) {
      return;
    }
    const uint32_t first = tree_.first_named_child(arguments);
    if (first == kNoNode || tree_.kind(first) == NodeKind::SpreadElement || !is_binding(first)) {
      return;
    }
    // Only the argument right after the target is read, and it must be an object literal; a
    // variable there yields no writes.
    const uint32_t second = tree_.next_named_sibling(first);
    if (second == kNoNode || tree_.kind(second) != NodeKind::Object) {
      return;
    }
    const IdentifierTable& names = analysis_.names;
    // A key with a literal name: the span of a bracketed key is the
    // expression inside the brackets.
    const auto record_keyed = [&](uint32_t key, uint32_t value_start, uint32_t value_end) {
      // A key without a literal name, such as `[k]`, is passed over, and the rest of the literal
      // is still recorded.
      if (auto name = key_literal_name(tree_, names, key)) {
        record(std::move(*name), tree_.kind(key) == NodeKind::ComputedPropertyName ? tree_.first_named_child(key) : key,
               value_start, value_end);
      }
    };
    for (uint32_t property = tree_.first_named_child(second); property != kNoNode;
         property = tree_.next_named_sibling(property)) {
      // For `{a}` one node is both key and value, so the two spans are equal.
      if (tree_.kind(property) == NodeKind::ShorthandPropertyIdentifier) {
        record(std::string(names.name(property)), property, tree_[property].start, tree_[property].end);
        continue;
      }
      const bool method = tree_.kind(property) == NodeKind::MethodDefinition;
      // Spread elements end here: the names they bring in cannot be read from the literal.
      if (!method && tree_.kind(property) != NodeKind::Pair) {
        continue;
      }
      const uint32_t key = tree_.child(property, method ? Field::Name : Field::Key);
      // A method's value is its function: from the parameters to the body's end.
      const uint32_t value = tree_.child(property, method ? Field::Parameters : Field::Value);
      if (key != kNoNode && value != kNoNode) {
        // In `{f(x) {}}` the key spans 1 to 2 and the value 2 to 8, from the opening parenthesis
        // to the method's closing brace.
        record_keyed(key, tree_[value].start, method ? tree_[property].end : tree_[value].end);
      }
    }
  }

  const SyntaxTree& tree_;
  const JavascriptAnalysis& analysis_;
  const ScopeBinding& binding_;
  std::vector<ScopeWrite> writes_;
  // Start offset of the earliest assignment to the binding, or empty when there is none and all
  // writes are kept.
  std::optional<uint64_t> cutoff_;
};

}  // namespace

uint32_t function_parameters(const SyntaxTree& tree, uint32_t function) {
  const uint32_t parameters = tree.child(function, Field::Parameters);
  return parameters != kNoNode ? parameters : tree.child(function, Field::Parameter);
}

uint32_t first_parameter_pattern(const SyntaxTree& tree, uint32_t function) {
  const uint32_t parameters = function_parameters(tree, function);
  // An arrow's bare parameter, as in `s => s.x`, is not a FormalParameters node and can hold no
  // object pattern.
  if (parameters == kNoNode || tree.kind(parameters) != NodeKind::FormalParameters) {
    return kNoNode;
  }
  uint32_t first = tree.first_named_child(parameters);
  // Unwraps a default for the whole parameter, as in `({ scope } = {}) => ...`.
  if (first != kNoNode && tree.kind(first) == NodeKind::AssignmentPattern) {
    first = tree.child(first, Field::Left);
  }
  return first != kNoNode && tree.kind(first) == NodeKind::ObjectPattern ? first : kNoNode;
}

uint32_t pattern_property_key(const SyntaxTree& tree, uint32_t property) {
  switch (tree.kind(property)) {
    case NodeKind::ShorthandPropertyIdentifierPattern:
      return property;
    case NodeKind::ObjectAssignmentPattern: {
      const uint32_t left = tree.child(property, Field::Left);
      // The left side of a default may be something other than a shorthand name, hence the kind
      // check.
      return left != kNoNode && tree.kind(left) == NodeKind::ShorthandPropertyIdentifierPattern ? left : kNoNode;
    }
    case NodeKind::PairPattern:
      return tree.child(property, Field::Key);
    default:
      return kNoNode;
  }
}

uint32_t pattern_property_local(const SyntaxTree& tree, uint32_t property) {
  uint32_t value = kNoNode;
  switch (tree.kind(property)) {
    case NodeKind::ShorthandPropertyIdentifierPattern:
    case NodeKind::ObjectAssignmentPattern:
      // In a shorthand, with or without a default, the same node is key and local name.
      return pattern_property_key(tree, property);
    case NodeKind::PairPattern:
      value = tree.child(property, Field::Value);
      break;
    default:
      return kNoNode;
  }
  // Strips the default in `{ scope: s = {} }` to reach s. A nested pattern, as in `{ scope: { a }
  // }`, is no plain name and gives kNoNode.
  while (value != kNoNode && tree.kind(value) == NodeKind::AssignmentPattern) {
    value = tree.child(value, Field::Left);
  }
  return value != kNoNode && tree.kind(value) == NodeKind::Identifier ? value : kNoNode;
}

std::optional<ScopeBinding> find_scope_binding(const JavascriptAnalysis& analysis, uint32_t function) {
  const SyntaxTree& tree = analysis.tree;
  const uint32_t pattern = first_parameter_pattern(tree, function);
  if (pattern == kNoNode) {
    return std::nullopt;
  }
  for (uint32_t property = tree.first_named_child(pattern); property != kNoNode;
       property = tree.next_named_sibling(property)) {
    const uint32_t key = pattern_property_key(tree, property);
    const uint32_t local = pattern_property_local(tree, property);
    // Rest elements have no key, and nested patterns no local name; the search goes on past both.
    if (key == kNoNode || local == kNoNode) {
      continue;
    }
    const auto name = key_literal_name(tree, analysis.names, key);
    if (name && *name == "scope") {
      // The first match wins. The name is a view and does not keep its text alive.
      return ScopeBinding{analysis.names.name(local), analysis.scopes.symbol_of_binding(local)};
    }
  }
  return std::nullopt;
}

std::vector<ScopeWrite> collect_scope_writes(const JavascriptAnalysis& analysis, uint32_t function,
                                             const ScopeBinding& binding) {
  const uint32_t body = analysis.tree.child(function, Field::Body);
  if (body == kNoNode) {
    return {};
  }
  // The body may be a bare expression, as in `({ scope }) => scope.x = 1`; the walk visits its
  // root too, so that write is found.
  return ScopeWriteVisitor(analysis, binding).run(body);
}

}  // namespace zarvo::template_parser::browser
