// Where comments are placed: the node and side for the cases of the
// placement chain and of the rules by enclosing node, the context the
// collection walk gives, and rows the rules leave implicit (merged
// argument order, f-string parts, comments before `else`/`except` at two
// indentations).
#include <gtest/gtest.h>

#include "formatter_test_support.hpp"

namespace python_formatter_test {
namespace {

// Names a node by its kind and the first line of its source text. Longer nodes are cut at the line
// break and marked with `…`, so an `if` statement reads StmtIf `if x:…`. A missing node becomes
// `-`.
std::string node_text(const Parsed& parsed, vesk::python_ast::PythonNodeRef node) {
  if (node.is_none()) return "-";
  std::string text(node.range().slice(parsed.source()));
  if (const size_t line_break = text.find('\n'); line_break != std::string::npos) text = text.substr(0, line_break) + "…";
  return std::string(vesk::python_ast::node_kind_name(node.kind)) + " `" + text + "`";
}

// "side Kind `text`" for the first comment "# c" of the source.
std::string placed(std::string_view source) {
  // Rows write line breaks as `⏎`; `lines` turns them into real ones before parsing.
  const auto parsed = parse(lines(source));
  // The log holds a record for each placed comment. The search compares the exact text `# c`, so a
  // row could contain other comments without disturbing the result.
  for (const pf::PlacementRecord& record : parsed->log) {
    if (record.context.slice.slice(parsed->source()) != "# c") continue;
    return std::string(pf::comment_side_name(record.placement.side)) + " " +
           node_text(*parsed, record.placement.node);
  }
  // No row expects this text, so a source whose comment never reaches the log fails its row.
  return "no comment";
}

// A source and the text expected for it. `CollectionContexts` reuses the type and stores a context
// description in `placement`.
struct PlacementRow {
  const char* source;
  const char* placement;
};

// EXPECT lets the remaining rows run after a mismatch, and the source is printed because the rows
// have no other label.
void expect_placements(const std::vector<PlacementRow>& rows) {
  for (const PlacementRow& row : rows) EXPECT_EQ(placed(row.source), row.placement) << "source: " << row.source;
}

// Before `else` or `except`, indentation decides. At the body's level the comment trails the last
// body statement; at the keyword's level it belongs to the clause. `if` and `try` have clause
// nodes that take it as leading, while the `else` of `for` and `while` has none, so there it
// dangles on the loop.
TEST(Placement, AroundBodies) {
  // Two more rules show in the nested and the blank-line rows. After a nested `if`, a comment
  // indented deeper than `pass` still trails `pass`, while one at the column of `if` trails the
  // `if`. Between two statements a comment leads the next one, unless a blank line separates them:
  // then it trails the previous one.
  expect_placements({
      {"if x:  # c⏎    pass⏎", "dangling StmtIf `if x:  # c…`"},
      {"if x:⏎    pass⏎    # c⏎else:⏎    pass⏎", "trailing StmtPass `pass`"},
      {"if x:⏎    pass⏎# c⏎else:⏎    pass⏎", "leading ElifElseClause `else:…`"},
      {"for x in y:⏎    pass⏎    # c⏎else:⏎    pass⏎", "trailing StmtPass `pass`"},
      {"for x in y:⏎    pass⏎# c⏎else:⏎    pass⏎", "dangling StmtFor `for x in y:…`"},
      {"while x:⏎    pass⏎    # c⏎else:⏎    pass⏎", "trailing StmtPass `pass`"},
      {"while x:⏎    pass⏎# c⏎else:⏎    pass⏎", "dangling StmtWhile `while x:…`"},
      {"try:⏎    pass⏎    # c⏎except:⏎    pass⏎", "trailing StmtPass `pass`"},
      {"try:⏎    pass⏎# c⏎except:⏎    pass⏎", "leading ExceptHandler `except:…`"},
      {"def f():⏎    if x:⏎        pass⏎            # c⏎", "trailing StmtPass `pass`"},
      {"def f():⏎    if x:⏎        pass⏎    # c⏎", "trailing StmtIf `if x:…`"},
      {"def f():⏎    pass⏎# c⏎x = 1⏎", "leading StmtAssign `x = 1`"},
      {"if x: pass  # c⏎", "trailing StmtPass `pass`"},
      {"x = 1⏎# c⏎y = 2⏎", "leading StmtAssign `y = 2`"},
      {"x = 1⏎# c⏎⏎y = 2⏎", "trailing StmtAssign `x = 1`"},
      {"x = 1  # c⏎", "trailing StmtAssign `x = 1`"},
      {"f(⏎    # c⏎    a)⏎", "leading ExprName `a`"},
      {"assert (x), (  # c⏎    y)⏎", "leading ExprName `y`"},
      // Rows the rules leave implicit.
      {"f(a=1,  # c⏎    *b)⏎", "trailing Keyword `a=1`"},
      {"x = (f\"a\"  # c⏎ f\"b\")⏎", "trailing FString `f\"a\"`"},
  });
}

// A module without statements offers no other node, so its comment leads the module itself.
// Between a decorator and `def` or `class` the comment dangles on the definition, because neither
// the decorator nor the body should carry it.
TEST(Placement, ModuleAndStatements) {
  // In `b as d` the side depends on the tokens around the comment: before the comma it dangles on
  // the alias, before `as` it trails the name, and after `as` it leads the new name. In implicitly
  // joined strings it trails the last literal, not the whole string.
  expect_placements({
      {"# c⏎", "leading ModModule `# c…`"},
      {"x = 1⏎# c⏎def f(): ...⏎", "leading StmtFunctionDef `def f(): ...`"},
      {"x = 1⏎# c⏎⏎def f(): ...⏎", "trailing StmtAssign `x = 1`"},
      {"@d⏎# c⏎def f(): ...⏎", "dangling StmtFunctionDef `@d…`"},
      {"@d⏎# c⏎class A: ...⏎", "dangling StmtClassDef `@d…`"},
      {"with (  # c⏎    a): pass⏎", "dangling StmtWith `with (  # c…`"},
      {"from a import (  # c⏎    b)⏎", "dangling StmtImportFrom `from a import (  # c…`"},
      {"from a import (b  # c⏎    , d)⏎", "dangling Alias `b`"},
      {"from a import (b  # c⏎    as d)⏎", "trailing Identifier `b`"},
      {"from a import (b as  # c⏎    d)⏎", "leading Identifier `d`"},
      {"def f():⏎    return (⏎        \"a\"⏎        \"b\"  # c⏎    )⏎", "trailing StringLiteral `\"b\"`"},
      {"x = (⏎    \"a\"⏎    \"b\"  # c⏎)⏎", "trailing StringLiteral `\"b\"`"},
  });
}

// For binary operations and `:=` the operator token divides the cases. An end-of-line comment
// before it trails the left operand, and one after it dangles on the whole expression. Placement
// thus has to search the source for the operator, as the tree alone does not give its position.
TEST(Placement, Expressions) {
  // A comment right after an opening bracket dangles on the node that owns the bracket. For `x[  #
  // c` that is the subscript, even when a slice follows. Inside a slice, a comment after a colon
  // leads the bound that follows it, as in `x[a:  # c`, and dangles on the slice when nothing
  // follows, as in `x[a:b:  # c`.
  expect_placements({
      {"f(  # c⏎    a)⏎", "dangling Arguments `(  # c…`"},
      {"f(a,  # c⏎    b)⏎", "trailing ExprName `a`"},
      {"(f⏎# c⏎(a))⏎", "dangling ExprCall `f…`"},
      {"f(a=  # c⏎    1)⏎", "leading Keyword `a=  # c…`"},
      {"a = (5  # c⏎    + 3)⏎", "trailing ExprNumberLiteral `5`"},
      {"a = (5⏎    +  # c⏎    3)⏎", "dangling ExprBinOp `5…`"},
      {"(a  # c⏎    and b)⏎", "trailing ExprName `a`"},
      {"(a <⏎    # c⏎    b)⏎", "leading ExprName `b`"},
      {"(not  # c⏎    a)⏎", "dangling ExprUnaryOp `not  # c…`"},
      {"(a  # c⏎    := 1)⏎", "trailing ExprName `a`"},
      {"(a :=  # c⏎    1)⏎", "dangling ExprNamed `a :=  # c…`"},
      {"(a if  # c⏎    b else c)⏎", "leading ExprName `b`"},
      {"(a if b else  # c⏎    c)⏎", "leading ExprName `c`"},
      {"(lambda  # c⏎    a: a)⏎", "dangling ExprLambda `lambda  # c…`"},
      {"(lambda *  # c⏎    a: 0)⏎", "leading Parameters `*  # c…`"},
      {"[x for  # c⏎    y in z]⏎", "dangling Comprehension `for  # c…`"},
      {"[x for y in z if  # c⏎    w]⏎", "dangling Comprehension `for y in z if  # c…`"},
      {"{**  # c⏎    d}⏎", "leading ExprName `d`"},
      {"{a:  # c⏎    b}⏎", "dangling ExprDict `{a:  # c…`"},
      {"{k:  # c⏎    v for k, v in d}⏎", "dangling ExprDictComp `{k:  # c…`"},
      {"[  # c⏎    1]⏎", "dangling ExprList `[  # c…`"},
      {"x = (  # c⏎    1, 2)⏎", "dangling ExprTuple `(  # c…`"},
      {"x = (  # c⏎    i for i in y)⏎", "dangling ExprGenerator `(  # c…`"},
      {"[*  # c⏎    a]⏎", "leading ExprStarred `*  # c…`"},
      {"(a  # c⏎    .b)⏎", "trailing ExprName `a`"},
      {"(a.  # c⏎    b)⏎", "dangling ExprAttribute `a.  # c…`"},
      {"x[  # c⏎    1:2]⏎", "dangling ExprSubscript `x[  # c…`"},
      {"x[a  # c⏎    :b]⏎", "trailing ExprName `a`"},
      {"x[a:  # c⏎    b]⏎", "leading ExprName `b`"},
      {"x[a:b:  # c⏎    ]⏎", "dangling ExprSlice `a:b:`"},
      {"x[  # c⏎    1]⏎", "dangling ExprSubscript `x[  # c…`"},
      {"x = f\"{  # c⏎ x}\"⏎", "dangling InterpolatedElement `{  # c…`"},
  });
}

// The separators `/` and `*` are not nodes of their own, so comments beside them dangle on the
// parameters. For `with` items the line position matters after `as`: an end-of-line comment
// dangles on the item, an own-line one leads the target.
TEST(Placement, ParametersPatternsAndClauses) {
  // In class patterns the parenthesis divides the cases: before it the comment dangles on the
  // class pattern, after it on the arguments. A plain capture such as `a` is itself a
  // PatternMatchAs, which explains why that kind appears for both the name and the full `a as b`.
  expect_placements({
      {"def f(a, /,  # c⏎    b): ...⏎", "dangling Parameters `(a, /,  # c…`"},
      {"def f(⏎    a,⏎    # c⏎    /,⏎    b): ...⏎", "dangling Parameters `(…`"},
      {"def f(*,  # c⏎    a): ...⏎", "dangling Parameters `(*,  # c…`"},
      {"def f(  # c⏎    a): ...⏎", "dangling Parameters `(  # c…`"},
      {"def f(⏎    a  # c⏎    : int): ...⏎", "leading Parameter `a  # c…`"},
      {"def f[  # c⏎    T](): ...⏎", "dangling TypeParams `[  # c…`"},
      {"with (a  # c⏎    as b): pass⏎", "trailing ExprName `a`"},
      {"with (a as  # c⏎    b): pass⏎", "dangling WithItem `a as  # c…`"},
      {"with (a as⏎    # c⏎    b): pass⏎", "leading ExprName `b`"},
      {"match x:⏎    case Point(  # c⏎        x=1):⏎        pass⏎", "dangling PatternArguments `(  # c…`"},
      {"match x:⏎    case Point(x=  # c⏎        1):⏎        pass⏎", "leading PatternKeyword `x=  # c…`"},
      {"match x:⏎    case (Point  # c⏎        (x=1)):⏎        pass⏎", "dangling PatternMatchClass `Point  # c…`"},
      {"match x:⏎    case [  # c⏎        a]:⏎        pass⏎", "dangling PatternMatchSequence `[  # c…`"},
      {"match x:⏎    case (  # c⏎        a, b):⏎        pass⏎", "dangling PatternMatchSequence `(  # c…`"},
      {"match x:⏎    case [*  # c⏎        rest]:⏎        pass⏎", "dangling PatternMatchStar `*  # c…`"},
      {"match x:⏎    case {\"k\": v, **  # c⏎        rest}:⏎        pass⏎",
       "dangling PatternMatchMapping `{\"k\": v, **  # c…`"},
      {"match x:⏎    case (a  # c⏎        as b):⏎        pass⏎", "trailing PatternMatchAs `a`"},
      {"match x:⏎    case (a as  # c⏎        b):⏎        pass⏎", "dangling PatternMatchAs `a as  # c…`"},
  });
}

// Prints what the walk hands to placement, not what placement decides. Enclosing, preceding and
// following come first, then the line position.
std::string context_text(const Parsed& parsed, const pf::CommentContext& c) {
  return "enclosing=" + node_text(parsed, c.enclosing) + " preceding=" + node_text(parsed, c.preceding) +
         " following=" + node_text(parsed, c.following) + " " +
         std::string(pf::comment_line_position_name(c.line_position));
}

// When a row in the other tests fails, these rows help tell a wrong walk from a wrong rule: they
// compare the context stored in the log and ignore the placement next to it.
TEST(Placement, CollectionContexts) {
  // The neighbours are children of the enclosing node. In the list row the assignment is therefore
  // absent: the comment lies inside the brackets, with `a` before it and nothing after it. In the
  // parameters row `c` is a ParameterWithDefault although it has no default, while `*b` is a plain
  // Parameter.
  const std::vector<PlacementRow> rows = {
      {"x = 1⏎# c⏎", "enclosing=ModModule `x = 1…` preceding=StmtAssign `x = 1` following=- OwnLine"},
      {"x = 1⏎# c⏎y = 2⏎",
       "enclosing=ModModule `x = 1…` preceding=StmtAssign `x = 1` following=StmtAssign `y = 2` OwnLine"},
      {"# c⏎x = 1⏎", "enclosing=ModModule `# c…` preceding=- following=StmtAssign `x = 1` OwnLine"},
      {"x = [⏎    a,⏎    # c⏎]⏎", "enclosing=ExprList `[…` preceding=ExprName `a` following=- OwnLine"},
      {"x = 1  # c⏎", "enclosing=ModModule `x = 1  # c…` preceding=StmtAssign `x = 1` following=- EndOfLine"},
      {"x = 1⏎  \t# c⏎", "enclosing=ModModule `x = 1…` preceding=StmtAssign `x = 1` following=- OwnLine"},
      {"x = f\"{  # c⏎ y}\"⏎",
       "enclosing=InterpolatedElement `{  # c…` preceding=- following=ExprName `y` EndOfLine"},
      {"f(a=1,  # c⏎    *b)⏎",
       "enclosing=Arguments `(a=1,  # c…` preceding=Keyword `a=1` following=ExprStarred `*b` EndOfLine"},
      {"def f(a, *b,  # c⏎    c): ...⏎",
       "enclosing=Parameters `(a, *b,  # c…` preceding=Parameter `*b` following=ParameterWithDefault `c` EndOfLine"},
  };
  for (const PlacementRow& row : rows) {
    const auto parsed = parse(lines(row.source));
    // Stops before `front()` is called on an empty log. Every row has exactly one comment, so the
    // first record is the one meant.
    ASSERT_FALSE(parsed->log.empty()) << row.source;
    EXPECT_EQ(context_text(*parsed, parsed->log.front().context), row.placement) << "source: " << row.source;
  }
}

// A non-breaking space before a comment is code, not indentation.
TEST(Placement, LinePositions) {
  // The offset is where `#` starts, and the text before it decides the answer. Reaching the start
  // of the source without meeting code counts as an own line.
  EXPECT_EQ(pf::comment_line_position(TextSize(0), "# c"), pf::CommentLinePosition::OwnLine);
  // Tab, space and form feed all count as indentation.
  EXPECT_EQ(pf::comment_line_position(TextSize(3), "\t \f# c"), pf::CommentLinePosition::OwnLine);
  // A lone carriage return ends a line, so the `x` before it does not make this an end-of-line
  // comment.
  EXPECT_EQ(pf::comment_line_position(TextSize(3), "x\r # c"), pf::CommentLinePosition::OwnLine);
  // The offset is 2 because offsets count bytes and this character takes two in UTF-8.
  EXPECT_EQ(pf::comment_line_position(TextSize(2), "\xC2\xA0# c"), pf::CommentLinePosition::EndOfLine);
  // A control character is code as well, even with a plain space between it and the comment.
  EXPECT_EQ(pf::comment_line_position(TextSize(2), "\x01 # c"), pf::CommentLinePosition::EndOfLine);
}

}  // namespace
}  // namespace python_formatter_test
