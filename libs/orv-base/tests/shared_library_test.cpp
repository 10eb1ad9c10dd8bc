// Libraries opened at first use: the entries bound from one, and the sentence a missing library
// or a missing entry gives.
#include <orv/shared_library.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace orv {
namespace {

TEST(SharedLibrary, BindsEntriesThatWork) {
  auto lib = SharedLibrary::open("libm.so.6", "the maths library");
  ASSERT_TRUE(lib) << lib.error().text();
  double (*cosine)(double) = nullptr;
  double (*power)(double, double) = nullptr;
  lib->bind(cosine, "cos");
  lib->bind(power, "pow");
  ASSERT_TRUE(lib->bound()) << lib->bound().error().text();
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(power(2.0, 10.0), 1024.0);
}

TEST(SharedLibrary, AMissingLibraryOrEntryIsOneClearError) {
  auto absent = SharedLibrary::open("liborv-no-such-library.so.7", "the test library");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().kind(), ErrorKind::NotFound);
  EXPECT_TRUE(absent.error().text().starts_with("the test library did not load: "))
      << absent.error().text();
  EXPECT_NE(absent.error().text().find("liborv-no-such-library.so.7"), std::string::npos) << absent.error().text();

  // The first name that is missing is the one reported, whatever is bound after it.
  auto lib = SharedLibrary::open("libm.so.6", "the test library");
  ASSERT_TRUE(lib) << lib.error().text();
  double (*cosine)(double) = nullptr;
  void (*first)() = nullptr;
  void (*second)() = nullptr;
  lib->bind(cosine, "cos");
  lib->bind(first, "orv_no_such_entry");
  lib->bind(second, "orv_nor_this_one");
  EXPECT_NE(cosine, nullptr);
  EXPECT_EQ(first, nullptr);
  auto bound = lib->bound();
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(bound.error().text(), "the test library libm.so.6 has no orv_no_such_entry");
}

}  // namespace
}  // namespace orv
