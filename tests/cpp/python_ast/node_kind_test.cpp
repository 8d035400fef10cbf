// Node kinds and references, last_body_child, the parameter iterator,
// integer literal conversion and node-index loading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python_ast/int_literal.hpp"
#include "python_ast/node_kind.hpp"
#include "python_ast/parameters_iter.hpp"
#include "support/internal_failure.hpp"
#include "tree_builder.hpp"

namespace vesk::python_ast {
namespace {

using testing::r;
using testing::TreeBuilder;
using K = PythonNodeKind;

// The range is four long, the length of the word "pass". The statement is returned by value, so a
// reference to an unnamed result is valid only until the end of the full expression.
PythonStmt pass_at(uint32_t start) { return PythonStmt{StmtPass{.range = r(start, start + 4)}}; }

// The kinds are pinned as plain numbers, so adding or moving an enumerator ahead of one of them
// fails here even if all names still compile.
TEST(PythonAstNodeKind, KindNumbersOfReferences) {
  TreeBuilder b;
  // The async flag does not lead to a kind of its own: an async function is still StmtFunctionDef.
  PythonStmt function{StmtFunctionDef{.range = r(0, 20), .is_async = true, .name = b.ident("f", 10)}};
  EXPECT_EQ(PythonNodeRef::from_stmt(function).kind, K::StmtFunctionDef);
  // The statement is a temporary, and the kind is read out before it is destroyed.
  EXPECT_EQ(static_cast<int>(PythonNodeRef::from_stmt(pass_at(0)).kind), 23);
  EXPECT_EQ(static_cast<int>(PythonNodeRef::from_stmt(PythonStmt{StmtIpyEscapeCommand{}}).kind), 26);
  EXPECT_EQ(static_cast<int>(PythonNodeRef::from_expr(*b.name("x", 0)).kind), 55);
  EXPECT_EQ(static_cast<int>(PythonNodeRef::from_expr(PythonExpr{ExprIpyEscapeCommand{}}).kind), 59);
  EXPECT_EQ(static_cast<int>(PythonNodeRef::from_pattern(PythonPattern{PatternMatchOr{}}).kind), 70);
  EXPECT_EQ(static_cast<int>(PythonNodeRef::from_type_param(TypeParam{TypeParamParamSpec{}}).kind), 73);
  EXPECT_EQ(static_cast<int>(PythonNodeRef::from_module(PythonModule{ModExpression{}}).kind), 1);
  // Records that are not alternatives of a statement, expression or pattern variant go through
  // of(), which takes the kind from the static type.
  EXPECT_EQ(static_cast<int>(PythonNodeRef::of(Comprehension{}).kind), 77);
  EXPECT_EQ(static_cast<int>(PythonNodeRef::of(Identifier{}).kind), 93);
  EXPECT_EQ(node_kind_name(K::ExprName), "ExprName");
  EXPECT_EQ(node_kind_name(K::None), "None");
  EXPECT_EQ(ExprRef::from_expr(*b.name("x", 0)).tag, ExprTag::Name);
}

TEST(PythonAstNodeKind, ReferencesAddressTheRecordAndItsRange) {
  TreeBuilder b;
  // The names cover 3 to 4 and 7 to 8, and the operation spans both, which gives the range 3 to 8
  // expected below.
  PythonExpr* e = b.binop(b.name("a", 3), Operator::Add, b.name("b", 7));
  PythonNodeRef ref = PythonNodeRef::from_expr(*e);
  // The reference points at the ExprBinOp record held by the expression, and get() returns that
  // same address when the requested type fits the kind.
  EXPECT_EQ(ref.node, static_cast<const void*>(e->as<ExprBinOp>()));
  EXPECT_EQ(ref.get<ExprBinOp>(), e->as<ExprBinOp>());
  // Asking for a type that does not fit the kind gives null instead of a pointer of the wrong
  // type.
  EXPECT_EQ(ref.get<ExprName>(), nullptr);
  EXPECT_EQ(ref.range(), r(3, 8));
  EXPECT_EQ(ref, PythonNodeRef::from_expr(*e));
  EXPECT_NE(ref, PythonNodeRef::from_expr(*e->as<ExprBinOp>()->left));

  Identifier id = b.ident("name", 11);
  EXPECT_EQ(PythonNodeRef::of(id).range(), r(11, 15));
  PythonStmt stmt = pass_at(20);
  EXPECT_EQ(PythonNodeRef::from_stmt(stmt).range(), r(20, 24));
  ElifElseClause clause{.range = r(30, 40)};
  EXPECT_EQ(PythonNodeRef::of(clause).range(), r(30, 40));
  // The node pointer is valid here, so the failure comes from the kind alone: no record type
  // belongs to Unused74, and so there is no range to read.
  EXPECT_THROW((PythonNodeRef{K::Unused74, &id}.range()), zarvo::support::InternalFailure);
}

TEST(PythonAstNodeKind, LastBodyChild) {
  TreeBuilder b;
  // The two lists end in different statements, at 20 and at 40, so the returned node tells which
  // list was chosen.
  StmtList body = b.list({pass_at(10), pass_at(20)});
  StmtList orelse = b.list({pass_at(30), pass_at(40)});
  StmtList empty;

  PythonStmt for_else{StmtFor{.range = r(0, 44), .body = body, .orelse = orelse}};
  EXPECT_EQ(last_body_child(PythonNodeRef::from_stmt(for_else)), PythonNodeRef::from_stmt(orelse.back()));
  // Without an else block the search falls back to the loop body.
  PythonStmt while_plain{StmtWhile{.range = r(0, 24), .body = body}};
  EXPECT_EQ(last_body_child(PythonNodeRef::from_stmt(while_plain)), PythonNodeRef::from_stmt(body.back()));

  NodeList<ExceptHandler> handlers = b.list({ExceptHandler{.range = r(25, 30)}, ExceptHandler{.range = r(31, 40)}});
  PythonStmt try_handlers{StmtTry{.range = r(0, 40), .body = body, .handlers = handlers}};
  // With handlers but no else or finally, the answer is the last handler itself and not a
  // statement inside it. The address check also relies on copies of a NodeList sharing their
  // elements.
  PythonNodeRef last_handler = last_body_child(PythonNodeRef::from_stmt(try_handlers));
  EXPECT_EQ(last_handler.kind, K::ExceptHandler);
  EXPECT_EQ(last_handler.node, &handlers.back());
  // All four parts are filled, and finally wins because it comes last in the source. The list
  // named orelse serves as the finally block here.
  PythonStmt try_finally{StmtTry{.range = r(0, 40), .body = body, .handlers = handlers, .orelse = body, .finalbody = orelse}};
  EXPECT_EQ(last_body_child(PythonNodeRef::from_stmt(try_finally)), PythonNodeRef::from_stmt(orelse.back()));
  // The lists trade places: the one named body fills the else block, so the expected result is the
  // pass at 20. An else block comes after the handlers and therefore beats them.
  PythonStmt try_else{StmtTry{.range = r(0, 40), .body = orelse, .handlers = handlers, .orelse = body}};
  EXPECT_EQ(last_body_child(PythonNodeRef::from_stmt(try_else)), PythonNodeRef::from_stmt(body.back()));

  NodeList<ElifElseClause> clauses = b.list({ElifElseClause{.range = r(25, 35), .test = *b.name("c", 30), .body = body},
                                             ElifElseClause{.range = r(36, 44), .body = orelse}});
  PythonStmt if_stmt{StmtIf{.range = r(0, 44), .test = b.name("t", 3), .body = body, .elif_else_clauses = clauses}};
  // For an if statement the result is the last statement of the last clause, here the pass at 40,
  // and not the clause. This differs from try and match, which return the handler or the case.
  EXPECT_EQ(last_body_child(PythonNodeRef::from_stmt(if_stmt)), PythonNodeRef::from_stmt(orelse.back()));

  NodeList<MatchCase> cases = b.list({MatchCase{.range = r(10, 20), .body = body}});
  PythonStmt match{StmtMatch{.range = r(0, 20), .subject = b.name("x", 6), .cases = cases}};
  EXPECT_EQ(last_body_child(PythonNodeRef::from_stmt(match)), PythonNodeRef::of(cases.back()));
  // With no cases there is no last element to take, and the result is the none reference.
  PythonStmt empty_match{StmtMatch{.range = r(0, 8), .subject = b.name("x", 6)}};
  EXPECT_TRUE(last_body_child(PythonNodeRef::from_stmt(empty_match)).is_none());

  PythonStmt class_empty{StmtClassDef{.range = r(0, 8), .body = empty}};
  EXPECT_TRUE(last_body_child(PythonNodeRef::from_stmt(class_empty)).is_none());
  EXPECT_TRUE(last_body_child(PythonNodeRef::from_stmt(pass_at(0))).is_none());
  EXPECT_TRUE(last_body_child(PythonNodeRef::from_expr(*b.name("x", 0))).is_none());
  // This handler was built without a body, so it too gives none.
  EXPECT_EQ(last_body_child(PythonNodeRef::of(handlers.back())), PythonNodeRef::none());
}

// Lists names in the order the iterator yields them. Variadic parameters arrive as plain Parameter
// pointers and the others as ParameterWithDefault pointers, so the variant alone decides who gets
// a star. Both variadic kinds get a single star, so **kw appears as "*kw".
std::vector<std::string> parameter_names(const Parameters& parameters) {
  std::vector<std::string> names;
  ParametersIter it(parameters);
  while (auto item = it.next()) {
    if (const auto* p = std::get_if<const Parameter*>(&*item)) {
      names.push_back("*" + std::string((*p)->name.id.text));
    } else {
      names.emplace_back(std::get<const ParameterWithDefault*>(*item)->parameter.name.id.text);
    }
  }
  return names;
}

TEST(PythonAstNodeKind, ParametersIterInSourceOrder) {
  TreeBuilder b;
  // The end offset follows from the length of the name: "args" at 11 covers 11 to 15. The iterator
  // test depends on the starts, which decide the order of vararg and kwarg.
  auto param = [&](std::string_view name, uint32_t start) {
    return Parameter{.range = r(start, start + static_cast<uint32_t>(name.size())), .name = b.ident(name, start)};
  };
  auto with_default = [&](std::string_view name, uint32_t start) {
    return ParameterWithDefault{.range = r(start, start + 1), .parameter = param(name, start)};
  };
  // (a, /, b, *args, c, **kw)
  Parameters full{.range = r(0, 26),
                  .posonlyargs = b.list({with_default("a", 1)}),
                  .args = b.list({with_default("b", 7)}),
                  .vararg = b.arena.make(param("args", 11)),
                  .kwonlyargs = b.list({with_default("c", 17)}),
                  .kwarg = b.arena.make(param("kw", 22))};
  // The vararg comes between the positional and the keyword-only parameters, although it is stored
  // outside both lists.
  EXPECT_EQ(parameter_names(full), (std::vector<std::string>{"a", "b", "*args", "c", "*kw"}));

  Parameters only_kwarg{.range = r(0, 6), .kwarg = b.arena.make(param("kw", 3))};
  EXPECT_EQ(parameter_names(only_kwarg), (std::vector<std::string>{"*kw"}));
  // The empty Parameters lives until the end of this statement, and the helper returns strings
  // that own their text.
  EXPECT_TRUE(parameter_names(Parameters{}).empty());

  // A kwarg that starts before vararg (as error recovery may build) comes
  // first; on equal starts vararg comes first.
  Parameters swapped{.vararg = b.arena.make(param("v", 9)), .kwarg = b.arena.make(param("k", 2))};
  EXPECT_EQ(parameter_names(swapped), (std::vector<std::string>{"*k", "*v"}));
  Parameters tie{.vararg = b.arena.make(param("v", 5)), .kwarg = b.arena.make(param("k", 5))};
  EXPECT_EQ(parameter_names(tie), (std::vector<std::string>{"*v", "*k"}));
}

TEST(PythonAstNodeKind, ParseIntLiteral) {
  Arena arena;
  // The digits are what gets parsed, without prefix or underscores, while the literal is the
  // source text that a big result keeps. For rows with an error, the last two fields are not
  // looked at.
  struct Case {
    const char* digits;
    uint32_t radix;
    const char* literal;
    IntLiteralError error;
    uint64_t small;
    const char* big;  // null for a small result
  };
  // The rows sit around the limit of 64 bits. Sixteen hex f digits, or 64 binary ones, still fit,
  // and one more digit makes the value big. Size is judged by value and not by length: 22 hex
  // digits that are nearly all zeros give 1. An empty string is reported as Empty, but a lone plus
  // sign as InvalidDigit.
  const Case cases[] = {
      {"ffffffffffffffff", 16, "0xffffffffffffffff", IntLiteralError::None, 18446744073709551615ull, nullptr},
      {"FFFF", 16, "0xFFFF", IntLiteralError::None, 65535, nullptr},
      {"10000000000000000", 16, "0x1_0000_0000_0000_0000", IntLiteralError::None, 0, "0x1_0000_0000_0000_0000"},
      {"0000000000000000000001", 16, "0x0000000000000000000001", IntLiteralError::None, 1, nullptr},
      {"+7", 8, "0o7", IntLiteralError::None, 7, nullptr},
      {"-7", 8, "0o7", IntLiteralError::InvalidDigit, 0, nullptr},
      {"+", 8, "0o", IntLiteralError::InvalidDigit, 0, nullptr},
      {"", 2, "0b", IntLiteralError::Empty, 0, nullptr},
      {"102", 2, "0b102", IntLiteralError::InvalidDigit, 0, nullptr},
      {"8", 8, "0o8", IntLiteralError::InvalidDigit, 0, nullptr},
      {"g", 16, "0xg", IntLiteralError::InvalidDigit, 0, nullptr},
      {"1111111111111111111111111111111111111111111111111111111111111111", 2, "0b1…", IntLiteralError::None,
       18446744073709551615ull, nullptr},
      {"11111111111111111111111111111111111111111111111111111111111111111", 2, "0b1_1", IntLiteralError::None, 0,
       "0b1_1"},
      {"18446744073709551615", 10, "18446744073709551615", IntLiteralError::None, 18446744073709551615ull, nullptr},
      {"18446744073709551616", 10, "18446744073709551616", IntLiteralError::None, 0, "18446744073709551616"},
      {"18446744073709551615x", 10, "bad", IntLiteralError::InvalidDigit, 0, nullptr},  // overflow at a non-digit
      {"99999999999999999999x", 10, "big", IntLiteralError::None, 0, "big"},  // big before the x is reached
  };
  for (const Case& c : cases) {
    // The arena is passed in for results that do not fit in 64 bits and have to keep text.
    IntLiteralResult result = parse_int_literal(c.digits, c.radix, c.literal, arena);
    EXPECT_EQ(result.error, c.error) << c.digits;
    // A failed parse has no value worth comparing, so the remaining checks are skipped.
    if (c.error != IntLiteralError::None) continue;
    EXPECT_EQ(result.value.is_big(), c.big != nullptr) << c.digits;
    if (c.big != nullptr) {
      // The big text must equal the literal as written, underscores included, and not the cleaned
      // digits.
      EXPECT_EQ(result.value.big_text, c.big);
    } else {
      EXPECT_EQ(result.value.small, c.small) << c.digits;
    }
  }
}

TEST(PythonAstNodeKind, NodeIndexLoad) {
  // A default index holds a reserved value near the top of the 32-bit range, not zero, because
  // loading zero is a failure.
  EXPECT_EQ(NodeIndex{}.raw, 0xFFFFFFFEu);
  EXPECT_TRUE(NodeIndex::eq(NodeIndex::none(), NodeIndex::none()));
  EXPECT_FALSE(NodeIndex::eq(NodeIndex{5}, NodeIndex::none()));
  // The exception is caught by hand because its message is checked too, which EXPECT_THROW does
  // not do.
  try {
    NodeIndex{0}.load();
    // This line is reached only if load() returns normally, and it then fails the test.
    FAIL() << "no failure";
  } catch (const zarvo::support::InternalFailure& e) {
    EXPECT_STREQ(e.what(), "value stored was a valid `NodeIndex`");
  }
}

}  // namespace
}  // namespace vesk::python_ast
