// The desktop services: the portals on a private session bus against a fake portal (these run
// under dbus-run-session only, never on a desktop's own bus), the failure with no bus at all, and
// the application's side with the recording fake.
#include "../support/fake_desktop_portal.hpp"

#include <orv_gui/window/portal.hpp>
#include <orv_gui/window/portal_fake.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <orv/env.hpp>
#include <orv/testing/scoped_env.hpp>

#include <sdbus-c++/sdbus-c++.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace orv_gui {
namespace {

using testing::FakeDesktopPortal;

// A macro, because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would let the test run on. It has to come before anything in the test connects to the bus. An
// unset variable skips, and so does any value but 1.
#define REQUIRE_PRIVATE_BUS()                                                               \
  do {                                                                                      \
    const char* flag = std::getenv("ORV_GUI_TEST_PRIVATE_BUS");                             \
    if (!flag || std::string(flag) != "1") GTEST_SKIP() << "runs under dbus-run-session only"; \
  } while (0)

// The bus names no service folder: whatever desktop services the machine has installed (a real
// portal would take the fake's name), none can be started on it.
TEST(PortalBus, NothingInstalledCanBeStartedOnTheBus) {
  REQUIRE_PRIVATE_BUS();
  auto conn = sdbus::createSessionBusConnection();
  auto bus = sdbus::createProxy(*conn, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  std::vector<std::string> names;
  bus->callMethod("ListActivatableNames").onInterface("org.freedesktop.DBus").storeResultsTo(names);
  // The bus daemon lists its own name, so one entry is expected and not an empty list.
  EXPECT_EQ(names, std::vector<std::string>{"org.freedesktop.DBus"});
}

TEST(PortalBus, OpenPanelAnswers) {
  REQUIRE_PRIVATE_BUS();
  FakeDesktopPortal portal;
  auto services = portal_desktop_services();
  // A script holds the portal's response code and the addresses it returns: 0 is success, 1 a
  // cancel by the user, 2 any other end. With code 0 the addresses still decide: a%20b.md is
  // decoded to `a b.md`, while a lone https address leaves no path and counts as cancelled.
  struct Case {
    FakeDesktopPortal::Script script;
    PanelAnswer want;
  } cases[] = {
      {{0, {"file:///tmp/a%20b.md", "file:///tmp/c.md"}}, PanelAnswer::with_paths({"/tmp/a b.md", "/tmp/c.md"})},
      {{1, {}}, PanelAnswer::cancelled()},
      {{2, {}}, PanelAnswer::failed("the portal ended the request")},
      {{0, {"https://example.invalid/x.md"}}, PanelAnswer::cancelled()},  // nothing local chosen
  };
  for (const auto& c : cases) {
    portal.script(c.script);
    EXPECT_EQ(services->open_panel(OpenPanelOptions{}), c.want) << c.script.code;
  }
  auto calls = portal.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].method, "OpenFile");
  EXPECT_TRUE(calls[0].multiple);
}

TEST(PortalBus, SavePanelProposesTheName) {
  REQUIRE_PRIVATE_BUS();
  FakeDesktopPortal portal;
  portal.script({0, {"file:///home/u/Notes.md"}});
  auto answer = portal_desktop_services()->save_panel(SavePanelOptions{"/home/u", "Notes.md"});
  EXPECT_EQ(answer, PanelAnswer::with_paths({"/home/u/Notes.md"}));
  auto calls = portal.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "SaveFile");
  EXPECT_EQ(calls[0].current_name, "Notes.md");
}

TEST(PortalBus, APortalThatLeavesDropsThePanel) {
  REQUIRE_PRIVATE_BUS();
  FakeDesktopPortal portal;
  FakeDesktopPortal::Script vanish;
  // The portal goes away instead of answering. open_panel must still return, and Dropped keeps
  // this apart from a cancel and from a failure.
  vanish.vanish = true;
  portal.script(vanish);
  EXPECT_EQ(portal_desktop_services()->open_panel(OpenPanelOptions{}).kind, PanelAnswer::Kind::Dropped);
}

TEST(PortalBus, NoPortalIsAFailureToShow) {
  REQUIRE_PRIVATE_BUS();
  // No fake is created, so the bus is there but nobody answers for the portal. The reason differs
  // from that of a missing bus, and the appearance falls back to Light.
  auto services = portal_desktop_services();
  EXPECT_EQ(services->open_panel(OpenPanelOptions{}), PanelAnswer::failed("no desktop portal answers"));
  EXPECT_EQ(services->save_panel(SavePanelOptions{}), PanelAnswer::failed("no desktop portal answers"));
  EXPECT_EQ(services->appearance(), Appearance::Light);
}

TEST(PortalBus, AppearanceAndItsChanges) {
  REQUIRE_PRIVATE_BUS();
  FakeDesktopPortal portal;
  auto services = portal_desktop_services();
  struct Case {
    uint32_t scheme;
    Appearance want;
  } cases[] = {{1, Appearance::Dark}, {2, Appearance::Light}, {0, Appearance::Light}};
  // The same services object is asked each time, so the second case would fail if the first
  // answer, Dark, were kept. Scheme 0 means no preference and reads as Light.
  for (const auto& c : cases) {
    portal.set_initial_scheme(c.scheme);
    EXPECT_EQ(services->appearance(), c.want) << c.scheme;
  }
  std::mutex m;
  std::vector<Appearance> seen;
  services->watch_appearance([&](Appearance a) {
    std::lock_guard lock(m);
    seen.push_back(a);
  });
  FakeDesktopPortal::change_scheme(1);
  FakeDesktopPortal::change_scheme(2);
  // The changes arrive asynchronously. The predicate holds the lock only while it reads, so the
  // callback can add to `seen` between checks; the test takes its own lock after the wait, since
  // one thread cannot lock a std::mutex twice.
  EXPECT_TRUE(FakeDesktopPortal::wait_for([&] {
    std::lock_guard lock(m);
    return seen.size() == 2;
  }));
  std::lock_guard lock(m);
  // Exactly these two entries also show that starting to watch does not report the current scheme,
  // which would have put a Light in front.
  EXPECT_EQ(seen, (std::vector<Appearance>{Appearance::Dark, Appearance::Light}));
}

TEST(PortalBus, OpeningAndRevealing) {
  REQUIRE_PRIVATE_BUS();
  {
    // The scope ends this fake before the second one is created, so the two are never on the bus
    // together.
    FakeDesktopPortal portal;
    auto services = portal_desktop_services();
    services->open_url("https://example.invalid/a b?c=1;rm -rf x");
    services->reveal_path("/tmp/some dir/file.md");
    EXPECT_TRUE(FakeDesktopPortal::wait_for([&] { return portal.opened().size() == 1 && portal.shown().size() == 1; }));
    EXPECT_EQ(portal.opened(), (std::vector<std::string>{"https://example.invalid/a b?c=1;rm -rf x"}));
    EXPECT_EQ(portal.shown(), (std::vector<std::string>{"file:///tmp/some%20dir/file.md"}));
  }
  // Without a file manager the folder opens, never the file.
  FakeDesktopPortal portal(/*with_file_manager=*/false);
  portal_desktop_services()->reveal_path("/tmp/some dir/file.md");
  EXPECT_TRUE(FakeDesktopPortal::wait_for([&] { return portal.opened().size() == 1; }));
  EXPECT_EQ(portal.opened(), (std::vector<std::string>{"file:///tmp/some%20dir"}));
}

TEST(PortalNoBus, PanelsFailWithTheReason) {
  PanelAnswer a;
  // Starts as Dark, so the Light expected below can only come from the call.
  Appearance look = Appearance::Dark;
  {
    // Set before the services are created and put back at the end of the scope. The address leads
    // to no socket, so this test needs no private bus.
    orv::testing::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orv-gui-test-bus");
    auto services = portal_desktop_services();
    a = services->open_panel(OpenPanelOptions{});
    look = services->appearance();
  }
  EXPECT_EQ(a.kind, PanelAnswer::Kind::Failed);
  EXPECT_TRUE(a.error.starts_with("no session bus")) << a.error;
  EXPECT_EQ(look, Appearance::Light);
}

TEST(PortalFake, PanelsFromTheForegroundAndTheFollowedAppearance) {
  TestAppContext t;
  auto fake = std::make_shared<RecordingDesktop>();
  install_desktop_services(t.app(), fake);
  fake->push_answer(PanelAnswer::with_paths({"/a.md"}));
  // Answers are handed out in the order pushed. Two are queued for three panels, so the third gets
  // what the fake gives for an empty queue, a cancel.
  fake->push_answer(PanelAnswer::dropped());
  std::vector<PanelAnswer> answers;
  // Named arguments: g++ 12 destroys a temporary inside a co_await expression twice.
  t.app().spawn([&](AsyncApp) -> Task<void> {
       OpenPanelOptions many;
       SavePanelOptions save{"/d", "x.md"};
       OpenPanelOptions one{.multiple = false};
       auto a = open_panel(t.app(), many);
       answers.push_back(co_await std::move(a));
       auto b = save_panel(t.app(), save);
       answers.push_back(co_await std::move(b));
       auto c = open_panel(t.app(), one);
       answers.push_back(co_await std::move(c));
     })
      .detach();
  t.drain_until_idle();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], PanelAnswer::with_paths({"/a.md"}));
  EXPECT_EQ(answers[1].kind, PanelAnswer::Kind::Dropped);
  EXPECT_EQ(answers[2], PanelAnswer::cancelled());
  auto panels = fake->panels();
  ASSERT_EQ(panels.size(), 3u);
  EXPECT_TRUE(panels[1].save);
  EXPECT_EQ(panels[1].save_options.suggested_name, "x.md");
  EXPECT_FALSE(panels[2].open.multiple);

  open_url(t.app(), "https://a.invalid/");
  reveal_path(t.app(), "/x/y");
  EXPECT_EQ(fake->opened_urls(), (std::vector<std::string>{"https://a.invalid/"}));
  EXPECT_EQ(fake->revealed_paths(), (std::vector<std::string>{"/x/y"}));

  std::vector<Appearance> changes;
  follow_desktop_appearance(t.app(), [&](Appearance a, App&) { changes.push_back(a); });
  // The current appearance is in place without a drain and without a call to the callback:
  // `changes` ends up holding only the later Dark.
  EXPECT_EQ(t.app().desktop_appearance(), Appearance::Light);
  fake->set_appearance(Appearance::Dark);
  t.drain_until_idle();
  EXPECT_EQ(t.app().desktop_appearance(), Appearance::Dark);
  EXPECT_EQ(changes, (std::vector<Appearance>{Appearance::Dark}));
}

TEST(PortalFake, FileAddresses) {
  // An address is local when its host is empty or localhost; another host or scheme gives nullopt.
  // A percent sign without two hex digits after it stays as it is, so /100% survives.
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {{"file:///a/b%20c.md", "/a/b c.md"},
               {"file://localhost/x", "/x"},
               {"file://host/x", std::nullopt},
               {"https://x/y", std::nullopt},
               {"file:///100%", "/100%"}};
  for (const auto& c : cases) EXPECT_EQ(path_from_file_uri(c.uri), c.path) << c.uri;
  // An unescaped # would start a fragment. The ü is two bytes in UTF-8, C3 BC, each escaped on its
  // own; the slashes stay.
  EXPECT_EQ(file_uri_from_path("/tmp/a b#ü.md"), "file:///tmp/a%20b%23%C3%BC.md");
  EXPECT_EQ(path_from_file_uri(file_uri_from_path("/tmp/a b#ü.md")), "/tmp/a b#ü.md");
}

}  // namespace
}  // namespace orv_gui
