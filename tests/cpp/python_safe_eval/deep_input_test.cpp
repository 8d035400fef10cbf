// Inputs far deeper than any recursion could take. The rewriting of long
// chains runs on a thread with a 1 MiB stack, so that an accidental
// recursion in the walk fails here, not in the host; nesting up to the
// parser's budget runs on a stack the size of a main thread's (8 MiB),
// since the parser spends its budget in recursion.
#include <pthread.h>

#include <functional>

#include "support.hpp"

namespace {

void run_on_stack(size_t bytes, const std::function<void()>& body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, bytes);
  pthread_t thread;
  auto trampoline = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, trampoline, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

std::string repeat_joined(std::string_view item, std::string_view separator, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += separator;
    out += item;
  }
  return out;
}

TEST(SafeEvalDeepInput, HundredThousandTermChains) {
  run_on_stack(1 << 20, [] {
    const std::string sum = repeat_joined("a", "+", 100'000);
    auto out = zarvo::python_safe_eval::rewrite_safe_expression(sum);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.value().used.size(), 100'000u);
    auto source = zarvo::python_safe_eval::safe_eval_source(sum);
    ASSERT_TRUE(source.ok());
    EXPECT_EQ(source.value().rfind("variable(context, source, (0, 1), 'a') + ", 0), 0u);

    const std::string attributes = "a" + repeat_joined(".b", "", 100'000);
    EXPECT_TRUE(zarvo::python_safe_eval::safe_eval_source(attributes).ok());
    const std::string calls = "f" + repeat_joined("()", "", 100'000);
    EXPECT_TRUE(zarvo::python_safe_eval::safe_eval_source(calls).ok());

    // The refusal's debug text of a deep operand is built without recursion.
    const std::string awaited = "await (" + sum + ")";
    auto refused = zarvo::python_safe_eval::safe_eval_source(awaited);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("Validation Error: Unsupported expression: Await(", 0), 0u);
  });
}

TEST(SafeEvalDeepInput, NestingPastTheBudgetIsAParseError) {
  run_on_stack(8 << 20, [] {
    const std::string nested = std::string(100'000, '(') + "a" + std::string(100'000, ')');
    auto out = zarvo::python_safe_eval::safe_eval_source(nested);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().rfind("Parse error: ", 0), 0u);
  });
}

}  // namespace
