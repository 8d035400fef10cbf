// Deep statements and patterns on a thread with a 1 MiB stack (4 MiB under
// AddressSanitizer): nested blocks, misplaced `async` runs, nested and
// chained patterns end in "Source is too deeply nested", never in a stack
// overflow; long help-end chains and long modules parse without recursion.
#include <pthread.h>

#include <exception>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "statement_test_support.hpp"

namespace {

namespace pp = vesk::python_parser;

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kStackSize = size_t{4} << 20;
#else
constexpr size_t kStackSize = size_t{1} << 20;
#endif

// Runs `body` on a thread with a small stack and rethrows what it threw.
void run_on_small_stack(const std::function<void()>& body) {
  struct Task {
    const std::function<void()>* body;
    std::exception_ptr failure;
  } task{&body, nullptr};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kStackSize), 0);
  pthread_t thread;
  auto entry = [](void* arg) -> void* {
    auto* t = static_cast<Task*>(arg);
    try {
      (*t->body)();
    } catch (...) {
      t->failure = std::current_exception();
    }
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, entry, &task), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  if (task.failure) std::rethrow_exception(task.failure);
}

std::string repeat(std::string_view piece, size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

std::string nested_blocks(size_t depth) {
  std::string out;
  for (size_t i = 0; i < depth; ++i) out += std::string(i, ' ') + "if x:\n";
  return out + std::string(depth, ' ') + "pass\n";
}

std::string in_case(const std::string& pattern) { return "match x:\n  case " + pattern + ": pass\n"; }

struct DeepCase {
  const char* name;
  std::string source;
  pp::Mode mode = pp::Mode::Module;
  // A misplaced `async` at budget 0 records the error without skipping the
  // rest, so a long run records it once per exhausted chain.
  bool once = true;
};

void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.name; }

class PythonParserStatementNesting : public ::testing::TestWithParam<DeepCase> {};

TEST_P(PythonParserStatementNesting, EndsInTooDeeplyNested) {
  run_on_small_stack([&] {
    const pp::ParsedPython parsed = pp::parse_python_unchecked(GetParam().source, pp::ParseOptions::make(GetParam().mode));
    size_t deep = 0;
    for (const auto& error : parsed.errors) deep += error.kind == pp::ParseErrorKind::TooDeeplyNested;
    if (GetParam().once) {
      EXPECT_EQ(deep, 1u);
    } else {
      EXPECT_GE(deep, 1u);
    }
  });
}

constexpr size_t kLong = 100000;

INSTANTIATE_TEST_SUITE_P(
    Forms, PythonParserStatementNesting,
    ::testing::Values(
        DeepCase{"blocks", nested_blocks(300)},
        DeepCase{"async_run", repeat("async ", kLong) + "x\n", pp::Mode::Module, false},
        DeepCase{"complex_plus_chain", in_case("1" + repeat("+1", kLong))},
        DeepCase{"minus_run", in_case(repeat("- ", kLong) + "1")},
        DeepCase{"sequence_patterns", in_case(repeat("[", kLong) + "a" + repeat("]", kLong))},
        DeepCase{"group_patterns", in_case(repeat("(", kLong) + "a" + repeat(")", kLong))},
        DeepCase{"class_patterns", in_case(repeat("C(", kLong) + "a" + repeat(")", kLong))},
        DeepCase{"mapping_patterns", in_case(repeat("{1: ", kLong) + "a" + repeat("}", kLong))},
        DeepCase{"match_in_blocks", repeat("match x:\n case 1:\n  ", 1) + nested_blocks(300)},
        DeepCase{"ipython_blocks", nested_blocks(300), pp::Mode::Ipython}));

TEST(PythonParserStatementNesting, LongInputsParseWithoutRecursion) {
  run_on_small_stack([] {
    const std::string help = "a" + repeat(".a", kLong) + "?\n";
    const auto escape = parser_test::parse_ipython(help);
    EXPECT_TRUE(escape.errors.empty());
    const auto* command = escape.module()->body[0].as<vesk::python_ast::StmtIpyEscapeCommand>();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->value.size(), help.size() - 2);

    const auto indexed = parser_test::parse_ipython("a" + repeat("[0]", kLong) + "??\n");
    EXPECT_TRUE(indexed.errors.empty());

    const auto statements = parser_test::parse_module(repeat("x = 1\nif x: pass\n", kLong));
    EXPECT_TRUE(statements.errors.empty());
    EXPECT_EQ(statements.module()->body.size(), 2 * kLong);

    const auto alternatives = parser_test::parse_module(in_case("1" + repeat(" | 1", kLong)));
    EXPECT_TRUE(alternatives.errors.empty());

    const auto imports = parser_test::parse_module("import " + repeat("a.", kLong) + "a\n");
    EXPECT_TRUE(imports.errors.empty());
  });
}

}  // namespace
