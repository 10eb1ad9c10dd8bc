#include <orv_tavu_component/lists/outline/outline.hpp>

#include <orv_tavu_component/menus/probe.hpp>
#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/motion/slide.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <algorithm>

namespace orv_tavu_component::lists::outline {

using orv_gui::StyleRefinement;

// One indentation step per level below the top.
inline constexpr float indent_rem = 0.75f;

Outline&& Outline::entry(std::string id, std::string label, std::uint32_t level) && {
  if (level == 0) orv::stop("heading levels start at one");
  entries_.push_back(OutlineEntry{std::move(id), std::move(label), level});
  return std::move(*this);
}

orv_gui::AnyElement Outline::compose(orv_gui::ElementContext& cx) {
  orv_gui::App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  const theme::Palette& p = t.colors.palette;
  std::vector<orv_gui::ElementId> items;
  for (const OutlineEntry& e : entries_) items.emplace_back("item-" + e.id);
  const auto current =
      current_ ? std::find_if(entries_.begin(), entries_.end(), [&](const OutlineEntry& e) { return e.id == *current_; })
               : entries_.end();

  orv_gui::Div column = orv_gui::div().id(id_).with_style([&](StyleRefinement& s) {
    s.position = orv_gui::Position::Relative;
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.text.font_size = orv_gui::rem(12.0f / 16 * t.text_scale);
  });
  // The column's own top, recorded first in each frame, so the rows measure from it.
  auto top = std::make_shared<float>(0);
  std::move(column).child(menus::bounds_probe([top](orv_gui::Bounds b, orv_gui::ElementContext&) { *top = b.origin.y; }));
  std::move(column).child(orv_gui::div().with_style([&](StyleRefinement& s) {
    s.position = orv_gui::Position::Absolute;
    s.inset.top = orv_gui::px(0);
    s.inset.bottom = orv_gui::px(0);
    s.inset.left = orv_gui::px(0);
    s.width = orv_gui::px(1);
    s.background = theme::to_gui(p.border);
  }));

  std::optional<orv_gui::Entity<motion::Slide>> slide;
  if (current != entries_.end()) {
    const auto pos = static_cast<std::size_t>(current - entries_.begin());
    motion::SlideFrame f = cx.with_id(id_, [&] { return motion::Slide::animate(cx, "slide", items, items[pos]); });
    slide = f.slide;
    if (f.marker) {
      const motion::SlideMarker m = *f.marker;
      std::move(column).child(orv_gui::animated(
          id_.child(fmt::format("marker-{}-{}", pos, m.generation)), motion::transition(t, motion::glide, motion::ease_out_cubic),
          [m, pos, accent = theme::to_gui(p.accent)](float progress) -> orv_gui::AnyElement {
            const float offset = m.from.offset + (m.to.offset - m.from.offset) * progress;
            const float extent = m.from.extent + (m.to.extent - m.from.extent) * progress;
            return orv_gui::div().id(fmt::format("marker-{}", pos)).with_style([&](StyleRefinement& s) {
              s.position = orv_gui::Position::Absolute;
              s.inset.left = orv_gui::px(0);
              s.inset.top = orv_gui::px(offset);
              s.width = orv_gui::px(2);
              s.height = orv_gui::px(extent);
              s.background = accent;
            });
          }));
    }
  }

  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const OutlineEntry& e = entries_[i];
    const bool is_current = current_ && e.id == *current_;
    orv_gui::Div row = orv_gui::div()
                           .id(items[i])
                           .with_style([&](StyleRefinement& s) {
                             s.position = orv_gui::Position::Relative;
                             s.padding.top = orv_gui::rem(0.25f);
                             s.padding.bottom = orv_gui::rem(0.25f);
                             s.padding.left = orv_gui::rem(0.75f + indent_rem * static_cast<float>(e.level - 1));
                             s.cursor = orv_gui::CursorStyle::PointingHand;
                             s.text.color = theme::to_gui(is_current ? p.fg : p.fg_muted);
                             if (is_current) s.text.font_weight = 500;
                           })
                           .on_click([outline = id_.debug(), id = e.id, f = on_select_](const orv_gui::ClickEvent&,
                                                                                      orv_gui::EventContext& ecx) {
                             orv::log_info(outline_log_target, "outline {}: {}", outline, id);
                             if (f && *f && ecx.window) (*f)(id, *ecx.window, *ecx.app);
                           })
                           .child(orv_gui::div().id("label").child(orv_gui::text(e.label).no_wrap().truncate()));
    if (!is_current) std::move(row).hover([&](StyleRefinement& s) { s.text.color = theme::to_gui(p.fg); });
    if (slide)
      std::move(row).child(menus::bounds_probe([s = *slide, i, top](orv_gui::Bounds b, orv_gui::ElementContext& pcx) {
        motion::Slide::measure(pcx, s, i, motion::Extent{b.origin.y - *top, b.size.height});
      }));
    std::move(column).child(std::move(row));
  }
  return column;
}

}  // namespace orv_tavu_component::lists::outline
