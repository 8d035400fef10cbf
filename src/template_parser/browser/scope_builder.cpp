// The scope analysis (see scope_analysis.hpp): the recording walk, the
// per-scope grouping of declarations, the replay that resolves references,
// and the export checks.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "template_parser/browser/literal_values.hpp"
#include "template_parser/browser/scope_analysis.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::template_parser::browser {

// The builder's own records are its members: a class named in a header
// (ScopeAnalysis befriends it) holds no type of an anonymous namespace.
class ScopeBuilder {
  // Only the kinds that is_var_scope accepts receive `var` declarations. The others are skipped
  // when a `var` hoists. Parameters also marks a function whose body still needs a scope of its
  // own.
  enum class ScopeKind : uint8_t {
    Module, Function, Parameters, FunctionName, Class, Block, FieldInitializer, StaticBlock
  };

  // Parameters, FunctionName, Class and Block are left out, so a `var` inside them lands in the
  // nearest enclosing scope of the listed kinds.
  static bool is_var_scope(ScopeKind kind) {
    return kind == ScopeKind::Module || kind == ScopeKind::Function || kind == ScopeKind::FieldInitializer ||
           kind == ScopeKind::StaticBlock;
  }

  // The kind decides what may share a name in one scope. Var, VarFunction and a single Parameter
  // merge into one symbol, while the other three tolerate no second declaration. CatchName and
  // CatchPattern differ only in whether a `var` may hoist across them.
  enum class DeclarationKind : uint8_t { Var, VarFunction, Parameter, CatchName, CatchPattern, Lexical };

  struct ScopeRecord {
    // The number of scopes open around this one, so the module has 0. Sibling scopes can have
    // equal depths, so comparing depths means something only between scopes that are open at the
    // same time.
    uint32_t depth;
    ScopeKind kind;
    uint32_t parameter_scope = kNoSymbol;  // a body scope's separate parameter scope
  };

  struct Declaration {
    std::string_view name;
    uint32_t scope;
    uint32_t node;
    DeclarationKind kind;
  };

  // Only plain `var`s need an event of their own, because only they can be declared in a scope
  // further out than the one where they are written.
  enum class EventKind : uint8_t { Enter, Exit, Reference, VarDeclared };

  struct Event {
    EventKind kind;
    uint32_t value;  // a scope, a reference or a declaration
  };

  // One node can own several scopes. A named function expression with a default parameter owns its
  // name scope, its parameter scope and its body scope, all closed together when the walk leaves
  // the function.
  struct Opened {
    uint32_t node;  // closed when the walk leaves this node
    uint32_t scope;
  };

 public:
  // The per-node tables get one slot per tree node up front, so a node's index addresses them
  // directly.
  ScopeBuilder(const SyntaxTree& tree, const IdentifierTable& names)
      : tree_(tree), names_(names), binding_(tree.size(), false) {
    analysis_.reference_of_node_.assign(tree.size(), kNoSymbol);
    analysis_.symbol_of_node_.assign(tree.size(), kNoSymbol);
  }

  // The order of the steps matters. Grouping needs the complete list of declarations, the replay
  // needs the symbols per scope that grouping lays out, and the export check searches the sorted
  // symbols. The first failing step decides the error, so a redeclaration is reported before an
  // export problem. The result is moved out, so a builder serves one run.
  std::optional<ScopeAnalysis> run(EarlyError& error) {
    walk_subtree(
        tree_, 0, [&](uint32_t node) { enter(node); return true; }, [&](uint32_t node) { leave(node); });
    if (auto found = group_declarations()) {
      error = *found;
      return std::nullopt;
    }
    if (auto found = replay()) {
      error = *found;
      return std::nullopt;
    }
    if (auto found = check_exports()) {
      error = *found;
      return std::nullopt;
    }
    index_references_by_symbol();
    return std::move(analysis_);
  }

 private:
  // --- the recording walk ---

  uint32_t open_scope(uint32_t node, ScopeKind kind) {
    // Scope numbers follow the order in which the walk opens scopes, so an outer scope has a
    // smaller number than the scopes inside it, and the module is 0. The depth is taken before the
    // push and therefore counts only the enclosing scopes.
    const auto scope = static_cast<uint32_t>(scopes_.size());
    scopes_.push_back({static_cast<uint32_t>(scope_stack_.size()), kind});
    scope_stack_.push_back(scope);
    if (is_var_scope(kind)) {
      var_scopes_.push_back(scope);
    }
    opened_.push_back({node, scope});
    events_.push_back({EventKind::Enter, scope});
    return scope;
  }

  uint32_t current_scope() const { return scope_stack_.back(); }

  // An absent name is ignored, so callers can pass the name child of an anonymous function or
  // class without testing it first.
  void declare(uint32_t name_node, uint32_t scope, DeclarationKind kind) {
    if (name_node == kNoNode) {
      return;
    }
    const auto index = static_cast<uint32_t>(declarations_.size());
    declarations_.push_back({names_.name(name_node), scope, name_node, kind});
    // The event keeps the place where the `var` is written, not the scope it hoists to. The replay
    // needs that place to know which blocks the `var` has to cross.
    if (kind == DeclarationKind::Var) {
      events_.push_back({EventKind::VarDeclared, index});
    }
  }

  // The binding identifiers of a declared target, in any order.
  void bound_names(uint32_t target, std::vector<uint32_t>& out) {
    // An explicit work stack replaces recursion, so deeply nested patterns do not use up the call
    // stack. The last child pushed is handled first: `{a, b: [c]}` gives `c`, then `a`.
    out.clear();
    std::vector<uint32_t>& work = bound_work_;
    work.assign(1, target);
    while (!work.empty()) {
      tree_.count();
      const uint32_t node = work.back();
      work.pop_back();
      if (node == kNoNode) {
        continue;
      }
      switch (tree_.kind(node)) {
        case NodeKind::Identifier:
        case NodeKind::ShorthandPropertyIdentifierPattern:
          out.push_back(node);
          break;
        case NodeKind::ObjectPattern:
        case NodeKind::ArrayPattern:
          for (uint32_t child = tree_.first_named_child(node); child != kNoNode;
               child = tree_.next_named_sibling(child)) {
            work.push_back(child);
          }
          break;
        case NodeKind::PairPattern:
          // Only the value side can bind. The key of `{a: b}` is a property name, and an
          // expression in a computed key is left to the main walk.
          work.push_back(tree_.child(node, Field::Value));
          break;
        case NodeKind::AssignmentPattern:
        case NodeKind::ObjectAssignmentPattern:
          // The right side is a default value, an expression whose names are references and not
          // bindings.
          work.push_back(tree_.child(node, Field::Left));
          break;
        case NodeKind::RestPattern:
          work.push_back(tree_.first_named_child(node));
          break;
        default:
          break;
      }
    }
  }

  void declare_target(uint32_t target, uint32_t scope, DeclarationKind kind) {
    // The shared buffer can be iterated here because declare never calls bound_names, which would
    // clear it.
    bound_names(target, scratch_);
    for (const uint32_t name : scratch_) {
      declare(name, scope, kind);
    }
  }

  // True when parameters and body can share one scope. An empty list counts as simple, while one
  // pattern, default or rest parameter makes the whole list non-simple.
  static bool simple_parameters(const SyntaxTree& tree, uint32_t parameters) {
    if (tree.kind(parameters) != NodeKind::FormalParameters) {
      return true;  // an arrow's single parameter
    }
    for (uint32_t parameter = tree.first_named_child(parameters); parameter != kNoNode;
         parameter = tree.next_named_sibling(parameter)) {
      if (tree.kind(parameter) != NodeKind::Identifier) {
        return false;
      }
    }
    return true;
  }

  // With simple parameters the one scope opened here also serves the body, so `function f(a) { let
  // a; }` collides during grouping. Otherwise this scope holds the parameters alone, and
  // enter_child opens another when the walk reaches the body. All parameters are declared at once,
  // before any default is walked.
  void open_function_parameters(uint32_t function, uint32_t parameters) {
    const bool simple = simple_parameters(tree_, parameters);
    const uint32_t scope = open_scope(function, simple ? ScopeKind::Function : ScopeKind::Parameters);
    if (tree_.kind(parameters) == NodeKind::FormalParameters) {
      for (uint32_t parameter = tree_.first_named_child(parameters); parameter != kNoNode;
           parameter = tree_.next_named_sibling(parameter)) {
        declare_target(parameter, scope, DeclarationKind::Parameter);
      }
    } else {
      declare(parameters, scope, DeclarationKind::Parameter);
    }
  }

  // Scopes that open when the walk enters a particular child of a function,
  // class, field or static block.
  void enter_child(uint32_t node) {
    // The parent is read without a test, because enter handles the root before it calls this.
    const uint32_t parent = tree_.parent(node);
    const NodeKind parent_kind = tree_.kind(parent);
    const Field field = tree_[node].field;
    if (is_function_like(parent_kind)) {
      // The scope is tied to the function and not to the parameter list, so it stays open through
      // the body.
      if (field == Field::Parameters || field == Field::Parameter) {
        open_function_parameters(parent, node);
      } else if (field == Field::Body && scopes_[current_scope()].kind == ScopeKind::Parameters &&
                 !opened_.empty() && opened_.back().node == parent) {
        const uint32_t parameters = current_scope();
        const uint32_t body = open_scope(parent, ScopeKind::Function);
        // The link lets grouping reject `function f(a = 1) { let a; }`, whose two names would
        // otherwise sit in different scopes without a conflict.
        scopes_[body].parameter_scope = parameters;
      }
    } else if ((parent_kind == NodeKind::Class || parent_kind == NodeKind::ClassDeclaration) &&
               (tree_.kind(node) == NodeKind::ClassHeritage || field == Field::Body)) {
      if (opened_.empty() || opened_.back().node != parent) {
        const uint32_t scope = open_scope(parent, ScopeKind::Class);
        declare(tree_.child(parent, Field::Name), scope, DeclarationKind::Lexical);
      }
    } else if (parent_kind == NodeKind::FieldDefinition && field == Field::Value) {
      // The scope belongs to the value node itself and closes with it, so the field's key stays
      // outside. If the value is a named function expression, the same node owns the function's
      // scopes too.
      open_scope(node, ScopeKind::FieldInitializer);
    } else if (parent_kind == NodeKind::ClassStaticBlock && field == Field::Body) {
      open_scope(node, ScopeKind::StaticBlock);
    }
  }

  // Marks the nodes that sit in a declaring position. The flag passes from parent to child, so
  // parents must be visited first. In `const {a: b = c} = d` the pattern, the pair, its value and
  // `b` are marked, while `a`, `c` and `d` are not. In the assignment `[a] = d` nothing is marked,
  // so `a` counts as a reference.
  void update_binding_flag(uint32_t node) {
    const uint32_t parent = tree_.parent(node);
    const NodeKind parent_kind = tree_.kind(parent);
    const Field field = tree_[node].field;
    bool binding = false;
    switch (parent_kind) {
      case NodeKind::VariableDeclarator:
        binding = field == Field::Name;
        break;
      case NodeKind::FormalParameters:
        binding = tree_.kind(node) != NodeKind::Token;
        break;
      case NodeKind::ArrowFunction:
        binding = field == Field::Parameter;
        break;
      case NodeKind::CatchClause:
        binding = field == Field::Parameter;
        break;
      case NodeKind::ForInStatement:
        // Without a keyword, as in `for (x of xs)`, the left side assigns to an existing name and
        // must stay a reference.
        binding = field == Field::Left && tree_.child(parent, Field::Kind) != kNoNode;
        break;
      case NodeKind::ObjectPattern:
      case NodeKind::ArrayPattern:
      case NodeKind::RestPattern:
        binding = binding_[parent];
        break;
      case NodeKind::PairPattern:
        binding = binding_[parent] && field == Field::Value;
        break;
      case NodeKind::AssignmentPattern:
      case NodeKind::ObjectAssignmentPattern:
        binding = binding_[parent] && field == Field::Left;
        break;
      default:
        break;
    }
    binding_[node] = binding;
  }

  // Whether an identifier node names something rather than referring to it.
  bool is_not_a_reference(uint32_t node) const {
    // The flag of this node must already be set, which is why enter calls update_binding_flag
    // before asking.
    if (binding_[node]) {
      return true;
    }
    const uint32_t parent = tree_.parent(node);
    const Field field = tree_[node].field;
    switch (tree_.kind(parent)) {
      case NodeKind::FunctionDeclaration:
      case NodeKind::GeneratorFunctionDeclaration:
      case NodeKind::FunctionExpression:
      case NodeKind::GeneratorFunction:
      case NodeKind::ClassDeclaration:
      case NodeKind::Class:
        return field == Field::Name;
      case NodeKind::ImportClause:
      case NodeKind::NamespaceImport:
      case NodeKind::ImportSpecifier:
      case NodeKind::NamespaceExport:
        return true;
      case NodeKind::ExportSpecifier:
        // In `export { x as y }` only `x` refers to a binding of this module. With a source, as in
        // `export { x } from "m"`, `x` names an export of the other module instead.
        return field != Field::Name || has_export_source(parent);
      default:
        return false;
    }
  }

  bool has_export_source(uint32_t specifier) const {
    uint32_t statement = specifier;
    while (statement != kNoNode && tree_.kind(statement) != NodeKind::ExportStatement) {
      tree_.count();
      statement = tree_.parent(statement);
    }
    return statement != kNoNode && tree_.child(statement, Field::Source) != kNoNode;
  }

  // The symbol stays kNoSymbol until the replay, since a later declaration in an open scope may
  // still be the one meant. The event fixes the reference's place among the scopes.
  void record_reference(uint32_t node) {
    const auto index = static_cast<uint32_t>(analysis_.references_.size());
    analysis_.references_.push_back({node, names_.name(node), kNoSymbol});
    analysis_.reference_of_node_[node] = index;
    events_.push_back({EventKind::Reference, index});
  }

  // Whether a function declaration hoists like a `var` (at the top of a
  // function body or static block) rather than binding lexically.
  bool is_var_scoped_function(uint32_t declaration) const {
    // The block must be the body itself. In `function f() { function g() {} { function h() {} }
    // }`, `g` hoists and may repeat a parameter or `var`, while `h` is lexical in its inner block.
    const uint32_t parent = tree_.parent(declaration);
    if (tree_.kind(parent) != NodeKind::StatementBlock) {
      return false;
    }
    const uint32_t owner = tree_.parent(parent);
    return owner != kNoNode && tree_[parent].field == Field::Body &&
           (is_function_like(tree_.kind(owner)) || tree_.kind(owner) == NodeKind::ClassStaticBlock);
  }

  void enter(uint32_t node) {
    if (node == 0) {
      open_scope(node, ScopeKind::Module);
      return;
    }
    // Scopes tied to this node have to open before the node itself is recorded. In `(a = 1) => a`
    // the body is the identifier itself, and its reference must come after the body scope has been
    // entered.
    enter_child(node);
    update_binding_flag(node);
    switch (tree_.kind(node)) {
      case NodeKind::Identifier:
      case NodeKind::ShorthandPropertyIdentifierPattern:
        if (!is_not_a_reference(node)) {
          record_reference(node);
        }
        break;
      case NodeKind::ShorthandPropertyIdentifier:
        record_reference(node);
        break;
      case NodeKind::FunctionDeclaration:
      case NodeKind::GeneratorFunctionDeclaration:
        // The function's own scopes open only at its parameters, so the current scope here is
        // still the surrounding one, where the name belongs.
        declare(tree_.child(node, Field::Name), current_scope(),
                is_var_scoped_function(node) ? DeclarationKind::VarFunction : DeclarationKind::Lexical);
        break;
      case NodeKind::FunctionExpression:
      case NodeKind::GeneratorFunction:
        if (const uint32_t name = tree_.child(node, Field::Name); name != kNoNode) {
          // The name gets a scope outside the parameters and body, so a parameter or `var` of the
          // same name shadows it without being a redeclaration.
          declare(name, open_scope(node, ScopeKind::FunctionName), DeclarationKind::Lexical);
        }
        break;
      case NodeKind::ClassDeclaration:
        declare(tree_.child(node, Field::Name), current_scope(), DeclarationKind::Lexical);
        break;
      case NodeKind::StatementBlock: {
        const uint32_t owner = tree_.parent(node);
        const NodeKind owner_kind = tree_.kind(owner);
        // The body of a function, static block or catch clause uses the scope its owner provides.
        // A further block scope would hide conflicts such as `catch (e) { let e; }`.
        const bool owned = (is_function_like(owner_kind) && tree_[node].field == Field::Body) ||
                           owner_kind == NodeKind::ClassStaticBlock || owner_kind == NodeKind::CatchClause;
        if (!owned) {
          open_scope(node, ScopeKind::Block);
        }
        break;
      }
      case NodeKind::CatchClause: {
        const uint32_t scope = open_scope(node, ScopeKind::Block);
        const uint32_t parameter = tree_.child(node, Field::Parameter);
        if (parameter != kNoNode) {
          // The two kinds keep `catch (e) { var e; }` legal and `catch ({e}) { var e; }` an error.
          // Both still collide with a lexical declaration in the catch body.
          declare_target(parameter, scope,
                         tree_.kind(parameter) == NodeKind::Identifier ? DeclarationKind::CatchName
                                                                       : DeclarationKind::CatchPattern);
        }
        break;
      }
      case NodeKind::ForStatement: {
        const uint32_t initializer = tree_.child(node, Field::Initializer);
        // A `var` head needs no scope, since its names go to the function-like scope anyway. The
        // loop body, if a block, opens its own scope, so `for (let i = 0;;) { let i; }` is no
        // conflict.
        if (initializer != kNoNode && tree_.kind(initializer) == NodeKind::LexicalDeclaration) {
          open_scope(node, ScopeKind::Block);
        }
        break;
      }
      case NodeKind::ForInStatement: {
        const std::string_view kind = tree_.field_token(node, Field::Kind);
        // The scope covers the whole statement, so in `for (const x of x)` the second `x` resolves
        // to the loop's own binding. A head without a keyword declares nothing.
        if (kind == "let" || kind == "const") {
          declare_target(tree_.child(node, Field::Left), open_scope(node, ScopeKind::Block),
                         DeclarationKind::Lexical);
        } else if (kind == "var") {
          declare_target(tree_.child(node, Field::Left), var_scopes_.back(), DeclarationKind::Var);
        }
        break;
      }
      case NodeKind::SwitchBody:
        // All cases share this scope, so `case 1: let a; case 2: let a;` is a redeclaration. The
        // value being switched on lies outside it.
        open_scope(node, ScopeKind::Block);
        break;
      case NodeKind::VariableDeclarator: {
        const bool is_var = tree_.kind(tree_.parent(node)) == NodeKind::VariableDeclaration;
        // A `var` skips the open blocks and goes to the innermost function-like scope, while `let`
        // and `const` stay in the current scope.
        declare_target(tree_.child(node, Field::Name), is_var ? var_scopes_.back() : current_scope(),
                       is_var ? DeclarationKind::Var : DeclarationKind::Lexical);
        break;
      }
      case NodeKind::ImportClause:
      case NodeKind::NamespaceImport: {
        const uint32_t local = tree_.first_named_child(node);
        // The first child of an import clause is an identifier only for a default import. Named
        // and namespace imports are handled when the walk reaches their own nodes.
        if (local != kNoNode && tree_.kind(local) == NodeKind::Identifier) {
          declare(local, 0, DeclarationKind::Lexical);
        }
        break;
      }
      case NodeKind::ImportSpecifier: {
        const uint32_t alias = tree_.child(node, Field::Alias);
        // The local name is what binds: `import { a as b }` declares `b`, and `import { a }`
        // declares `a`.
        declare(alias != kNoNode ? alias : tree_.child(node, Field::Name), 0, DeclarationKind::Lexical);
        break;
      }
      default:
        break;
    }
  }

  void leave(uint32_t node) {
    // A loop, because the node may own several scopes. They close innermost first, so the Exit
    // events mirror the Enter events, as the replay's stack requires.
    while (!opened_.empty() && opened_.back().node == node) {
      tree_.count();
      const uint32_t scope = opened_.back().scope;
      opened_.pop_back();
      scope_stack_.pop_back();
      if (is_var_scope(scopes_[scope].kind)) {
        var_scopes_.pop_back();
      }
      events_.push_back({EventKind::Exit, scope});
    }
  }

  // --- grouping: redeclarations and symbols ---

  std::optional<EarlyError> group_declarations() {
    // Indices are sorted rather than the declarations themselves, because the VarDeclared events
    // refer to declarations by position.
    std::vector<uint32_t> order(declarations_.size());
    // The sort, the grouping and the checks below: a few passes each.
    tree_.count(4 * order.size());
    for (uint32_t i = 0; i < order.size(); ++i) {
      order[i] = i;
    }
    // Sorting by scope and then name puts equal names side by side and gives the symbols the order
    // that scope_declares and the replay rely on. The index breaks ties, so the earliest
    // declaration leads its group.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      const Declaration& x = declarations_[a];
      const Declaration& y = declarations_[b];
      if (x.scope != y.scope) {
        return x.scope < y.scope;
      }
      if (x.name != y.name) {
        return x.name < y.name;
      }
      return a < b;
    });
    symbol_of_declaration_.assign(declarations_.size(), kNoSymbol);
    for (size_t i = 0; i < order.size();) {
      size_t j = i + 1;
      while (j < order.size() && declarations_[order[j]].scope == declarations_[order[i]].scope &&
             declarations_[order[j]].name == declarations_[order[i]].name) {
        ++j;
      }
      size_t parameters = 0;
      bool exclusive = false;
      for (size_t k = i; k < j; ++k) {
        const DeclarationKind kind = declarations_[order[k]].kind;
        parameters += kind == DeclarationKind::Parameter ? 1 : 0;
        exclusive = exclusive || kind == DeclarationKind::Lexical || kind == DeclarationKind::CatchName ||
                    kind == DeclarationKind::CatchPattern;
      }
      // `var a; var a;` passes and becomes one symbol, as does a parameter repeated by a `var`.
      // `let a; var a;` fails through the exclusive kind, and `(a, a)` fails through the count of
      // parameters.
      if ((exclusive && j - i > 1) || parameters > 1) {
        return EarlyError::Redeclaration;
      }
      const Declaration& first = declarations_[order[i]];
      const auto symbol = static_cast<uint32_t>(symbols_.size());
      // The first declaration is enough to decide the blocking flag, because a group with an
      // exclusive kind has just been shown to hold one declaration.
      symbols_.push_back({first.name, first.scope,
                          first.kind == DeclarationKind::Lexical || first.kind == DeclarationKind::CatchPattern});
      for (size_t k = i; k < j; ++k) {
        symbol_of_declaration_[order[k]] = symbol;
        analysis_.symbol_of_node_[declarations_[order[k]].node] = symbol;
      }
      i = j;
    }
    // A body's lexical names may not repeat its separate parameters' names.
    for (const Declaration& declaration : declarations_) {
      const uint32_t parameters = scopes_[declaration.scope].parameter_scope;
      if (declaration.kind != DeclarationKind::Lexical || parameters == kNoSymbol) {
        continue;
      }
      // Only lexical names are refused. `function f(a = 1) { var a; }` is allowed, and its body
      // gets a separate symbol for `a`.
      if (scope_declares(parameters, declaration.name)) {
        return EarlyError::Redeclaration;
      }
    }
    // Symbols per scope, for the replay (symbols_ is ordered by scope).
    scope_symbol_start_.assign(scopes_.size() + 1, 0);
    for (const SymbolRecord& symbol : symbols_) {
      // Counting one slot further on makes the running sum yield start positions. Scopes with 2, 0
      // and 1 symbols give 0, 2, 2, 3, so the range of the middle scope is empty.
      ++scope_symbol_start_[symbol.scope + 1];
    }
    for (size_t i = 1; i < scope_symbol_start_.size(); ++i) {
      scope_symbol_start_[i] += scope_symbol_start_[i - 1];
    }
    return std::nullopt;
  }

  // A binary search that works only once grouping has filled the symbols, and only while its
  // comparison matches the order of the sort there.
  bool scope_declares(uint32_t scope, std::string_view name) const {
    const auto found = std::lower_bound(symbols_.begin(), symbols_.end(), std::pair(scope, name),
                                        [](const SymbolRecord& symbol, const std::pair<uint32_t, std::string_view>& key) {
                                          return symbol.scope != key.first ? symbol.scope < key.first
                                                                           : symbol.name < key.second;
                                        });
    return found != symbols_.end() && found->scope == scope && found->name == name;
  }

  // --- the replay: resolution and hoisting across blocks ---

  struct Entry {
    uint32_t symbol;
    uint32_t previous;      // the entry this one shadows, or kNoSymbol
    uint32_t max_blocking;  // deepest scope holding a lexical binding of the name, here or below
  };

  std::optional<EarlyError> replay() {
    support::TextViewMap<uint32_t> top;
    std::vector<Entry> entries;
    for (const Event& event : events_) {
      tree_.count();
      switch (event.kind) {
        case EventKind::Enter:
          // A scope's symbols all become visible on entry, so a reference written before its
          // declaration still resolves to it.
          for (uint32_t s = scope_symbol_start_[event.value]; s < scope_symbol_start_[event.value + 1]; ++s) {
            tree_.count();
            const SymbolRecord& symbol = symbols_[s];
            auto [slot, inserted] = top.try_emplace(symbol.name, kNoSymbol);
            const uint32_t previous = slot->second;
            // The value is carried over even by a binding that does not block. In `{ let e; try {}
            // catch (e) { var e; } }` at module level the catch entry keeps the outer block's
            // depth 1, so the `var` is still refused. Zero can stand for none, because no scope
            // lies above the module.
            uint32_t blocking = previous == kNoSymbol ? 0 : entries[previous].max_blocking;
            if (symbol.blocking) {
              blocking = std::max(blocking, scopes_[event.value].depth);
            }
            slot->second = static_cast<uint32_t>(entries.size());
            entries.push_back({s, previous, blocking});
          }
          break;
        case EventKind::Exit:
          // Going backwards matches the order of the pushes, so the last entry belongs to the
          // symbol being removed.
          for (uint32_t s = scope_symbol_start_[event.value + 1]; s-- > scope_symbol_start_[event.value];) {
            tree_.count();
            auto slot = top.find(symbols_[s].name);
            slot->second = entries.back().previous;
            entries.pop_back();
            // A name without a visible binding must leave the map. Otherwise a later reference
            // would find it and use kNoSymbol as an index into the entries.
            if (slot->second == kNoSymbol) {
              top.erase(slot);
            }
          }
          break;
        case EventKind::Reference: {
          Reference& reference = analysis_.references_[event.value];
          const auto slot = top.find(reference.name);
          // A name that is not found, such as a global, keeps kNoSymbol and is no error.
          if (slot != top.end()) {
            reference.symbol = entries[slot->second].symbol;
          }
          break;
        }
        case EventKind::VarDeclared: {
          const Declaration& declaration = declarations_[event.value];
          const auto slot = top.find(declaration.name);
          // The deepest lexical binding of the name is compared with the scope the `var` hoists
          // to. For `{ let a; { var a; } }` at module level this is 1 > 0, an error. For `let a;
          // function f() { var a; }` it is 0 > 1, so the `var` simply shadows.
          if (slot != top.end() && entries[slot->second].max_blocking > scopes_[declaration.scope].depth) {
            return EarlyError::Redeclaration;
          }
          break;
        }
      }
    }
    return std::nullopt;
  }

  // --- exports ---

  void exported_names(uint32_t statement, std::vector<std::string>& out) {
    // A default export contributes only `default`, even if the function or class behind it has a
    // name of its own.
    if (tree_.has_token(statement, "default")) {
      out.emplace_back("default");
      return;
    }
    std::string value;
    // String names are compared by their decoded value, so `"\x61"` and `a` count as the same
    // export.
    const auto module_name = [&](uint32_t node) {
      if (tree_.kind(node) == NodeKind::String) {
        const std::string_view text = tree_.text(node);
        cook_string_body(text.substr(1, text.size() - 2), value);
        out.push_back(value);
      } else {
        out.emplace_back(names_.name(node));
      }
    };
    for (uint32_t child = tree_.first_named_child(statement); child != kNoNode;
         child = tree_.next_named_sibling(child)) {
      switch (tree_.kind(child)) {
        case NodeKind::FunctionDeclaration:
        case NodeKind::GeneratorFunctionDeclaration:
        case NodeKind::ClassDeclaration:
          if (const uint32_t name = tree_.child(child, Field::Name); name != kNoNode) {
            out.emplace_back(names_.name(name));
          }
          break;
        case NodeKind::LexicalDeclaration:
        case NodeKind::VariableDeclaration: {
          std::vector<uint32_t> bound;
          for (uint32_t declarator = tree_.first_named_child(child); declarator != kNoNode;
               declarator = tree_.next_named_sibling(declarator)) {
            bound_names(tree_.child(declarator, Field::Name), bound);
            for (const uint32_t name : bound) {
              out.emplace_back(names_.name(name));
            }
          }
          break;
        }
        case NodeKind::ExportClause:
          for (uint32_t specifier = tree_.first_named_child(child); specifier != kNoNode;
               specifier = tree_.next_named_sibling(specifier)) {
            const uint32_t alias = tree_.child(specifier, Field::Alias);
            // The alias is the name that importers see, so it and not the local name must be
            // unique.
            const uint32_t name = alias != kNoNode ? alias : tree_.child(specifier, Field::Name);
            if (name != kNoNode) {
              module_name(name);
            }
          }
          break;
        case NodeKind::NamespaceExport:
          if (const uint32_t name = tree_.first_named_child(child); name != kNoNode) {
            module_name(name);
          }
          break;
        // A plain `export * from "m"` ends up here and adds no name, so it cannot cause a
        // duplicate in this check.
        default:
          break;
      }
    }
  }

  std::optional<EarlyError> check_exports() {
    std::vector<std::string> exported;
    for (uint32_t statement = tree_.first_named_child(0); statement != kNoNode;
         statement = tree_.next_named_sibling(statement)) {
      if (tree_.kind(statement) != NodeKind::ExportStatement) {
        continue;
      }
      exported_names(statement, exported);
      // Exports from another module take part in the duplicate check, but their names need no
      // declaration here.
      if (tree_.child(statement, Field::Source) != kNoNode) {
        continue;
      }
      for (uint32_t clause = tree_.first_named_child(statement); clause != kNoNode;
           clause = tree_.next_named_sibling(clause)) {
        if (tree_.kind(clause) != NodeKind::ExportClause) {
          continue;
        }
        for (uint32_t specifier = tree_.first_named_child(clause); specifier != kNoNode;
             specifier = tree_.next_named_sibling(specifier)) {
          const uint32_t local = tree_.child(specifier, Field::Name);
          // Only module-scope names count, so exporting a global fails, while an imported name
          // passes because imports are declared in scope 0.
          if (local != kNoNode && !scope_declares(0, names_.name(local))) {
            return EarlyError::ExportUndeclared;
          }
        }
      }
    }
    // Names from all export statements are sorted together, so a duplicate shows up as two equal
    // neighbours even if it spans statements.
    std::sort(exported.begin(), exported.end());
    if (std::adjacent_find(exported.begin(), exported.end()) != exported.end()) {
      return EarlyError::DuplicateExport;
    }
    return std::nullopt;
  }

  // Groups reference indices by symbol with a counting sort, after the replay has resolved them.
  // References to symbols 1, 0, 1 give the starts 0, 1, 3 and the list 1, 0, 2. Walk order is kept
  // within each symbol, and unresolved references are left out.
  void index_references_by_symbol() {
    auto& start = analysis_.symbol_reference_start_;
    tree_.count(2 * analysis_.references_.size() + symbols_.size());
    start.assign(symbols_.size() + 1, 0);
    for (const Reference& reference : analysis_.references_) {
      if (reference.symbol != kNoSymbol) {
        ++start[reference.symbol + 1];
      }
    }
    for (size_t i = 1; i < start.size(); ++i) {
      start[i] += start[i - 1];
    }
    // The write positions advance in a copy, because the starts themselves are part of the result.
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    analysis_.symbol_references_.assign(start.back(), 0);
    for (uint32_t i = 0; i < analysis_.references_.size(); ++i) {
      const uint32_t symbol = analysis_.references_[i].symbol;
      if (symbol != kNoSymbol) {
        analysis_.symbol_references_[fill[symbol]++] = i;
      }
    }
  }

  // A symbol's number is its position in the sorted list of these records.
  struct SymbolRecord {
    std::string_view name;
    uint32_t scope;
    bool blocking;  // a lexical binding that a hoisting `var` may not cross
  };

  // The tree and the names are only referenced and must outlive the builder. The names in the
  // finished references are views as well, so their text must outlive the analysis.
  const SyntaxTree& tree_;
  const IdentifierTable& names_;
  ScopeAnalysis analysis_;
  std::vector<bool> binding_;
  std::vector<ScopeRecord> scopes_;
  std::vector<uint32_t> scope_stack_;
  // The open function-like scopes, innermost last. The module's entry stays until the root is
  // left, so a `var` always finds a target.
  std::vector<uint32_t> var_scopes_;
  std::vector<Opened> opened_;
  std::vector<Declaration> declarations_;
  std::vector<Event> events_;
  std::vector<uint32_t> scratch_;
  std::vector<uint32_t> bound_work_;
  std::vector<SymbolRecord> symbols_;
  std::vector<uint32_t> symbol_of_declaration_;
  std::vector<uint32_t> scope_symbol_start_;
};

std::optional<ScopeAnalysis> ScopeAnalysis::analyse(const SyntaxTree& tree, const IdentifierTable& names,
                                                    EarlyError& error) {
  return ScopeBuilder(tree, names).run(error);
}

}  // namespace zarvo::template_parser::browser
