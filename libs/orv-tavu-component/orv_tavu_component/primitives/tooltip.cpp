/*
 * Draws tooltip bubbles and decides when an element shows one. `with_tooltip` wraps an element so
 * that each hover change updates a shared `Rest` record and each entry starts a timer; a timer
 * that is still current marks the record shown and refreshes the window. The next build then sees
 * the mark and adds the anchored `tooltip_element`, which animates `tooltip_bubble` from progress
 * 0 to 1. The text overloads only turn their text into a content builder and pass it on.
 */
#include <orv_tavu_component/primitives/tooltip.hpp>

#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/primitives/built.hpp>
#include <orv_tavu_component/theme/style_states.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/runtime/task.hpp>
#include <orv_gui/window/window.hpp>

namespace orv_tavu_component::primitives::tooltip {

std::vector<orv_gui::BoxShadow> elevation_shadows(const theme::Theme& t) {
  const orv_gui::Hsla shadow = theme::to_gui(t.colors.palette.shadow);
  const bool dark = t.mode == theme::Mode::Dark;
  auto one = [&](float y, float blur, float alpha) {
    return orv_gui::BoxShadow{orv_gui::px(0), orv_gui::px(y), orv_gui::px(blur), orv_gui::px(0), shadow.opacity(alpha)};
  };
  // Each entry is vertical offset, blur and opacity; the horizontal offset and the spread stay 0.
  if (dark) return {one(2, 4, 0.3f), one(8, 24, 0.45f)};
  return {one(1, 2, 0.04f), one(6, 16, 0.08f)};
}

orv_gui::AnyElement tooltip_bubble(const theme::Theme& t, std::string text, float progress) {
  // The text can be moved out because the overload below calls the builder once, before this call
  // returns.
  return tooltip_bubble(t, [&text] { return orv_gui::AnyElement(orv_gui::text(std::move(text))); }, progress);
}

orv_gui::AnyElement tooltip_bubble(const theme::Theme& t, const TooltipContent& content, float progress) {
  const theme::Palette& p = t.colors.palette;
  return orv_gui::div()
      .id("tooltip")
      .with_style([&](orv_gui::StyleRefinement& s) {
        s.max_width = orv_gui::rem(16);
        s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{orv_gui::rem(0.25f), orv_gui::rem(0.5f),
                                                                   orv_gui::rem(0.25f), orv_gui::rem(0.5f)};
        s.corner_radii = theme::corners(6.0f * t.radius_scale);
        s.background = theme::to_gui(p.tooltip_bg);
        s.box_shadows = elevation_shadows(t);
        s.text.color = theme::to_gui(p.tooltip_fg);
        s.text.font_family = t.ui_font;
        s.text.font_size = orv_gui::px(12.0f * t.text_scale);
        s.opacity = progress;
        // Rising into place: the bubble starts 4 px low.
        s.margin = orv_gui::Edges<std::optional<orv_gui::LengthPercent>>{orv_gui::px((1.0f - progress) * 4.0f), std::nullopt,
                                                                         std::nullopt, std::nullopt};
      })
      .child(content ? content() : orv_gui::empty_element());
}

orv_gui::AnyElement tooltip_element(const theme::Theme& t, std::string text) {
  // The text is copied on each call, not moved, because the animation builds the bubble again for
  // every step.
  return tooltip_element(t, [text = std::move(text)] { return orv_gui::AnyElement(orv_gui::text(text)); });
}

orv_gui::AnyElement tooltip_element(const theme::Theme& t, TooltipContent content) {
  // The animation callback runs after this function has returned, so it keeps its own theme
  // instead of the caller's reference.
  const theme::Theme copy = t;
  return orv_gui::div()
      .with_style([](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Column;
        s.align_items = orv_gui::AlignItems::Start;
        // This is the drop below the anchor: 1.125 rem is 18 px when a rem is 16 px.
        s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{orv_gui::rem(1.125f), std::nullopt, std::nullopt, std::nullopt};
      })
      .child(orv_gui::animated("tooltip-in", motion::transition(t, std::chrono::milliseconds(120), motion::ease_out_cubic),
                               [copy, content = std::move(content)](float e) { return tooltip_bubble(copy, content, e); }));
}

orv_gui::AnyElement Tooltip::render(orv_gui::Window&, orv_gui::Context<Tooltip>& cx) {
  return tooltip_element(theme::Theme::global(cx), text ? text() : std::string());
}

namespace {

// Whether the pointer has rested on the element long enough; a move away or a new entry starts
// the wait over.
struct Rest {
  // Counts hover changes, leaving as well as entering, so a waiting timer can tell whether it is
  // still the latest.
  std::uint64_t entries = 0;
  // Set by a timer that was not overtaken, cleared by every hover change, and read when the
  // element is built.
  bool shown = false;
};

}  // namespace

orv_gui::AnyElement with_tooltip(orv_gui::Div element, orv_gui::ElementId id, SharedText text, float anchor_y) {
  TooltipContent content;
  // A null or empty text leaves `content` unset, which the overload below takes as no tooltip.
  if (text && !text->empty()) content = [text] { return orv_gui::AnyElement(orv_gui::text(*text)); };
  return with_tooltip(std::move(element), std::move(id), std::move(content), anchor_y);
}

orv_gui::AnyElement with_tooltip(orv_gui::Div element, orv_gui::ElementId id, TooltipContent content, float anchor_y) {
  auto shared = std::make_shared<orv_gui::Div>(std::move(element).id(id));
  return built([shared, id = std::move(id), content = std::move(content), anchor_y](orv_gui::ElementContext& cx) {
    // The element is moved out of its holder, so the returned wrapper can be built only once.
    orv_gui::Div el = std::move(*shared);
    if (!content) return orv_gui::AnyElement(std::move(el));
    // The record is keyed under the element's id, so the listener and a later build of the same
    // element reach the same `Rest`. The shared pointer also keeps it alive for a timer that
    // outlasts the element.
    auto rest = cx.with_id(id, [&] {
      return cx.element_state<std::shared_ptr<Rest>>("tooltip-rest", orv_gui::StateLifetime::Frame,
                                                     [] { return std::make_shared<Rest>(); });
    });
    el = orv_gui::Div(std::move(el).on_hover_change([rest](bool inside, orv_gui::EventContext& ecx) {
      // Suppose the pointer enters (1), leaves after 200 ms (2) and comes back (3). The first
      // timer wakes at 500 ms holding 1, finds 3 and stops; only the timer holding 3 may show the
      // tooltip.
      const std::uint64_t entry = ++rest->entries;
      rest->shown = false;
      if (!inside || !ecx.app) return;
      orv_gui::Window* window = ecx.window;
      // The wait keeps the window's id, not its pointer, because the window may close before the
      // timer fires; it is looked up again afterwards.
      const orv_gui::WindowId wid = window ? window->id() : orv_gui::WindowId{};
      ecx.app->spawn([rest, entry, wid](orv_gui::AsyncApp app) -> orv_gui::Task<void> {
        orv_gui::Timer wait = app.timer(tooltip_delay);
        co_await wait;
        if (rest->entries != entry) co_return;
        rest->shown = true;
        (void)app.update([&](orv_gui::App& cx) {
          // The flag alone draws nothing: the refresh brings the build that reads it.
          if (orv_gui::Window* w = orv_gui::find_open_window(cx, wid)) w->refresh();
        });
      }).detach();
    }));
    if (!rest->shown) return orv_gui::AnyElement(std::move(el));
    const theme::Theme& t = theme::Theme::global(cx.app());
    orv_gui::AnyElement tip = orv_gui::div()
                                  .id("tooltip-anchor")
                                  .with_style([&](orv_gui::StyleRefinement& s) {
                                    // Absolute placement keeps the tooltip from shifting the
                                    // element's own content.
                                    s.position = orv_gui::Position::Absolute;
                                    s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>{orv_gui::px(anchor_y), std::nullopt,
                                                                                             std::nullopt, orv_gui::px(0)};
                                    s.width = orv_gui::rem(16);
                                  })
                                  .child(tooltip_element(t, content));
    return orv_gui::AnyElement(std::move(el).child(orv_gui::deferred(std::move(tip), 10).layer("tooltip")));
  });
}

}  // namespace orv_tavu_component::primitives::tooltip
