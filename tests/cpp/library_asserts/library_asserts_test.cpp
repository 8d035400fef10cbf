// RapidJSON's precondition checks throw InternalFailure (never abort), and
// release builds define NDEBUG.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "support/internal_failure.hpp"

namespace {

TEST(LibraryAsserts, ViolatedRapidJsonPreconditionThrowsInternalFailure) {
  rapidjson::Document document;
  document.Parse("[1]");
  ASSERT_FALSE(document.HasParseError());
  // The call has to throw: if it returned, FAIL would end the test here.
  try {
    (void)document.GetString();
    FAIL() << "GetString on an array returned";
  } catch (const zarvo::support::InternalFailure& failure) {
    // After the prefix comes the text of the condition that failed.
    EXPECT_STREQ(failure.what(), "RapidJSON assertion failed: IsString()");
  }
  // Also checks that the document can still be read after failed calls.
  EXPECT_THROW((void)document[0].GetBool(), zarvo::support::InternalFailure);
  EXPECT_EQ(document[0].GetInt(), 1);
}

TEST(LibraryAsserts, ReleaseBuildsDefineNdebug) {
  // ZARVO_RELEASE_BUILD is tested at run time, so it must be defined in other builds too.
  if (ZARVO_RELEASE_BUILD != 1) GTEST_SKIP() << "not a release build";
#ifndef NDEBUG
  ADD_FAILURE() << "a release build without NDEBUG";
#endif
}

}  // namespace
