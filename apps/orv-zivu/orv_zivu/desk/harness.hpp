// An editor window on the framework's test platform, for the editor's tests and looking tools:
// the application's catalogue, theme, actions and keys in place, a window with the root view over
// a desk, recording desktop services and a memory clipboard.
#pragma once

#include <orv_zivu/desk/desk.hpp>

#include <orv_ui/shell/root.hpp>

#include <orv_gui/input/clipboard.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/text/text.hpp>
#include <orv_gui/text/text_layout.hpp>
#include <orv_gui/window.hpp>
#include <orv_gui/window/portal_fake.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace orv_zivu::desk {

// Shapes texts with the platform and the kit's own faces, so that controls have their real sizes;
// the system and its layouts live in the owners given, as long as the windows do.
orv::Result<> install_real_text(orv_gui::TestAppContext& cx, std::unique_ptr<orv_gui::TextSystem>& system,
                                std::unique_ptr<orv_gui::TextLayouts>& layouts);

struct DeskWindow {
  orv_gui::TestAppContext& cx;
  orv_gui::Window* window = nullptr;
  std::optional<orv_gui::Entity<orv_ui::shell::Root>> root;
  std::optional<orv_gui::Entity<Desk>> desk;
  std::shared_ptr<orv_gui::RecordingDesktop> desktop = std::make_shared<orv_gui::RecordingDesktop>();
  std::shared_ptr<orv_gui::MemoryClipboard> clipboard = std::make_shared<orv_gui::MemoryClipboard>();
  // How the desk ended the window: false for a window close, true for a quit, in order.
  std::shared_ptr<std::vector<bool>> ended = std::make_shared<std::vector<bool>>();
  // Kept while the window lives when texts are shaped for real.
  std::unique_ptr<orv_gui::TextSystem> text_system;
  std::unique_ptr<orv_gui::TextLayouts> layouts;

  explicit DeskWindow(orv_gui::TestAppContext& c) : cx(c) {}
  DeskWindow(const DeskWindow&) = delete;
  DeskWindow& operator=(const DeskWindow&) = delete;

  // The application's globals; with `real_text` the platform's text system shapes and paints.
  orv::Result<> prepare(bool real_text, std::string_view locale = "en-US");
  // Opens the window over a desk whose files live in `app_folder`.
  orv::Result<> open(const std::filesystem::path& app_folder, orv_gui::Size size = {1100, 720});
  // Draws until nothing waits for a frame.
  void settle();
  const Desk& state() const { return desk->read(cx.app()); }
  template <typename F>
  void update(F&& f) {
    desk->update(cx.app(), [&](Desk& d, Desk::Cx& dc) { f(d, dc); });
    settle();
  }
  // The texts of the notices shown now, oldest first.
  std::vector<std::string> notices() const;
};

}  // namespace orv_zivu::desk
