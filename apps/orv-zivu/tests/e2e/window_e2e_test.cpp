// The window's overlays where a person looks for them, through the real program in English and in
// Chinese, light and dark: every menu opened and its key hints read as keys ("Ctrl+Shift+S"), the
// command palette with the same hints in its layer, a notice stacked 24 px inside the content's
// corner, clear of the status bar's mode buttons, and the find bar over the document, clear of the
// window's own buttons. Shots of each are kept for a look when ORV_ZIVU_E2E_SHOTS names a folder.
#include "menus_e2e.hpp"

#include <orv/file_io.hpp>
#include <orv/testing/x_display.hpp>
#include <orv_gui/scene/paint.hpp>

#include <orv_zivu/menus/selectors.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <vector>

namespace orv_zivu::e2e {
namespace {

using Json = nlohmann::json;

orv_gui::Bounds window_bounds_of(const Json& e) {
  const auto& b = e["bounds"];
  return orv_gui::Bounds{{b[0].get<float>(), b[1].get<float>()}, {b[2].get<float>(), b[3].get<float>()}};
}

bool overlap(const orv_gui::Bounds& a, const orv_gui::Bounds& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// A drawn frame, read back from the window's dump.
struct Drawn {
  Json frame;

  const Json* first(std::string_view id) const {
    for (const auto& e : frame["elements"])
      if (e["id"] == id) return &e;
    return nullptr;
  }
  std::optional<orv_gui::Bounds> bounds(std::string_view id) const {
    const Json* e = first(id);
    return e ? std::optional(window_bounds_of(*e)) : std::nullopt;
  }
  // The elements whose path passes through an element of this own id.
  std::vector<const Json*> inside(std::string_view id) const {
    std::vector<const Json*> out;
    const std::string mid = "/" + std::string(id) + "/", head = std::string(id) + "/";
    for (const auto& e : frame["elements"]) {
      const std::string path = e["path"];
      if (path.find(mid) != std::string::npos || path.starts_with(head)) out.push_back(&e);
    }
    return out;
  }
};

class WindowE2e : public MenusRun {
 protected:
  std::optional<Drawn> read(const fs::path& dump) {
    Json j = Json::parse(file_text(dump), nullptr, false);
    EXPECT_TRUE(j.is_object()) << dump;
    if (!j.is_object()) return std::nullopt;
    return Drawn{std::move(j)};
  }
  void keep_shot(const fs::path& shot, std::string_view what, std::string_view scheme) {
    const char* keep = std::getenv("ORV_ZIVU_E2E_SHOTS");
    if (!keep || !*keep) return;
    fs::create_directories(keep);
    std::error_code ec;
    fs::copy_file(shot, fs::path(keep) / fmt::format("window-{}-{}-{}.png", what, scheme, language().tag),
                  fs::copy_options::overwrite_existing, ec);
  }
};

// The key hints of every menu row and palette row: the second line of a row's text.
std::vector<std::string> hints_of(const std::vector<const Json*>& rows) {
  std::vector<std::string> out;
  for (const Json* e : rows) {
    if (!std::string((*e)["id"]).starts_with("row:") || !(*e)["text"].is_string()) continue;
    const std::string text = (*e)["text"];
    if (const auto nl = text.rfind('\n'); nl != std::string::npos) out.push_back(text.substr(nl + 1));
  }
  return out;
}

TEST_P(WindowE2e, MenusThePaletteANoticeAndTheFindBarSitWhereAPersonLooks) {
  // The titles: the application menu, File, then the editor's own menus.
  std::size_t titles = 0;
  for (const char* action : {"zivu::CopyPlain", "zivu::Heading1", "zivu::Strong", "zivu::ToggleSource"})
    titles = std::max(titles, place(action).title + 1);
  const MenuPlace& heading = place("zivu::Heading1");
  for (const char* scheme : {"light", "dark"}) {
    SCOPED_TRACE(scheme);
    portal().set_initial_scheme(std::string_view(scheme) == "dark" ? 1 : 2);
    fs::copy_file(ORV_ZIVU_TEST_DATA "/../../../../examples/welcome.md", work() / "welcome.md",
                  fs::copy_options::overwrite_existing);
    // A look that does not read is told at the start: the notice this run looks at.
    write_text(app_folder() / "look.json", "{ not json");
    const fs::path dir = root() / scheme;
    fs::create_directories(dir);
    auto at = [&](std::string_view name, std::string_view ext) { return (dir / fmt::format("{}.{}", name, ext)).string(); };
    // The notice's countdown keeps the window drawing: its card is awaited, then its entrance.
    std::string script = "wait-for zivu-view-document\nwait-for toast-viewport/toast-1\nadvance 600\n";
    script += fmt::format("shot {}\ndump {}\n", at("toast", "png"), at("toast", "json"));
    for (std::size_t t = 0; t < titles; ++t) {
      const std::string name = fmt::format("menu-{}", t);
      script += fmt::format("click {}\nwait-for {}\nwait-parked\nshot {}\ndump {}\nkey escape\nwait-gone {}\n", title_ref(t),
                            level_ref(0), at(name, "png"), at(name, "json"), level_ref(0));
    }
    script += fmt::format("key secondary-shift-p\nwait-for command-palette\nwait-parked\nshot {}\ndump {}\n", at("palette", "png"),
                          at("palette", "json"));
    script += "key escape\nwait-gone command-palette\n";
    script += fmt::format("action office::FindReplace\nwait-for zivu-find-layer\nwait-parked\nshot {}\ndump {}\nquit\n",
                          at("find", "png"), at("find", "json"));
    Ran r = run_in_language(script, {"welcome.md"});
    ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
    EXPECT_NE(r.log.find("ERROR orv_zivu::desk] zivu: the look did not read: "), std::string::npos)
        << "a lost look is an error\n" << r.log;
    for (std::size_t t = 0; t < titles; ++t) keep_shot(dir / fmt::format("menu-{}.png", t), fmt::format("menu-{}", t), scheme);
    for (const char* what : {"toast", "palette", "find"}) keep_shot(dir / fmt::format("{}.png", what), what, scheme);

    // Every hint a menu shows reads as keys; the parse form never shows.
    std::set<std::string> hints;
    for (std::size_t t = 0; t < titles; ++t) {
      auto menu = read(dir / fmt::format("menu-{}.json", t));
      ASSERT_TRUE(menu);
      for (const std::string& h : hints_of(menu->inside(level_ref(0)))) hints.insert(h);
    }
    for (const std::string& h : hints) {
      EXPECT_EQ(h.find("secondary"), std::string::npos) << h;
      EXPECT_EQ(h.find("ctrl-"), std::string::npos) << h;
    }
    for (const char* want : {"Ctrl+N", "Ctrl+Shift+S", "Ctrl+1", "Ctrl+-"}) EXPECT_TRUE(hints.contains(want)) << want;
    auto paragraph = read(dir / fmt::format("menu-{}.json", heading.title));
    ASSERT_TRUE(paragraph);
    const std::vector<std::string> rows = hints_of(paragraph->inside(level_ref(0)));
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Ctrl+1"), rows.end()) << heading.label;

    // The palette's hints are the menus' keys, and the palette is drawn in its own layer.
    auto palette = read(dir / "palette.json");
    ASSERT_TRUE(palette);
    const auto palette_parts = palette->inside("command-palette");
    ASSERT_FALSE(palette_parts.empty());
    std::set<std::string> shown;
    for (const Json* e : palette_parts) {
      if (!(*e)["text"].is_string()) continue;
      // A row's text is its label and, on the line after, its hint.
      const std::string text = (*e)["text"];
      shown.insert(text.substr(text.rfind('\n') + 1));
      EXPECT_EQ(e->value("layer", ""), "palette") << (*e)["path"];
    }
    for (const char* want : {"Ctrl+N", "Ctrl+Shift+S", "F2"}) EXPECT_TRUE(shown.contains(want)) << want;
    for (const std::string& hint : shown) EXPECT_EQ(hint.find("secondary"), std::string::npos) << hint;

    // The notice: in the toasts layer, its stack's corner 24 px inside the content's corner, and
    // clear of the mode buttons of the status bar.
    auto toast = read(dir / "toast.json");
    ASSERT_TRUE(toast);
    const auto content = toast->bounds("resize-border/content");
    const auto stack = toast->bounds("toast-viewport");
    const auto page = toast->bounds("zivu-page-column");
    ASSERT_TRUE(content && stack && page);
    ASSERT_TRUE(toast->bounds(menus::kModeSelector)) << "the status bar shows the mode buttons";
    EXPECT_NEAR(stack->right(), content->right() - 24, 0.5);
    EXPECT_NEAR(stack->bottom(), content->bottom() - 24, 0.5);
    std::size_t cards = 0;
    for (const Json* e : toast->inside("toast-viewport")) {
      const std::string id = (*e)["id"];
      const std::string own = id.substr(id.rfind('/') + 1);
      if (!own.starts_with("toast-") || own.find_first_not_of("0123456789", 6) != std::string::npos) continue;
      ++cards;
      EXPECT_EQ(e->value("layer", ""), "toasts") << id;
      // The page column ends where the status bar, with the mode buttons at its right, begins;
      // the card may rest on the bar's 1 px top border, no further.
      const orv_gui::Bounds card = window_bounds_of(*e);
      EXPECT_LE(card.bottom(), page->bottom() + 1.0f) << id << " reaches into the status bar and its mode buttons";
    }
    EXPECT_GE(cards, 1u);

    // The find bar over the document, 0.5 rem below its top and 1 rem in from its right edge, and
    // clear of the window's own buttons.
    auto find = read(dir / "find.json");
    ASSERT_TRUE(find);
    const auto layer = find->bounds("zivu-find-layer");
    const auto document = find->bounds("zivu-document");
    const auto controls = find->bounds("window-controls");
    const auto framed = find->bounds("resize-border/content");
    ASSERT_TRUE(layer && document && controls && framed);
    const float rem = framed->left() / 0.625f;  // the band around the content is 0.625 rem
    EXPECT_NEAR(layer->top(), document->top() + 0.5f * rem, 0.5);
    EXPECT_NEAR(layer->right(), document->right() - rem, 0.5);
    EXPECT_FALSE(overlap(*layer, *controls));
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowE2e, ::testing::ValuesIn(kLanguages), language_name);

// An X desktop without a compositor cannot show through the window's shadow band, which would be
// drawn as a light frame around a dark window: there the window runs edge to edge, with no band,
// rounded corners or shadow, and its outer edge still resizes it under the window manager. Nor
// does Xvfb offer direct rendering, so OpenGL there could only be software: the window draws with
// raster and loads no OpenGL driver.
class BareXE2e : public EditorRun {};

TEST_F(BareXE2e, WithoutACompositorTheWindowRunsEdgeToEdgeAndItsEdgeResizes) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
    if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  const orv::testing::XDisplay xvfb("1600x1000x24");
  ASSERT_TRUE(xvfb.error().empty()) << xvfb.error();
  const std::string display = xvfb.name();
  HeldChildren held;
  auto x_tool = [&](std::vector<std::string> args) { return xvfb.tool(std::move(args)); };
  ASSERT_TRUE(start_window_manager(display, held));
  ASSERT_EQ(x_tool({"xprop", "-root", "_NET_WM_CM_S0"}).find("window id"), std::string::npos) << "no compositor runs";

  portal().set_initial_scheme(1);
  write_text(work() / "notes.md", "# Notes\n\nBody text.\n");
  const fs::path cue = root() / "drawn.json", shot = root() / "drawn.png";
  auto editor = program(fmt::format("wait-for zivu-view-document\nwait-parked\nshot {}\ndump {}\n", shot.string(), cue.string()),
                        {"notes.md"}, display)
                    .stdout_to(orv::Stdio::Null)
                    .stderr_to(orv::Stdio::Null)
                    .spawn();
  ASSERT_TRUE(editor.has_value()) << editor.error().text();
  held.push_back(std::move(*editor));
  std::string id;
  // An editor whose script failed (a wait it gave up) writes no cue: it is heard ending, and why.
  std::optional<orv::ExitStatus> ended;
  ASSERT_TRUE(wait_until([&] {
    if (auto e = held.back().try_wait(); e && *e) ended = **e;
    if (ended || !fs::exists(cue)) return ended.has_value();
    id = x_tool({"xdotool", "search", "--onlyvisible", "--name", "^OrvZivu$"});
    return !id.empty();
  })) << log();
  ASSERT_FALSE(ended) << "the editor ended before its window was found: " << ended->text() << "\n" << log();
  id = id.substr(0, id.find('\n'));
  if (const char* keep = std::getenv("ORV_ZIVU_E2E_SHOTS"); keep && *keep) {
    fs::create_directories(keep);
    fs::copy_file(shot, fs::path(keep) / "window-bare-x-dark.png", fs::copy_options::overwrite_existing);
  }

  EXPECT_NE(log().find("has no compositor: drawn edge to edge"), std::string::npos) << log();
  EXPECT_NE(log().find("gui: desktop windows draw with raster: the X server offers no direct"), std::string::npos)
      << log();
  EXPECT_EQ(orv::testing::gl_driver_mapped(held.back().pid()), "") << "an OpenGL driver was loaded";
  const Json frame = Json::parse(file_text(cue));
  const Drawn drawn{frame};
  const auto content = drawn.bounds("resize-border/content");
  ASSERT_TRUE(content);
  EXPECT_EQ(content->origin, (orv_gui::Point{0, 0})) << "no band";
  EXPECT_FLOAT_EQ(content->size.width, frame["viewport"][0].get<float>());
  EXPECT_FLOAT_EQ(content->size.height, frame["viewport"][1].get<float>());
  const Json& style = (*drawn.first("resize-border/content"))["style"];
  EXPECT_EQ(style["corner_radii"], Json::array({0, 0, 0, 0})) << "no rounded corners";
  EXPECT_EQ(x_tool({"xprop", "-id", id, "_GTK_FRAME_EXTENTS"}).find("= 10"), std::string::npos)
      << "the window manager is told of no band";

  // The window's right edge, pressed and dragged, makes the window wider.
  auto geometry = [&] {
    const std::string g = x_tool({"xdotool", "getwindowgeometry", "--shell", id});
    auto field = [&](std::string_view name) {
      const auto at = g.find(std::string(name) + "=");
      return at == std::string::npos ? -1 : std::atoi(g.c_str() + at + name.size() + 1);
    };
    return std::array<int, 4>{field("X"), field("Y"), field("WIDTH"), field("HEIGHT")};
  };
  const auto before = geometry();
  ASSERT_GT(before[2], 0);
  const int edge_x = before[0] + before[2] - 2, mid_y = before[1] + before[3] / 2;
  auto pointer = [&](std::vector<std::string> step) {
    auto done = orv::Command("xdotool").args(std::move(step)).env("DISPLAY", display).status();
    return done && done->success();
  };
  ASSERT_TRUE(pointer({"mousemove", std::to_string(edge_x), std::to_string(mid_y)}));
  ASSERT_TRUE(pointer({"mousedown", "1"}));
  // The press goes to the window manager once the window has handed it over; its grab may come
  // later still, so the pointer keeps moving out until the window follows it.
  EXPECT_TRUE(wait_until([&] { return log().find("gui: resize from Right at the window's edge") != std::string::npos; }))
      << log();
  int nudge = 0;
  EXPECT_TRUE(wait_until([&] {
    (void)pointer({"mousemove", std::to_string(edge_x + 120 + (nudge++ % 2)), std::to_string(mid_y)});
    return geometry()[2] >= before[2] + 50;
  })) << "width " << before[2] << " -> " << geometry()[2] << "\n" << log();
  ASSERT_TRUE(pointer({"mouseup", "1"}));
  EXPECT_NE(log().find("gui: resize from Right at the window's edge"), std::string::npos) << log();
}

// What the screen shows of a window, read from the private X server's screen file: RGB rows of
// the window's rectangle, or nothing while the file cannot be read.
std::vector<uint8_t> screen_rgb(const fs::path& screen_file, int x, int y, int w, int h) {
  auto bytes = orv::read_file(screen_file);
  if (!bytes || bytes->size() < 100) return {};
  const auto* d = reinterpret_cast<const uint8_t*>(bytes->data());
  auto field = [&](size_t i) { return uint32_t(d[i * 4]) << 24 | uint32_t(d[i * 4 + 1]) << 16 | uint32_t(d[i * 4 + 2]) << 8 | d[i * 4 + 3]; };
  const uint32_t header = field(0), width = field(4), height = field(5), msb_first = field(7), bpp = field(11),
                 line = field(12), colours = field(19);
  const size_t data = header + size_t(colours) * 12;
  if (bpp != 32 || x < 0 || y < 0 || uint32_t(x + w) > width || uint32_t(y + h) > height ||
      bytes->size() < data + size_t(line) * height)
    return {};
  std::vector<uint8_t> out;
  out.reserve(size_t(w) * h * 3);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const uint8_t* px = d + data + size_t(y + r) * line + size_t(x + c) * 4;
      if (msb_first) out.insert(out.end(), {px[1], px[2], px[3]});
      else out.insert(out.end(), {px[2], px[1], px[0]});
    }
  return out;
}

// The screens a failure compared, kept as PPM files when ORV_ZIVU_E2E_SHOTS names a folder.
void keep_screens(std::string_view renderer, std::initializer_list<std::pair<const char*, const std::vector<uint8_t>*>> screens,
                  int w, int h) {
  const char* keep = std::getenv("ORV_ZIVU_E2E_SHOTS");
  if (!keep || !*keep) return;
  fs::create_directories(keep);
  for (const auto& [name, rgb] : screens) {
    if (rgb->size() != size_t(w) * h * 3) continue;
    std::string ppm = fmt::format("P6\n{} {}\n255\n", w, h);
    ppm.append(reinterpret_cast<const char*>(rgb->data()), rgb->size());
    write_text(fs::path(keep) / fmt::format("screen-{}-{}.ppm", renderer, name), ppm);
  }
}

// Typing repaints only the rows it changed; what the screen then shows is, pixel for pixel, what
// the window shows once it has painted everything again (after a resize there and back).
class ScreenXE2e : public EditorRun {};

TEST_F(ScreenXE2e, AfterTypingTheScreenShowsWhatAWholeRepaintShows) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
    if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  const fs::path screens = root() / "screen";
  fs::create_directories(screens);
  const orv::testing::XDisplay xvfb("1280x800x24", {"-fbdir", screens.string()});
  ASSERT_TRUE(xvfb.error().empty()) << xvfb.error();
  const std::string display = xvfb.name();
  HeldChildren held;
  ASSERT_TRUE(start_window_manager(display, held));
  // The pointer in the screen's corner, away from the window: nothing hovered.
  (void)xvfb.tool({"xdotool", "mousemove", "0", "0"});

  std::string text = "# Notes\n\n";
  for (int i = 0; i < 12; ++i) text += fmt::format("Line {} of the notes, with *some* words in it.\n\n", i);
  write_text(work() / "notes.md", text);
  const fs::path cue = root() / "typed.json";
  const std::string script = type_at_end("the end") +
                             "key up up up up home\ntype in the middle \nwait-parked\nkey backspace backspace\n"
                             "key secondary-home\ntype top \nwait-parked\n" +
                             // The typing is saved a moment later, which redraws the tab and the
                             // status bar: the cue comes once it was, and once that frame is on
                             // the screen, not only drawn.
                             fmt::format("wait-text zivu-state Saved\nwait-parked\nwait-shown\ndump {}\nadvance 600000\n",
                                         cue.string());
  // The OpenGL path where the server offers OpenGL at all.
  std::vector<std::string> renderers{"raster"};
  if (on_path("glxinfo") && !xvfb.tool({"glxinfo", "-B"}).empty()) renderers.push_back("gl");
  for (const std::string& renderer : renderers) {
    SCOPED_TRACE(renderer);
    fs::remove(cue);
    HeldChildren run;
    auto editor = program(script, {"notes.md"}, display)
                      .env("ORV_GUI_RENDERER", renderer)
                      .stdout_to(orv::Stdio::Null)
                      .stderr_to(orv::Stdio::Null)
                      .spawn();
    ASSERT_TRUE(editor.has_value()) << editor.error().text();
    run.push_back(std::move(*editor));
    std::string id;
    ASSERT_TRUE(wait_until([&] {
      if (!fs::exists(cue) || fs::file_size(cue) == 0) return false;
      id = xvfb.tool({"xdotool", "search", "--onlyvisible", "--name", "^OrvZivu$"});
      return !id.empty();
    })) << log();
    id = id.substr(0, id.find('\n'));
    auto geometry = [&] {
      const std::string g = xvfb.tool({"xdotool", "getwindowgeometry", "--shell", id});
      auto field = [&](std::string_view name) {
        const auto at = g.find("\n" + std::string(name) + "=");
        return at == std::string::npos ? -1 : std::atoi(g.c_str() + at + name.size() + 2);
      };
      return std::array<int, 4>{field("X"), field("Y"), field("WIDTH"), field("HEIGHT")};
    };
    const auto [x, y, w, h] = geometry();
    ASSERT_GT(w, 0);
    auto screen = [&] { return screen_rgb(screens / "Xvfb_screen0", x, y, w, h); };
    const std::vector<uint8_t> typed = screen();
    ASSERT_FALSE(typed.empty());
    // A resize there and back: the window paints all of itself at the old size again.
    (void)xvfb.tool({"xdotool", "windowsize", "--sync", id, std::to_string(w - 40), std::to_string(h)});
    ASSERT_TRUE(wait_until([&] { return geometry()[2] == w - 40; }));
    (void)xvfb.tool({"xdotool", "windowsize", "--sync", id, std::to_string(w), std::to_string(h)});
    ASSERT_TRUE(wait_until([&] { return geometry() == std::array<int, 4>{x, y, w, h}; }));
    // The caret blinks: the two agree whenever it stands as it stood in the first.
    std::vector<uint8_t> whole;
    const bool same = wait_until([&] {
      whole = screen();
      return whole == typed;
    });
    size_t rows_off = 0;
    int first_off = -1;
    if (!same && whole.size() == typed.size())
      for (int r = 0; r < h; ++r)
        if (!std::equal(whole.begin() + r * w * 3, whole.begin() + (r + 1) * w * 3, typed.begin() + r * w * 3)) {
          ++rows_off;
          if (first_off < 0) first_off = r;
        }
    if (!same) keep_screens(renderer, {{"typed", &typed}, {"whole", &whole}}, w, h);
    EXPECT_TRUE(same) << rows_off << " of " << h << " rows differ from the whole repaint, the first at row " << first_off
                      << "\n" << log();
    EXPECT_NE(log().find(fmt::format("draws with {}", renderer == "gl" ? "OpenGL" : "raster")),
              std::string::npos);
  }
}

}  // namespace
}  // namespace orv_zivu::e2e
