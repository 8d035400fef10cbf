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
    // Flat lists are one level deep whatever their length.
    const std::string arguments = "f(" + repeat_joined("a", ",", 100'000) + ")";
    auto out = zarvo::python_safe_eval::rewrite_safe_expression(arguments);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.value().used.size(), 100'001u);
    EXPECT_TRUE(zarvo::python_safe_eval::safe_eval_source(repeat_joined("a", " and ", 100'000)).ok());

    // Chains that CPython nests are refused where they pass the limit, by
    // the rewriting walk and the check alike.
    const std::string sum = repeat_joined("a", "+", 100'000);
    const std::string attributes = "a" + repeat_joined(".b", "", 100'000);
    const std::string calls = "f" + repeat_joined("()", "", 100'000);
    const std::string clauses = "[x" + repeat_joined(" for x in y", "", 100'000) + "]";
    for (const std::string& chain : {sum, attributes, calls, clauses}) {
      const auto rewritten = zarvo::python_safe_eval::safe_eval_source(chain);
      ASSERT_FALSE(rewritten.ok());
      EXPECT_EQ(rewritten.error().rfind("Validation Error: Expression is nested too deeply at byte range ", 0), 0u);
      const auto checked = zarvo::python_safe_eval::check_safe_expression(chain);
      ASSERT_FALSE(checked.ok());
      EXPECT_EQ(checked.error(), rewritten.error());
    }

    // The refusal of a deep operand names its range, the whole text.
    const std::string awaited = "await (" + sum + ")";
    auto refused = zarvo::python_safe_eval::safe_eval_source(awaited);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "Validation Error: Unsupported expression: Await at byte range 0.." + std::to_string(awaited.size()));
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
