// Building and comparing module forms (see comparable_module.hpp).
//
// The builder pops tasks from a stack. A task writes the items of one node
// at once (its kind, scalars, list lengths and expressions) and pushes its
// nested statements, clauses and patterns in reverse, so that they are
// written next, in source order. Comparing walks both item lists side by
// side; the expression forms in them compare on their own explicit stacks.
#include "python_ast/comparable_module.hpp"

#include <algorithm>
#include <string>

#include "python_ast/docstring_value.hpp"
#include "support/white_space.hpp"

namespace vesk::python_ast {
namespace comparable {
namespace {

// Flattens a parsed module into a list of items and finds the first item at which two such lists
// differ. `from_module` creates an arena and runs a `Builder` over the tree; forms and normalised
// docstrings go into that arena, which the result then owns together with the items. Within the
// builder, a node's own items are written at once while its nested nodes wait on `tasks_`, so the
// order of the pushes decides the order of the output. `first_difference` walks two lists with one
// shared `FormEquality`. The word helpers at the top serve the loose docstring comparison.
bool is_ascii_word_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Words that formatting code may add, drop or reorder: numbers (`.5`
// becomes `0.5`) and string prefixes (`br` becomes `rb`, `u` goes).
bool is_layout_word(std::string_view word) {
  // Takes whole runs of digits. `.5` gives the word `5` and `0.5` gives `0` and `5`; all are
  // dropped, so the spellings agree. `1e5` or `1_000` contains another character and stays.
  if (word.find_first_not_of("0123456789") == std::string_view::npos) return true;
  // Expects a word that is already lower case. Any one or two of these letters match, so `rb` and
  // `br` go, and so does `tt`; `but` has three letters and stays.
  return word.size() <= 2 && word.find_first_not_of("bruft") == std::string_view::npos;
}

// The words of a text (runs of ASCII letters, digits and `_`, and of other
// characters that are not White_Space), ASCII letters folded, one blank
// after each, without layout words. A White_Space character of several
// bytes (U+00A0, U+3000, ...) is stepped over whole: none of its bytes
// belongs to a word.
void loose_words(std::string_view text, std::string& out) {
  std::string word;
  // Closes the current word, if there is one. The blank after a kept word holds neighbours apart,
  // so `ab c` and `a bc` stay different.
  const auto end_word = [&] {
    if (!word.empty() && !is_layout_word(word)) out += word + ' ';
    word.clear();
  };
  // The header has no increment because each branch advances `i` by its own amount: one byte, or
  // the full length of a blank.
  for (size_t i = 0; i < text.size();) {
    // Plain `char` may be signed, and then the test against 0x80 would fail for non-ASCII bytes.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A length of zero means that no blank starts here, so the byte joins the word. A character
      // of several bytes is gathered over several rounds.
      if (const size_t space = zarvo::support::white_space_length_at(text, i)) {
        end_word();
        i += space;
      } else {
        word += text[i++];
      }
    } else if (is_ascii_word_byte(c)) {
      // Folding here, before `end_word` runs, is what lets `RB` be recognised as the layout word
      // `rb`.
      word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
      ++i;
    } else {
      end_word();
      ++i;
    }
  }
  // A text that ends inside a word has no separator to close it, so the last word would be lost
  // without this call.
  end_word();
}

class Builder {
 public:
  // The arena is borrowed. The items handed out by `run` point into it, so it must outlive them,
  // not just the builder.
  Builder(Arena& arena, DocstringComparison docstrings) : arena_(arena), docstrings_(docstrings), forms_(arena, true) {}

  // Meant to be called once per builder, since it moves `items_` out at the end.
  std::vector<Item> run(const PythonModule& module) {
    if (const auto* expression = std::get_if<ModExpression>(&module.node)) {
      // An expression root gives a single item and pushes no task, so the loop below does not run.
      // A module starts with a `Count` instead, so the two differ at index 0.
      expr(expression->body);
    } else {
      tasks_.push_back({Task::Body, &std::get<ModModule>(module.node).body, true});
    }
    while (!tasks_.empty()) {
      // Copied before the pop, because the methods called below push to `tasks_` and may move its
      // storage.
      const Task task = tasks_.back();
      tasks_.pop_back();
      switch (task.op) {
        case Task::Body:
          body(*static_cast<const StmtList*>(task.node), task.docstring);
          break;
        case Task::Statement:
          statement(*static_cast<const PythonStmt*>(task.node));
          break;
        case Task::Pattern:
          pattern(*static_cast<const PythonPattern*>(task.node));
          break;
        case Task::Handler:
          handler(*static_cast<const ExceptHandler*>(task.node));
          break;
        case Task::ElifElse:
          elif_else(*static_cast<const ElifElseClause*>(task.node));
          break;
        case Task::Case:
          match_case(*static_cast<const MatchCase*>(task.node));
          break;
      }
    }
    // A member is not moved implicitly on return; without `std::move` the whole list would be
    // copied.
    return std::move(items_);
  }

 private:
  // `op` tells `run` which type to cast `node` back to, so the two must match at every push. The
  // node is borrowed from the tree.
  struct Task {
    enum Op : uint8_t { Body, Statement, Pattern, Handler, ElifElse, Case } op;
    const void* node;
    bool docstring = false;  // for Body: the first statement may be a docstring
  };

  void add(ItemKind kind, uint32_t number, TextRange range) { items_.push_back({kind, number, {}, nullptr, nullptr, range}); }
  void count(size_t n, TextRange range) { add(ItemKind::Count, static_cast<uint32_t>(n), range); }
  void value(uint32_t n, TextRange range) { add(ItemKind::Value, n, range); }
  // The item views the identifier's text in the tree; nothing is copied.
  void name(const Identifier& id) { items_.push_back({ItemKind::Name, 1, id.id.text, nullptr, nullptr, id.range}); }
  // An absent name still takes up one item, with number 0. This keeps the sequence for a node
  // fixed, so later fields cannot slip into its place.
  void name(const std::optional<Identifier>& id, TextRange range) {
    if (id) return name(*id);
    add(ItemKind::Name, 0, range);
  }
  // `range` serves only when `e` is null; an expression that is present brings its own. Number is
  // 0 in both cases, so presence shows in whether the form is null.
  void expr(const PythonExpr* e, TextRange range = {}) {
    if (e == nullptr) return add(ItemKind::Expr, 0, range);
    items_.push_back({ItemKind::Expr, 0, {}, forms_.expr(*e), nullptr, e->range()});
  }
  // The leading count keeps adjacent fields apart, since the entries themselves do not show where
  // the list ends.
  void exprs(const NodeList<PythonExpr>& list, TextRange range) {
    count(list.size(), range);
    for (const PythonExpr& e : list) expr(&e);
  }
  void names(const NodeList<Identifier>& list, TextRange range) {
    count(list.size(), range);
    for (const Identifier& id : list) name(id);
  }
  // A missing parameter list and an empty one both read as a count of 0.
  void type_params(const TypeParams* params, TextRange range) {
    if (params == nullptr) return count(0, range);
    count(params->type_params.size(), params->range);
    for (const TypeParam& p : params->type_params) {
      add(ItemKind::TypeParam, p.kind_number(), p.range());
      std::visit(
          [this](const auto& n) {
            name(n.name);
            // Compiled in just for the kinds of type parameter that have a `bound` field. The
            // sequence is still fixed per kind, because the kind number was written right before.
            if constexpr (requires { n.bound; }) expr(n.bound, n.range);
            expr(n.default_, n.range);
          },
          p.node);
    }
  }
  void keywords(const NodeList<Keyword>& list, TextRange range) {
    count(list.size(), range);
    for (const Keyword& k : list) {
      add(ItemKind::Clause, static_cast<uint32_t>(ClauseKind::Keyword), k.range);
      name(k.arg, k.range);
      expr(&k.value);
    }
  }
  // Pushes a list of nodes so that they are written in order.
  template <class T>
  void push_all(Task::Op op, const NodeList<T>& list) {
    // Runs from the last entry down so that the first is popped first. Counting from the size to 1
    // and indexing with `i - 1` avoids wrapping below zero, and an empty list pushes nothing.
    for (uint32_t i = list.size(); i > 0; --i) tasks_.push_back({op, &list[i - 1]});
  }
  void push_body(const StmtList& list, bool docstring = false) { tasks_.push_back({Task::Body, &list, docstring}); }

  // The count covers the docstring too: a body of a docstring and `pass` gives Count 2, Docstring,
  // Statement. `docstring` is set for module, class and function bodies alone.
  void body(const StmtList& list, bool docstring) {
    count(list.size(), list.size() > 0 ? list[0].range() : TextRange{});
    uint32_t first = 0;
    if (docstring && list.size() > 0) {
      const auto* statement = list[0].as<StmtExpr>();
      // The namespace is spelled out because `comparable` has its own `ExprStringLiteral` for the
      // form; the tree's type is needed here.
      const auto* literal = statement != nullptr ? statement->value->as<python_ast::ExprStringLiteral>() : nullptr;
      if (literal != nullptr) {
        docstring_item(*literal, statement->range);
        // Keeps the loop below from writing the same statement again as an ordinary one.
        first = 1;
      }
    }
    for (uint32_t i = list.size(); i > first; --i) tasks_.push_back({Task::Statement, &list[i - 1]});
  }

  // The item does not record which mode was used, so two forms are comparable only if both were
  // built with the same mode.
  void docstring_item(const python_ast::ExprStringLiteral& literal, TextRange range) {
    const std::string_view text = literal.value.text();
    if (docstrings_ == DocstringComparison::Loose) {
      std::string normalised;
      normalised.reserve(text.size());
      loose_words(text, normalised);
      // `normalised` is a local string and the item holds a view, so the text must be copied to
      // the arena before the function returns.
      items_.push_back({ItemKind::Docstring, 0, arena_.copy_text(normalised), nullptr, nullptr, range});
      return;
    }
    // The value as `help()` shows it: its cleaned form under the blanks of
    // every Python at hand.
    items_.push_back({ItemKind::Docstring, 0, arena_.copy_text(cleaned_docstring(text)), nullptr, nullptr, range});
  }

  // Writes the kind first, since it settles which items follow. The visit then picks the matching
  // `fields` overload, which writes scalars and expressions at once and leaves nested bodies to
  // the stack.
  void statement(const PythonStmt& stmt) {
    const TextRange range = stmt.range();
    add(ItemKind::Statement, stmt.kind_number(), range);
    std::visit([&](const auto& n) { fields(n, range); }, stmt.node);
  }

  void decorators(const NodeList<Decorator>& list, TextRange range) {
    count(list.size(), range);
    for (const Decorator& d : list) expr(&d.expression);
  }

  void fields(const StmtFunctionDef& n, TextRange range) {
    value(n.is_async, range);
    decorators(n.decorator_list, range);
    name(n.name);
    type_params(n.type_params, range);
    items_.push_back({ItemKind::Parameters, 0, {}, nullptr, forms_.parameters(*n.parameters), n.parameters->range});
    expr(n.returns, range);
    // Pushed, not written, so the body follows all items above wherever this line stands in the
    // method.
    push_body(n.body, true);
  }
  void fields(const StmtClassDef& n, TextRange range) {
    decorators(n.decorator_list, range);
    name(n.name);
    type_params(n.type_params, range);
    if (n.arguments != nullptr) {
      exprs(n.arguments->args, n.arguments->range);
      keywords(n.arguments->keywords, n.arguments->range);
    } else {
      // Two zeros, for the positional arguments and the keywords. `class A():` gives the same pair
      // from its empty lists, which makes the two spellings equal.
      count(0, range);
      count(0, range);
    }
    push_body(n.body, true);
  }
  // A bare `return` gives an item with a null form, so it differs from `return None`.
  void fields(const StmtReturn& n, TextRange range) { expr(n.value, range); }
  void fields(const StmtDelete& n, TextRange range) {
    // Unwraps one level and only for a sole target: `del (a, b)` gives Count 2, a, b, just like
    // `del a, b`, and `del (a,)` reads as `del a`. In `del (a, b), c` the tuple stays a tuple.
    const auto* tuple = n.targets.size() == 1 ? n.targets[0].as<python_ast::ExprTuple>() : nullptr;
    exprs(tuple != nullptr ? tuple->elts : n.targets, range);
  }
  void fields(const StmtTypeAlias& n, TextRange range) {
    expr(n.name);
    type_params(n.type_params, range);
    expr(n.value);
  }
  // `a = b = c` gives Count 2, a, b and then the value c. The count shows where the targets stop.
  void fields(const StmtAssign& n, TextRange range) {
    exprs(n.targets, range);
    expr(n.value);
  }
  void fields(const StmtAugAssign& n, TextRange range) {
    expr(n.target);
    value(static_cast<uint32_t>(n.op), range);
    expr(n.value);
  }
  void fields(const StmtAnnAssign& n, TextRange range) {
    expr(n.target);
    expr(n.annotation);
    expr(n.value, range);
    value(n.simple, range);
  }
  void fields(const StmtFor& n, TextRange range) {
    value(n.is_async, range);
    expr(n.target);
    expr(n.iter);
    // The `else` body is pushed first so that it is written after the loop body. Without an `else`
    // it still writes a count of 0, which keeps the layout the same.
    push_body(n.orelse);
    push_body(n.body);
  }
  void fields(const StmtWhile& n, TextRange) {
    expr(n.test);
    push_body(n.orelse);
    push_body(n.body);
  }
  void fields(const StmtIf& n, TextRange range) {
    expr(n.test);
    // The number of clauses is written now, ahead of the body, while the clauses themselves come
    // after the body because they are pushed before it.
    count(n.elif_else_clauses.size(), range);
    push_all(Task::ElifElse, n.elif_else_clauses);
    push_body(n.body);
  }
  void fields(const StmtWith& n, TextRange range) {
    value(n.is_async, range);
    count(n.items.size(), range);
    for (const WithItem& item : n.items) {
      add(ItemKind::Clause, static_cast<uint32_t>(ClauseKind::WithItem), item.range);
      expr(&item.context_expr);
      expr(item.optional_vars, item.range);
    }
    push_body(n.body);
  }
  void fields(const StmtMatch& n, TextRange range) {
    expr(n.subject);
    count(n.cases.size(), range);
    push_all(Task::Case, n.cases);
  }
  // Both fields are written even when absent, so a bare `raise` gives two null expressions.
  void fields(const StmtRaise& n, TextRange range) {
    expr(n.exc, range);
    expr(n.cause, range);
  }
  void fields(const StmtTry& n, TextRange range) {
    value(n.is_star, range);
    count(n.handlers.size(), range);
    // The four pushes run backwards from source order: popped, they give the body, the handlers,
    // the `else` body and the `finally` body.
    push_body(n.finalbody);
    push_body(n.orelse);
    push_all(Task::Handler, n.handlers);
    push_body(n.body);
  }
  void fields(const StmtAssert& n, TextRange range) {
    expr(n.test);
    expr(n.msg, range);
  }
  void aliases(const NodeList<Alias>& list, TextRange range) {
    count(list.size(), range);
    for (const Alias& alias : list) {
      add(ItemKind::Clause, static_cast<uint32_t>(ClauseKind::Alias), alias.range);
      name(alias.name);
      // An absent `as` name is recorded as such, so `import a` and `import a as a` differ.
      name(alias.asname, alias.range);
    }
  }
  void fields(const StmtImport& n, TextRange range) {
    value(n.is_lazy, range);
    aliases(n.names, range);
  }
  // `from . import x` has no module name and level 1; the absent name and the level are separate
  // items, so neither can stand in for the other.
  void fields(const StmtImportFrom& n, TextRange range) {
    value(n.is_lazy, range);
    name(n.module, range);
    value(n.level, range);
    aliases(n.names, range);
  }
  void fields(const StmtGlobal& n, TextRange range) { names(n.names, range); }
  void fields(const StmtNonlocal& n, TextRange range) { names(n.names, range); }
  void fields(const StmtExpr& n, TextRange) { expr(n.value); }
  // The kind number written by `statement` says everything about these three. The empty overloads
  // are there for the visit to compile.
  void fields(const StmtPass&, TextRange) {}
  void fields(const StmtBreak&, TextRange) {}
  void fields(const StmtContinue&, TextRange) {}
  void fields(const StmtIpyEscapeCommand& n, TextRange range) {
    value(static_cast<uint32_t>(n.kind), range);
    // The command's text travels in a `Name` item, viewing the tree's string.
    items_.push_back({ItemKind::Name, 1, n.value, nullptr, nullptr, range});
  }

  void handler(const ExceptHandler& n) {
    add(ItemKind::Clause, static_cast<uint32_t>(ClauseKind::ExceptHandler), n.range);
    expr(n.type, n.range);
    name(n.name, n.range);
    push_body(n.body);
  }
  void elif_else(const ElifElseClause& n) {
    add(ItemKind::Clause, static_cast<uint32_t>(ClauseKind::ElifElse), n.range);
    // A plain `else` has no test and gives a null expression, which tells it apart from an `elif`.
    expr(n.test ? &*n.test : nullptr, n.range);
    push_body(n.body);
  }
  // The guard is written at once, so it precedes the pattern although it follows it in the source.
  // The pattern is pushed last and therefore comes before the body.
  void match_case(const MatchCase& n) {
    add(ItemKind::Clause, static_cast<uint32_t>(ClauseKind::MatchCase), n.range);
    expr(n.guard, n.range);
    push_body(n.body);
    tasks_.push_back({Task::Pattern, &n.pattern});
  }

  void pattern(const PythonPattern& p) {
    const TextRange range = p.range();
    add(ItemKind::Pattern, p.kind_number(), range);
    if (const auto* n = p.as<PatternMatchValue>()) {
      expr(n->value);
    } else if (const auto* n = p.as<PatternMatchSingleton>()) {
      value(static_cast<uint32_t>(n->value), range);
    } else if (const auto* n = p.as<PatternMatchSequence>()) {
      count(n->patterns.size(), range);
      push_all(Task::Pattern, n->patterns);
    } else if (const auto* n = p.as<PatternMatchMapping>()) {
      exprs(n->keys, range);
      // The name that takes the remaining entries is written before the sub-patterns, because
      // those wait on the stack.
      name(n->rest, range);
      count(n->patterns.size(), range);
      push_all(Task::Pattern, n->patterns);
    } else if (const auto* n = p.as<PatternMatchClass>()) {
      expr(n->cls);
      const PatternArguments& arguments = n->arguments;
      count(arguments.patterns.size(), arguments.range);
      count(arguments.keywords.size(), arguments.range);
      // The keyword names are written together, ahead of all sub-patterns. For `P(a, x=1)` the
      // items after the class are Count 1, Count 1, Name x, then the pattern for a, then the one
      // for 1.
      for (const PatternKeyword& k : arguments.keywords) name(k.attr);
      // `push_all` does not fit here, since each pattern sits inside its keyword. These go on
      // first, so the positional patterns pushed after them are written before them.
      for (uint32_t i = arguments.keywords.size(); i > 0; --i) {
        tasks_.push_back({Task::Pattern, &arguments.keywords[i - 1].pattern});
      }
      push_all(Task::Pattern, arguments.patterns);
    } else if (const auto* n = p.as<PatternMatchStar>()) {
      name(n->name, range);
    } else if (const auto* n = p.as<PatternMatchAs>()) {
      name(n->name, range);
      // The flag says whether a pattern follows. `x` alone gives a name and 0, `p as x` gives a
      // name and 1, and `_` gives an absent name and 0.
      value(n->pattern != nullptr, range);
      if (n->pattern != nullptr) tasks_.push_back({Task::Pattern, n->pattern});
    } else if (const auto* n = p.as<PatternMatchOr>()) {
      count(n->patterns.size(), range);
      push_all(Task::Pattern, n->patterns);
    }
  }

  Arena& arena_;
  DocstringComparison docstrings_;
  FormBuilder forms_;
  std::vector<Task> tasks_;
  std::vector<Item> items_;
};

}  // namespace

namespace {

// Compares the cheap fields first and the trees last. The caller passes in `equality` so that one
// object can serve a whole walk.
bool items_equal(const Item& a, const Item& b, FormEquality& equality) {
  if (a.kind != b.kind || a.number != b.number || a.text != b.text) return false;
  // Requires each pointer to be null on both sides or on neither. The lines below rely on this
  // when they dereference both after testing only `a`.
  if ((a.form == nullptr) != (b.form == nullptr) || (a.parameters == nullptr) != (b.parameters == nullptr)) {
    return false;
  }
  if (a.form != nullptr && !equality.forms(*a.form, *b.form)) return false;
  return a.parameters == nullptr || equality.parameters(*a.parameters, *b.parameters);
}

}  // namespace

bool Item::operator==(const Item& other) const {
  FormEquality equality;
  return items_equal(*this, other, equality);
}

std::string_view item_kind_name(ItemKind kind) {
  // Indexed by the value of the enum, so the entries must stay in the order of `ItemKind`: `Count`
  // has value 4 and finds `count`. A new kind needs its name at the same position.
  static constexpr std::string_view kNames[] = {"statement", "clause", "pattern",    "type parameter", "count",
                                                "value",     "name",   "expression", "parameters",     "docstring"};
  return kNames[static_cast<size_t>(kind)];
}

}  // namespace comparable

ComparableModule ComparableModule::from_module(const PythonModule& module, std::string_view /*source*/,
                                               DocstringComparison docstrings) {
  // Held through a pointer so that the arena keeps its address when the module is moved; the items
  // point into it.
  auto arena = std::make_unique<Arena>();
  std::vector<comparable::Item> items = comparable::Builder(*arena, docstrings).run(module);
  return ComparableModule(std::move(arena), std::move(items));
}

// If the lists have 5 and 7 items and the first 5 agree, the result is 5, an index that is valid
// in the longer list alone. Check it against both sizes before using it on `items()`.
std::optional<size_t> ComparableModule::first_difference(const ComparableModule& a, const ComparableModule& b) {
  const size_t shorter = std::min(a.items_.size(), b.items_.size());
  comparable::FormEquality equality;
  for (size_t i = 0; i < shorter; ++i) {
    if (!comparable::items_equal(a.items_[i], b.items_[i], equality)) return i;
  }
  if (a.items_.size() != b.items_.size()) return shorter;
  return std::nullopt;
}

}  // namespace vesk::python_ast
