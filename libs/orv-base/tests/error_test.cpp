/*
 * Small functions that fail on purpose carry errors through ORV_TRY and ORV_TRY_CTX, and the tests
 * read back what arrives at the caller. A second table builds errors from errno values and checks
 * their kind and wording. Nothing here touches the file system, so the path is only text.
 */
#include <orv/result.hpp>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

orv::Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return orv::fail(orv::ErrorKind::InvalidInput, "{} is not a digit", c);
  return c - '0';
}

orv::Result<int> sum_digits(std::string_view s) {
  int sum = 0;
  // For "12x" the digits 1 and 2 are added, then x makes the macro return early with the context
  // in front.
  for (char c : s) sum += ORV_TRY_CTX(parse_digit(c), fmt::format("cannot read {}", s));
  return sum;
}

orv::Result<> check(bool ok) {
  if (!ok) return orv::fail(orv::ErrorKind::Other, "not ok");
  return {};
}

orv::Result<> check_twice(bool ok) {
  ORV_TRY(check(true));
  ORV_TRY(check(ok));
  return {};
}

TEST(Error, ContextsComeFirstAndKeepTheKind) {
  auto r = sum_digits("12x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "cannot read 12x: x is not a digit");
  EXPECT_EQ(r.error().kind(), orv::ErrorKind::InvalidInput);
  EXPECT_EQ(r.error().message(), "cannot read 12x");
  ASSERT_NE(r.error().cause(), nullptr);
  EXPECT_EQ(r.error().cause()->message(), "x is not a digit");
  EXPECT_EQ(*sum_digits("123"), 6);
  EXPECT_TRUE(check_twice(true));
  EXPECT_EQ(check_twice(false).error().text(), "not ok");
}

TEST(Error, SystemErrorsReadLikeTheCLibraryInLowerCase) {
  struct Case {
    int err;
    orv::ErrorKind kind;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{
           {ENOENT, orv::ErrorKind::NotFound, "no such file or directory"},
           {EACCES, orv::ErrorKind::PermissionDenied, "permission denied"},
           {EEXIST, orv::ErrorKind::AlreadyExists, "file exists"},
       }) {
    orv::Error e = orv::Error::from_errno(c.err, "/tmp/x");
    EXPECT_EQ(e.kind(), c.kind);
    EXPECT_EQ(e.text(), std::string("/tmp/x: ") + c.text);
    // Adding a context must not hide the errno value from callers that branch on it.
    EXPECT_EQ(e.context("cannot open").os_error(), c.err);
  }
}

}  // namespace
