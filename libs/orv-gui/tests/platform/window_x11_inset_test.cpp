// The client inset on a real X server: a window with client-drawn decorations tells the window
// manager its frame extents (_GTK_FRAME_EXTENTS: left, right, top, bottom), none on the edges a
// maximised window has tiled, and none at all while the screen has no compositor. The outer test
// runs this program again under Xvfb for the inner one.
#include <orv_gui/runtime/application.hpp>
#include <orv_gui/window/window.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <orv/testing/x_display.hpp>

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#ifdef ORV_GUI_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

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

// Stands in for a compositing manager: owns the screen's _NET_WM_CM_S<n> selection through a
// window of its own on Qt's connection.
void take_compositor_selection() {
#ifndef ORV_GUI_HAVE_XCB
  FAIL() << "built without xcb";
#else
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_TRUE(x11 && x11->connection());
  xcb_connection_t* c = x11->connection();
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t owner = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const char* name = "_NET_WM_CM_S0";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_set_selection_owner(c, owner, atom->atom, XCB_CURRENT_TIME);
  std::free(atom);
  xcb_flush(c);
#endif
}

// The readings of one run: a client-drawn window given a 10 px inset, a window the window system
// decorates, then the client window maximised, and restored once more when asked.
struct Readings {
  std::string set, server, maximised, restored;
  bool tiled_all_round = false;
};

// With a compositor from the start, or without one until the window is maximised (the compositor
// arrives meanwhile, and the window looks again when its state changes).
Readings run_windows(bool compositor_first) {
  Readings r;
  Application application(desktop_platform());
  application.run([&](App& cx) {
    if (compositor_first) take_compositor_selection();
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
      r.tiled_all_round = client->decorations().tiling == Tiling{true, true, true, true};
      client->set_client_inset(10);
      plain->set_client_inset(10);
      const std::string want = compositor_first ? "10, 10, 10, 10" : "0, 0, 0, 0";
      // Both were set together: once the client's extents show, the server's would too.
      when_extents(qc, want, [&, client, qc, qs](std::string got) {
        r.set = got;
        r.server = frame_extents(*qs);
        if (!compositor_first) take_compositor_selection();
        client->zoom();
        when_extents(qc, "0, 0, 0, 0", [&, client, qc](std::string got) {
          r.maximised = got;
          if (compositor_first) {
            cx.quit();
            return;
          }
          client->zoom();
          when_extents(qc, "10, 10, 10, 10", [&](std::string got) {
            r.restored = got;
            cx.quit();
          });
        });
      });
    });
  });
  return r;
}

// Runs only on an X server, when the outer test asks for it.
TEST(WindowX11Inset, Inner) {
  if (!std::getenv("ORV_GUI_TEST_X11_INNER")) GTEST_SKIP() << "run by WindowX11Inset.FrameExtentsFollowTheInset";
  const bool compositor_first = std::string_view(std::getenv("ORV_GUI_TEST_X11_INNER")) == "composited";
  const Readings r = run_windows(compositor_first);
  std::printf("extents set=[%s] server=[%s] maximised=[%s] restored=[%s]\n", r.set.c_str(), r.server.c_str(),
              r.maximised.c_str(), r.restored.c_str());
  EXPECT_NE(r.server.find("not found"), std::string::npos) << r.server;
  EXPECT_EQ(r.maximised, "0, 0, 0, 0");
  if (compositor_first) {
    EXPECT_FALSE(r.tiled_all_round);
    EXPECT_EQ(r.set, "10, 10, 10, 10");
  } else {
    // No band is left out of the frame where nothing could show through it.
    EXPECT_TRUE(r.tiled_all_round);
    EXPECT_EQ(r.set, "0, 0, 0, 0");
    EXPECT_EQ(r.restored, "10, 10, 10, 10") << "the compositor that came meanwhile gives the band back";
  }
}

TEST(WindowX11Inset, FrameExtentsFollowTheInset) {
  if (std::getenv("ORV_GUI_TEST_X11_INNER")) GTEST_SKIP() << "the inner run";
#ifndef ORV_GUI_HAVE_XCB
  GTEST_SKIP() << "built without xcb's headers";
#endif
  if (output_of("command -v Xvfb >/dev/null && command -v xprop >/dev/null && echo yes").find("yes") == std::string::npos)
    GTEST_SKIP() << "Xvfb or xprop is not installed";
  // Xvfb runs no compositing manager: the inner run owns its selection when it plays one.
  for (const char* run : {"composited", "bare"}) {
    const orv::testing::XDisplay x("1280x1024x24");
    ASSERT_TRUE(x.error().empty()) << x.error();
    std::string out = output_of(fmt::format(
        "env QT_QPA_PLATFORM=xcb DISPLAY={} ORV_GUI_TEST_X11_INNER={} ORV_GUI_RENDERER=raster "
        "timeout 120 /proc/{}/exe --gtest_filter=WindowX11Inset.Inner",
        x.name(), run, getpid()));
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << run << ":\n" << out;
  }
}

}  // namespace
}  // namespace orv_gui
