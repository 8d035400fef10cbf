// Running a test body on a thread with a small stack, for the tests that
// prove deep input ends in the nesting error instead of a stack overflow.
//
// One unit of the nesting budget costs at most about 2.5 KiB of stack in an
// optimised build (about 10 KiB with AddressSanitizer's redzones), so the
// whole budget of 202 fits in 1 MiB with room to spare; the sanitizer build
// gets four times the room for the same margin.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace parser_test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kStackSize = size_t{4} << 20;
#else
inline constexpr size_t kStackSize = size_t{1} << 20;
#endif

// Runs `body` on a thread with a `stack_size` stack and rethrows what it
// threw.
inline void run_on_small_stack(const std::function<void()>& body, size_t stack_size = kStackSize) {
  struct Task {
    const std::function<void()>* body;
    std::exception_ptr failure;
  } task{&body, nullptr};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stack_size), 0);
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

inline std::string repeat(std::string_view piece, size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

}  // namespace parser_test
