/*
 * Keeps the theme as an app global and moves its shown colours towards those of the chosen mode. A
 * change first writes its setting and then either sets the colours at once or starts a fade, a
 * coroutine that blends old into new on a timer. Each change of colours raises the theme's
 * generation, and a fade stops when its own number is no longer the current one, so two fades
 * never write in turns.
 */
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_tavu_component/theme/easing.hpp>

#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <orv/log.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace orv_tavu_component::theme {
namespace {

using orv_gui::App;
using orv_gui::AsyncApp;
using orv_gui::Task;

// The index into custom_palettes: light 0, dark 1.
std::size_t slot(Mode mode) { return mode == Mode::Dark ? 1 : 0; }

// Both the elapsed time and the duration go through this one conversion, so the tick at the
// duration's end gives t = 1 exactly.
float seconds(orv_gui::Duration d) { return std::chrono::duration<float>(d).count(); }

// One fade, tick after tick, until it reaches its end or a newer change owns the colours.
Task<void> run_fade(AsyncApp app, ThemeTransition fade) {
  // The app handle and the fade are parameters by value, so they live in the coroutine across its
  // waits.
  const float duration = seconds(fade.duration);
  for (;;) {
    if (app.is_released()) co_return;
    orv_gui::Timer tick = app.timer(fade_tick);
    co_await tick;
    auto now = app.now();
    if (!now) co_return;
    // Progress comes from the clock and not from counting ticks, so late ticks do not lengthen the
    // fade.
    const float elapsed = seconds(*now - fade.start);
    auto more = app.update([&](App& cx) {
      const Theme* theme = cx.try_global<Theme>();
      // A fade of generation 4 ends here once another change has made it 5, leaving the colours to
      // the newer one.
      if (theme == nullptr || theme->generation != fade.generation) return false;
      const float t = std::min(elapsed / duration, 1.0f);
      // A quarter of the way gives 4 * 0.25³ = 0.0625. At t = 1 the result is exactly 1, so the
      // last blend is new_colors itself.
      const float e = ease_in_out_cubic(t);
      cx.update_global<Theme>(
          [&](Theme& th, App&) { th.colors = blend_palettes(fade.old_colors, fade.new_colors, e); });
      refresh_windows(cx);
      return t < 1.0f;
    });
    // Ends when the update gave no result or the step reported that it was done.
    if (!more || !*more) co_return;
  }
}

}  // namespace

std::string_view mode_name(Mode mode) { return mode == Mode::Dark ? "Dark" : "Light"; }

void refresh_windows(App& cx) {
  for (orv_gui::Window* w : orv_gui::open_windows(cx)) w->refresh();
}

void Theme::init(App& cx) { install(cx, Theme{}); }

void Theme::install(App& cx, Theme theme) { cx.set_global<Theme>(std::move(theme)); }

const Theme& Theme::global(const App& cx) { return cx.global<Theme>(); }

Theme& Theme::global_mut(App& cx) {
  void* p = cx.state().global_ptr(typeid(Theme));
  if (p == nullptr) cx.state().missing_global(typeid(Theme));
  return *static_cast<Theme*>(p);
}

ThemeColors Theme::target_colors(Mode m) const {
  // A custom palette is taken whole: the variant and the alternative chart hues do not affect it.
  if (const auto& custom = custom_palettes[slot(m)]) return *custom;
  const bool high_contrast = variant != 0;
  ThemeColors built = m == Mode::Dark ? build_dark_palette(high_contrast) : build_light_palette(high_contrast);
  if (alt_chart) built.chart = m == Mode::Dark ? dark_alt_chart_hues() : light_alt_chart_hues();
  return built;
}

void Theme::set_palette(App& cx, Mode m, std::optional<ThemeColors> colors) {
  // Noted before `colors` is moved into the theme. An empty value removes the custom palette and
  // brings the built one back.
  const bool given = colors.has_value();
  cx.update_global<Theme>([&](Theme& th, App&) { th.custom_palettes[slot(m)] = std::move(colors); });
  orv::log_info(log_target, "theme: {} palette -> {}", m, given ? "the owner's" : "Orv's");
  apply(cx);
}

void Theme::select_mode(App& cx, Mode m) {
  orv::log_info(log_target, "theme: mode -> {}", m);
  // The mode must be stored before apply(), which reads its target from the theme.
  cx.update_global<Theme>([&](Theme& th, App&) { th.mode = m; });
  apply(cx);
}

void Theme::set_mode(App& cx, Mode m) {
  orv::log_info(log_target, "theme: mode -> {}, at once", m);
  cx.update_global<Theme>([&](Theme& th, App&) {
    th.mode = m;
    // Stops a running fade, whose next tick would otherwise write its blend over these colours.
    ++th.generation;
    th.colors = th.target_colors(m);
  });
  refresh_windows(cx);
}

void Theme::apply(App& cx) {
  ThemeTransition fade = cx.update_global<Theme>([&](Theme& th, App& c) {
    ThemeTransition f;
    f.duration = th.reduce_motion ? reduced_fade_duration : fade_duration;
    f.generation = ++th.generation;
    // The colours shown now, perhaps halfway through an earlier fade, so the new one starts
    // without a jump.
    f.old_colors = th.colors;
    f.new_colors = th.target_colors(th.mode);
    f.start = c.now();
    return f;
  });
  // Detached, as no one holds the task: the fade ends by its own checks.
  cx.foreground_executor().spawn(run_fade(cx.to_async(), std::move(fade))).detach();
}

}  // namespace orv_tavu_component::theme

fmt::format_context::iterator fmt::formatter<orv_tavu_component::theme::Mode>::format(
    orv_tavu_component::theme::Mode m, fmt::format_context& ctx) const {
  // Formats the name through the string formatter, so a mode can be passed straight to the log
  // calls above.
  return fmt::formatter<std::string_view>::format(orv_tavu_component::theme::mode_name(m), ctx);
}
