// The client inset on a real X server: a window with client-drawn decorations tells the window
// manager its frame extents (_GTK_FRAME_EXTENTS: left, right, top, bottom), none on the edges a
// maximised window has tiled. The outer test runs this program again under Xvfb for the inner one.
#include <orv_gui/runtime/application.hpp>
#include <orv_gui/window/window.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace orv_gui {
namespace {

std::string output_of(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string frame_extents(QWindow& q) {
  std::string out = output_of(fmt::format("xprop -id {} _GTK_FRAME_EXTENTS", q.winId()));
  auto eq = out.find(" = ");
  return eq == std::string::npos ? out : out.substr(eq + 3, out.find('\n') - eq - 3);
}

// Reads the window's extents every 50 ms until they are `want` (at most 30 s), then calls `done`
// with the last reading.
void when_extents(QWindow* q, std::string want, std::function<void(std::string)> done, int tries = 600) {
  std::string got = frame_extents(*q);
  if (got == want || tries == 0) {
    done(got);
    return;
  }
  QTimer::singleShot(50, q, [q, want = std::move(want), done = std::move(done), tries]() mutable {
    when_extents(q, std::move(want), std::move(done), tries - 1);
  });
}

// Runs only on an X server, when the outer test asks for it.
TEST(WindowX11Inset, Inner) {
  if (!std::getenv("ORV_GUI_TEST_X11_INNER")) GTEST_SKIP() << "run by WindowX11Inset.FrameExtentsFollowTheInset";
  std::string set, server, maximised;
  Application application(desktop_platform());
  application.run([&](App& cx) {
    auto open = [&](bool client, const char* title) {
      WindowOptions o;
      o.size = Size{300, 200};
      o.title = title;
      o.client_decorations = client;
      auto h = open_window(cx, o, [](Window& w, App&) -> std::optional<AnyView> {
        w.set_frame_source([](Window&, App&, Frame&) {});
        return std::nullopt;
      });
      return h ? find_open_window(cx, h->window_id()) : nullptr;
    };
    Window* client = open(true, "inset client");
    Window* plain = open(false, "inset server");
    ASSERT_TRUE(client && plain);
    client->on_first_frame([&, client, plain](Window&, App&) {
      QWindow* qc = nullptr;
      QWindow* qs = nullptr;
      for (QWindow* t : QGuiApplication::topLevelWindows()) {
        if (t->title() == "inset client") qc = t;
        if (t->title() == "inset server") qs = t;
      }
      if (!qc || !qs) {
        ADD_FAILURE() << "no Qt windows";
        cx.quit();
        return;
      }
      client->set_client_inset(10);
      plain->set_client_inset(10);
      // Both were set together: once the client's extents show, the server's would too.
      when_extents(qc, "10, 10, 10, 10", [&, client, qc, qs](std::string got) {
        set = got;
        server = frame_extents(*qs);
        client->zoom();
        when_extents(qc, "0, 0, 0, 0", [&](std::string got) {
          maximised = got;
          cx.quit();
        });
      });
    });
  });
  std::printf("extents set=[%s] server=[%s] maximised=[%s]\n", set.c_str(), server.c_str(), maximised.c_str());
  EXPECT_EQ(set, "10, 10, 10, 10");
  EXPECT_NE(server.find("not found"), std::string::npos) << server;
  EXPECT_EQ(maximised, "0, 0, 0, 0");
}

TEST(WindowX11Inset, FrameExtentsFollowTheInset) {
  if (std::getenv("ORV_GUI_TEST_X11_INNER")) GTEST_SKIP() << "the inner run";
  if (output_of("command -v xvfb-run >/dev/null && command -v Xvfb >/dev/null && command -v xprop >/dev/null && "
                "echo yes")
          .find("yes") == std::string::npos)
    GTEST_SKIP() << "xvfb-run, Xvfb or xprop is not installed";
  std::string out = output_of(fmt::format(
      "env QT_QPA_PLATFORM=xcb ORV_GUI_TEST_X11_INNER=1 ORV_GUI_RENDERER=raster xvfb-run -a -s '-screen 0 1280x1024x24' "
      "timeout 120 /proc/{}/exe --gtest_filter=WindowX11Inset.Inner",
      getpid()));
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

}  // namespace
}  // namespace orv_gui
