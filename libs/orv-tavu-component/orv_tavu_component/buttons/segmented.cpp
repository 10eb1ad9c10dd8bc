#include <orv_tavu_component/buttons/segmented.hpp>

#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/motion/slide.hpp>
#include <orv_tavu_component/primitives/bounds_probe.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/primitives/tooltip.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/typography/fit.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/scroll_element.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <fmt/core.h>

#include <cmath>

namespace orv_tavu_component::buttons::segmented {
namespace {

// What the control keeps under its id between frames.
struct Kept {
  float strip_width = 0;
  float row_left = 0;  // where the segment row starts, which moves as the strip scrolls
  std::vector<orv_gui::FocusHandle> focus;
};

// The control's state of this frame: what it keeps, its scroll and the thumb's slide.
struct Held {
  Kept* kept = nullptr;
  orv_gui::ScrollHandle scroll;
  std::optional<motion::SlideMarker> marker;
  orv_gui::Entity<motion::Slide> slide;
};

Held held_state(orv_gui::ElementContext& cx, const orv_gui::ElementId& id, const std::vector<Segment>& segments,
                std::optional<std::size_t> selected) {
  Held h;
  const std::size_t n = segments.size();
  std::vector<orv_gui::ElementId> items;
  for (const Segment& s : segments) items.emplace_back(s.key);
  cx.with_id(id, [&] {
    h.kept = &cx.element_state<Kept>("strip-width", orv_gui::StateLifetime::Frame, [] { return Kept{}; });
    h.scroll = cx.element_state<orv_gui::ScrollHandle>("scroll", orv_gui::StateLifetime::Frame, [] { return orv_gui::ScrollHandle(); });
    while (h.kept->focus.size() < n) h.kept->focus.push_back(orv_gui::FocusHandle().tab_stop(true));
    if (n > 0) {
      motion::SlideFrame frame =
          motion::Slide::animate(cx, "slide", items, selected ? items[*selected] : orv_gui::ElementId("none"));
      h.slide = frame.slide;
      h.marker = frame.marker;
    }
  });
  return h;
}

// Icons only when every segment has one and the strip is narrower than its labelled width. A strip
// not laid out yet shows its labels, so their widths are not asked before then.
bool shows_icons_only(orv_gui::ElementContext& cx, const std::vector<Segment>& segments, const Kept& kept,
                      const ButtonMetrics& m, const theme::Theme& t, ButtonSize size) {
  if (segments.empty() || kept.strip_width <= 0 ||
      !std::all_of(segments.begin(), segments.end(), [](const Segment& s) { return s.icon != IconName::None; }))
    return false;
  float natural = 6;
  const float icon_px = primitives::icon::icon_size_px(static_cast<primitives::icon::IconSize>(size)) * t.text_scale;
  for (const Segment& s : segments)
    natural += 2 * (m.padding_x + 1) + typography::fit::text_width_at_scale(cx, s.label, m.text_px, 600) + 6 + icon_px;
  return kept.strip_width < natural;
}

// How one segment is drawn and what it does.
struct SegmentLook {
  const theme::Theme& t;
  const ButtonMetrics& m;
  ButtonSize size;
  float radius;
  float rem;
  bool icon_only;
};

orv_gui::AnyElement segment_element(orv_gui::App& app, const SegmentLook& look, const Segment& s, std::size_t i,
                                    bool on, const Held& held, const std::shared_ptr<SelectFn>& on_select) {
  const theme::Theme& t = look.t;
  const theme::Palette& p = t.colors.palette;
  const ButtonMetrics& m = look.m;
  const theme::Hsla text = on ? p.fg : p.fg_muted;
  orv_gui::A11yInfo info;
  info.role = orv_gui::A11yRole::RadioButton;
  info.checked = on;
  info.name = s.label.empty() ? s.key : s.label;
  const orv_gui::ElementId seg_id("segment", static_cast<std::int64_t>(i));
  orv_gui::Div seg = orv_gui::div()
                         .a11y(std::move(info))
                         .track_focus(held.kept->focus[i])
                         .with_style([&](orv_gui::StyleRefinement& st) {
                           st.position = orv_gui::Position::Relative;
                           st.flex_direction = orv_gui::FlexDirection::Row;
                           st.flex_grow = 1.0f;
                           st.flex_shrink = 1.0f;
                           st.flex_basis = orv_gui::auto_length();
                           st.min_width = orv_gui::px(0);
                           st.align_items = orv_gui::AlignItems::Center;
                           st.justify_content = orv_gui::JustifyContent::Center;
                           st.column_gap = orv_gui::rem(6.0f / 16);
                           st.height = orv_gui::rem(m.height / 16);
                           st.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{
                               std::nullopt, orv_gui::rem(m.padding_x / 16), std::nullopt, orv_gui::rem(m.padding_x / 16)};
                           st.corner_radii = theme::corners(look.radius);
                           st.border_widths = theme::borders(1);
                           st.border_color = orv_gui::Hsla::transparent();
                           st.text.font_size = orv_gui::px(m.text_px * t.text_scale);
                           st.text.font_weight = on ? 600 : 500;
                           st.text.color = theme::to_gui(text);
                           st.cursor = orv_gui::CursorStyle::PointingHand;
                         });
  if (s.icon != IconName::None)
    seg = orv_gui::Div(std::move(seg).child(primitives::icon::Icon(s.icon).size(static_cast<primitives::icon::IconSize>(look.size)).color(text)));
  if (!look.icon_only && !s.label.empty())
    seg = orv_gui::Div(std::move(seg).child(orv_gui::div()
                                                .with_style([](orv_gui::StyleRefinement& st) { st.min_width = orv_gui::px(0); })
                                                .child(orv_gui::text(s.label).no_wrap())));
  ClickFn click;
  if (!on && on_select)
    click = [f = on_select, key = s.key](const orv_gui::ClickEvent& e, orv_gui::Window& w, orv_gui::App& a) {
      orv::log_info(log_target, "segmented control: {}", key);
      (*f)(key, e, w, a);
    };
  seg = detail::clickable(std::move(seg), app, p.hover, std::move(click));
  orv_gui::AnyElement shown = look.icon_only && !s.label.empty()
                                  ? primitives::tooltip::with_tooltip(std::move(seg), seg_id, std::make_shared<const std::string>(s.label),
                                                                      m.height / 2 * look.rem / 16)
                                  : orv_gui::AnyElement(std::move(seg).id(seg_id));
  // Each segment reports where it lies to the gliding thumb.
  return primitives::BoundsProbe(std::move(shown), [slide = held.slide, i, kept = held.kept](orv_gui::Bounds b, orv_gui::ElementContext& pcx) {
    if (slide) motion::Slide::measure(pcx, slide, i, motion::Extent{b.origin.x - kept->row_left, b.size.width});
  });
}

// The strip's box; inside it the segments scroll sideways when their labels are wider than it.
orv_gui::Div strip_box(const theme::Theme& t) {
  const theme::Palette& p = t.colors.palette;
  return orv_gui::div().id("strip").with_style([&](orv_gui::StyleRefinement& st) {
    st.position = orv_gui::Position::Relative;
    st.flex_direction = orv_gui::FlexDirection::Row;
    st.overflow_x = orv_gui::Overflow::Hidden;
    st.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{orv_gui::px(2), orv_gui::px(2), orv_gui::px(2), orv_gui::px(2)};
    st.corner_radii = theme::corners(8.0f * t.radius_scale);
    st.background = theme::to_gui(p.sunken);
    st.border_widths = theme::borders(1);
    st.border_color = theme::to_gui(p.border);
    st.text.font_family = t.ui_font;
  });
}

orv_gui::ScrollArea scrolled_row_area(orv_gui::ScrollHandle scroll) {
  return orv_gui::scroll_area("scroll", orv_gui::ScrollAxes{true, false})
      .track_scroll(std::move(scroll))
      .with_style([](orv_gui::StyleRefinement& st) {
        st.flex_direction = orv_gui::FlexDirection::Row;
        st.flex_grow = 1.0f;
        st.flex_shrink = 1.0f;
        st.flex_basis = orv_gui::px(0);
        st.min_width = orv_gui::px(0);
      });
}

// The thumb gliding from the segment it left to the selected one.
orv_gui::AnyElement gliding_thumb(const theme::Theme& t, const motion::SlideMarker& mk, float radius) {
  const theme::Palette& p = t.colors.palette;
  const orv_gui::Hsla surface = theme::to_gui(p.surface), border = theme::to_gui(p.border);
  const orv_gui::Hsla shadow = theme::to_gui(p.shadow).opacity(t.mode == theme::Mode::Dark ? 0.4f : 0.06f);
  return orv_gui::animated(
      fmt::format("segment-thumb-{}", mk.generation), motion::transition(t, motion::glide, spring),
      [mk, surface, border, shadow, radius](float e) {
        // The thumb lies in the scrolled content, which starts where the segment row does.
        const float left = mk.from.offset + (mk.to.offset - mk.from.offset) * e;
        const float width = mk.from.extent + (mk.to.extent - mk.from.extent) * e;
        return orv_gui::AnyElement(orv_gui::div().id("thumb").with_style([&](orv_gui::StyleRefinement& st) {
          st.position = orv_gui::Position::Absolute;
          st.inset = orv_gui::Edges<std::optional<orv_gui::Length>>{orv_gui::px(0), std::nullopt, orv_gui::px(0), orv_gui::px(left)};
          st.width = orv_gui::px(width);
          st.corner_radii = theme::corners(radius);
          st.background = surface;
          st.border_widths = theme::borders(1);
          st.border_color = border;
          st.box_shadows = std::vector<orv_gui::BoxShadow>{
              orv_gui::BoxShadow{orv_gui::px(0), orv_gui::px(1), orv_gui::px(2), orv_gui::px(0), shadow}};
        }));
      });
}

// The row of segments, spread over a strip wider than they need.
orv_gui::AnyElement segment_row(std::vector<orv_gui::AnyElement> segs, const SegmentLook& look, Kept* kept) {
  const float per = look.icon_only ? look.m.height : 2 * look.m.height;
  // The scrolled content is as wide as its row, so the row is told the strip's inner width (its
  // 2 px padding and 1 px border on each side) to spread the segments over a wide strip. Icons
  // only means the strip was too narrow for the labels: the width it had while it still showed
  // them would hold it wide, so the icons keep their own widths.
  const float inner = look.icon_only ? 0.0f : std::max(0.0f, kept->strip_width - 6);
  const float n = float(segs.size());
  return primitives::BoundsProbe(
      orv_gui::div()
          .with_style([&](orv_gui::StyleRefinement& st) {
            st.position = orv_gui::Position::Relative;
            st.flex_direction = orv_gui::FlexDirection::Row;
            st.flex_grow = 1.0f;
            st.flex_shrink = 0.0f;
            st.align_items = orv_gui::AlignItems::Center;
            st.min_width = orv_gui::px(std::max(n * per * look.rem / 16, inner));
          })
          .children(std::move(segs)),
      [kept](orv_gui::Bounds b, orv_gui::ElementContext&) { kept->row_left = b.origin.x; });
}

}  // namespace

float spring(float t) {
  if (t >= 1.0f) return 1.0f;
  return 1.0f - (1.1338934f * std::sin(6.094047f * t) + std::cos(6.094047f * t)) * std::exp(-6.91f * t);
}

// The segments, then the strip that scrolls them with the thumb under them; the strip reports
// its width, which decides next frame whether the labels fit.
orv_gui::AnyElement SegmentedControl::compose(orv_gui::ElementContext& cx) {
  orv_gui::App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  const ButtonMetrics m = button_metrics(size_, t.density);
  std::optional<std::size_t> selected;
  for (std::size_t i = 0; i < segments_.size(); ++i)
    if (selected_ && segments_[i].key == *selected_) selected = i;

  const Held held = held_state(cx, id_, segments_, selected);
  const SegmentLook look{t, m, size_, 6.0f * t.radius_scale, cx.rem(), shows_icons_only(cx, segments_, *held.kept, m, t, size_)};
  std::vector<orv_gui::AnyElement> segs;
  for (std::size_t i = 0; i < segments_.size(); ++i)
    segs.push_back(segment_element(app, look, segments_[i], i, selected == i, held, on_select_));

  orv_gui::ScrollArea moving = scrolled_row_area(held.scroll);
  if (held.marker) moving = orv_gui::ScrollArea(std::move(moving).child(gliding_thumb(t, *held.marker, look.radius)));
  moving = orv_gui::ScrollArea(std::move(moving).child(segment_row(std::move(segs), look, held.kept)));
  orv_gui::Div strip = orv_gui::Div(strip_box(t).child(std::move(moving)));
  orv_gui::AnyElement probed = primitives::BoundsProbe(std::move(strip), [kept = held.kept](orv_gui::Bounds b, orv_gui::ElementContext& pcx) {
    if (kept->strip_width != b.size.width) {
      kept->strip_width = b.size.width;
      pcx.window().refresh();
    }
  });
  // The strip takes the width its row gives it, which is what decides the icons-only form.
  return orv_gui::div()
      .id(id_)
      .with_style([](orv_gui::StyleRefinement& st) {
        st.width = orv_gui::full();
        st.flex_direction = orv_gui::FlexDirection::Column;
      })
      .child(std::move(probed));
}

}  // namespace orv_tavu_component::buttons::segmented
