// The small rules under the sections: sizes in kibibytes rounded up, a limits change applied to the
// shown limits, and the readable-colour step search.
#include <orv_ui/settings_window/readable.hpp>
#include <orv_ui/settings_window/storage.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace orv_ui::settings_window {
namespace {

namespace theme = orv_tavu_component::theme;

TEST(StorageFigures, KibibytesRoundUp) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 0}, {1, 1}, {1023, 1}, {1024, 1}, {1025, 2}, {4 * 1024 * 1024, 4096}, {UINT64_MAX, UINT64_MAX / 1024 + 1}};
  for (auto [bytes, kib] : cases) EXPECT_EQ(kibibytes_up(bytes), kib) << bytes;
}

TEST(StorageFigures, AChangeSetsOnlyItsOwnLimit) {
  const RecoveryLimits shown{20, 64};
  EXPECT_EQ((LimitChange{LimitKind::Keep, 50}.applied_to(shown)), (RecoveryLimits{50, 64}));
  EXPECT_EQ((LimitChange{LimitKind::Megabytes, 256}.applied_to(shown)), (RecoveryLimits{20, 256}));
}

TEST(ReadableStep, TheFirstStepReadableOnEveryBackgroundWins) {
  const Hsla white{0, 0, 1, 1}, black{0, 0, 0, 1}, mid{0, 0, 0.5f, 1};
  const std::vector<Hsla> on_white{white};
  // Black is readable on white from the start.
  auto first = first_readable_step(black, white, 0, 20, on_white, 4.5f);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(theme::to_rgba(*first), theme::to_rgba(black));

  // From white towards black on white: the first step that reaches 4.5 and none before it.
  auto found = first_readable_step(white, black, 0, 20, on_white, 4.5f);
  ASSERT_TRUE(found.has_value());
  EXPECT_GE(theme::contrast_ratio(*found, white), 4.5f);
  int k = 0;
  while (theme::to_rgba(theme::mix_hsla(white, black, k / 20.0f)) != theme::to_rgba(*found)) ++k;
  ASSERT_GT(k, 0);
  EXPECT_LT(theme::contrast_ratio(theme::mix_hsla(white, black, (k - 1) / 20.0f), white), 4.5f);

  // Grey on both white and black never reaches 7.
  const std::vector<Hsla> both{white, black};
  EXPECT_FALSE(first_readable_step(mid, mid, 0, 20, both, 7.0f).has_value());
  // A search that starts late never looks at earlier steps.
  auto late = first_readable_step(black, white, 20, 20, on_white, 1.0f);
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(theme::to_rgba(*late), theme::to_rgba(white));
  // With no background every candidate is readable: the first step's mix.
  auto any = first_readable_step(white, black, 10, 20, {}, 21.0f);
  ASSERT_TRUE(any.has_value());
  EXPECT_EQ(theme::to_rgba(*any), theme::to_rgba(theme::mix_hsla(white, black, 0.5f)));
}

}  // namespace
}  // namespace orv_ui::settings_window
