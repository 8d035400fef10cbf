// The static-semantics pass (see early_errors.hpp).
//
// One pre-order walk over the tree. The walk keeps what the rules depend
// on: a stack of function contexts (the module, a function, an arrow, a
// method, a class field initializer, a class static block) with what each
// allows (await, yield, return, super, new.target, arguments), pushed when
// the walk enters a function's parameters or body and popped when it leaves
// them, so that computed keys and decorators stay in the outer context; the
// labels of the current context with the loop and switch depths; the
// private names declared by the enclosing class bodies (a count per name);
// and a per-node flag for the `in`-free head of a for statement. Each node
// then runs the checks of its kind, in the order of the table.
#include "template_parser/browser/early_errors.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "template_parser/browser/early_error_rules.hpp"
#include "template_parser/browser/identifier_names.hpp"
#include "template_parser/browser/literal_values.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::template_parser::browser {

// Finds the first early error of a module in one walk over its syntax tree, or reports none.
// find_early_error builds one EarlyErrorPass per tree, and its run() calls enter() and leave()
// around each node until an error is stored. enter() must first set up the context and the `in`
// flag, since the check chosen for the node reads them. leave() takes back the depths, labels,
// private names and contexts that enter() added, so the two must be changed together. Rules about
// a single construct are passed on to the helpers of early_error_rules.hpp.
const EarlyErrorInfo kEarlyErrors[] = {
#define ZARVO_JS_EARLY_ERROR_INFO(name, text) {EarlyError::name, #name, text},
    ZARVO_JS_EARLY_ERRORS(ZARVO_JS_EARLY_ERROR_INFO)
#undef ZARVO_JS_EARLY_ERROR_INFO
};
const size_t kEarlyErrorCount = sizeof(kEarlyErrors) / sizeof(kEarlyErrors[0]);

// Uses the enumerator's value as an index, so the table must keep the order of the enum, without
// gaps.
std::string_view early_error_name(EarlyError error) { return kEarlyErrors[static_cast<size_t>(error)].name; }

namespace {

enum class ContextKind : uint8_t { Module, Function, Arrow, Method, FieldInitializer, StaticBlock };

// What the code at the current place may do. The defaults are those of module level, where none of
// the permissions is granted. Loop and switch depths live here rather than in the pass, so that a
// `break` in a function body cannot see a loop around the function.
struct Context {
  ContextKind kind = ContextKind::Module;
  uint32_t owner = kNoNode;  // the node whose entry pushed this context
  bool is_async = false;
  bool is_generator = false;
  bool in_parameters = false;
  bool super_property = false;
  bool super_call = false;
  bool new_target = false;
  bool arguments_forbidden = false;
  bool return_allowed = false;
  uint32_t loop_depth = 0;
  uint32_t breakable_depth = 0;
};

// One entry for each labeled statement that is open at the moment. The name is a view and does not
// own its characters.
struct Label {
  std::string_view name;
  uint32_t node;           // the labeled statement
  size_t context_depth;    // contexts_.size() when the label was entered
  bool is_loop;            // the statement under the label chain is a loop
};

bool is_loop(NodeKind kind) {
  return kind == NodeKind::ForStatement || kind == NodeKind::ForInStatement || kind == NodeKind::WhileStatement ||
         kind == NodeKind::DoStatement;
}

bool is_binary_operator(const SyntaxTree& tree, uint32_t node, std::string_view op) {
  return node != kNoNode && tree.kind(node) == NodeKind::BinaryExpression && tree.field_token(node, Field::Operator) == op;
}

class EarlyErrorPass {
 public:
  // The first context stands for the module and has no owner node. It stays on the stack for the
  // whole walk, so context() has something to return at any node.
  EarlyErrorPass(const SyntaxTree& tree, const IdentifierTable& names)
      : tree_(tree), names_(names), no_in_(tree.size(), false) {
    contexts_.push_back(Context{});
  }

  // Once an error is stored, enter() is not called again, so the result is the first error in
  // pre-order and later nodes cannot replace it.
  std::optional<EarlyError> run() {
    walk_subtree(
        tree_, 0,
        [&](uint32_t node) {
          if (error_) {
            return false;
          }
          error_ = enter(node);
          return !error_;
        },
        [&](uint32_t node) { leave(node); });
    return error_;
  }

 private:
  // The reference points into a vector, so it must not be held across a push onto contexts_.
  Context& context() { return contexts_.back(); }

  // The context that a function-like node's parameters or body run in.
  Context function_context(uint32_t function, uint32_t owner, bool parameters) const {
    const Context& outer = contexts_.back();
    Context made;
    made.owner = owner;
    made.in_parameters = parameters;
    made.return_allowed = true;
    made.is_async = tree_.has_token(function, "async");
    const NodeKind kind = tree_.kind(function);
    made.is_generator = kind == NodeKind::GeneratorFunctionDeclaration || kind == NodeKind::GeneratorFunction ||
                        (kind == NodeKind::MethodDefinition && tree_.has_token(function, "*"));
    // An arrow has no `super`, `new.target` or `arguments` of its own, so it takes these rights
    // from the context around it. An arrow in a derived constructor may therefore call `super()`,
    // while an ordinary function there may not, as its `super_call` stays false. `await` and
    // `yield` are not inherited.
    if (kind == NodeKind::ArrowFunction) {
      made.kind = ContextKind::Arrow;
      made.super_property = outer.super_property;
      made.super_call = outer.super_call;
      made.new_target = outer.new_target;
      made.arguments_forbidden = outer.arguments_forbidden;
      return made;
    }
    made.new_target = true;
    if (kind == NodeKind::MethodDefinition) {
      made.kind = ContextKind::Method;
      made.super_property = true;
      made.super_call = is_derived_constructor(function);
    } else {
      made.kind = ContextKind::Function;
    }
    return made;
  }

  // Shared by field initializers and static blocks. They may use `super.x` and `new.target`, but
  // not `arguments`; `return` and `await` stay forbidden because those flags keep their defaults.
  Context class_element_context(ContextKind kind, uint32_t owner) const {
    Context made;
    made.kind = kind;
    made.owner = owner;
    made.super_property = true;
    made.new_target = true;
    made.arguments_forbidden = true;
    return made;
  }

  // True for a non-static `constructor` of a class with an `extends` clause, the place where
  // `super()` is allowed. The key is compared by the name it denotes, so `'constructor'() {}`
  // counts as well, while a computed key does not.
  bool is_derived_constructor(uint32_t method) const {
    const uint32_t body = tree_.parent(method);
    if (body == kNoNode || tree_.kind(body) != NodeKind::ClassBody || tree_.has_token(method, "static")) {
      return false;
    }
    const uint32_t key = tree_.child(method, Field::Name);
    std::string name;
    // The kind is tested before the name, so that a private key is never taken for the
    // constructor.
    if (key == kNoNode || tree_.kind(key) == NodeKind::PrivatePropertyIdentifier ||
        !static_property_name(tree_, names_, key, name) || name != "constructor") {
      return false;
    }
    const uint32_t owner = tree_.parent(body);
    for (uint32_t child = tree_[owner].first_child; child != kNoNode; child = tree_[child].next_sibling) {
      tree_.count();
      if (tree_.kind(child) == NodeKind::ClassHeritage) {
        return true;
      }
    }
    return false;
  }

  // Works from the child's field, not from the function node itself. The name, a computed key or a
  // decorator of a function is thus still checked in the outer context. A node pushes at most one
  // context, which is why leave() pops at most one.
  void push_contexts_for(uint32_t node) {
    const uint32_t parent = tree_.parent(node);
    if (parent == kNoNode) {
      return;
    }
    const Field field = tree_[node].field;
    const NodeKind parent_kind = tree_.kind(parent);
    if (is_function_like(parent_kind) &&
        (field == Field::Parameters || field == Field::Parameter || field == Field::Body)) {
      contexts_.push_back(function_context(parent, node, field != Field::Body));
    } else if (parent_kind == NodeKind::FieldDefinition && field == Field::Value) {
      contexts_.push_back(class_element_context(ContextKind::FieldInitializer, node));
    } else if (parent_kind == NodeKind::ClassStaticBlock && field == Field::Body) {
      contexts_.push_back(class_element_context(ContextKind::StaticBlock, node));
    }
  }

  // Hands the flag down from parent to child, starting at the initializer of a `for (;;)`
  // statement. This relies on the pre-order walk: the parent's flag must be final before the child
  // reads it.
  void update_no_in(uint32_t node) {
    const uint32_t parent = tree_.parent(node);
    if (parent == kNoNode) {
      return;
    }
    switch (tree_.kind(node)) {
      // Brackets of any of these kinds make `in` usable again, so the flag keeps its initial false
      // for them and for what they hold. `for (x = a in b;;)` is refused, `for (x = (a in b);;)`
      // is not.
      case NodeKind::ParenthesizedExpression:
      case NodeKind::Array:
      case NodeKind::Object:
      case NodeKind::Arguments:
      case NodeKind::TemplateSubstitution:
      case NodeKind::ComputedPropertyName:
      case NodeKind::StatementBlock:
      case NodeKind::ClassBody:
      case NodeKind::FormalParameters:
        return;
      default:
        break;
    }
    // The index of a subscript lies between brackets too, but is a bare expression node, so it is
    // recognized by its field.
    if (tree_[node].field == Field::Index) {
      return;
    }
    no_in_[node] = no_in_[parent] || (tree_.kind(parent) == NodeKind::ForStatement && tree_[node].field == Field::Initializer);
  }

  std::optional<EarlyError> enter(uint32_t node) {
    // Must run before the checks, because a node can be the very thing that opens a context. In
    // `async () => await x` the await expression is the arrow's body, and check_await has to see
    // the arrow's context, not the one outside.
    push_contexts_for(node);
    update_no_in(node);
    const NodeKind kind = tree_.kind(node);
    if (is_identifier_like(kind)) {
      return check_identifier(node);
    }
    switch (kind) {
      case NodeKind::Jsx:
        return EarlyError::JsxSyntax;
      case NodeKind::HtmlComment:
        return EarlyError::HtmlLikeComment;
      case NodeKind::ImportStatement:
      case NodeKind::ExportStatement:
        if (tree_.kind(tree_.parent(node)) != NodeKind::Program) {
          return EarlyError::ImportExportNotAtTopLevel;
        }
        return std::nullopt;
      case NodeKind::ImportAttribute:
        return EarlyError::ImportAttributes;
      case NodeKind::ImportSpecifier:
      case NodeKind::ImportClause:
      case NodeKind::NamespaceImport:
        return check_import_binding(node);
      case NodeKind::ExportSpecifier:
        return check_export_specifier(node);
      case NodeKind::ReturnStatement:
        return context().return_allowed ? std::nullopt : std::optional(EarlyError::ReturnOutsideFunction);
      case NodeKind::WithStatement:
        return EarlyError::WithStatement;
      case NodeKind::TryStatement:
        return tree_.child(node, Field::Handler) == kNoNode && tree_.child(node, Field::Finalizer) == kNoNode
                   ? std::optional(EarlyError::TryWithoutCatchOrFinally)
                   : std::nullopt;
      case NodeKind::ThrowStatement: {
        const uint32_t keyword = tree_[node].first_child;
        const uint32_t argument = tree_.first_named_child(node);
        // A line break directly after `throw` ends the statement there, so the argument has to
        // start on the keyword's line.
        if (keyword != kNoNode && argument != kNoNode && line_break_between(tree_, keyword, argument)) {
          return EarlyError::LineTerminatorAfterThrow;
        }
        return std::nullopt;
      }
      case NodeKind::UnaryExpression:
        return check_unary(node);
      case NodeKind::AssignmentExpression:
        // The place of the whole assignment is judged before its target, so for `a + b = c`, if
        // the assignment is the right operand, the error names the operand and not the target.
        if (auto error = check_assignment_level(node)) {
          return error;
        }
        return check_assignment_target(tree_, names_, tree_.child(node, Field::Left), true);
      case NodeKind::AugmentedAssignmentExpression:
        if (auto error = check_assignment_level(node)) {
          return error;
        }
        return check_assignment_target(tree_, names_, tree_.child(node, Field::Left), false);
      case NodeKind::UpdateExpression: {
        const uint32_t argument = tree_.child(node, Field::Argument);
        const uint32_t op = tree_.child(node, Field::Operator);
        // Only the postfix form has the operator at or after the end of its argument. A break
        // after a prefix operator, as in `++` followed by `a` on the next line, is allowed.
        if (argument != kNoNode && op != kNoNode && tree_[op].start >= tree_[argument].end &&
            line_break_between(tree_, argument, op)) {
          return EarlyError::LineTerminatorBeforePostfix;
        }
        return check_assignment_target(tree_, names_, argument, false);
      }
      case NodeKind::BinaryExpression:
        return check_binary(node);
      case NodeKind::ArrowFunction:
        return check_arrow(node);
      case NodeKind::ExpressionStatement:
        return check_statement_start(node);
      case NodeKind::YieldExpression:
        if (auto error = check_assignment_level(node)) {
          return error;
        }
        // The keyword is the node's first child, so this looks for a break between `yield` and
        // `*`.
        if (const uint32_t star = tree_.token(node, "*");
            star != kNoNode && line_break_between(tree_, tree_[node].first_child, star)) {
          return EarlyError::LineTerminatorInYieldStar;
        }
        // Inside a generator's parameters the flag is_generator is set as well, so this test must
        // stand before the general one below.
        if (context().is_generator && context().in_parameters) {
          return EarlyError::YieldInParameters;
        }
        return context().is_generator ? std::nullopt : std::optional(EarlyError::YieldOutsideGenerator);
      case NodeKind::AwaitExpression:
        return check_await();
      case NodeKind::ClassHeritage:
        return check_class_heritage(node);
      case NodeKind::LexicalDeclaration:
      case NodeKind::ClassDeclaration:
      case NodeKind::FunctionDeclaration:
      case NodeKind::GeneratorFunctionDeclaration:
        return check_declaration(node);
      case NodeKind::FunctionExpression:
      case NodeKind::GeneratorFunction:
      case NodeKind::Class:
        return check_function(node);
      case NodeKind::MethodDefinition:
        return check_method(node);
      case NodeKind::VariableDeclarator:
        return check_declarator(node);
      case NodeKind::FormalParameters:
        return check_parameters(node);
      case NodeKind::CatchClause: {
        const uint32_t parameter = tree_.child(node, Field::Parameter);
        return parameter == kNoNode ? std::nullopt : check_binding_target(tree_, names_, parameter);
      }
      case NodeKind::ForInStatement:
        return enter_for_in(node);
      case NodeKind::ForStatement:
      case NodeKind::WhileStatement:
      case NodeKind::DoStatement:
        // Counted on the innermost context, and taken back in leave(). A switch raises only
        // `breakable_depth`, so `continue` inside a switch still needs a loop around it.
        ++context().loop_depth;
        ++context().breakable_depth;
        return std::nullopt;
      case NodeKind::SwitchStatement:
        ++context().breakable_depth;
        return std::nullopt;
      case NodeKind::SwitchBody:
        return check_switch_body(node);
      case NodeKind::LabeledStatement:
        return enter_label(node);
      case NodeKind::BreakStatement:
      case NodeKind::ContinueStatement:
        return check_jump(node);
      case NodeKind::MetaProperty:
        // The node covers both `new.target` and `import.meta`; only the first depends on the
        // context.
        if (tree_.text(node).starts_with("new") && !context().new_target) {
          return EarlyError::NewTargetOutsideFunction;
        }
        return std::nullopt;
      case NodeKind::Super:
        return check_super(node);
      case NodeKind::Import:
        return check_import_call(node);
      case NodeKind::MemberExpression:
      case NodeKind::SubscriptExpression:
        return check_member_base(tree_.child(node, Field::ObjectField));
      case NodeKind::CallExpression:
        if (auto error = check_member_base(tree_.child(node, Field::Function))) {
          return error;
        }
        return check_call(node);
      case NodeKind::NewExpression: {
        const uint32_t callee = tree_.child(node, Field::Constructor);
        if (auto error = check_member_base(callee)) {
          return error;
        }
        // Refuses `new import(x)` in either shape the tree may give it: the import as the
        // constructor itself, or as the function of a call that is the constructor.
        if (callee != kNoNode &&
            (tree_.kind(callee) == NodeKind::Import ||
             (tree_.kind(callee) == NodeKind::CallExpression &&
              tree_.kind(tree_.child(callee, Field::Function)) == NodeKind::Import))) {
          return EarlyError::InvalidImportCall;
        }
        // `new a?.b()` is refused, while `new (a?.b)()` passes because the chain test stops at the
        // parentheses.
        return chain_has_optional(tree_, callee) ? std::optional(EarlyError::OptionalChainNew) : std::nullopt;
      }
      case NodeKind::ClassBody:
        return enter_class_body(node);
      case NodeKind::Object:
      case NodeKind::ObjectPattern:
      case NodeKind::Arguments:
        return check_object_literal(tree_, names_, node);
      case NodeKind::String:
        return check_string(node);
      case NodeKind::Number:
      case NodeKind::TemplateString:
      case NodeKind::Regex:
        return check_literal(tree_, node);
      default:
        return std::nullopt;
    }
  }

  void leave(uint32_t node) {
    if (error_) {
      return;  // the walk only runs out; what was not entered is not left
    }
    switch (tree_.kind(node)) {
      case NodeKind::ForStatement:
      case NodeKind::ForInStatement:
      case NodeKind::WhileStatement:
      case NodeKind::DoStatement:
        --context().loop_depth;
        --context().breakable_depth;
        break;
      case NodeKind::SwitchStatement:
        --context().breakable_depth;
        break;
      case NodeKind::LabeledStatement:
        // Statements nest, so the label being left is the last one entered, both in labels_ and on
        // the stack of its own name. The two have to be popped together.
        label_stacks_[labels_.back().name].pop_back();
        labels_.pop_back();
        break;
      case NodeKind::ClassBody:
        leave_class_body(node);
        break;
      default:
        break;
    }
    // The owner test pairs each pop with its push. The size test protects the module context.
    if (contexts_.size() > 1 && contexts_.back().owner == node) {
      contexts_.pop_back();
    }
  }

  // --- names ---

  std::optional<EarlyError> check_identifier(uint32_t node) {
    const NodeKind kind = tree_.kind(node);
    const std::string_view name = names_.name(node);
    if (kind == NodeKind::PropertyIdentifier) {
      return std::nullopt;
    }
    if (kind == NodeKind::PrivatePropertyIdentifier) {
      return check_private_reference(node);
    }
    // Has to come before the reserved word test: `default` in `import { default as x }` is a name
    // in another module, not a variable here.
    if (kind == NodeKind::Identifier && is_identifier_name_position(node)) {
      return std::nullopt;
    }
    if (is_reserved_in_module(name)) {
      return EarlyError::ReservedWordAsIdentifier;
    }
    // A label may be called `arguments`, since it refers to no variable, so statement identifiers
    // are left out.
    if (name == "arguments" && context().arguments_forbidden && kind != NodeKind::StatementIdentifier) {
      return EarlyError::ArgumentsInClassInitializer;
    }
    return std::nullopt;
  }

  // Import and export names that are any IdentifierName.
  bool is_identifier_name_position(uint32_t node) const {
    const uint32_t parent = tree_.parent(node);
    switch (tree_.kind(parent)) {
      case NodeKind::ImportSpecifier:
        return tree_[node].field == Field::Name && tree_.child(parent, Field::Alias) != kNoNode;
      case NodeKind::ExportSpecifier:
        return tree_[node].field == Field::Alias || export_has_source(parent);
      case NodeKind::NamespaceExport:
        return true;
      default:
        return false;
    }
  }

  // Climbs from the specifier to its export statement, whose source field is set for `export { a }
  // from 'm'`.
  bool export_has_source(uint32_t specifier) const {
    uint32_t statement = specifier;
    while (statement != kNoNode && tree_.kind(statement) != NodeKind::ExportStatement) {
      tree_.count();
      statement = tree_.parent(statement);
    }
    return statement != kNoNode && tree_.child(statement, Field::Source) != kNoNode;
  }

  // Checks the name that becomes a local variable: the alias if there is one, otherwise the
  // imported name. For `import { a as eval }` that is `eval`, which is refused; `import { eval as
  // a }` passes.
  std::optional<EarlyError> check_import_binding(uint32_t node) {
    uint32_t local = kNoNode;
    if (tree_.kind(node) == NodeKind::ImportSpecifier) {
      local = tree_.child(node, Field::Alias);
      if (local == kNoNode) {
        local = tree_.child(node, Field::Name);
      }
      if (local == kNoNode || tree_.kind(local) != NodeKind::Identifier) {
        return EarlyError::InvalidExportLocalName;
      }
    } else {
      local = tree_.first_named_child(node);
      if (local == kNoNode || tree_.kind(local) != NodeKind::Identifier) {
        return std::nullopt;  // an import clause of named imports only
      }
    }
    return check_binding_name(tree_, names_, local);
  }

  // Without a source the exported name must be a local variable, so strings and reserved words are
  // refused: `export { default }` fails, `export { default } from 'm'` does not. As the walk is
  // pre-order, this error comes before the identifier's own.
  std::optional<EarlyError> check_export_specifier(uint32_t node) {
    if (export_has_source(node)) {
      return std::nullopt;
    }
    const uint32_t local = tree_.child(node, Field::Name);
    if (local == kNoNode || tree_.kind(local) != NodeKind::Identifier || is_reserved_in_module(names_.name(local))) {
      return EarlyError::InvalidExportLocalName;
    }
    return std::nullopt;
  }

  // check_literal goes first and also guarantees both quotes, so the slice below is in range and
  // its escapes are valid. The surrogate test applies only to strings used as import or export
  // names.
  std::optional<EarlyError> check_string(uint32_t node) {
    if (auto error = check_literal(tree_, node)) {
      return error;
    }
    const NodeKind parent = tree_.kind(tree_.parent(node));
    if (parent == NodeKind::ImportSpecifier || parent == NodeKind::ExportSpecifier ||
        parent == NodeKind::NamespaceExport) {
      const std::string_view text = tree_.text(node);
      std::string value;
      cook_string_body(text.substr(1, text.size() - 2), value);
      if (has_lone_surrogate(value)) {
        return EarlyError::LoneSurrogateModuleName;
      }
    }
    return std::nullopt;
  }

  // --- expressions ---

  std::optional<EarlyError> check_unary(uint32_t node) {
    if (tree_.field_token(node, Field::Operator) != "delete") {
      return std::nullopt;
    }
    const uint32_t argument = tree_.skip_parentheses(tree_.child(node, Field::Argument));
    if (argument == kNoNode) {
      return std::nullopt;
    }
    const NodeKind kind = tree_.kind(argument);
    if (kind == NodeKind::Identifier) {
      return EarlyError::DeleteIdentifier;
    }
    if (kind == NodeKind::MemberExpression) {
      const uint32_t property = tree_.child(argument, Field::Property);
      if (property != kNoNode && tree_.kind(property) == NodeKind::PrivatePropertyIdentifier) {
        return EarlyError::DeletePrivateName;
      }
    }
    return std::nullopt;
  }

  // Arrow functions, yield and assignments stand only where an
  // AssignmentExpression may.
  std::optional<EarlyError> check_assignment_level(uint32_t node) {
    const uint32_t parent = tree_.parent(node);
    if (parent == kNoNode) {
      return std::nullopt;
    }
    const Field field = tree_[node].field;
    switch (tree_.kind(parent)) {
      case NodeKind::BinaryExpression:
      case NodeKind::UnaryExpression:
      case NodeKind::UpdateExpression:
      case NodeKind::AwaitExpression:
      case NodeKind::ClassHeritage:
        return EarlyError::AssignmentLevelOperand;
      case NodeKind::TernaryExpression:
        return field == Field::Condition ? std::optional(EarlyError::AssignmentLevelOperand) : std::nullopt;
      case NodeKind::MemberExpression:
      case NodeKind::SubscriptExpression:
        return field == Field::ObjectField ? std::optional(EarlyError::AssignmentLevelOperand) : std::nullopt;
      case NodeKind::CallExpression:
        return field == Field::Function ? std::optional(EarlyError::AssignmentLevelOperand) : std::nullopt;
      case NodeKind::NewExpression:
        return field == Field::Constructor ? std::optional(EarlyError::AssignmentLevelOperand) : std::nullopt;
      default:
        return std::nullopt;
    }
  }

  // The object of a member access, the callee of a call or `new` and a
  // template's tag are left-hand-side expressions: never an operator
  // expression without parentheses (`a++.b`, `typeof a--.b`).
  std::optional<EarlyError> check_member_base(uint32_t base) {
    if (base != kNoNode && is_operator_expression(tree_.kind(base))) {
      return EarlyError::OperatorAsMemberBase;
    }
    return std::nullopt;
  }

  // Operands in parentheses have a kind of their own and match none of these tests: `-a ** b` is
  // refused, `(-a) ** b` is not.
  std::optional<EarlyError> check_binary(uint32_t node) {
    const std::string_view op = tree_.field_token(node, Field::Operator);
    const uint32_t left = tree_.child(node, Field::Left);
    const uint32_t right = tree_.child(node, Field::Right);
    if (op == "??") {
      for (const uint32_t operand : {left, right}) {
        if (is_binary_operator(tree_, operand, "||") || is_binary_operator(tree_, operand, "&&")) {
          return EarlyError::NullishMixedWithLogical;
        }
      }
    } else if (op == "||" || op == "&&") {
      if (is_binary_operator(tree_, left, "??") || is_binary_operator(tree_, right, "??")) {
        return EarlyError::NullishMixedWithLogical;
      }
    } else if (op == "**") {
      if (left != kNoNode &&
          (tree_.kind(left) == NodeKind::UnaryExpression || tree_.kind(left) == NodeKind::AwaitExpression)) {
        return EarlyError::UnaryBeforeExponent;
      }
    } else if (op == "in" && no_in_[node]) {
      return EarlyError::InIsForInitializer;
    }
    // A bare private name may be an operand only in `#x in obj`. Whether that name is declared is
    // left to check_private_reference.
    if (left != kNoNode && tree_.kind(left) == NodeKind::PrivatePropertyIdentifier && op != "in") {
      return EarlyError::UndeclaredPrivateName;
    }
    return std::nullopt;
  }

  std::optional<EarlyError> check_arrow(uint32_t node) {
    if (auto error = check_assignment_level(node)) {
      return error;
    }
    if (auto error = check_async_line_break(node)) {
      return error;
    }
    const uint32_t arrow = tree_.token(node, "=>");
    uint32_t head = tree_.child(node, Field::Parameters);
    // A lone parameter without parentheses has a field of its own and no parameter list, so
    // check_parameters never sees it and its name is checked here.
    if (head == kNoNode) {
      head = tree_.child(node, Field::Parameter);
      if (head != kNoNode) {
        if (auto error = check_binding_name(tree_, names_, head)) {
          return error;
        }
      }
    }
    if (head != kNoNode && arrow != kNoNode && line_break_between(tree_, head, arrow)) {
      return EarlyError::LineTerminatorBeforeArrow;
    }
    // A body that starts with `{` is a block, never an object. `x => ({})` passes because
    // leftmost_kind stops at the parentheses.
    if (leftmost_kind(tree_.child(node, Field::Body)) == NodeKind::Object) {
      return EarlyError::ArrowBodyObject;
    }
    return check_use_strict(node);
  }

  // Module level allows `await`, so it is tested first. In parameters it is refused whether or not
  // the function is async. Also used for `for await`, which follows the same rule.
  std::optional<EarlyError> check_await() {
    const Context& current = context();
    if (current.kind == ContextKind::Module) {
      return std::nullopt;
    }
    if (current.in_parameters) {
      return EarlyError::AwaitInParameters;
    }
    return current.is_async ? std::nullopt : std::optional(EarlyError::AwaitOutsideAsync);
  }

  std::optional<EarlyError> check_class_heritage(uint32_t node) {
    const uint32_t expression = tree_.first_named_child(node);
    if (expression != kNoNode && is_operator_expression(tree_.kind(expression))) {
      return EarlyError::ClassHeritageNotLeftHandSide;
    }
    return std::nullopt;
  }

  // `super` has no value of its own: it must be the callee of a call or the object of a member
  // access, and neither may be optional. Which of the two uses is allowed depends on separate
  // flags of the context.
  std::optional<EarlyError> check_super(uint32_t node) {
    const uint32_t parent = tree_.parent(node);
    const Field field = tree_[node].field;
    const NodeKind parent_kind = parent == kNoNode ? NodeKind::Other : tree_.kind(parent);
    if (parent_kind == NodeKind::CallExpression && field == Field::Function) {
      if (tree_.child(parent, Field::OptionalChainField) != kNoNode) {
        return EarlyError::BareSuper;
      }
      return context().super_call ? std::nullopt : std::optional(EarlyError::SuperCallOutsideDerivedConstructor);
    }
    if ((parent_kind == NodeKind::MemberExpression || parent_kind == NodeKind::SubscriptExpression) &&
        field == Field::ObjectField) {
      if (tree_.child(parent, Field::OptionalChainField) != kNoNode) {
        return EarlyError::BareSuper;
      }
      return context().super_property ? std::nullopt : std::optional(EarlyError::SuperPropertyOutsideMethod);
    }
    return EarlyError::BareSuper;
  }

  // The call must have exactly one argument. A comma token directly in the argument list is
  // refused, which covers a second argument as well as a trailing comma; the test after it covers
  // an empty list and a spread.
  std::optional<EarlyError> check_import_call(uint32_t node) {
    const uint32_t parent = tree_.parent(node);
    if (parent == kNoNode || tree_.kind(parent) != NodeKind::CallExpression || tree_[node].field != Field::Function ||
        tree_.child(parent, Field::OptionalChainField) != kNoNode) {
      return EarlyError::InvalidImportCall;
    }
    const uint32_t arguments = tree_.child(parent, Field::ArgumentsField);
    if (arguments == kNoNode || tree_.kind(arguments) != NodeKind::Arguments || tree_.has_token(arguments, ",")) {
      return EarlyError::InvalidImportCall;
    }
    const uint32_t argument = tree_.first_named_child(arguments);
    if (argument == kNoNode || tree_.kind(argument) == NodeKind::SpreadElement) {
      return EarlyError::InvalidImportCall;
    }
    return std::nullopt;
  }

  std::optional<EarlyError> check_call(uint32_t node) {
    const uint32_t arguments = tree_.child(node, Field::ArgumentsField);
    // A tagged template is a call whose arguments node is the template itself. The chain test
    // starts at the call, so an optional link on the call or anywhere below it in the callee is
    // found.
    if (arguments != kNoNode && tree_.kind(arguments) == NodeKind::TemplateString &&
        chain_has_optional(tree_, node)) {
      return EarlyError::OptionalChainTemplate;
    }
    return std::nullopt;
  }

  // An expression statement may not start with `{`, `function`, `async
  // function` or `class` (those start blocks and declarations): follow the
  // leftmost children that start where the statement does.
  std::optional<EarlyError> check_statement_start(uint32_t statement) {
    const NodeKind first = leftmost_kind(tree_.first_named_child(statement));
    if (first == NodeKind::FunctionExpression || first == NodeKind::GeneratorFunction || first == NodeKind::Class ||
        first == NodeKind::Object) {
      return EarlyError::AmbiguousStatementStart;
    }
    return std::nullopt;
  }

  // The kind of the outermost expression that starts where `node` starts,
  // going down through the first children (stopping at parentheses).
  NodeKind leftmost_kind(uint32_t node) const {
    if (node == kNoNode) {
      return NodeKind::Other;
    }
    const uint32_t start = tree_[node].start;
    // Goes on only while the child starts at the same offset. For `function () {}()` it passes
    // from the call to the function expression; for `!function () {}()` it meets the `!` token
    // first and returns Token, which no caller refuses.
    while (node != kNoNode && tree_[node].start == start) {
      tree_.count();
      switch (tree_.kind(node)) {
        case NodeKind::FunctionExpression:
        case NodeKind::GeneratorFunction:
        case NodeKind::Class:
        case NodeKind::Object:
        case NodeKind::ParenthesizedExpression:
        case NodeKind::Token:
          return tree_.kind(node);
        default:
          node = tree_[node].first_child;
      }
    }
    return NodeKind::Other;
  }

  // --- functions and declarations ---

  std::optional<EarlyError> check_async_line_break(uint32_t node) {
    // Without an `async` token there is nothing to check, so callers need not ask whether the
    // function is async.
    const uint32_t async_token = tree_.token(node, "async");
    if (async_token == kNoNode || tree_[async_token].next_sibling == kNoNode) {
      return std::nullopt;
    }
    if (line_break_between(tree_, async_token, tree_[async_token].next_sibling)) {
      return EarlyError::LineTerminatorAfterAsync;
    }
    return std::nullopt;
  }

  // "use strict" in the directive prologue of a body whose parameters are
  // not all plain names.
  std::optional<EarlyError> check_use_strict(uint32_t function) {
    const uint32_t body = tree_.child(function, Field::Body);
    const uint32_t parameters = tree_.child(function, Field::Parameters);
    if (body == kNoNode || tree_.kind(body) != NodeKind::StatementBlock || parameters == kNoNode) {
      return std::nullopt;
    }
    bool simple = true;
    for (uint32_t parameter = tree_.first_named_child(parameters); parameter != kNoNode;
         parameter = tree_.next_named_sibling(parameter)) {
      // A default, a pattern or a rest element has another kind than Identifier, so a single one
      // of them makes the list non-simple.
      simple = simple && tree_.kind(parameter) == NodeKind::Identifier;
    }
    if (simple) {
      return std::nullopt;
    }
    // The prologue is the leading run of statements made of a string alone. The first statement of
    // another kind ends it, so a later "use strict" is an ordinary expression.
    for (uint32_t statement = tree_.first_named_child(body); statement != kNoNode;
         statement = tree_.next_named_sibling(statement)) {
      if (tree_.kind(statement) != NodeKind::ExpressionStatement) {
        break;
      }
      const uint32_t expression = tree_.first_named_child(statement);
      if (expression == kNoNode || tree_.kind(expression) != NodeKind::String) {
        break;
      }
      // Compares the source text with its quotes, not the cooked value, because a string with an
      // escape in it is not this directive even if it denotes the same text.
      const std::string_view text = tree_.text(expression);
      if (text == "\"use strict\"" || text == "'use strict'") {
        return EarlyError::UseStrictWithNonSimpleParameters;
      }
    }
    return std::nullopt;
  }

  std::optional<EarlyError> check_function(uint32_t node) {
    const uint32_t name = tree_.child(node, Field::Name);
    if (name != kNoNode) {
      if (auto error = check_binding_name(tree_, names_, name)) {
        return error;
      }
    }
    if (auto error = check_async_line_break(node)) {
      return error;
    }
    return check_use_strict(node);
  }

  std::optional<EarlyError> check_declaration(uint32_t node) {
    const uint32_t parent = tree_.parent(node);
    // Lists the parents that hold statement lists, plus exports. All else counts as the body of a
    // statement, so `if (a) class B {}` is refused, and so is a function directly under a label.
    switch (tree_.kind(parent)) {
      case NodeKind::Program:
      case NodeKind::StatementBlock:
      case NodeKind::SwitchCase:
      case NodeKind::SwitchDefault:
      case NodeKind::ExportStatement:
        break;
      // `for (let i = 0;;)` may declare in its head, but only there and only with a lexical
      // declaration.
      case NodeKind::ForStatement:
        if (tree_[node].field == Field::Initializer && tree_.kind(node) == NodeKind::LexicalDeclaration) {
          break;
        }
        return EarlyError::DeclarationInStatementPosition;
      default:
        return EarlyError::DeclarationInStatementPosition;
    }
    if (tree_.kind(node) == NodeKind::LexicalDeclaration) {
      return std::nullopt;
    }
    return check_function(node);
  }

  std::optional<EarlyError> check_method(uint32_t node) {
    if (tree_.kind(tree_.parent(node)) == NodeKind::Object && tree_.has_token(node, "static")) {
      return EarlyError::StaticInObjectLiteral;
    }
    if (auto error = check_accessor_parameters(tree_, node)) {
      return error;
    }
    if (auto error = check_async_line_break(node)) {
      return error;
    }
    return check_use_strict(node);
  }

  std::optional<EarlyError> check_declarator(uint32_t node) {
    const uint32_t name = tree_.child(node, Field::Name);
    if (name == kNoNode) {
      return EarlyError::InvalidBindingPattern;
    }
    if (auto error = check_binding_target(tree_, names_, name)) {
      return error;
    }
    // `let a;` is complete, while `const a;` and `let {a};` are not: a constant could never get a
    // value, and a pattern has nothing to take apart.
    if (tree_.child(node, Field::Value) == kNoNode) {
      const uint32_t declaration = tree_.parent(node);
      if (tree_.kind(name) != NodeKind::Identifier || tree_.field_token(declaration, Field::Kind) == "const") {
        return EarlyError::MissingInitializer;
      }
    }
    return std::nullopt;
  }

  std::optional<EarlyError> check_parameters(uint32_t node) {
    // The list is first checked for empty elements, which leave no named node behind and so would
    // go unnoticed by the loop below.
    if (auto error = check_object_literal(tree_, names_, node)) {
      return error;
    }
    for (uint32_t parameter = tree_.first_named_child(node); parameter != kNoNode;
         parameter = tree_.next_named_sibling(parameter)) {
      if (auto error = check_binding_target(tree_, names_, parameter)) {
        return error;
      }
    }
    return std::nullopt;
  }

  // --- statements ---

  std::optional<EarlyError> enter_for_in(uint32_t node) {
    ++context().loop_depth;
    ++context().breakable_depth;
    const uint32_t left = tree_.child(node, Field::Left);
    const std::string_view op = tree_.field_token(node, Field::Operator);
    const bool is_await = tree_.has_token(node, "await");
    if (is_await) {
      if (op != "of") {
        return EarlyError::ForAwaitIn;
      }
      if (auto error = check_await()) {
        return error;
      }
    }
    if (tree_.child(node, Field::Value) != kNoNode) {
      return EarlyError::ForInOfInitializer;
    }
    if (left == kNoNode) {
      return EarlyError::InvalidAssignmentTarget;
    }
    // The kind field marks a head that declares with a keyword, so the left side must be a
    // declared target. Without it the head assigns to something that exists, and member
    // expressions are allowed too.
    if (tree_.child(node, Field::Kind) != kNoNode) {
      return check_binding_target(tree_, names_, left);
    }
    // Compares the source text, so only a plainly written `async` is refused. `for ((async) of x)`
    // passes because its left side is a parenthesized node, and `for await` is exempt.
    if (op == "of" && !is_await && tree_.kind(left) == NodeKind::Identifier && tree_.text(left) == "async") {
      return EarlyError::ForOfAsync;
    }
    return check_assignment_target(tree_, names_, left, true);
  }

  std::optional<EarlyError> check_switch_body(uint32_t node) {
    int defaults = 0;
    for (uint32_t clause = tree_.first_named_child(node); clause != kNoNode; clause = tree_.next_named_sibling(clause)) {
      if (tree_.kind(clause) == NodeKind::SwitchDefault && ++defaults > 1) {
        return EarlyError::DuplicateDefaultClause;
      }
    }
    return std::nullopt;
  }

  // The label of this context named `name`, or nullptr. Labels are found
  // through a stack per name, so a chain of many labels costs no more per
  // label than one.
  const Label* visible_label(std::string_view name) {
    const auto found = label_stacks_.find(name);
    if (found == label_stacks_.end() || found->second.empty()) {
      return nullptr;
    }
    // The last entry of the stack is the innermost label of that name. If it belongs to another
    // context, a function lies between it and this place, so it is not visible. The pointer goes
    // into labels_ and is good only until the next push.
    const Label& label = labels_[found->second.back()];
    return label.context_depth == contexts_.size() ? &label : nullptr;
  }

  std::optional<EarlyError> enter_label(uint32_t node) {
    const uint32_t label = tree_.child(node, Field::Label);
    const std::string_view name = label == kNoNode ? std::string_view() : names_.name(label);
    // Asked before the new label is pushed, as it would otherwise find itself.
    const bool duplicate = visible_label(name) != nullptr;
    label_stacks_[name].push_back(labels_.size());
    labels_.push_back({name, node, contexts_.size(), false});
    if (duplicate) {
      return EarlyError::DuplicateLabel;
    }
    // The last label of a chain (`a: b: for ...`) knows what the chain
    // labels, and tells the labels above it.
    const uint32_t body = tree_.child(node, Field::Body);
    if (body == kNoNode || tree_.kind(body) != NodeKind::LabeledStatement) {
      const bool loop = body != kNoNode && is_loop(tree_.kind(body));
      uint32_t statement = node;
      // For `a: b: for (;;) {}` this runs when `b` is entered: it marks `b`, steps to the parent
      // `a` and marks that too. In `a: { b: for (;;) {} }` the parent of `b` is the block, so the
      // loop stops and `a` stays no loop.
      for (size_t i = labels_.size(); i-- > 0 && labels_[i].node == statement;) {
        tree_.count();
        labels_[i].is_loop = loop;
        statement = tree_.parent(statement);
      }
    }
    return std::nullopt;
  }

  std::optional<EarlyError> check_jump(uint32_t node) {
    const bool is_break = tree_.kind(node) == NodeKind::BreakStatement;
    const uint32_t label = tree_.child(node, Field::Label);
    const Context& current = context();
    if (label == kNoNode) {
      if (is_break) {
        return current.breakable_depth > 0 ? std::nullopt : std::optional(EarlyError::BreakOutsideLoopOrSwitch);
      }
      return current.loop_depth > 0 ? std::nullopt : std::optional(EarlyError::ContinueOutsideLoop);
    }
    // A labeled `break` may leave any visible labeled statement, so it ignores the depths. A
    // labeled `continue` needs the label of a loop, and an unknown label gives it the same error
    // as one that labels something else.
    const Label* target = visible_label(names_.name(label));
    if (target == nullptr) {
      return is_break ? EarlyError::UndefinedBreakLabel : EarlyError::ContinueTargetNotLoop;
    }
    return is_break || target->is_loop ? std::nullopt : std::optional(EarlyError::ContinueTargetNotLoop);
  }

  // --- classes ---

  std::optional<EarlyError> enter_class_body(uint32_t node) {
    // All private names of the body are counted before its members are visited, so a method may
    // use a `#x` that is declared further down.
    for (uint32_t member = tree_[node].first_child; member != kNoNode; member = tree_[member].next_sibling) {
      tree_.count();
      if (const uint32_t key = private_member_name(tree_, member); key != kNoNode) {
        ++private_names_[names_.name(key)];
      }
    }
    return check_class_members(tree_, names_, node);
  }

  // Mirrors the loop in enter_class_body. If an outer and an inner class both declare `#x`, the
  // count is 2 inside the inner one and 1 after it, so the outer class still finds its name; the
  // entry goes when the count reaches 0.
  void leave_class_body(uint32_t node) {
    for (uint32_t member = tree_[node].first_child; member != kNoNode; member = tree_[member].next_sibling) {
      tree_.count();
      if (const uint32_t key = private_member_name(tree_, member); key != kNoNode) {
        auto found = private_names_.find(names_.name(key));
        if (found != private_names_.end() && --found->second == 0) {
          private_names_.erase(found);
        }
      }
    }
  }

  // A private name used (not declared): it must be declared by an enclosing
  // class body.
  std::optional<EarlyError> check_private_reference(uint32_t node) {
    const uint32_t parent = tree_.parent(node);
    const NodeKind parent_kind = tree_.kind(parent);
    const Field field = tree_[node].field;
    const bool declaration = (parent_kind == NodeKind::MethodDefinition && field == Field::Name) ||
                             (parent_kind == NodeKind::FieldDefinition && field == Field::Property);
    if (declaration) {
      return std::nullopt;
    }
    // The two legal uses are `obj.#x` and `#x in obj`. A private name in any other place gets the
    // same error as an undeclared one.
    const bool use = (parent_kind == NodeKind::MemberExpression && field == Field::Property) ||
                     (parent_kind == NodeKind::BinaryExpression && field == Field::Left);
    if (!use || private_names_.find(names_.name(node)) == private_names_.end()) {
      return EarlyError::UndeclaredPrivateName;
    }
    return std::nullopt;
  }

  const SyntaxTree& tree_;
  const IdentifierTable& names_;
  std::vector<Context> contexts_;
  std::vector<Label> labels_;
  // Holds positions in labels_ instead of pointers, since that vector may move its entries when it
  // grows. A stack may be left empty after its labels are closed, which visible_label allows for.
  support::TextViewMap<std::vector<size_t>> label_stacks_;
  support::TextViewMap<uint32_t> private_names_;
  // One flag per node, indexed by node number: true where a bare `in` operator is not allowed.
  std::vector<bool> no_in_;
  std::optional<EarlyError> error_;
};

}  // namespace

// The pass object serves one call only, so no context, label or count carries over from one tree
// to the next. It keeps references to both arguments, which must live until run() returns.
std::optional<EarlyError> find_early_error(const SyntaxTree& tree, const IdentifierTable& names) {
  return EarlyErrorPass(tree, names).run();
}

}  // namespace zarvo::template_parser::browser
