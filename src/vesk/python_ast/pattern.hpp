// Match-statement patterns and type parameters.
//
// `PythonPattern` is a tagged union of 8 kinds (node kind 63 + index);
// `TypeParam` one of 3 (node kind 71 + index). Records start with
// `node_index` and `range`, except `PatternArguments`, `PatternKeyword` and
// `TypeParams`, which start with `range`. Children live in the tree's arena
// (see nodes.hpp).
#pragma once

#include <cstdint>
#include <variant>

#include "python_ast/expression.hpp"

namespace vesk::python_ast {

struct PythonPattern;
struct PatternKeyword;

// Node kind 75: the sub-patterns of a class pattern.
struct PatternArguments {
  TextRange range{};
  NodeIndex node_index{};
  NodeList<PythonPattern> patterns{};  // positional
  NodeList<PatternKeyword> keywords{};
};

struct PatternMatchValue {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* value = nullptr;
};

struct PatternMatchSingleton {
  NodeIndex node_index{};
  TextRange range{};
  PatternSingleton value = PatternSingleton::None;
};

struct PatternMatchSequence {
  NodeIndex node_index{};
  TextRange range{};
  NodeList<PythonPattern> patterns{};
};

struct PatternMatchMapping {
  NodeIndex node_index{};
  TextRange range{};
  NodeList<PythonExpr> keys{};
  NodeList<PythonPattern> patterns{};  // one per key, same order
  std::optional<Identifier> rest{};    // the name after `**`
};

struct PatternMatchClass {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* cls = nullptr;
  PatternArguments arguments{};
};

struct PatternMatchStar {
  NodeIndex node_index{};
  TextRange range{};
  std::optional<Identifier> name{};  // absent for `*_`
};

struct PatternMatchAs {
  NodeIndex node_index{};
  TextRange range{};
  PythonPattern* pattern = nullptr;  // null when absent
  std::optional<Identifier> name{};
};

struct PatternMatchOr {
  NodeIndex node_index{};
  TextRange range{};
  NodeList<PythonPattern> patterns{};
};

using PatternVariant = std::variant<PatternMatchValue, PatternMatchSingleton, PatternMatchSequence,
                                    PatternMatchMapping, PatternMatchClass, PatternMatchStar, PatternMatchAs,
                                    PatternMatchOr>;

struct PythonPattern {
  PatternVariant node{};

  uint8_t kind_number() const { return static_cast<uint8_t>(node.index()); }
  template <class T>
  T* as() { return std::get_if<T>(&node); }
  template <class T>
  const T* as() const { return std::get_if<T>(&node); }
  TextRange range() const { return std::visit([](const auto& n) { return n.range; }, node); }
};

// Node kind 76.
struct PatternKeyword {
  TextRange range{};
  NodeIndex node_index{};
  Identifier attr{};
  PythonPattern pattern{};
};

struct TypeParamTypeVar {
  NodeIndex node_index{};
  TextRange range{};
  Identifier name{};
  PythonExpr* bound = nullptr;    // null when absent
  PythonExpr* default_ = nullptr;  // `default`; null when absent
};

struct TypeParamTypeVarTuple {
  NodeIndex node_index{};
  TextRange range{};
  Identifier name{};
  PythonExpr* default_ = nullptr;
};

struct TypeParamParamSpec {
  NodeIndex node_index{};
  TextRange range{};
  Identifier name{};
  PythonExpr* default_ = nullptr;
};

struct TypeParam {
  std::variant<TypeParamTypeVar, TypeParamTypeVarTuple, TypeParamParamSpec> node{};

  uint8_t kind_number() const { return static_cast<uint8_t>(node.index()); }
  TextRange range() const { return std::visit([](const auto& n) { return n.range; }, node); }
};

// Node kind 88: the bracketed list after a function, class or alias name.
struct TypeParams {
  TextRange range{};
  NodeIndex node_index{};
  NodeList<TypeParam> type_params{};
};

}  // namespace vesk::python_ast
