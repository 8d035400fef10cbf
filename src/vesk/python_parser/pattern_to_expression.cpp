// Patterns turned into expressions, kind by kind. Alternatives of an
// or-pattern are joined left to right with `|`, each join ranging from the
// first alternative to the one it adds.
#include "python_parser/pattern_to_expression.hpp"

#include "support/internal_failure.hpp"

namespace vesk::python_parser {

namespace ast = vesk::python_ast;

namespace {

// Rebuilds a pattern tree as an expression tree: a visit picks the branch for the node's kind, and
// nested patterns go back through pattern_to_expression. Children are converted first and placed
// in the arena, then the parent that refers to them is built. Parts that are expressions already,
// such as mapping keys and the class of a class pattern, are carried over unchanged, while names
// that the pattern binds pass through the store_name overloads.
ast::PythonExpr store_name(const ast::Identifier& id) {
  return ast::PythonExpr{ast::ExprName{{}, id.range, id.id, ast::ExprContext::Store}};
}

// Serves wildcards, which have no identifier to supply the text and range.
ast::PythonExpr store_name(std::string_view text, TextRange range) {
  return ast::PythonExpr{ast::ExprName{{}, range, ast::Name{text}, ast::ExprContext::Store}};
}

}  // namespace

ast::PythonExpr pattern_to_expression(ast::Arena& arena, const ast::PythonPattern& pattern) {
  const TextRange range = pattern.range();
  zarvo::support::check_invariant(range.start() <= range.end(), "pattern range ends before it starts");
  return std::visit(
      [&](const auto& p) -> ast::PythonExpr {
        using T = std::decay_t<decltype(p)>;
        // The value is returned as it stands, so it keeps its own range and context.
        if constexpr (std::is_same_v<T, ast::PatternMatchValue>) {
          return *p.value;
        } else if constexpr (std::is_same_v<T, ast::PatternMatchSingleton>) {
          // None has its own literal node; of the other values, True gives true and False gives
          // false.
          if (p.value == ast::PatternSingleton::None) return ast::PythonExpr{ast::ExprNoneLiteral{{}, range}};
          return ast::PythonExpr{ast::ExprBooleanLiteral{{}, range, p.value == ast::PatternSingleton::True}};
        } else if constexpr (std::is_same_v<T, ast::PatternMatchSequence>) {
          std::vector<ast::PythonExpr> elts;
          elts.reserve(p.patterns.size());
          for (const ast::PythonPattern& element : p.patterns) elts.push_back(pattern_to_expression(arena, element));
          return ast::PythonExpr{ast::ExprList{{}, range, arena.make_list(elts), ast::ExprContext::Store}};
        } else if constexpr (std::is_same_v<T, ast::PatternMatchMapping>) {
          std::vector<ast::DictItem> items;
          // Keys and patterns pair up by index, and stopping at the shorter list keeps both reads
          // in bounds: 3 keys and 2 patterns give 2 items.
          const uint32_t count = std::min(p.keys.size(), p.patterns.size());
          for (uint32_t i = 0; i < count; ++i) {
            items.push_back(ast::DictItem{p.keys[i], pattern_to_expression(arena, p.patterns[i])});
          }
          // An item without a key is how a dict spells `**rest`; it is added after the keyed
          // items.
          if (p.rest) items.push_back(ast::DictItem{std::nullopt, store_name(*p.rest)});
          return ast::PythonExpr{ast::ExprDict{{}, range, arena.make_list(items)}};
        } else if constexpr (std::is_same_v<T, ast::PatternMatchClass>) {
          std::vector<ast::PythonExpr> args;
          for (const ast::PythonPattern& arg : p.arguments.patterns) args.push_back(pattern_to_expression(arena, arg));
          std::vector<ast::Keyword> keywords;
          for (const ast::PatternKeyword& keyword : p.arguments.keywords) {
            keywords.push_back(
                ast::Keyword{keyword.range, {}, keyword.attr, pattern_to_expression(arena, keyword.pattern)});
          }
          ast::Arguments arguments{p.arguments.range, {}, arena.make_list(args), arena.make_list(keywords)};
          return ast::PythonExpr{ast::ExprCall{{}, range, p.cls, arguments}};
        } else if constexpr (std::is_same_v<T, ast::PatternMatchStar>) {
          // A star without a name is `*_`, so the name is rebuilt from the last position of the
          // pattern: a star at 4..6 gives `_` at 5..6.
          ast::PythonExpr name = p.name ? store_name(*p.name)
                                        : store_name("_", TextRange(range.end() - TextSize(1), range.end()));
          return ast::PythonExpr{ast::ExprStarred{{}, range, arena.make(std::move(name)), ast::ExprContext::Store}};
        } else if constexpr (std::is_same_v<T, ast::PatternMatchAs>) {
          // No inner pattern means a plain capture when there is a name, and the wildcard `_` over
          // the whole range when there is none.
          if (p.pattern == nullptr) return p.name ? store_name(*p.name) : store_name("_", range);
          // Neither the inner pattern nor the name is kept here; only the range survives.
          if (p.name) return ast::PythonExpr{ast::ExprName{{}, range, {}, ast::ExprContext::Invalid}};
          return pattern_to_expression(arena, *p.pattern);
        } else {
          // A pattern kind without a branch of its own stops the build here.
          static_assert(std::is_same_v<T, ast::PatternMatchOr>);
          zarvo::support::check_invariant(p.patterns.size() >= 2, "or-pattern with fewer than two alternatives");
          ast::PythonExpr left = pattern_to_expression(arena, p.patterns[0]);
          const TextSize start = p.patterns[0].range().start();
          for (uint32_t i = 1; i < p.patterns.size(); ++i) {
            ast::PythonExpr right = pattern_to_expression(arena, p.patterns[i]);
            // For `a | b | c` at 0..9 the first join is 0..5 and the second 0..9.
            const TextRange joined(start, p.patterns[i].range().end());
            left = ast::PythonExpr{ast::ExprBinOp{{}, joined, arena.make(std::move(left)), ast::Operator::BitOr,
                                                  arena.make(std::move(right))}};
          }
          return left;
        }
      },
      pattern.node);
}

}  // namespace vesk::python_parser
