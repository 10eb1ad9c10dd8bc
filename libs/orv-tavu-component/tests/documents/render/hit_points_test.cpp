// Presses on drawn blocks: every character of a paragraph with inline formulas maps back to its
// source byte, formulas and their failure texts to the bytes the press areas give, and the places,
// buttons and table flags the other press areas report.
#include "../../controls/controls_window.hpp"

#include "display_blocks.hpp"

#include <orv_tavu_component/documents/document/blocks.hpp>
#include <orv_tavu_component/documents/render/blocks.hpp>
#include <orv_tavu_component/documents/render/hit_points.hpp>
#include <orv_tavu_component/documents/render/math_text.hpp>

#include <orv_gui/elements/elements.hpp>

namespace orv_tavu_component::documents::render {
namespace {

// The display blocks of a one-block document.
using fixture::blocks_of;

const tree::RichText& paragraph_text(const tree::Blocks& blocks) {
  return std::get<tree::display::Paragraph>(blocks.at(0).value).text;
}

struct HitPoints : testing::ControlsWindow {
  std::vector<Press> presses;
  std::shared_ptr<const PressCallback> on_press = std::make_shared<const PressCallback>(
      [this](const Press& p, orv_gui::MouseButton, orv_gui::Window&, orv_gui::App&) { presses.push_back(p); });

  void SetUp() override {
    ControlsWindow::SetUp();
    window->simulate_resize({480, 400});
    // A press in an inactive window is the one that activates it.
    window->simulate_active(true);
    settle();
  }

  static orv_gui::Div column() {
    return orv_gui::div().id("body").with_style([](orv_gui::StyleRefinement& s) {
      s.flex_direction = orv_gui::FlexDirection::Column;
      s.width = orv_gui::px(420);
      s.text.font_family = "DejaVu Sans";
      s.text.font_size = orv_gui::px(14);
      s.text.line_height = orv_gui::LineHeight::times(1.6f);
    });
  }

  void show_blocks(tree::Blocks blocks, bool pressable = true) {
    show([this, blocks = std::move(blocks), pressable] {
      RenderContext rc;
      rc.base_id = orv_gui::ElementId("doc");
      if (pressable) rc.on_press = on_press;
      return orv_gui::AnyElement(column().children(render_blocks(rc, blocks, cx.app())));
    });
    // Formulas and pictures arrive from the background, then the page is drawn again.
    for (int i = 0; i < 5 && window->is_dirty(); ++i) draw_now();
  }

  std::optional<Press> press_at(orv_gui::Point p, orv_gui::MouseButton button = orv_gui::MouseButton::Left) {
    presses.clear();
    orv_gui::PointerOptions o;
    o.button = button;
    EXPECT_TRUE(input->mouse_down(p, o).has_value());
    EXPECT_TRUE(input->mouse_up(p, o).has_value());
    settle();
    if (presses.empty()) return std::nullopt;
    return presses.back();
  }

  std::optional<uint64_t> text_index(const std::optional<Press>& p) {
    if (!p) return std::nullopt;
    if (const auto* t = std::get_if<place::Text>(&p->place)) return t->index;
    return std::nullopt;
  }
};

// The source byte a display byte stands for, from the spans alone: plain stretches copy, a
// formula's stand-in gives its source start, a failure text the byte after its formula.
size_t stands_for(const std::vector<FormulaSpan>& spans, size_t d) {
  size_t src = 0, shown = 0;
  for (const FormulaSpan& s : spans) {
    if (d < s.display_start) return src + (d - shown);
    if (d < s.display_end) return s.source_start;
    src = s.source_end;
    shown = s.display_end;
  }
  return src + (d - shown);
}

TEST_F(HitPoints, EveryCharacterOfAFormulaParagraphMapsBackToItsSource) {
  const tree::Blocks blocks = blocks_of("Sum $x^2 + y$ then $\\frac{a$ end, $\\alpha$ é.\n");
  auto rich = std::make_shared<const tree::RichText>(paragraph_text(blocks));
  auto placement = std::make_shared<MathPlacement>();
  show([&] {
    MathText math(orv_gui::ElementId("doc").child("math-0"), rich, std::nullopt, nullptr);
    math = MathText(std::move(math).placement(placement));
    return orv_gui::AnyElement(column().child(press_area_math_text(std::move(math), on_press, false, rich, placement)));
  });
  for (int i = 0; i < 5 && window->is_dirty(); ++i) draw_now();
  ASSERT_NE(placement->text.layout, nullptr);
  ASSERT_EQ(placement->spans.size(), 3u) << "two formulas set, one failed";
  EXPECT_EQ(placement->spans[1].source_start, placement->spans[1].source_end) << "the failed one keeps its TeX";

  const orv_gui::WrappedText& layout = *placement->text.layout;
  const auto& stops = layout.shaped().stops;
  size_t checked = 0;
  for (size_t k = 0; k + 1 < stops.size(); ++k) {
    const uint32_t b = stops[k].byte, e = stops[k + 1].byte;
    if (layout.line_of(e) != layout.line_of(b)) continue;  // the break itself
    const orv_gui::Point at = layout.position_of(b);
    const float x = placement->text.origin.x + at.x + (layout.position_of(e).x - at.x) * 0.25f;
    const float y = placement->text.origin.y + at.y + layout.line_height() / 2;
    EXPECT_EQ(text_index(press_at({x, y})), stands_for(placement->spans, b)) << "display byte " << b;
    ++checked;
  }
  EXPECT_GT(checked, 40u);
}

TEST_F(HitPoints, FormulasBesideAndAfterTheTextInARenderedParagraph) {
  const std::string md = "Area $\\pi r^2$ of a circle.\n";
  const tree::Blocks blocks = blocks_of(md);
  const tree::RichText& rich = paragraph_text(blocks);
  show_blocks(blocks);
  // The formula's picture is painted over its run; a press on it gives the formula's start.
  auto images = painted<orv_gui::ImagePrim>();
  ASSERT_EQ(images.size(), 1u);
  const orv_gui::Bounds f = images[0]->bounds;
  const size_t formula_start = rich.text.find("\\pi");
  ASSERT_NE(formula_start, std::string::npos);
  EXPECT_EQ(text_index(press_at({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2})), formula_start);
  // Beside the text, at the end of the line: the closest index, the end of the text.
  EXPECT_EQ(text_index(press_at({f.origin.x + 380, f.origin.y + f.size.height / 2})), rich.text.size());
}

TEST_F(HitPoints, ButtonsFirstClicksAndPlaces) {
  show_blocks(blocks_of("---\nkey: value\n---\n\nSee [the site](https://example.org) now.\n"));
  const orv_gui::ElementRecord* link = frame().find("doc/links-0");
  ASSERT_NE(link, nullptr);
  const orv_gui::Point on_link{link->bounds.origin.x + 30, link->bounds.origin.y + 8};
  std::optional<Press> right = press_at(on_link, orv_gui::MouseButton::Right);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->button, orv_gui::MouseButton::Right);
  EXPECT_EQ(right->link, "https://example.org");
  EXPECT_FALSE(right->in_table);

  // The press that activates the window reaches no area.
  window->simulate_active(false);
  settle();
  EXPECT_FALSE(press_at(on_link));
  window->simulate_active(true);
  settle();

  // The front matter box: a code place without a source.
  const orv_gui::ElementRecord* body = frame().find("body");
  ASSERT_NE(body, nullptr);
  std::optional<Press> fm = press_at({body->bounds.origin.x + 20, body->bounds.origin.y + 16});
  ASSERT_TRUE(fm);
  ASSERT_EQ(kind_of(fm->place), PressPlaceKind::Code);
  EXPECT_EQ(fm->source, nullptr);
  EXPECT_EQ(*std::get<place::Code>(fm->place).text, "key: value");
}

TEST_F(HitPoints, TablesReportTheirCellsAndTheTextInThem) {
  show_blocks(blocks_of("| a | b |\n|---|---|\n| c | d |\n| e | f |\n"));
  auto texts = painted<orv_gui::TextLinePrim>();
  auto line_of = [&](std::string_view t) -> const orv_gui::TextLinePrim* {
    for (const auto* l : texts)
      if (l->text() == t) return l;
    return nullptr;
  };
  ASSERT_NE(line_of("f"), nullptr);
  // Copied: the presses below draw new frames.
  const orv_gui::Point f = line_of("f")->origin;
  const float mid = line_of("f")->line_height / 2;
  // On the paragraph inside the cell: its text, flagged as in a table; the cell does not hear it.
  std::optional<Press> on_text = press_at({f.x + 2, f.y + mid});
  ASSERT_TRUE(on_text);
  EXPECT_EQ(kind_of(on_text->place), PressPlaceKind::Text);
  EXPECT_TRUE(on_text->in_table);
  EXPECT_EQ(presses.size(), 1u);
  // Far right in the same cell, past its left-aligned content: the cell, row 2 (the head is 0).
  std::optional<Press> on_cell = press_at({f.x + 150, f.y + mid});
  ASSERT_TRUE(on_cell);
  ASSERT_EQ(kind_of(on_cell->place), PressPlaceKind::Cell);
  EXPECT_EQ(std::get<place::Cell>(on_cell->place).at, (CellAt{0, 2, 1}));
  EXPECT_TRUE(on_cell->in_table);
}

TEST_F(HitPoints, WithoutOnPressNothingListens) {
  show_blocks(blocks_of("Plain text and $x$ here.\n\n| a |\n|---|\n| b |\n"), false);
  const orv_gui::ElementRecord* body = frame().find("body");
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(press_at({body->bounds.origin.x + 10, body->bounds.origin.y + 8}));
  // No hitbox at all: the page below takes every press.
  for (const orv_gui::Hitbox& h : window_elements(cx.app(), window->id())->hitboxes)
    EXPECT_EQ(h.path.debug().find("doc"), std::string::npos) << h.path.debug();
}

}  // namespace
}  // namespace orv_tavu_component::documents::render
