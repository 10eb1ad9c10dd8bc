// Which folder events become change notes: for the shared settings file, events naming a file of
// that name (not the lock or a temporary file, not a plain access); for the Omarchy folder, any
// event but a plain access. Watch errors post nothing.
#include "../startup/log_capture.hpp"

#include <orv_ui/settings/watch.hpp>
#include <orv_ui/theme/watch.hpp>

namespace orv_ui::test {
namespace {

using orv::FolderEvent;
using Kind = orv::FolderEvent::Kind;

class WatchNotes : public StartupFixture {};

TEST_F(WatchNotes, OnlyEventsNamingTheSettingsFilePostANote) {
  const std::filesystem::path file = "/data/OrvOffice/settings.json";
  struct Case {
    FolderEvent event;
    size_t notes;
  } cases[] = {
      {{Kind::Other, {"/data/OrvOffice/settings.json"}}, 1},
      // A rename names the temporary file and the target: one note for the event.
      {{Kind::Other, {"/data/OrvOffice/.tmpAb12Cd", "/data/OrvOffice/settings.json"}}, 1},
      {{Kind::CloseWrite, {"/data/OrvOffice/settings.json"}}, 1},
      {{Kind::Access, {"/data/OrvOffice/settings.json"}}, 0},
      {{Kind::Other, {"/data/OrvOffice/.settings.lock"}}, 0},
      {{Kind::Other, {"/data/OrvOffice/.tmpAb12Cd"}}, 0},
      {{Kind::Other, {"/data/OrvOffice/settings.json.bak"}}, 0},
      // File names are compared, not folders.
      {{Kind::Other, {"/elsewhere/settings.json"}}, 1},
      {{Kind::Other, {}}, 0},
  };
  for (const auto& c : cases) {
    auto [tx, rx] = orv_gui::channel<std::monostate>();
    settings::settings_watch_handler(c.event, file, tx);
    EXPECT_EQ(rx.drain().size(), c.notes) << (c.event.paths.empty() ? "" : c.event.paths.back().string());
  }
  auto [tx, rx] = orv_gui::channel<std::monostate>();
  settings::settings_watch_handler(orv::fail(orv::ErrorKind::Other, "the watch lost events"), file, tx);
  EXPECT_TRUE(rx.drain().empty());
  EXPECT_EQ(count("settings: watching failed: the watch lost events"), 1u);
}

TEST_F(WatchNotes, TheOmarchyFolderSignalsAnythingButAPlainAccess) {
  struct Case {
    Kind kind;
    size_t signals;
  } cases[] = {{Kind::Other, 1}, {Kind::CloseWrite, 1}, {Kind::Access, 0}};
  for (const auto& c : cases) {
    auto [tx, rx] = orv_gui::channel<std::monostate>();
    theme::omarchy_watch_handler(FolderEvent{c.kind, {"/o/theme"}}, tx);
    EXPECT_EQ(rx.drain().size(), c.signals);
  }
  auto [tx, rx] = orv_gui::channel<std::monostate>();
  theme::omarchy_watch_handler(orv::fail(orv::ErrorKind::Other, "the watch lost events"), tx);
  EXPECT_TRUE(rx.drain().empty());
  EXPECT_EQ(count("theme: watching omarchy failed: the watch lost events"), 1u);
}

}  // namespace
}  // namespace orv_ui::test
