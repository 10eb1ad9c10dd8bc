// Block rendering as drawn: heading sizes and colours, list markers, alerts, the table of contents,
// what zoom scales, the exact word that makes a diagram, and the open table cell.
#include "../../controls/controls_window.hpp"

#include "display_blocks.hpp"

#include <orv_tavu_component/documents/document/blocks.hpp>
#include <orv_tavu_component/documents/render/blocks.hpp>

#include <orv_gui/elements/elements.hpp>

namespace orv_tavu_component::documents::render {
namespace {

using fixture::blocks_of;

// Renders short Markdown texts through render_blocks in a test window and checks the painted
// frame: sizes, colours, positions, images and the effect of presses. A test first sets what it
// needs in rc, such as on_toc, zoom or open_cell, and then calls show_blocks, whose builder copies
// rc for every frame. After that line and painted read the latest frame, and jumps holds the
// targets the table of contents has reported.
struct Blocks : testing::ControlsWindow {
  RenderContext rc;
  std::vector<uint64_t> jumps;

  void SetUp() override {
    ControlsWindow::SetUp();
    window->simulate_resize({560, 900});
    // An inactive window would spend the first press on being activated, and the table of contents
    // test needs its press to arrive.
    window->simulate_active(true);
    settle();
    rc.base_id = orv_gui::ElementId("doc");
  }
  void show_blocks(std::string_view markdown) {
    tree::Blocks blocks = blocks_of(markdown);
    show([this, blocks] {
      // Each frame works on its own copy, so whatever rendering changes in the context does not
      // reach the next frame, and rc keeps what the test put there.
      RenderContext fresh = rc;
      return orv_gui::AnyElement(orv_gui::div()
                                     .id("body")
                                     .with_style([](orv_gui::StyleRefinement& s) {
                                       s.flex_direction = orv_gui::FlexDirection::Column;
                                       s.width = orv_gui::px(500);
                                       s.text.font_family = "DejaVu Sans";
                                       s.text.font_size = orv_gui::px(13);
                                     })
                                     .children(render_blocks(fresh, blocks, cx.app())));
    });
    for (int i = 0; i < 5 && window->is_dirty(); ++i) draw_now();
  }
  // The painted line whose text is `t`, copied out of the frame.
  std::optional<orv_gui::TextLinePrim> line(std::string_view t) {
    // The whole painted line must match, and fully transparent lines are passed over. The first
    // match wins, so a heading that is also listed in a table of contents above it is found as the
    // entry, not as the heading.
    for (const auto* l : painted<orv_gui::TextLinePrim>())
      if (l->text() == t && l->color.a > 0) return *l;
    // ADD_FAILURE marks the test as failed but does not end it, so the caller still receives an
    // empty optional.
    ADD_FAILURE() << "no painted line " << t;
    return std::nullopt;
  }
  const theme::Palette& palette() { return theme::Theme::global(cx.app()).colors.palette; }
};

TEST_F(Blocks, HeadingSizesAndColours) {
  show_blocks("# a1\n\n## a2\n\n### a3\n\n#### a4\n\n##### a5\n\n###### a6\n");
  // The base size of 13 px times 2.25, 1.75, 1.5, 1.25, 1 and 1.
  const float want[] = {29.25f, 22.75f, 19.5f, 16.25f, 13, 13};
  for (int level = 1; level <= 6; ++level) {
    auto l = line(fmt::format("a{}", level));
    ASSERT_TRUE(l);
    EXPECT_FLOAT_EQ(l->line->size, want[level - 1]) << level;
    EXPECT_EQ(l->font.weight, 700) << level;
    // Level six has the size of level five, so the muted colour is what tells them apart.
    EXPECT_EQ(l->color, theme::to_gui(level == 6 ? palette().fg_muted : palette().fg)) << level;
  }
}

TEST_F(Blocks, ListMarkersByDepthAndOrderedStart) {
  show_blocks("- a\n  - b\n    - c\n      - d\n\n7. x\n8. y\n");
  for (const char* marker : {"•", "◦", "7.", "8."}) EXPECT_TRUE(line(marker)) << marker;
  // line only shows that a marker occurs at least once, so the squares are counted: c and d stand
  // at the third and fourth level and make two.
  size_t squares = 0;
  for (const auto* l : painted<orv_gui::TextLinePrim>()) squares += l->text() == "▪";
  EXPECT_EQ(squares, 2u) << "the third level and every one below it";
}

TEST_F(Blocks, AlertsTakeTheirColourIconAndEnglishTitle) {
  show_blocks("> [!CAUTION]\n> Careful now.\n");
  auto title = line("Caution");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->color, theme::to_gui(palette().danger));
  EXPECT_EQ(title->font.weight, 500);
}

TEST_F(Blocks, TableOfContentsIndentsAndJumps) {
  // The callback is given the heading's place in the source, which the test compares with a byte
  // count further down.
  rc.on_toc = std::make_shared<const TocCallback>([this](uint64_t target, orv_gui::Window&, orv_gui::App&) { jumps.push_back(target); });
  show_blocks("[toc]\n\n# One\n\n## Two\n\n###### Six\n");
  auto one = line("One"), two = line("Two"), six = line("Six");
  ASSERT_TRUE(one && two && six);
  // Each level indents by 16 px: Two lies one level below One, and Six five levels below it, 5 x
  // 16 = 80.
  EXPECT_FLOAT_EQ(two->origin.x - one->origin.x, 16);
  EXPECT_FLOAT_EQ(six->origin.x - one->origin.x, 80) << "five levels down, capped at 5 rem";
  EXPECT_EQ(one->color, theme::to_gui(palette().link));
  // A press jumps; the release's click does not jump a second time.
  ASSERT_TRUE(input->click(orv_gui::Point{two->origin.x + 4, two->origin.y + 6}).has_value());
  settle();
  ASSERT_EQ(jumps.size(), 1u);
  // The target is the byte where the heading Two starts: 7 bytes for [toc] and its two line
  // breaks, 7 more for # One and its own, 14 in all.
  EXPECT_EQ(jumps[0], std::string_view("[toc]\n\n# One\n\n").size());
  // Without on_toc the entries are muted and take no presses.
  rc.on_toc = nullptr;
  show_blocks("[toc]\n\n# One\n\n## Two\n");
  EXPECT_EQ(line("Two")->color, theme::to_gui(palette().fg_muted));
}

TEST_F(Blocks, ZoomGrowsHeadingsAndCodeButNotFootnotesOrFormulas) {
  const std::string md = "# Head\n\n```\ncode here\n```\n\nText[^n].\n\n[^n]: Note text.\n\n$$\nx\n$$\n";
  show_blocks(md);
  const float head = line("Head")->line->size, code = line("code here")->line->size, note = line("Note text.")->line->size;
  // The display formula closes the text, so its picture is the last one painted. A width of 0
  // stands for no picture and is caught by the EXPECT_GT below, without which two missing pictures
  // would compare as equal.
  auto image_width = [&] {
    auto images = painted<orv_gui::ImagePrim>();
    return images.empty() ? 0.0f : images.back()->bounds.size.width;
  };
  const float formula = image_width();
  EXPECT_FLOAT_EQ(code, 12);
  EXPECT_FLOAT_EQ(note, 12);
  // The builder reads rc when it runs, so the zoom takes effect with the next show_blocks. Code
  // then goes from 12 to 18, while the note stays at 12.
  rc.zoom = 1.5f;
  show_blocks(md);
  EXPECT_FLOAT_EQ(line("Head")->line->size, head * 1.5f);
  EXPECT_FLOAT_EQ(line("code here")->line->size, code * 1.5f);
  EXPECT_FLOAT_EQ(line("Note text.")->line->size, note);
  EXPECT_GT(formula, 0);
  EXPECT_FLOAT_EQ(image_width(), formula);
}

TEST_F(Blocks, OnlyTheExactWordMakesADiagramAndCodeGoesToItsHost) {
  std::vector<std::string> hosted;
  // Takes the place of the code host: it notes id, text and language, with a dash for no language,
  // and returns an empty div.
  rc.on_code = std::make_shared<const CodeCallback>(
      [&](const orv_gui::ElementId& id, const std::string& text, const std::optional<std::string>& lang, orv_gui::App&) {
        hosted.push_back(id.debug() + " " + text + " " + lang.value_or("-"));
        return orv_gui::AnyElement(orv_gui::div());
      });
  show_blocks("```Mermaid\ngraph LR\n```\n\n```mermaid\ngraph LR\n  A --> B\n```\n");
  // Every frame drawn adds its entries again, so the test looks at the last one and not at the
  // number. The lower-case block comes second in the text, so it would be last here if it went to
  // the host too.
  ASSERT_FALSE(hosted.empty());
  EXPECT_EQ(hosted.back(), "doc/code-0 graph LR Mermaid") << "capital M is code; the diagram took diagram-1";
}

TEST_F(Blocks, TheOpenCellShowsItsElementInItsCellOnly) {
  OpenCellSlot slot;
  // Rows count the head as 0, so row 2, column 1 is the cell that holds f.
  slot.at = CellAt{0, 2, 1};
  // Copies of rc share this pointer, so the cell takes the element out of this very slot.
  rc.open_cell = &slot;
  tree::Blocks blocks = blocks_of("| a | b |\n|---|---|\n| c | d |\n| e | f |\n");
  show([&] {
    RenderContext fresh = rc;
    // The cell moves the element out when it is rendered, so each frame has to fill the slot again
    // before render_blocks runs; otherwise a second frame would find it empty.
    slot.element = orv_gui::AnyElement(orv_gui::text("EDITING").id("open-cell"));
    return orv_gui::AnyElement(orv_gui::div()
                                   .with_style([](orv_gui::StyleRefinement& s) {
                                     s.width = orv_gui::px(400);
                                     s.flex_direction = orv_gui::FlexDirection::Column;
                                     s.text.font_family = "DejaVu Sans";
                                   })
                                   .children(render_blocks(fresh, blocks, cx.app())));
  });
  EXPECT_TRUE(slot.element.is_empty()) << "the cell took it";
  std::vector<std::string> texts = painted_texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "EDITING"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "f"), texts.end()) << "the open cell's own text is not drawn";
  EXPECT_NE(std::find(texts.begin(), texts.end(), "e"), texts.end());
}

// A paragraph of thousands of lines under a clip paints the lines the clip shows, wherever the
// clip stands in it, and not the rest.
TEST_F(Blocks, ALongParagraphPaintsTheLinesItsClipShows) {
  std::string markdown;
  // There is no blank line between them, so all 3000 lines belong to one paragraph.
  for (int i = 0; i < 3000; ++i) markdown += fmt::format("Line {} here\n", i);
  const tree::Blocks blocks = blocks_of(markdown);
  for (float shift : {0.0f, 20000.0f, 40000.0f}) {
    SCOPED_TRACE(shift);
    show([this, blocks, shift] {
      RenderContext fresh = rc;
      return orv_gui::AnyElement(
          orv_gui::div()
              .id("view")
              .with_style([](orv_gui::StyleRefinement& s) {
                s.width = orv_gui::px(500);
                s.height = orv_gui::px(200);
                s.overflow_x = orv_gui::Overflow::Hidden;
                s.overflow_y = orv_gui::Overflow::Hidden;
                s.text.font_family = "DejaVu Sans";
                s.text.font_size = orv_gui::px(13);
              })
              .child(orv_gui::div()
                         .with_style([shift](orv_gui::StyleRefinement& s) {
                           s.flex_direction = orv_gui::FlexDirection::Column;
                           // The negative margin moves the content up under a view that stays
                           // where it is, which puts the clip that far down the paragraph.
                           s.margin.top = orv_gui::px(-shift);
                           // Keeps the flex layout from squeezing the long column into the 200 px
                           // view.
                           s.flex_shrink = 0;
                         })
                         .children(render_blocks(fresh, blocks, cx.app()))));
    });
    for (int i = 0; i < 5 && window->is_dirty(); ++i) draw_now();
    const orv_gui::Bounds view = record("view").bounds;
    size_t shown = 0;
    for (const auto* l : painted<orv_gui::TextLinePrim>()) {
      if (l->text().find("Line ") == std::string::npos) continue;
      ++shown;
      const orv_gui::Bounds b = l->bounds();
      // Two line heights of slack allow for lines cut by the edge, yet lines painted far outside
      // the clip still fail.
      EXPECT_GT(b.bottom(), view.top() - 2 * b.size.height) << l->text();
      EXPECT_LT(b.top(), view.bottom() + 2 * b.size.height) << l->text();
    }
    // The loop only judges lines it finds, so without this an empty frame would pass.
    EXPECT_GE(shown, 8u) << "the lines in view are painted";
  }
}

}  // namespace
}  // namespace orv_tavu_component::documents::render
