// The update banner on a test window: its message and buttons in each state with and without
// their handlers, the percent's rounding, the progress line along its lower edge, clicks reaching
// the update code's handlers, and the Chinese texts of the same keys.
#include "../controls/controls_window.hpp"

#include <orv_tavu_component/i18n/catalog.hpp>
#include <orv_tavu_component/shell/update_banner.hpp>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::shell::update_banner {
namespace {

// Which handlers the next drawn banner gets. All start false, so a test that sets none draws a
// banner with no buttons.
struct Handlers {
  bool download = false, restart = false, later = false, dismiss = false;
};

// Fixture whose banner is rebuilt from `state` and `given` when the window draws. A test changes
// these two and calls draw_now(), and the handlers that run leave their names in `heard`, in
// order.
struct UpdateBannerTest : testing::ControlsWindow {
  UpdateState state = UpdateState::available();
  Handlers given;
  std::vector<std::string> heard;

  // The returned function keeps `this` to reach `heard`, so it must not be called once the fixture
  // is gone.
  Handler handler(std::string name) {
    return std::make_shared<std::function<void(orv_gui::Window&, orv_gui::App&)>>(
        [this, name](orv_gui::Window&, orv_gui::App&) { heard.push_back(name); });
  }
  void SetUp() override {
    ControlsWindow::SetUp();
    // Reads `state` and `given` through `this` when it is called, not now, so a test can set them
    // after SetUp and see the change at its next draw.
    content = [this] {
      UpdateBanner b("update-banner", state, "1.2.0");
      // The setter is called on an rvalue: `b` is moved from and at once refilled with the result,
      // so the next line and the final std::move find a whole banner.
      if (given.download) b = UpdateBanner(std::move(b).on_download(handler("download")));
      if (given.restart) b = UpdateBanner(std::move(b).on_restart(handler("restart")));
      if (given.later) b = UpdateBanner(std::move(b).on_later(handler("later")));
      if (given.dismiss) b = UpdateBanner(std::move(b).on_dismiss(handler("dismiss")));
      return orv_gui::AnyElement(orv_gui::div()
                                     .with_style([](orv_gui::StyleRefinement& s) {
                                       s.flex_direction = orv_gui::FlexDirection::Column;
                                       s.width = orv_gui::full();
                                     })
                                     .child(std::move(b)));
    };
  }
  // Returns those of `ids` found in the current frame, in the order they were asked for and not
  // the order on screen. An expected list must therefore follow the order of the call.
  std::vector<std::string> present(std::initializer_list<const char*> ids) {
    std::vector<std::string> out;
    for (const char* id : ids)
      if (frame().find(id)) out.emplace_back(id);
    return out;
  }
};

TEST_F(UpdateBannerTest, MessageAndButtonsByStateAndHandlers) {
  // Despite its name, `all` leaves `later` false, which is why no row that uses it expects
  // "update-later".
  const Handlers all{true, true, false, true}, none{};
  // A handler alone does not show its button, the state must suit it too: `all` carries download
  // and restart, yet a row has at most one of the two. The progress line needs no handler. The two
  // middle percents straddle a half: 42.49 gives 42 and 42.51 gives 43.
  struct Case {
    UpdateState state;
    Handlers given;
    const char* message;
    std::vector<std::string> controls;
  } cases[] = {
      {UpdateState::available(), all, "Version 1.2.0 is available.", {"update-download", "update-dismiss"}},
      {UpdateState::available(), none, "Version 1.2.0 is available.", {}},
      {UpdateState::downloading(0.0f), all, "Downloading 1.2.0… 0%", {"update-dismiss", "update-progress"}},
      {UpdateState::downloading(1.0f), none, "Downloading 1.2.0… 100%", {"update-progress"}},
      {UpdateState::downloading(0.4249f), none, "Downloading 1.2.0… 42%", {"update-progress"}},
      {UpdateState::downloading(0.4251f), none, "Downloading 1.2.0… 43%", {"update-progress"}},
      {UpdateState::ready(), all, "Version 1.2.0 is ready.", {"update-restart", "update-dismiss"}},
      {UpdateState::ready(), Handlers{true, false, true, false}, "Version 1.2.0 is ready.", {"update-later"}},
      {UpdateState::downloading(0.5f), Handlers{false, false, true, false}, "Downloading 1.2.0… 50%",
       {"update-later", "update-progress"}},
  };
  for (const Case& c : cases) {
    state = c.state;
    given = c.given;
    draw_now();
    SCOPED_TRACE(c.message);
    const std::vector<std::string> texts = painted_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.message), texts.end());
    // The whole list is compared, so a button that should be hidden fails the case just as a
    // missing one does.
    EXPECT_EQ(present({"update-later", "update-download", "update-restart", "update-dismiss", "update-progress"}), c.controls);
  }
}

TEST_F(UpdateBannerTest, TheRowLooksAsABanner) {
  draw_now();
  const orv_gui::ElementRecord& row = record("update-banner");
  EXPECT_EQ(row.background, theme::to_gui(theme::Theme::global(cx.app()).colors.palette.surface));
  EXPECT_FLOAT_EQ(row.border_widths.bottom, 1.0f);
  EXPECT_FLOAT_EQ(*row.font_size, 12.0f);
  std::vector<const orv_gui::ImagePrim*> icons = painted<orv_gui::ImagePrim>();
  ASSERT_FALSE(icons.empty());
  EXPECT_FLOAT_EQ(icons[0]->bounds.left(), 16.0f) << "the download icon after the 1 rem left padding";
}

TEST_F(UpdateBannerTest, TheProgressLineRunsAlongTheLowerEdge) {
  // One window is redrawn for the three values, so the fill sets out from where the last value
  // left it. On a row 400 px wide, 0.25 has to end at 100 px, give or take half a pixel.
  for (float progress : {0.0f, 0.25f, 1.0f}) {
    state = UpdateState::downloading(progress);
    draw_now();
    advance(std::chrono::milliseconds(250));  // the line glides to a new value
    const orv_gui::Bounds row = record("update-banner").bounds;
    const orv_gui::Bounds bar = record("update-progress").bounds;
    EXPECT_FLOAT_EQ(bar.left(), row.left()) << progress;
    EXPECT_FLOAT_EQ(bar.size.width, row.size.width) << progress;
    EXPECT_FLOAT_EQ(bar.bottom(), row.bottom() - 1.0f) << "just above the bottom border " << progress;
    const orv_gui::ElementRecord* fill = frame().find("fill");
    ASSERT_NE(fill, nullptr);
    EXPECT_NEAR(fill->bounds.size.width, progress * bar.size.width, 0.5f) << progress;
  }
}

TEST_F(UpdateBannerTest, ClicksReachTheUpdateCode) {
  given = Handlers{true, true, true, true};
  // Later and dismiss are both clicked in the ready state, where all four handlers are given but
  // download has no button.
  for (auto [s, id] : {std::pair{UpdateState::available(), "update-download"}, std::pair{UpdateState::ready(), "update-restart"},
                       std::pair{UpdateState::ready(), "update-later"}, std::pair{UpdateState::ready(), "update-dismiss"}}) {
    state = s;
    draw_now();
    ASSERT_TRUE(input->click(id)) << id;
    draw_now();
  }
  // Checked once after the four clicks: a click that reached no handler, the wrong one or two at
  // once would change this list.
  EXPECT_EQ(heard, (std::vector<std::string>{"download", "restart", "later", "dismiss"}));
}

TEST_F(UpdateBannerTest, TheChineseLocaleSpeaksThroughTheSameKeys) {
  cx.app().set_global(i18n::I18n("zh-CN"));
  // Only the download button's label is read below, and without its handler that button would not
  // be drawn.
  given.download = true;
  for (auto [s, message] : {std::pair{UpdateState::available(), "版本 1.2.0 已可用。"},
                            std::pair{UpdateState::downloading(0.5f), "正在下载 1.2.0… 50%"}}) {
    state = s;
    draw_now();
    const std::vector<std::string> texts = painted_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), message), texts.end()) << message;
  }
  // The loop ended in the downloading state, which has no download button, so the state goes back
  // before the label is read.
  state = UpdateState::available();
  draw_now();
  EXPECT_EQ(record("update-download").text.value_or(""), "下载");
}

// Both functions take the raw progress and bring it into 0 to 1: 1.7 is shown as 1.0 and 100 %,
// -0.2 and NaN as 0. A half goes up, so 0.425 becomes 42.5 and then 43.
TEST(DownloadPercent, RoundsHalvesAwayAndHoldsTheLineInRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float progress;
    float shown;
    int percent;
  } cases[] = {{0.0f, 0.0f, 0}, {0.423f, 0.423f, 42}, {0.425f, 0.425f, 43}, {1.0f, 1.0f, 100},
               {-0.2f, 0.0f, 0}, {1.7f, 1.0f, 100}, {nan, 0.0f, 0}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(shown_progress(c.progress), c.shown) << c.progress;
    EXPECT_EQ(download_percent(c.progress), c.percent) << c.progress;
  }
}

// The same limits seen through the drawn banner: NaN must reach the text as 0%, and 3.0 must fill
// the line to its full width and no further.
TEST_F(UpdateBannerTest, AProgressOutOfRangeDrawsTheNearerEnd) {
  state = UpdateState::downloading(std::numeric_limits<float>::quiet_NaN());
  draw_now();
  const std::vector<std::string> texts = painted_texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Downloading 1.2.0… 0%"), texts.end());
  state = UpdateState::downloading(3.0f);
  draw_now();
  // The fill glides to its new width, so it is measured only after the glide has had time to end.
  advance(std::chrono::milliseconds(250));
  ASSERT_NE(frame().find("fill"), nullptr);
  EXPECT_NEAR(frame().find("fill")->bounds.size.width, record("update-progress").bounds.size.width, 0.5f);
}

}  // namespace
}  // namespace orv_tavu_component::shell::update_banner
