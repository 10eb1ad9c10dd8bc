/*
 * Draws a list of headings with a thin rail at the left and a marker that glides to the current
 * entry. `compose` finds the current entry, works out one fixed row height, and uses it for the
 * list, the marker and the scroll bar, so the three stay aligned. The scroll handle and the glide
 * persist in element state under the outline's id, which is how a change of entry between two
 * composes is noticed. The marker lies outside the list and is therefore shifted by the scroll
 * offset by hand.
 */
#include <orv_tavu_component/lists/outline/outline.hpp>

#include <orv_tavu_component/layout/scroll.hpp>
#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/list_element.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <algorithm>

namespace orv_tavu_component::lists::outline {

using orv_gui::StyleRefinement;

// One indentation step per level below the top.
inline constexpr float indent_rem = 0.75f;

namespace {

// The marker's move: the entry it marks, where it glides from (px from the first row's top) and
// the count of moves, which keys the glide so that a move starts exactly one.
struct OutlineGlide {
  std::optional<std::string> marked;
  float from = 0;
  float to = 0;
  std::uint64_t generation = 0;
};

}  // namespace

Outline&& Outline::entry(std::string id, std::string label, std::uint32_t level) && {
  // `compose` subtracts one from the level, and an unsigned 0 would wrap to a huge indent.
  if (level == 0) orv::stop("heading levels start at one");
  entries_->push_back(OutlineEntry{std::move(id), std::move(label), level});
  return std::move(*this);
}

orv_gui::AnyElement Outline::compose(orv_gui::ElementContext& cx) {
  orv_gui::App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  const theme::Palette& p = t.colors.palette;
  const std::shared_ptr<const std::vector<OutlineEntry>> entries = entries_;
  const std::optional<std::string> current_id = current_;
  // An id that matches nothing leaves this empty, and then no row is highlighted and no marker is
  // added; among equal ids the first wins.
  std::optional<std::size_t> current;
  if (current_)
    for (std::size_t i = 0; i < entries->size() && !current; ++i)
      if ((*entries)[i].id == *current_) current = i;

  // Every row is one line of the outline's text, padded above and below.
  const float font_px = 12.0f / 16 * t.text_scale * cx.rem();
  const orv_gui::LineHeight lh = cx.text_style().line_height;
  // A fixed line height is taken as it is, a relative one is multiplied by the font size. With a
  // 16 px rem, text scale 1 and a multiple of 1.5 this is 12 * 1.5 + 8 = 26 px.
  const float row_h = (lh.length ? lh.length->value : lh.multiple * font_px) + 0.5f * cx.rem();
  const float rem = cx.rem();

  auto [scroll, glide] = cx.with_id(id_, [&] {
    auto handle = cx.element_state<orv_gui::UniformListScrollHandle>("rows", orv_gui::StateLifetime::Frame,
                                                                     [] { return orv_gui::UniformListScrollHandle(); });
    auto& g = cx.element_state<OutlineGlide>("glide", orv_gui::StateLifetime::Frame, [] { return OutlineGlide{}; });
    return std::pair<orv_gui::UniformListScrollHandle, OutlineGlide*>(handle, &g);
  });
  if (current) {
    const float to = float(*current) * row_h;
    // A change of entry starts from the old target; with nothing marked before, start and target
    // coincide and the marker appears in place. At 26 px per row, going from index 1 to index 4
    // sets `from` to 26 and `to` to 104.
    if (glide->marked != current_id) {
      glide->from = glide->marked ? glide->to : to;
      glide->marked = current_id;
      ++glide->generation;
    }
    glide->to = to;
  } else {
    // Forgetting the entry makes the next one appear in place instead of gliding from a stale
    // position.
    glide->marked.reset();
  }

  orv_gui::Div column = orv_gui::div().id(id_).with_style([&](StyleRefinement& s) {
    // The rail and the marker are positioned against this box, and its hidden overflow clips a
    // marker scrolled out of view.
    s.position = orv_gui::Position::Relative;
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.flex_grow = 1;
    s.min_height = orv_gui::px(0);
    s.overflow_y = orv_gui::Overflow::Hidden;
    s.text.font_size = orv_gui::px(font_px);
  });
  std::move(column).child(orv_gui::div().with_style([&](StyleRefinement& s) {
    s.position = orv_gui::Position::Absolute;
    s.inset.top = orv_gui::px(0);
    s.inset.bottom = orv_gui::px(0);
    s.inset.left = orv_gui::px(0);
    s.width = orv_gui::px(1);
    s.background = theme::to_gui(p.border);
  }));

  const theme::Theme* theme = &t;
  // The row builder is handed a range and makes just those rows. It shares ownership of the
  // entries, so they live as long as it does.
  auto rows = orv_gui::uniform_list(
                  "rows", entries->size(), row_h,
                  [entries, current, row_h, rem, theme, outline = id_.debug(), f = on_select_](std::size_t first,
                                                                                             std::size_t last) {
                    const theme::Palette& pal = theme->colors.palette;
                    std::vector<orv_gui::AnyElement> out;
                    for (std::size_t i = first; i < last && i < entries->size(); ++i) {
                      const OutlineEntry& e = (*entries)[i];
                      const bool is_current = current == i;
                      orv_gui::Div row =
                          orv_gui::div()
                              .id("item-" + e.id)
                              .with_style([&](StyleRefinement& s) {
                                s.position = orv_gui::Position::Relative;
                                s.height = orv_gui::px(row_h);
                                s.justify_content = orv_gui::JustifyContent::Center;
                                s.flex_direction = orv_gui::FlexDirection::Column;
                                // Level 1 gets 0.75 rem, level 3 gets 0.75 + 0.75 * 2 = 2.25 rem.
                                s.padding.left = orv_gui::px(rem * (0.75f + indent_rem * static_cast<float>(e.level - 1)));
                                s.cursor = orv_gui::CursorStyle::PointingHand;
                                s.text.color = theme::to_gui(is_current ? pal.fg : pal.fg_muted);
                                if (is_current) s.text.font_weight = 500;
                              })
                              .on_click([outline, id = e.id, f](const orv_gui::ClickEvent&, orv_gui::EventContext& ecx) {
                                orv::log_info(outline_log_target, "outline {}: {}", outline, id);
                                if (f && *f && ecx.window) (*f)(id, *ecx.window, *ecx.app);
                              })
                              .child(orv_gui::div().id("label").child(orv_gui::text(e.label).no_wrap().truncate()));
                      if (!is_current) std::move(row).hover([&](StyleRefinement& s) { s.text.color = theme::to_gui(pal.fg); });
                      out.emplace_back(std::move(row));
                    }
                    return out;
                  })
                  .track_scroll(scroll)
                  .with_style([](StyleRefinement& s) {
                    s.width = orv_gui::full();
                    s.height = orv_gui::full();
                  });
  std::move(column).child(std::move(rows));

  if (current) {
    const OutlineGlide m = *glide;
    const std::size_t pos = *current;
    // Offsets are zero or negative: 20 rows of 26 px in a 200 px view allow -320 to 0. A list
    // shorter than its view would give a positive bound, which the inner `min` cuts to 0 so that
    // `clamp` gets ordered limits.
    const float shown = std::clamp(scroll.offset(), std::min(0.0f, scroll.viewport_height() - float(entries->size()) * row_h), 0.0f);
    std::move(column).child(orv_gui::animated(
        id_.child(fmt::format("marker-{}-{}", pos, m.generation)), motion::transition(t, motion::glide, motion::ease_out_cubic),
        [m, pos, row_h, shown, accent = theme::to_gui(p.accent)](float progress) -> orv_gui::AnyElement {
          // With `from` 26, `to` 104, progress 0.5 and a scroll of -20, the marker sits at 65 - 20
          // = 45 px.
          const float offset = m.from + (m.to - m.from) * progress + shown;
          return orv_gui::div().id(fmt::format("marker-{}", pos)).with_style([&](StyleRefinement& s) {
            s.position = orv_gui::Position::Absolute;
            s.inset.left = orv_gui::px(0);
            s.inset.top = orv_gui::px(offset);
            s.width = orv_gui::px(2);
            s.height = orv_gui::px(row_h);
            s.background = accent;
          });
        }));
  }
  // A long outline shows where its view lies with the kit's bar over its right edge.
  return layout::scroll::with_vertical_bar(cx, std::move(column), id_,
                                           layout::scroll::ScrollTarget(scroll, float(entries->size()) * row_h));
}

}  // namespace orv_tavu_component::lists::outline
