// Links in drawn text: a press and a release in one link open it through the host, a release
// elsewhere opens nothing, and without a host only web and mail addresses reach the desktop.
#include "../../controls/controls_window.hpp"
#include "display_blocks.hpp"

#include <orv_tavu_component/documents/render/blocks.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/portal.hpp>
#include <orv_gui/window/portal_fake.hpp>

namespace orv_tavu_component::documents::render {
namespace {

using fixture::blocks_of;

// Draws markdown in a real test window and records where a clicked link goes. show_text lays the
// text out in a narrow column, on() turns a painted word into a point, and press_release sends the
// mouse there. A link ends up in one of two records: `opened`, filled by the host's callback, or
// the recording desktop. `hosted` chooses between them and is read while drawing, so a test sets
// it before show_text.
struct Links : testing::ControlsWindow {
  std::vector<std::string> opened;
  std::shared_ptr<orv_gui::RecordingDesktop> desktop = std::make_shared<orv_gui::RecordingDesktop>();
  bool hosted = true;

  void SetUp() override {
    ControlsWindow::SetUp();
    window->simulate_active(true);
    // The recording desktop takes the place of the desktop services, so a test can read the
    // addresses handed over through opened_urls().
    orv_gui::install_desktop_services(cx.app(), desktop);
    settle();
  }
  void show_text(std::string_view md) {
    // The blocks are parsed once and captured by value, so the draw closure does not depend on the
    // caller's `md` view staying alive.
    tree::Blocks blocks = blocks_of(md);
    show([this, blocks] {
      // A new context in each call starts the child id count again, so the same text gets the same
      // ids in every frame.
      RenderContext rc;
      rc.base_id = orv_gui::ElementId("doc");
      // With `hosted` false, on_link stays empty, and that is the state in which a link falls
      // through to the desktop.
      if (hosted)
        rc.on_link = std::make_shared<const LinkCallback>(
            [this](const std::string& url, orv_gui::Window&, orv_gui::App&) { opened.push_back(url); });
      return orv_gui::AnyElement(orv_gui::div()
                                     .with_style([](orv_gui::StyleRefinement& s) {
                                       s.flex_direction = orv_gui::FlexDirection::Column;
                                       s.width = orv_gui::px(360);
                                       s.text.font_family = "DejaVu Sans";
                                     })
                                     .children(render_blocks(rc, blocks, cx.app())));
    });
  }
  // The middle of the painted run of `word`, copied out of the frame.
  orv_gui::Point on(std::string_view word) {
    for (const auto* l : painted<orv_gui::TextLinePrim>()) {
      const size_t at = l->text().find(word);
      // Fully transparent lines are passed over. The first visible line holding the word wins, so
      // a test's word should not occur earlier in its text.
      if (at == std::string_view::npos || l->color.a == 0) continue;
      // text() begins at byte l->start of the shaped line, while x_of wants bytes of the whole
      // line. With start 10 and a five-byte word found at 3, the run is bytes 13 to 18; taking off
      // l->x0 then makes the positions relative to this painted piece.
      const auto b = static_cast<uint32_t>(l->start + at), e = static_cast<uint32_t>(b + word.size());
      const float x0 = l->line->x_of(b) - l->x0, x1 = l->line->x_of(e) - l->x0;
      return {l->origin.x + (x0 + x1) / 2, l->origin.y + l->line_height / 2};
    }
    // The failure is recorded but the test runs on with the zero point, so later expectations may
    // fail as a result.
    ADD_FAILURE() << "no painted " << word;
    return {};
  }
  void press_release(orv_gui::Point down, orv_gui::Point up) {
    // A failed ASSERT returns from this helper only, not from the test that called it.
    ASSERT_TRUE(input->mouse_down(down).has_value());
    ASSERT_TRUE(input->mouse_up(up).has_value());
    settle();
  }
};

TEST_F(Links, APressAndReleaseInOneLinkOpensIt) {
  lines.clear();
  show_text("Go [first](https://one.example) or [second](https://two.example) now.\n");
  const orv_gui::Point first = on("first"), second = on("second"), now = on("now");
  press_release(first, first);
  EXPECT_EQ(opened, std::vector<std::string>{"https://one.example"});
  EXPECT_EQ(count_logged("markdown: a link opens"), 1u);
  // Neither pair may add to `opened`: the first ends in a different link, the second on the plain
  // word "now". The count therefore stays at the one from the press before.
  press_release(first, second);
  press_release(second, now);
  EXPECT_EQ(opened.size(), 1u) << "released in another link or outside";
  EXPECT_TRUE(desktop->opened_urls().empty()) << "the host opened it";
}

TEST_F(Links, WithoutAHostOnlyWebAndMailReachTheDesktop) {
  hosted = false;
  // The balanced parentheses of alert(1) belong to the link's address, which the log line expected
  // below repeats whole.
  show_text("A [web](https://web.example) link, a [script](javascript:alert(1)) and [mail](mailto:a@b.example).\n");
  for (const char* word : {"web", "script", "mail"}) {
    const orv_gui::Point p = on(word);
    press_release(p, p);
  }
  // The script link is pressed between the other two, so the list also shows that a refused link
  // does not stop the next one from opening.
  EXPECT_EQ(desktop->opened_urls(), (std::vector<std::string>{"https://web.example", "mailto:a@b.example"}));
  EXPECT_EQ(count_logged("markdown: a link is not opened: javascript:alert(1)"), 1u);
}

}  // namespace
}  // namespace orv_tavu_component::documents::render
