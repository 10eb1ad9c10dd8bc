// What the real window draws to say that a list or a menu holds more than it shows: the side
// pane's list of many search hits and the View menu, in a window too short for it, show the kit's bar
// while the pointer is over them, and the menu shades the edge beyond which rows lie, its thumb
// reaching the rows' end once they are scrolled there. The shots are kept for a look when ORV_ZIVU_E2E_SHOTS names a folder.
#include "menus_e2e.hpp"

#include <orv_gui/scene/paint.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace orv_zivu::e2e {
namespace {

orv_gui::Bounds bar_bounds_of(const nlohmann::json& e) {
  const auto& b = e["bounds"];
  return orv_gui::Bounds{{b[0].get<float>(), b[1].get<float>()}, {b[2].get<float>(), b[3].get<float>()}};
}

// The first element of a dump whose own id is `id`, with `within` on its id path, or null.
const nlohmann::json* element(const nlohmann::json& frame, std::string_view id, std::string_view within = {}) {
  for (const auto& e : frame["elements"])
    if (e["id"] == id && std::string(e["path"]).find(within) != std::string::npos) return &e;
  return nullptr;
}

class ScrollBarsE2e : public MenusRun {
 protected:
  nlohmann::json dump_of(const fs::path& path) {
    auto frame = nlohmann::json::parse(file_text(path), nullptr, false);
    EXPECT_TRUE(frame.is_object()) << path;
    return frame;
  }
  void keep_shot(const fs::path& shot, std::string_view name) {
    if (const char* keep = std::getenv("ORV_ZIVU_E2E_SHOTS"); keep && *keep) {
      fs::create_directories(keep);
      fs::copy_file(shot, fs::path(keep) / fmt::format("{}-{}.png", name, language().tag), fs::copy_options::overwrite_existing);
    }
  }
  // The thumb is drawn: at its middle the shot differs from the list's own background a little
  // to its left, where no text reaches.
  void expect_thumb_drawn(const fs::path& shot, const nlohmann::json& frame, const orv_gui::Bounds& thumb) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto image = orv_gui::read_png(shot.string());
    ASSERT_TRUE(image) << image.error().text();
    const float scale = frame["scale"].get<float>();
    const auto at = [&](float x, float y) {
      return image->at(static_cast<uint32_t>(x * scale), static_cast<uint32_t>(y * scale));
    };
    const float mid_y = thumb.origin.y + thumb.size.height / 2;
    EXPECT_NE(at(thumb.origin.x + thumb.size.width / 2, mid_y), at(thumb.origin.x - 6, mid_y));
  }
};

TEST_P(ScrollBarsE2e, ManySearchHitsShowWhereTheirListIs) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += fmt::format("A line with the word quince, number {}.\n\n", i);
  write_text(work() / "notes.md", text);
  const fs::path hits = root() / "hits.json", shot = root() / "hits.png";
  const std::string thumb_ref = "zivu-hits/rows/scrollbar-y/thumb";
  Ran r = run_in_language(fmt::format("wait-for zivu-view-document\nwait-parked\nclick zivu-pane>segment:2\nwait-for zivu-search\n"
                                      "click zivu-search\ntype quince\nkey enter\nwait-text zivu-hits number 59.\nwait-parked\n"
                                      "hover zivu-hits\nwait-for {0}\nwait-parked\ndump {1}\nshot {2}\nquit\n",
                                      thumb_ref, hits.string(), shot.string()),
                          {"notes.md"});
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
  keep_shot(shot, "side-hits");
  const nlohmann::json frame = dump_of(hits);
  const nlohmann::json* list = element(frame, "zivu-hits");
  const nlohmann::json* thumb = element(frame, thumb_ref);
  ASSERT_TRUE(list && thumb);
  EXPECT_TRUE((*thumb)["visible"].get<bool>());
  const orv_gui::Bounds l = bar_bounds_of(*list), t = bar_bounds_of(*thumb);
  EXPECT_LT(t.size.height, l.size.height / 2) << "sixty hits are much more than the pane shows";
  EXPECT_GT(t.origin.x, l.origin.x + l.size.width - 16) << "over the list's right edge";
  expect_thumb_drawn(shot, frame, t);
}

TEST_P(ScrollBarsE2e, TheViewMenuShowsThatItsRowsGoOnBeyondItsHeight) {
  write_text(work() / "notes.md", "Title line\n\nBody text.\n");
  // A window too short for the menu's rows.
  write_text(app_folder() / "settings.json",
             R"({"window": {"mode": "windowed", "x": 0, "y": 0, "width": 1100, "height": 420}})");
  const MenuPlace& focus = place("zivu::FocusMode");
  std::size_t last = 0;
  for (const auto& [action, p] : menu_places(language()))
    if (p.title == focus.title) last = std::max(last, p.row);
  const fs::path open = root() / "open.json", end = root() / "end.json", shot = root() / "view.png";
  const std::string view_ref = level_ref(0) + "/rows-view", thumb_ref = view_ref + "/scrollbar-y/thumb";
  Ran r = run_in_language("wait-for zivu-view-document\nwait-parked\n" + open_by_pointer(focus) +
                              fmt::format("wait-parked\nhover {0}\nwait-for {1}\nwait-parked\ndump {2}\nshot {3}\n", level_ref(0),
                                          thumb_ref, open.string(), shot.string()) +
                              // The wheel on past the last row, to the rows' very end.
                              scroll_to_row(0, last) + fmt::format("scroll {0} 0 -20 lines\nwait-parked\ndump {1}\nkey escape\n"
                                                                   "wait-gone {0}\nquit\n",
                                                                   level_ref(0), end.string()),
                          {"notes.md"});
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
  keep_shot(shot, "view-menu");
  const nlohmann::json opened = dump_of(open), at_end = dump_of(end);
  const nlohmann::json* panel = element(opened, level_ref(0));
  const nlohmann::json* thumb = element(opened, thumb_ref);
  ASSERT_TRUE(panel && thumb);
  const orv_gui::Bounds p = bar_bounds_of(*panel), t = bar_bounds_of(*thumb);
  EXPECT_LE(p.origin.y + p.size.height, opened["viewport"][1].get<float>()) << "the panel stays in the window";
  EXPECT_TRUE((*thumb)["visible"].get<bool>());
  EXPECT_LT(t.size.height, p.size.height * 0.75f);
  expect_thumb_drawn(shot, opened, t);
  EXPECT_NE(element(opened, "scroll-shadow-bottom", level_ref(0)), nullptr) << "more rows lie below";
  EXPECT_EQ(element(opened, "scroll-shadow-top", level_ref(0)), nullptr);

  const nlohmann::json* thumb_at_end = element(at_end, thumb_ref);
  ASSERT_NE(thumb_at_end, nullptr);
  const orv_gui::Bounds e = bar_bounds_of(*thumb_at_end);
  const nlohmann::json* rows = element(at_end, view_ref);
  ASSERT_NE(rows, nullptr);
  const orv_gui::Bounds v = bar_bounds_of(*rows);
  EXPECT_NEAR(e.origin.y + e.size.height, v.origin.y + v.size.height, 1.0f) << "the thumb reaches the rows' end";
  EXPECT_NE(element(at_end, "scroll-shadow-top", level_ref(0)), nullptr) << "rows lie above now";
  EXPECT_EQ(element(at_end, "scroll-shadow-bottom", level_ref(0)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, ScrollBarsE2e, ::testing::ValuesIn(kLanguages), language_name);

}  // namespace
}  // namespace orv_zivu::e2e
