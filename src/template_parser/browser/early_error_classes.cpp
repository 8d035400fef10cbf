// Member rules of class bodies and object literals, and accessor parameter
// counts, for the static-semantics pass (see early_error_rules.hpp).
//
// A class body's private names are gathered with their staticness and
// accessor kind, sorted by name, and each run of equal names is checked;
// everything else is one look at each member.
#include <algorithm>
#include <string>
#include <vector>

#include "template_parser/browser/early_error_rules.hpp"

namespace zarvo::template_parser::browser {

namespace {

// `Other` covers fields and methods that are not accessors; such a name can share with nothing.
enum class PrivateKind : uint8_t { Other, Getter, Setter };

struct PrivateDeclaration {
  std::string_view name;
  bool is_static;
  PrivateKind kind;
};

// Only a getter and a setter may share a private name, in either order, and both must be static or
// both not. `get #a` with `set #a` passes; `static get #a` with `set #a` does not.
bool duplicates_allowed(const PrivateDeclaration& first, const PrivateDeclaration& second) {
  return first.is_static == second.is_static &&
         ((first.kind == PrivateKind::Getter && second.kind == PrivateKind::Setter) ||
          (first.kind == PrivateKind::Setter && second.kind == PrivateKind::Getter));
}

}  // namespace

// Returns the first error found in member order. Repeated private names are looked for only after
// the loop, so an error of another sort anywhere in the body is reported ahead of them.
std::optional<EarlyError> check_class_members(const SyntaxTree& tree, const IdentifierTable& names,
                                              uint32_t class_body) {
  std::vector<PrivateDeclaration> privates;
  std::string name;
  bool has_constructor = false;
  for (uint32_t member = tree[class_body].first_child; member != kNoNode; member = tree[member].next_sibling) {
    tree.count();
    const NodeKind kind = tree.kind(member);
    if (kind != NodeKind::MethodDefinition && kind != NodeKind::FieldDefinition) {
      continue;
    }
    const bool is_static = tree.has_token(member, "static");
    const uint32_t key = tree.child(member, kind == NodeKind::MethodDefinition ? Field::Name : Field::Property);
    if (key == kNoNode) {
      continue;
    }
    // Private names live apart from ordinary property names: they are gathered for the duplicate
    // check and skip the `constructor` and `prototype` rules below. The comparison is made without
    // the `#`.
    if (tree.kind(key) == NodeKind::PrivatePropertyIdentifier) {
      const std::string_view private_name = names.name(key);
      if (private_name == "constructor") {
        return EarlyError::PrivateNameConstructor;
      }
      PrivateKind private_kind = PrivateKind::Other;
      if (kind == NodeKind::MethodDefinition && tree.has_token(member, "get")) {
        private_kind = PrivateKind::Getter;
      } else if (kind == NodeKind::MethodDefinition && tree.has_token(member, "set")) {
        private_kind = PrivateKind::Setter;
      }
      privates.push_back({private_name, is_static, private_kind});
      continue;
    }
    // A key whose name cannot be told from the source has nothing to compare, so the member is
    // passed over. `name` is one buffer reused for all members and is read only after this call
    // succeeds.
    if (!static_property_name(tree, names, key, name)) {
      continue;
    }
    // A field may not be called `constructor` whether static or not, while `prototype` is refused
    // only on a static one.
    if (kind == NodeKind::FieldDefinition) {
      if (name == "constructor") {
        return EarlyError::FieldNamedConstructor;
      }
      if (is_static && name == "prototype") {
        return EarlyError::StaticPrototype;
      }
      continue;
    }
    // Leaving here lets a static method be called `constructor`, and keeps it from counting as the
    // class's constructor.
    if (is_static) {
      if (name == "prototype") {
        return EarlyError::StaticPrototype;
      }
      continue;
    }
    if (name == "constructor") {
      // This comes before the duplicate test, so an accessor, async or generator `constructor` is
      // reported as special even when a plain one precedes it.
      if (tree.has_token(member, "get") || tree.has_token(member, "set") || tree.has_token(member, "async") ||
          tree.has_token(member, "*")) {
        return EarlyError::SpecialConstructor;
      }
      if (has_constructor) {
        return EarlyError::DuplicateConstructor;
      }
      has_constructor = true;
    }
  }
  tree.count(privates.size());
  std::stable_sort(privates.begin(), privates.end(),
                   [](const PrivateDeclaration& a, const PrivateDeclaration& b) { return a.name < b.name; });
  // Sorting has put equal names side by side, so each pass takes the run [i, j) and jumps to its
  // end. `get #a`, `set #a`, `#b` gives runs of 2 and 1 and passes; a third `#a` makes a run of 3,
  // which is refused whatever its kinds.
  for (size_t i = 0; i < privates.size();) {
    size_t j = i + 1;
    while (j < privates.size() && privates[j].name == privates[i].name) {
      ++j;
    }
    if (j - i > 2 || (j - i == 2 && !duplicates_allowed(privates[i], privates[i + 1]))) {
      return EarlyError::DuplicatePrivateName;
    }
    i = j;
  }
  return std::nullopt;
}

std::optional<EarlyError> check_object_literal(const SyntaxTree& tree, const IdentifierTable& names,
                                               uint32_t object) {
  // Starting as if after a comma makes a leading comma a hole. `{a,}` passes because one comma
  // follows a member, while the second comma in `{a,,b}` is refused. Tokens other than commas
  // leave the state alone.
  bool after_separator = true;
  for (uint32_t child = tree[object].first_child; child != kNoNode; child = tree[child].next_sibling) {
    tree.count();
    if (tree.kind(child) != NodeKind::Token) {
      after_separator = false;
    } else if (tree.text(child) == ",") {
      if (after_separator) {
        return EarlyError::ListHole;
      }
      after_separator = true;
    }
  }
  // The comma check serves every node kind passed in; the `__proto__` rule applies to object
  // literals alone.
  if (tree.kind(object) != NodeKind::Object) {
    return std::nullopt;
  }
  std::string name;
  bool seen_proto = false;
  for (uint32_t member = tree.first_named_child(object); member != kNoNode; member = tree.next_named_sibling(member)) {
    // Only `key: value` members count towards the limit, so a method called `__proto__` may stand
    // beside one such pair.
    if (tree.kind(member) != NodeKind::Pair) {
      continue;
    }
    const uint32_t key = tree.child(member, Field::Key);
    if (key == kNoNode || tree.kind(key) == NodeKind::Number ||
        !static_property_name(tree, names, key, name) || name != "__proto__") {
      continue;
    }
    if (seen_proto) {
      return EarlyError::DuplicateProto;
    }
    seen_proto = true;
  }
  return std::nullopt;
}

std::optional<EarlyError> check_accessor_parameters(const SyntaxTree& tree, uint32_t method) {
  const bool getter = tree.has_token(method, "get");
  const bool setter = tree.has_token(method, "set");
  if (!getter && !setter) {
    return std::nullopt;
  }
  const uint32_t parameters = tree.child(method, Field::Parameters);
  size_t count = 0;
  bool rest = false;
  // A missing parameter list counts as zero parameters, which suits a getter but fails a setter.
  if (parameters != kNoNode) {
    for (uint32_t parameter = tree.first_named_child(parameters); parameter != kNoNode;
         parameter = tree.next_named_sibling(parameter)) {
      ++count;
      rest = rest || tree.kind(parameter) == NodeKind::RestPattern;
    }
  }
  // The count alone is not enough for a setter: `set a(...b)` has one parameter, yet it is refused
  // because that one is a rest parameter.
  if ((getter && count != 0) || (setter && (count != 1 || rest))) {
    return EarlyError::AccessorParameterCount;
  }
  return std::nullopt;
}

}  // namespace zarvo::template_parser::browser
