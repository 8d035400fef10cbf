// One case per node kind; see walk_children.hpp.
#include "python_formatter/comments/walk_children.hpp"

#include <algorithm>

#include "python_ast/nodes.hpp"
#include "python_ast/parameters_iter.hpp"

namespace vesk::python_formatter {

using namespace python_ast;  // NOLINT: node records
using K = PythonNodeKind;

namespace {

// Lists the direct children of a syntax node as work items, in the order they stand in the source.
// append_walk_children chooses one of three switch functions by the node's kind, and these append
// to the caller's vector through a Children helper. Nothing here recurses: a child becomes a Visit
// item and a statement list becomes a single Body item, both left for the caller to expand. The
// order of the add calls in a case is therefore the order of the walk, and a field that is not
// added is not visited.
class Children {
 public:
  // Keeps a pointer to the caller's vector, which must outlive this helper. Items already in the
  // vector stay in place.
  explicit Children(std::vector<WalkItem>& out) : out_(&out) {}

  // A Visit item carries the node and leaves the statement list empty; body() does the reverse.
  void node(PythonNodeRef ref) { out_->push_back({WalkItem::Op::Visit, ref, {}}); }
  void expr(const PythonExpr& expr) { node(PythonNodeRef::from_expr(expr)); }
  // Null stands for an omitted optional child and adds nothing, so the cases below can pass
  // optional fields without a check.
  void expr(const PythonExpr* expr) {
    if (expr != nullptr) node(PythonNodeRef::from_expr(*expr));
  }
  void exprs(NodeList<PythonExpr> list) {
    for (const PythonExpr& e : list) expr(e);
  }
  void pattern(const PythonPattern& pattern) { node(PythonNodeRef::from_pattern(pattern)); }
  template <class T>
  void record(const T& value) {
    node(PythonNodeRef::of(value));
  }
  template <class T>
  void optional_record(const T* value) {
    // The pointer counterpart of record(), for parts such as type parameters that a node may lack.
    if (value != nullptr) node(PythonNodeRef::of(*value));
  }
  template <class T>
  void records(NodeList<T> list) {
    for (const T& value : list) record(value);
  }
  // Adds one item even for an empty list, so a `for` without `else` still produces a second Body
  // item.
  void body(StmtList list) { out_->push_back({WalkItem::Op::Body, PythonNodeRef::none(), list}); }

  void interpolated_elements(NodeList<InterpolatedStringElement> elements) {
    for (const InterpolatedStringElement& element : elements) {
      // Each element is a variant. The visit passes on the record it holds, so the item refers to
      // that record and not to the variant around it.
      std::visit([this](const auto& e) { record(e); }, element);
    }
  }

 private:
  std::vector<WalkItem>* out_;
};

// Expression kinds without a case, such as those with no child nodes, add nothing.
void expression_children(PythonNodeRef node, Children& add) {
  switch (node.kind) {
    // Operators are not items: `a and b and c` gives three items, one for each operand.
    case K::ExprBoolOp: add.exprs(node.get<ExprBoolOp>()->values); break;
    case K::ExprNamed: add.expr(node.get<ExprNamed>()->target); add.expr(node.get<ExprNamed>()->value); break;
    case K::ExprBinOp: add.expr(node.get<ExprBinOp>()->left); add.expr(node.get<ExprBinOp>()->right); break;
    case K::ExprUnaryOp: add.expr(node.get<ExprUnaryOp>()->operand); break;
    case K::ExprLambda: add.optional_record(node.get<ExprLambda>()->parameters); add.expr(node.get<ExprLambda>()->body); break;
    case K::ExprIf: {
      const auto* n = node.get<ExprIf>();
      // Source order, not evaluation order: `a if t else b` gives a, t, b.
      add.expr(n->body);
      add.expr(n->test);
      add.expr(n->orelse);
      break;
    }
    case K::ExprDict:
      for (const DictItem& item : node.get<ExprDict>()->items) {
        // An unpacking entry has no key. `{a: 1, **m}` therefore gives three items: a, 1 and m.
        if (item.key) add.expr(*item.key);
        add.expr(item.value);
      }
      break;
    case K::ExprSet: add.exprs(node.get<ExprSet>()->elts); break;
    case K::ExprList: add.exprs(node.get<ExprList>()->elts); break;
    case K::ExprTuple: add.exprs(node.get<ExprTuple>()->elts); break;
    // The element is written before its `for` clauses, so it comes first; each clause is then
    // expanded by the Comprehension case in other_children.
    case K::ExprListComp: add.expr(node.get<ExprListComp>()->elt); add.records(node.get<ExprListComp>()->generators); break;
    case K::ExprSetComp: add.expr(node.get<ExprSetComp>()->elt); add.records(node.get<ExprSetComp>()->generators); break;
    case K::ExprGenerator:
      add.expr(node.get<ExprGenerator>()->elt);
      add.records(node.get<ExprGenerator>()->generators);
      break;
    case K::ExprDictComp: {
      const auto* n = node.get<ExprDictComp>();
      add.expr(n->key);
      add.expr(n->value);
      add.records(n->generators);
      break;
    }
    case K::ExprAwait: add.expr(node.get<ExprAwait>()->value); break;
    case K::ExprYield: add.expr(node.get<ExprYield>()->value); break;
    case K::ExprYieldFrom: add.expr(node.get<ExprYieldFrom>()->value); break;
    case K::ExprStarred: add.expr(node.get<ExprStarred>()->value); break;
    case K::ExprCompare: {
      const auto* n = node.get<ExprCompare>();
      add.expr(n->left);
      // Stops at the shorter of the two lists, so a length mismatch cannot read past the end. `a <
      // b < c` has two operators and two comparators, which with the left side makes three items.
      const uint32_t count = std::min(n->ops.size(), n->comparators.size());
      for (uint32_t i = 0; i < count; ++i) add.expr(n->comparators[i]);
      break;
    }
    // The argument list is an item of its own, even for `f()`. Its positional and keyword entries
    // are added later, when that item is expanded.
    case K::ExprCall: add.expr(node.get<ExprCall>()->func); add.record(node.get<ExprCall>()->arguments); break;
    case K::ExprFString: {
      const FStringValue& value = node.get<ExprFString>()->value;
      // An f-string part is itself a variant, so it needs a visit before it can be recorded.
      auto part = [&](const FStringPart& p) { std::visit([&](const auto& record) { add.record(record); }, p); };
      // std::get throws when the variant holds the other alternative, so this test must come
      // before either access. Alternative 1 is the list of joined pieces and alternative 0 the
      // single piece; the string kinds below follow the same pattern.
      if (value.is_concatenated()) {
        for (const FStringPart& p : std::get<1>(value.inner)) part(p);
      } else {
        part(std::get<0>(value.inner));
      }
      break;
    }
    case K::ExprTString: {
      const TStringValue& value = node.get<ExprTString>()->value;
      if (value.is_concatenated()) {
        add.records(std::get<1>(value.inner));
      } else {
        add.record(std::get<0>(value.inner));
      }
      break;
    }
    case K::ExprStringLiteral: {
      const StringLiteralValue& value = node.get<ExprStringLiteral>()->value;
      if (value.is_concatenated()) {
        // Joined string literals sit one level deeper than the other kinds, in the strings member
        // of a wrapper record.
        add.records(std::get<1>(value.inner).strings);
      } else {
        add.record(std::get<0>(value.inner));
      }
      break;
    }
    case K::ExprBytesLiteral: {
      const BytesLiteralValue& value = node.get<ExprBytesLiteral>()->value;
      if (value.is_concatenated()) {
        add.records(std::get<1>(value.inner));
      } else {
        add.record(std::get<0>(value.inner));
      }
      break;
    }
    // The attribute's name is not added: `a.b` gives one item, for a.
    case K::ExprAttribute: add.expr(node.get<ExprAttribute>()->value); break;
    case K::ExprSubscript: add.expr(node.get<ExprSubscript>()->value); add.expr(node.get<ExprSubscript>()->slice); break;
    case K::ExprSlice: {
      const auto* n = node.get<ExprSlice>();
      // Omitted parts are null and are skipped, so the slice in `x[1:]` gives a single item.
      add.expr(n->lower);
      add.expr(n->upper);
      add.expr(n->step);
      break;
    }
    default: break;
  }
}

// Statement kinds without a case add nothing, which ends the walk at them.
void statement_children(PythonNodeRef node, Children& add) {
  switch (node.kind) {
    case K::StmtFunctionDef: {
      const auto* n = node.get<StmtFunctionDef>();
      // Follows the written order of a definition: decorators, type parameters, parameters, return
      // annotation, body. The optional parts in between may be null.
      add.records(n->decorator_list);
      add.optional_record(n->type_params);
      add.optional_record(n->parameters);
      add.expr(n->returns);
      add.body(n->body);
      break;
    }
    case K::StmtClassDef: {
      const auto* n = node.get<StmtClassDef>();
      add.records(n->decorator_list);
      add.optional_record(n->type_params);
      // Null when the class has no argument list, in which case no item is added.
      add.optional_record(n->arguments);
      add.body(n->body);
      break;
    }
    case K::StmtReturn: add.expr(node.get<StmtReturn>()->value); break;
    case K::StmtDelete: add.exprs(node.get<StmtDelete>()->targets); break;
    case K::StmtTypeAlias: {
      const auto* n = node.get<StmtTypeAlias>();
      add.expr(n->name);
      add.optional_record(n->type_params);
      add.expr(n->value);
      break;
    }
    // Chained targets come before the value: `a = b = 1` gives a, b and 1.
    case K::StmtAssign: add.exprs(node.get<StmtAssign>()->targets); add.expr(node.get<StmtAssign>()->value); break;
    case K::StmtAugAssign: add.expr(node.get<StmtAugAssign>()->target); add.expr(node.get<StmtAugAssign>()->value); break;
    case K::StmtAnnAssign: {
      const auto* n = node.get<StmtAnnAssign>();
      add.expr(n->target);
      add.expr(n->annotation);
      // Null for a bare annotation such as `x: int`, which then gives two items.
      add.expr(n->value);
      break;
    }
    case K::StmtFor: {
      const auto* n = node.get<StmtFor>();
      add.expr(n->target);
      add.expr(n->iter);
      add.body(n->body);
      add.body(n->orelse);
      break;
    }
    case K::StmtWhile: {
      const auto* n = node.get<StmtWhile>();
      add.expr(n->test);
      add.body(n->body);
      add.body(n->orelse);
      break;
    }
    case K::StmtIf: {
      const auto* n = node.get<StmtIf>();
      add.expr(n->test);
      add.body(n->body);
      // Each `elif` or `else` is an item that brings its own test and body when it is expanded, so
      // the `if` adds just its first body here.
      add.records(n->elif_else_clauses);
      break;
    }
    case K::StmtWith: add.records(node.get<StmtWith>()->items); add.body(node.get<StmtWith>()->body); break;
    case K::StmtMatch: add.expr(node.get<StmtMatch>()->subject); add.records(node.get<StmtMatch>()->cases); break;
    case K::StmtRaise: add.expr(node.get<StmtRaise>()->exc); add.expr(node.get<StmtRaise>()->cause); break;
    case K::StmtTry: {
      const auto* n = node.get<StmtTry>();
      // A `try` always adds three Body items. With `finally` alone, the one for orelse is empty
      // and there are no handlers between the bodies.
      add.body(n->body);
      add.records(n->handlers);
      add.body(n->orelse);
      add.body(n->finalbody);
      break;
    }
    case K::StmtAssert: add.expr(node.get<StmtAssert>()->test); add.expr(node.get<StmtAssert>()->msg); break;
    // The imported names become items, but none of the switches here has a case for them, so they
    // have no children.
    case K::StmtImport: add.records(node.get<StmtImport>()->names); break;
    case K::StmtImportFrom: add.records(node.get<StmtImportFrom>()->names); break;
    case K::StmtExpr: add.expr(node.get<StmtExpr>()->value); break;
    default: break;
  }
}

// Positional entries and keyword entries merged by start offset, the
// positional one first at equal starts.
template <class Positional, class Keyword, class AddPositional>
void merged(NodeList<Positional> positional, NodeList<Keyword> keywords, AddPositional add_positional,
            Children& add) {
  // One cursor for each list. Both lists must already be ordered by start offset, since just their
  // front entries are compared.
  uint32_t i = 0;
  uint32_t j = 0;
  while (i < positional.size() || j < keywords.size()) {
    // The test for exhausted keywords comes first, so keywords[j] is never read past its end. In
    // `f(a, k=1, *b)` the positional entries start at 2 and 10 and the keyword at 5: a is taken
    // since 2 <= 5, then k since 10 > 5, then the rest, which gives a, k, *b.
    if (j == keywords.size() ||
        (i < positional.size() && positional[i].range().start() <= keywords[j].range.start())) {
      add_positional(positional[i++]);
    } else {
      add.record(keywords[j++]);
    }
  }
}

// Takes the kinds that are neither statements nor expressions, such as clauses, parameters,
// patterns and string parts.
void other_children(PythonNodeRef node, Children& add) {
  switch (node.kind) {
    case K::ModModule: add.body(node.get<ModModule>()->body); break;
    case K::ModExpression: add.expr(node.get<ModExpression>()->body); break;
    case K::Decorator: add.expr(node.get<Decorator>()->expression); break;
    case K::ElifElseClause: {
      const auto* n = node.get<ElifElseClause>();
      // An `else` clause has no test and adds just its body.
      if (n->test) add.expr(*n->test);
      add.body(n->body);
      break;
    }
    case K::WithItem: add.expr(node.get<WithItem>()->context_expr); add.expr(node.get<WithItem>()->optional_vars); break;
    case K::MatchCase: {
      const auto* n = node.get<MatchCase>();
      add.pattern(n->pattern);
      // The guard stands between the pattern and the body in the source and is null when there is
      // no `if`.
      add.expr(n->guard);
      add.body(n->body);
      break;
    }
    case K::ExceptHandler: add.expr(node.get<ExceptHandler>()->type); add.body(node.get<ExceptHandler>()->body); break;
    case K::Comprehension: {
      const auto* n = node.get<Comprehension>();
      add.expr(n->target);
      add.expr(n->iter);
      // The conditions come last, after the target and the iterable, as in `for x in y if z`.
      add.exprs(n->ifs);
      break;
    }
    case K::Arguments: {
      const auto* n = node.get<Arguments>();
      // Positional and keyword arguments are stored in two lists but can alternate in the source,
      // so they are merged by offset.
      merged(n->args, n->keywords, [&](const PythonExpr& e) { add.expr(e); }, add);
      break;
    }
    case K::Keyword: add.expr(node.get<Keyword>()->value); break;
    case K::Parameters: {
      ParametersIter parameters(*node.get<Parameters>());
      while (std::optional<ParameterItem> item = parameters.next()) {
        // The iterator yields pointers to different record types. The visit calls the overload for
        // each type, and a null pointer would add nothing.
        std::visit([&](const auto* p) { add.optional_record(p); }, *item);
      }
      break;
    }
    case K::ParameterWithDefault: {
      const auto* n = node.get<ParameterWithDefault>();
      add.record(n->parameter);
      // Null for a parameter without a default, so `a` gives one item and `a=1` gives two.
      add.expr(n->default_);
      break;
    }
    case K::Parameter: add.expr(node.get<Parameter>()->annotation); break;
    case K::TypeParams:
      // A type parameter is a variant over several kinds, so it needs its own conversion instead
      // of record().
      for (const TypeParam& param : node.get<TypeParams>()->type_params) add.node(PythonNodeRef::from_type_param(param));
      break;
    case K::TypeParamTypeVar:
      add.expr(node.get<TypeParamTypeVar>()->bound);
      add.expr(node.get<TypeParamTypeVar>()->default_);
      break;
    case K::TypeParamTypeVarTuple: add.expr(node.get<TypeParamTypeVarTuple>()->default_); break;
    case K::TypeParamParamSpec: add.expr(node.get<TypeParamParamSpec>()->default_); break;
    case K::FString: add.interpolated_elements(node.get<FString>()->elements); break;
    case K::TString: add.interpolated_elements(node.get<TString>()->elements); break;
    case K::InterpolatedElement: {
      const auto* n = node.get<InterpolatedElement>();
      add.expr(n->expression);
      // The elements of the format spec are added directly, without an item for the spec.
      // `{x:>{w}}` gives x, the literal `>` and the nested `{w}`.
      if (n->format_spec != nullptr) add.interpolated_elements(n->format_spec->elements);
      break;
    }
    case K::PatternMatchValue: add.expr(node.get<PatternMatchValue>()->value); break;
    case K::PatternMatchSequence:
      for (const PythonPattern& p : node.get<PatternMatchSequence>()->patterns) add.pattern(p);
      break;
    case K::PatternMatchOr:
      for (const PythonPattern& p : node.get<PatternMatchOr>()->patterns) add.pattern(p);
      break;
    case K::PatternMatchMapping: {
      const auto* n = node.get<PatternMatchMapping>();
      // Keys and patterns are paired by index, and the shorter list sets the limit. `{"a": x, "b":
      // y}` gives "a", x, "b", y.
      const uint32_t count = std::min(n->keys.size(), n->patterns.size());
      for (uint32_t i = 0; i < count; ++i) {
        add.expr(n->keys[i]);
        add.pattern(n->patterns[i]);
      }
      break;
    }
    case K::PatternMatchClass:
      add.expr(node.get<PatternMatchClass>()->cls);
      // Like a call, a class pattern adds its argument list as one item; the entries follow when
      // that item is expanded.
      add.record(node.get<PatternMatchClass>()->arguments);
      break;
    case K::PatternMatchAs:
      // The inner pattern is null for a plain capture such as `case x:`, and the captured name
      // itself is not an item.
      if (const PythonPattern* p = node.get<PatternMatchAs>()->pattern) add.pattern(*p);
      break;
    case K::PatternArguments: {
      const auto* n = node.get<PatternArguments>();
      // The same merge as for call arguments, with patterns in place of positional expressions.
      merged(n->patterns, n->keywords, [&](const PythonPattern& p) { add.pattern(p); }, add);
      break;
    }
    case K::PatternKeyword: add.pattern(node.get<PatternKeyword>()->pattern); break;
    // Kinds without a case have no children to visit. A new kind that does have children needs a
    // case here, or they are silently left out of the walk.
    default: break;
  }
}

}  // namespace

void append_walk_children(PythonNodeRef node, std::vector<WalkItem>& out) {
  Children add(out);
  const auto kind = static_cast<unsigned>(node.kind);
  // The range tests rely on the enum order: statement kinds must stay contiguous between these two
  // names, and expression kinds between the two below. A kind placed outside its range would fall
  // through to other_children and, with no case there, add no children.
  if (kind >= static_cast<unsigned>(K::StmtFunctionDef) && kind <= static_cast<unsigned>(K::StmtIpyEscapeCommand)) {
    statement_children(node, add);
  } else if (kind >= static_cast<unsigned>(K::ExprBoolOp) && kind <= static_cast<unsigned>(K::ExprIpyEscapeCommand)) {
    expression_children(node, add);
  } else {
    other_children(node, add);
  }
}

}  // namespace vesk::python_formatter
