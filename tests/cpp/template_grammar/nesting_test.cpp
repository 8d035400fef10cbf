// The brace nesting bound: 256 levels parse, the 257th "{" ends the parse
// with the nesting error at its offset, on a 1 MiB stack (4 MiB under
// AddressSanitizer), in both modes. Also what one level costs in stack,
// measured by painting a thread's stack and seeing how much a parse wrote.
#include <pthread.h>
#include <sys/mman.h>

#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "../shared/small_stack.hpp"
#include "grammar_test_support.hpp"

namespace grammar_test {
namespace {

using parser_test::repeat;
using parser_test::run_on_small_stack;

GrammarResult parse_in(MatchMode mode, TemplateRule start, const std::string& text) {
  ParseProbe probe{mode};
  return zarvo::template_parser::parse_probed(start, text, probe);
}

TEST(TemplateNesting, TheBoundEndsTheParse) {
  run_on_small_stack([] {
    for (MatchMode mode : {MatchMode::Fast, MatchMode::Plain}) {
      const GrammarResult deep = parse_in(mode, TemplateRule::template_, "{{" + repeat("{", 100000));
      ASSERT_FALSE(deep.ok());
      EXPECT_EQ(deep.error().position, 258u);
      EXPECT_TRUE(deep.error().expected.empty());
      EXPECT_TRUE(deep.error().unexpected.empty());
      EXPECT_EQ(deep.error().message, "expression nesting too deep: more than 256 nested braces");

      const std::string closed256 = "{{" + repeat("{", 256) + repeat("}", 256) + "}}";
      EXPECT_TRUE(parse_in(mode, TemplateRule::template_, closed256).ok());
      const std::string closed257 = "a {{ " + repeat("{", 257) + repeat("}", 257) + " }}";
      const GrammarResult over = parse_in(mode, TemplateRule::template_, closed257);
      ASSERT_FALSE(over.ok());
      EXPECT_EQ(over.error().position, 5u + 256u);
    }
  });
}

TEST(TemplateNesting, TheBoundCountsPerExpressionAndInsideContainers) {
  run_on_small_stack([] {
    const std::string levels = repeat("{", 200) + repeat("}", 200);
    const std::string text = "<script>{{ " + levels + " }}</script>{{ " + levels + " }}";
    EXPECT_EQ(parse_template(text).rfind("template[", 0), 0u);
    // A failed alternative does not shield the error: the container's
    // content reaches the brace first.
    const GrammarResult deep =
        parse_in(MatchMode::Fast, TemplateRule::template_, "<title>{{" + repeat("{", 300));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error().position, 7u + 2u + 256u);
  });
}

// Bytes of stack that `body` wrote on a fresh thread with a painted stack.
size_t stack_bytes_written(const std::function<void()>& body) {
  constexpr size_t kSize = size_t{16} << 20;
  void* memory = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  EXPECT_NE(memory, MAP_FAILED);
  std::memset(memory, 0xA5, kSize);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, memory, kSize);
  pthread_t thread;
  auto entry = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&body));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  const auto* bytes = static_cast<const unsigned char*>(memory);
  size_t untouched = 0;
  while (untouched < kSize && bytes[untouched] == 0xA5) ++untouched;
  munmap(memory, kSize);
  return kSize - untouched;
}

TEST(TemplateNesting, StackCostOfOneLevel) {
  auto depth = [](size_t levels) {
    return stack_bytes_written([levels] {
      const std::string text = "{{" + repeat("{", levels) + repeat("}", levels) + "}}";
      EXPECT_TRUE(zarvo::template_parser::TemplateGrammar::parse(TemplateRule::template_, text).ok());
    });
  };
  const size_t shallow = depth(1);
  const size_t deep = depth(256);
  const size_t per_level = (deep - shallow) / 255;
  RecordProperty("stack_bytes_per_brace_level", static_cast<int>(per_level));
  std::printf("stack per brace level: %zu bytes (256 levels: %zu bytes)\n", per_level, deep - shallow);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(per_level, 16384u);
#else
  EXPECT_LT(per_level, 2048u);
#endif
}

}  // namespace
}  // namespace grammar_test
