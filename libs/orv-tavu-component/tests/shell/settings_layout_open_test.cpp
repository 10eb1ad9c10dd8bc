// The settings layout with an open section it does not list: logged at each build, no section
// shown open, and a pick still reported.
#include "../controls/controls_window.hpp"

#include <orv_tavu_component/shell/settings.hpp>

#include <string>
#include <vector>

namespace orv_tavu_component::shell::settings {
namespace {

// Draws a settings layout whose open key is "printing", then one whose key is listed, and compares
// the log, the section backgrounds and the reported picks across draws.
struct SettingsLayoutOpen : testing::ControlsWindow {};

TEST_F(SettingsLayoutOpen, AnOpenSectionItDoesNotListIsLoggedAndMarksNone) {
  const std::vector<SettingsSectionEntry> sections{{"general", "General", icons::IconName::Settings},
                                                   {"storage", "Storage", icons::IconName::HardDrive}};
  std::vector<std::string> opened;
  std::string open = "printing";
  // Captures `open` by reference and runs at each build, so assigning `open` and drawing again is
  // all it takes to change the section.
  content = [&] {
    return orv_gui::AnyElement(SettingsLayout(
        sections, open, [&](const std::string& key, orv_gui::Window&, orv_gui::App&) { opened.push_back(key); },
        orv_gui::AnyElement(orv_gui::div().id("page"))));
  };
  draw_now();
  // A baseline with only a lower bound: the test needs the count to grow with the next draw, not a
  // fixed number of builds per draw.
  const auto first = count_logged("settings layout: no section printing; none open");
  EXPECT_GE(first, 1u);
  for (const auto& e : sections) EXPECT_FALSE(frame().find("section-" + e.key)->background.has_value()) << e.key;
  draw_now();
  EXPECT_GT(count_logged("settings layout: no section printing; none open"), first) << "each build logs it";
  // The callback only records the key, so `open` is still "printing" after this pick.
  ASSERT_TRUE(input->click("section-storage"));
  draw_now();
  EXPECT_EQ(opened, std::vector<std::string>{"storage"});

  const auto logged = count_logged("settings layout: no section");
  open = "general";
  draw_now();
  draw_now();
  EXPECT_EQ(count_logged("settings layout: no section"), logged) << "a listed section is not logged";
  EXPECT_TRUE(frame().find("section-general")->background.has_value());
}

}  // namespace
}  // namespace orv_tavu_component::shell::settings
