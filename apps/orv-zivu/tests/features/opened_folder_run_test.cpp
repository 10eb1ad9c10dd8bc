// An opened folder listed through the UI framework and stored in the window that asked.
#include "feature_support.hpp"

#include <orv_zivu/features/opened_folder_run.hpp>

#include <orv_gui/runtime/test_app.hpp>

namespace orv_zivu::features {
namespace {

using testing::TempDir;
using testing::write_file;
namespace stdfs = std::filesystem;

// open_folder is given pointers to the first two members, so it can find them again in the window
// once the listing is done.
struct FolderWindow {
  OpenedFolder opened;
  RecentPlaces recent;
  std::vector<NoticeRequest> notices;
};

TEST(OpenFolder, TheListingLandsInTheWindowAndTheRecentPlaces) {
  TempDir dir;
  write_file(dir / "notes/b.md", "");
  write_file(dir / "notes/a/c.markdown", "");
  orv_gui::TestAppContext t;
  auto window = t.app().new_entity<FolderWindow>([&](orv_gui::Context<FolderWindow>&) { return FolderWindow{{}, RecentPlaces(dir / "app/recent.json"), {}}; });
  // This builds the actions from whichever window reference it is handed. Only the notice callback
  // is filled; the other three stay empty.
  auto actions = [](FolderWindow& w, orv_gui::Context<FolderWindow>&) {
    return PlaceActions{[&w](const NoticeRequest& n) { w.notices.push_back(n); }, {}, {}, {}};
  };
  auto open = [&](const stdfs::path& folder) {
    window.update(t.app(), [&](FolderWindow& w, orv_gui::Context<FolderWindow>& cx) {
      open_folder(w, &FolderWindow::opened, &FolderWindow::recent, cx, folder, actions);
    });
    // The listing's result is looked at only after the app has run out of work, because update may
    // return before the listing has landed.
    t.drain_until_idle();
  };

  open(dir / "notes");
  const FolderWindow& w = window.read(t.app());
  EXPECT_EQ(w.opened.folder(), std::optional<stdfs::path>(dir / "notes"));
  EXPECT_EQ(w.opened.files(), (std::vector<std::string>{"a/c.markdown", "b.md"}));
  EXPECT_EQ(w.opened.revision(), 1u);
  EXPECT_EQ(w.recent.list(), std::vector<stdfs::path>{dir / "notes"});

  // A folder that can't be listed raises one notice and leaves the earlier folder in place.
  open(dir / "gone");
  const FolderWindow& after = window.read(t.app());
  EXPECT_EQ(after.opened.folder(), std::optional<stdfs::path>(dir / "notes"));
  ASSERT_EQ(after.notices.size(), 1u);
  EXPECT_EQ(after.notices[0].key, "office.error.open");
}

}  // namespace
}  // namespace orv_zivu::features
