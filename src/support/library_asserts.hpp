// What a failed assertion inside a header library does. Every C++ file of
// the project is compiled with this header included first, in every build
// type (cmake/LibraryAsserts.cmake).
//
// RapidJSON checks its preconditions with RAPIDJSON_ASSERT, by default the C
// `assert`: in a build without NDEBUG a violated one aborts the process, and
// the Python host with it. Here it throws InternalFailure instead, which the
// binding's call runner turns into InternalError; the next call works.
// (The other header libraries' checks need nothing here: {fmt}'s FMT_ASSERT
// guards its own invariants over format strings checked at compile time, and
// release builds define NDEBUG, which turns it and every C `assert` off.)
#pragma once

#include <string>

#include "internal_failure.hpp"

namespace zarvo::support {

[[noreturn]] inline void fail_library_assert(const char* library, const char* condition) {
  throw InternalFailure(std::string(library) + " assertion failed: " + condition);
}

}  // namespace zarvo::support

#define RAPIDJSON_ASSERT(condition) \
  (static_cast<bool>(condition) ? static_cast<void>(0) : ::zarvo::support::fail_library_assert("RapidJSON", #condition))
// Tells RapidJSON versions that know it to keep the throwing check out of
// their noexcept functions.
#define RAPIDJSON_ASSERT_THROWS 1
