// The update banner in a window root: nothing without an offer or once dismissed, the look and
// the percent from the stage, the buttons' steps on the entity, and the notices and the failure
// note shown as toasts by the first root. With ORV_UI_UPDATE_SHOTS naming a folder, each look is
// also written there as a picture.
#include "../shell/shell_window.hpp"

#include <orv_ui/updates/updates.hpp>

#include <orv_platform/update/version.hpp>

#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/lib.hpp>

#include <orv/env.hpp>

#include <orv_gui/elements/element_text.hpp>
#include <orv_gui/text/text.hpp>
#include <orv_gui/text/text_layout.hpp>
#include <orv_gui/window.hpp>

#include <fstream>

namespace orv_ui::updates {
namespace {

namespace up = orv_platform::update;

// Each test builds the updater with open_with_banner, sets the state of its entity directly
// through change or offer, and then reads ids and text from the last frame. No check or download
// has to run for a banner to appear.
class UpdateBannerWindow : public test::ShellWindow {
 protected:
  // Declared before layouts, which is built on a reference to it: members are destroyed in reverse
  // order, so the layouts go first.
  std::unique_ptr<orv_gui::TextSystem> text_system;
  std::unique_ptr<orv_gui::TextLayouts> layouts;
  void SetUp() override {
    ShellWindow::SetUp();
    // Pictures need the platform's text; the checks read the frame and do without it.
    if (orv::env_var_text("ORV_UI_UPDATE_SHOTS")) {
      auto system = orv_gui::platform_text_system();
      ASSERT_TRUE(system.has_value());
      text_system = std::move(*system);
      layouts = std::make_unique<orv_gui::TextLayouts>(*text_system);
      cx.app().set_global(orv_gui::element_text(*layouts));
      orv_gui::TextSystem* raw = text_system.get();
      // The registrar holds a plain pointer, so text_system must stay in place for as long as
      // faces may be registered.
      cx.app().set_global(orv_tavu_component::FontRegistrar{
          [raw](std::span<const std::span<const std::byte>> faces) { return raw->register_fonts(faces); }});
      cx.application().with_assets(std::make_shared<orv_tavu_component::Assets>());
      auto started = orv_tavu_component::init(cx.app());
      ASSERT_TRUE(started.has_value()) << started.error().text();
    }
    UpdateSetup setup;
    // The path lies in an Orv.app folder under the test root, and init_updates makes an updater
    // for it; open_with_banner asserts that it did.
    setup.running_exe = [e = root_ / "Orv.app" / "orv-zivu"]() -> orv::Result<fs::path> { return e; };
    cx.app().set_global(setup);
  }
  // Call this before change, offer or state: they dereference the entity that init_updates makes
  // here from the UpdateSetup stored in SetUp.
  void open_with_banner() {
    init_updates(AppId::OrvZivu, cx.app());
    ASSERT_TRUE(updates_entity(cx.app()));
    // The banner across the top of a page, where the shell places it.
    open([](orv_gui::Window&, orv_gui::App& c) -> std::optional<orv_gui::AnyView> {
      auto banner = update_banner_slot(c);
      if (!banner) return std::nullopt;
      return orv_gui::AnyView(c.new_entity<test::Drawn>([banner = *banner](orv_gui::Context<test::Drawn>&) {
        return test::Drawn{[banner](orv_gui::Window&, orv_gui::App&) {
          return orv_gui::AnyElement(orv_gui::div()
                                         .with_style([](orv_gui::StyleRefinement& st) {
                                           st.width = orv_gui::px(720);
                                           st.flex_direction = orv_gui::FlexDirection::Column;
                                         })
                                         .child(orv_gui::view_element(banner)));
        }};
      }));
    });
  }
  // Changes the entity and notifies, so that its observers hear of a plain field write, then
  // settles so that the next look at the frame sees the result.
  template <typename F>
  void change(F&& f) {
    updates_entity(cx.app())->update(cx.app(), [&](Updates& u, orv_gui::Context<Updates>& c) {
      f(u);
      c.notify();
    });
    settle();
  }
  // Replaces release and stage together but leaves dismissed as it was, so a banner hidden earlier
  // stays hidden until the test resets the flag. The version must parse, since the result is
  // dereferenced unchecked.
  void offer(UpdateStage stage, std::string_view version = "0.2.0-beta.1") {
    change([&](Updates& u) { u.offer.emplace(UpdateOffer{"https://h/p.tar.gz", std::string(64, 'b'), *up::parse_version(version)}, stage); });
  }
  const Updates& state() { return updates_entity(cx.app())->read(cx.app()); }
  bool shown(std::string_view id) { return window->last_frame().find(id) != nullptr; }
  // Gives an empty string both when there is no banner and when it carries no text, so a search
  // for a message fails in either case.
  std::string banner_text() {
    const auto* r = window->last_frame().find("update-banner");
    return r && r->text ? *r->text : "";
  }
  // Does nothing unless the variable is set; SetUp tests the same variable before it installs the
  // text system that pictures need.
  void shot(std::string_view name) {
    auto dir = orv::env_var_text("ORV_UI_UPDATE_SHOTS");
    if (!dir) return;
    auto img = window->render_image();
    ASSERT_TRUE(img.has_value());
    ASSERT_TRUE(orv_gui::write_png(*img, fs::path(*dir) / fmt::format("update-banner-{}.png", name)));
  }
  void click(std::string_view id) {
    ASSERT_TRUE(input->click(std::string(id))) << id;
    settle();
  }
};

TEST_F(UpdateBannerWindow, EachStageHasItsLookAndOnlyTheReadyOneRestarts) {
  open_with_banner();
  EXPECT_FALSE(shown("update-banner")) << "no offer, no banner";
  // Clearing the flag must not bring up a banner by itself while there is no offer.
  change([](Updates& u) { u.dismissed = false; });
  EXPECT_FALSE(shown("update-banner"));

  struct Case {
    std::string name;
    UpdateStage stage;
    std::string message;
    std::vector<std::string> present, absent;
  };
  // The percent is rounded, not cut off: 0.999 is 99.9 percent and reads 100%. Even then the stage
  // is still Fetching, so the restart button must be missing.
  const Case cases[] = {
      {"available", Offered{}, "Version 0.2.0-beta.1 is available.", {"update-download", "update-later", "update-dismiss"},
       {"update-restart", "update-progress"}},
      {"downloading", Fetching{0.5f}, "Downloading 0.2.0-beta.1… 50%", {"update-progress", "update-later", "update-dismiss"},
       {"update-restart", "update-download"}},
      {"nearly", Fetching{0.999f}, "Downloading 0.2.0-beta.1… 100%", {"update-progress"}, {"update-restart"}},
      {"ready", Fetched{"/u/p.tar.gz"}, "Version 0.2.0-beta.1 is ready.", {"update-restart", "update-later", "update-dismiss"},
       {"update-download", "update-progress"}},
  };
  // The cases share one window, so the absent ids also prove that nothing of the previous stage's
  // look is left behind.
  for (const Case& c : cases) {
    offer(c.stage);
    EXPECT_NE(banner_text().find(c.message), std::string::npos) << c.name << ": " << banner_text();
    for (const auto& id : c.present) EXPECT_TRUE(shown(id)) << c.name << " " << id;
    for (const auto& id : c.absent) EXPECT_FALSE(shown(id)) << c.name << " " << id;
    shot(c.name);
  }
}

TEST_F(UpdateBannerWindow, LaterAndDismissHideTheBannerWithoutTouchingTheDownload) {
  open_with_banner();
  for (std::string_view control : {"update-later", "update-dismiss"}) {
    offer(Fetching{0.25f});
    // The first round's click leaves dismissed set, and offer does not clear it; without this the
    // second round would find no banner to click.
    change([](Updates& u) { u.dismissed = false; });
    ASSERT_TRUE(shown("update-banner"));
    click(control);
    EXPECT_TRUE(state().dismissed) << control;
    EXPECT_FALSE(shown("update-banner")) << control;
    // Hiding is a matter of the flag alone: offer and stage stay, so the download can still
    // finish.
    EXPECT_TRUE(std::holds_alternative<Fetching>(state().offer->second)) << control;
  }
  // A menu check while the package is on its way shows the banner again.
  updates_entity_update_2(cx.app());
  settle();
  EXPECT_TRUE(shown("update-banner"));
}

TEST_F(UpdateBannerWindow, RestartArmsTheInstallAndAsksTheQuitRoute) {
  int asked = 0;
  // With this hook the click just raises the count and the app keeps running, so the entity can
  // still be read afterwards. The hook refers to the local count, which must outlive the click.
  cx.app().set_global(commands::QuitHook{[&](orv_gui::App&) { ++asked; }});
  commands::quit_listener(cx.app());
  open_with_banner();
  offer(Fetched{"/u/p.tar.gz"});
  click("update-restart");
  EXPECT_EQ(asked, 1);
  // The armed path is the one carried by the Fetched stage.
  EXPECT_EQ(state().install_at_quit, fs::path("/u/p.tar.gz"));
}

TEST_F(UpdateBannerWindow, TheFirstRootShowsTheFailureNoteAndEveryRootTheNotices) {
  fs::create_directories(app_folder() / "updates");
  // The note must exist before open_with_banner, because the updater picks it up as it starts.
  std::ofstream(app_folder() / "updates" / "failed.txt") << "installing updates is not built for this platform";
  open_with_banner();
  follow_updates(shell::update_notices_of(root->downgrade()), *window, cx.app());
  settle();
  auto titles = [&] {
    std::vector<std::string> out;
    for (const auto& e : root_state().toaster.read(cx.app()).entries()) out.push_back(e.toast.title);
    return out;
  };
  EXPECT_EQ(titles(), (std::vector<std::string>{"The update did not finish: installing updates is not built for this platform"}));
  // Following a second time stands for a later root: the first call has already taken the note, so
  // the count stays at one.
  follow_updates(shell::update_notices_of(root->downgrade()), *window, cx.app());
  settle();
  EXPECT_EQ(titles().size(), 1u) << "a later root finds no note";

  // A notice without text means that the running version is the latest.
  updates_entity(cx.app())->update(cx.app(), [](Updates&, orv_gui::Context<Updates>& c) { c.emit(UpdateNotice{}); });
  settle();
  // The same root now follows the updater twice, so one notice may give more than one toast; hence
  // at least two entries, not exactly two.
  ASSERT_GE(titles().size(), 2u);
  EXPECT_EQ(titles()[1], "OrvZivu 0.1.8 is the latest version.");
  const auto& entries = root_state().toaster.read(cx.app()).entries();
  EXPECT_EQ(entries[0].toast.tone, shell::ToastTone::Danger);
  EXPECT_EQ(entries[1].toast.tone, shell::ToastTone::Success) << "nothing newer is good news";
}

}  // namespace
}  // namespace orv_ui::updates
