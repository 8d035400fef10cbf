// The comparison form of a whole module: what it means, not how it was laid
// out.
//
// A module's form is its tree written out in pre-order as a flat list of
// items. Every node writes a fixed sequence of items for its kind: the kind
// itself, its scalar fields, the length of each of its lists, then its
// children. Expressions are written as their expression forms
// (comparable.hpp, built by value: empty f-string literal runs left out, big
// integers' texts folded) and
// parameter lists as `ComparableParameters`. Since each kind fixes what
// follows it, two lists are equal exactly when the trees are equal up to
// layout.
//
// Beyond what the expression form ignores, the module form reads as equal:
// - docstrings (the first statement of a module, class or function body when
//   it is a plain string): by their value as `help()` shows it, cleaned as
//   `inspect.cleandoc` cleans it under the blanks of Python 3.10 to 3.12 and
//   of 3.13, each line's trailing blanks and the blank lines at either end
//   dropped (docstring_value.hpp). Under
//   `DocstringComparison::Loose` only the value's words count, in order:
//   runs of ASCII letters, digits and `_` and of non-ASCII characters other
//   than White_Space, ASCII letters folded, without numbers and without
//   words of at most two of the letters b, r, u, f and t. That is the
//   comparison for docstrings whose code examples are re-formatted, which
//   changes blanks, prompts, punctuation, quotes, string prefixes and the
//   spelling of numbers;
// - `del (a, b)` and `del a, b`: a single tuple target reads as its items;
// - `class A():` and `class A:`.
// Everything else, `if` against `elif` included, must match.
//
// Items keep the source range they came from (not compared), so that a
// difference can be shown at its place on both sides. The form views the
// tree's texts and must not outlive the tree. Building and comparing are
// loops over an explicit stack: trees of any depth are safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "python_ast/comparable.hpp"
#include "python_ast/statement.hpp"

namespace vesk::python_ast {

enum class DocstringComparison : uint8_t { Lines, Loose };

namespace comparable {

enum class ItemKind : uint8_t {
  Statement,   // number: the statement kind number
  Clause,      // number: a ClauseKind
  Pattern,     // number: the pattern kind number
  TypeParam,   // number: the type parameter kind number
  Count,       // number: how many entries of a list follow
  Value,       // number: a flag, an operator or an import level
  Name,        // text: an identifier; number 1 when present, 0 when absent
  Expr,        // form, null when the field is absent
  Parameters,  // parameters
  Docstring,   // text: the docstring's normalised value
};

enum class ClauseKind : uint8_t { ExceptHandler, ElifElse, WithItem, MatchCase, Alias, Keyword, PatternKeyword };

struct Item {
  ItemKind kind = ItemKind::Value;
  uint32_t number = 0;
  std::string_view text{};
  const Form* form = nullptr;
  const ComparableParameters* parameters = nullptr;
  TextRange range{};  // where the item comes from; not compared

  bool operator==(const Item& other) const;
};

std::string_view item_kind_name(ItemKind kind);

}  // namespace comparable

class ComparableModule {
 public:
  // The form of a parsed root (a module or an expression); `source` is the
  // text the tree was parsed from (the form reads the tree alone: values,
  // docstrings included, come from the tree).
  static ComparableModule from_module(const PythonModule& module, std::string_view source,
                                      DocstringComparison docstrings = DocstringComparison::Lines);

  // The index of the first item at which the forms differ (the shorter
  // form's length when one is a prefix of the other); none when equal.
  static std::optional<size_t> first_difference(const ComparableModule& a, const ComparableModule& b);
  friend bool operator==(const ComparableModule& a, const ComparableModule& b) {
    return !first_difference(a, b).has_value();
  }

  std::span<const comparable::Item> items() const { return items_; }

 private:
  ComparableModule(std::unique_ptr<Arena> arena, std::vector<comparable::Item> items)
      : arena_(std::move(arena)), items_(std::move(items)) {}

  std::unique_ptr<Arena> arena_;
  std::vector<comparable::Item> items_;
};

}  // namespace vesk::python_ast
