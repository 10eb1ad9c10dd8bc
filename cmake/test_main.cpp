// The main() of every test program: gtest's own, except that a run in which every case skipped
// ends with the code CTest reads as "skipped", so that an entry of several cases is marked
// skipped only when none of them ran, and never when one of them failed.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  // SKIP_RETURN_CODE of the entries (cmake/OrvTestDiscovery.cmake).
  constexpr int all_skipped = 77;
  if (result == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0) return all_skipped;
  return result;
}
