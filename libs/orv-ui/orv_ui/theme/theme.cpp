#include <orv_ui/theme/theme.hpp>

#include <orv_ui/settings/settings.hpp>
#include <orv_ui/settings/store.hpp>
#include <orv_ui/theme/watch.hpp>

#include <orv_platform/accessibility.hpp>
#include <orv_platform/env.hpp>

#include <orv_gui/runtime/channel.hpp>
#include <orv_gui/window/portal.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/env.hpp>
#include <orv/log.hpp>

#include <nlohmann/json.hpp>

#include <memory>

namespace orv_ui::theme {

namespace {

constexpr std::string_view kTarget = "orv_ui::theme";
using Theme = orv_tavu_component::theme::Theme;

std::string_view appearance_word(Appearance a) {
  switch (a) {
    case Appearance::Light: return "light";
    case Appearance::Dark: return "dark";
    case Appearance::System: break;
  }
  return "system";
}

// Follows the desktop's light or dark without holding up the start: the portal is asked on the
// pool, so a slow or absent portal never delays the first frame. Until it answers the desktop
// counts as light; an answer that the theme depends on completes the start-up's theme at once,
// and every later change fades to the new theme. An answer that comes after a change was heard
// is older and dropped.
void follow_desktop(orv_gui::App& cx) {
  auto services = orv_gui::desktop_services(cx);
  auto [tx, rx] = orv_gui::channel<orv_gui::Appearance>();
  auto heard_change = std::make_shared<bool>(false);
  auto first = cx.background_spawn([services, tx = std::move(tx)]() mutable {
    services->watch_appearance([tx](orv_gui::Appearance a) { (void)tx.send(a); });
    return services->appearance();
  });
  cx.spawn([first = std::move(first), heard_change](orv_gui::AsyncApp acx) mutable -> orv_gui::Task<void> {
       const orv_gui::Appearance a = co_await first;
       (void)acx.update([&](orv_gui::App& app) {
         if (*heard_change || app.desktop_appearance() == a) return;
         app.set_desktop_appearance(a);
         // Only the system choice without an Omarchy theme in use looks at the desktop.
         const ThemeSettings& settings = app.global<ThemeSettings>();
         const bool omarchy = app.global<OmarchyState>().theme && settings.omarchy_sync;
         if (settings.appearance == Appearance::System && !omarchy) apply_theme(app, true);
       });
     })
      .detach();
  cx.spawn([rx = std::move(rx), heard_change](orv_gui::AsyncApp acx) mutable -> orv_gui::Task<void> {
       while (auto a = co_await rx.recv()) {
         auto done = acx.update([&](orv_gui::App& app) {
           *heard_change = true;
           app.set_desktop_appearance(*a);
           apply_theme(app, false);
         });
         if (!done) co_return;
       }
     })
      .detach();
}

// The number of the latest motion question: an answer to an older one is dropped.
struct MotionAsked {
  std::uint64_t latest = 0;
};

void set_motion(bool reduce, orv_gui::App& cx) {
  // The answer comes after the first frame: the windows redraw only when it changes what they show.
  const bool changed = cx.reduce_motion() != reduce || Theme::global(cx).reduce_motion != reduce;
  cx.set_reduce_motion(reduce);
  Theme::global_mut(cx).reduce_motion = reduce;
  if (changed) orv_tavu_component::theme::refresh_windows(cx);
  orv::log_info(kTarget, "theme: reduced motion {}", reduce ? "on" : "off");
}

}  // namespace

ThemeSettings appearance_from_env(const orv_platform::SharedSettings& shared) {
  ThemeSettings t{shared.omarchy_sync, shared.appearance};
  if (auto v = orv::env_var_text("ORV_APPEARANCE")) {
    if (*v == "system") t.appearance = Appearance::System;
    else if (*v == "light") t.appearance = Appearance::Light;
    else if (*v == "dark") t.appearance = Appearance::Dark;
    else orv::log_warn(kTarget, "theme: ORV_APPEARANCE={} is not system, light or dark, ignored", *v);
  }
  if (auto sync = orv::env_flag("ORV_OMARCHY_SYNC")) t.omarchy_sync = *sync;
  return t;
}

void apply_motion(orv_gui::App& cx) {
  auto motion = static_cast<orv_platform::Motion>(settings::global_current_settings(cx).shared.motion);
  const std::uint64_t asked = cx.global_or_default<MotionAsked>().latest + 1;
  cx.set_global(MotionAsked{asked});
  // The desktop's answer may take a child process: it is asked on the pool, so the start never
  // waits for it, and the flag follows when it comes.
  auto answer = cx.background_spawn([motion] { return orv_platform::reduce_motion_from_system(motion); });
  cx.spawn([answer = std::move(answer), asked](orv_gui::AsyncApp acx) mutable -> orv_gui::Task<void> {
       const bool reduce = co_await answer;
       (void)acx.update([&](orv_gui::App& app) {
         if (app.global<MotionAsked>().latest == asked) set_motion(reduce, app);
       });
     })
      .detach();
}

const ThemeSettings& theme_settings(const orv_gui::App& cx) { return cx.global<ThemeSettings>(); }
const OmarchyState& omarchy_state(const orv_gui::App& cx) { return cx.global<OmarchyState>(); }

void theme_init(orv_gui::App& cx, bool ask_motion) {
  if (ask_motion) apply_motion(cx);
  cx.set_global(appearance_from_env(settings::global_current_settings(cx).shared));
  cx.set_global(OmarchyState{});
  follow_desktop(cx);
  // Watched whatever the sync setting says, so switching it on later needs no restart.
  if (auto folder = orv_platform::omarchy_folder()) watch_omarchy(*folder, cx);
  else orv::log_info(kTarget, "theme: no Omarchy on this machine");
  apply_theme(cx, true);
}

void apply_theme(orv_gui::App& cx, bool instant) {
  const ThemeSettings settings = cx.global<ThemeSettings>();
  const OmarchyState& state = cx.global<OmarchyState>();
  ThemeMode mode;
  if (state.theme && settings.omarchy_sync && settings.appearance == Appearance::System) {
    const OmarchyTheme omarchy = *state.theme;
    mode = omarchy.mode;
    ThemeMode other = mode == ThemeMode::Light ? ThemeMode::Dark : ThemeMode::Light;
    Theme::set_palette(cx, mode, omarchy.palette);
    Theme::set_palette(cx, other, std::nullopt);
    cx.set_appearance_preference(mode == ThemeMode::Light ? orv_gui::AppearancePreference::Light
                                                          : orv_gui::AppearancePreference::Dark);
    if (instant) Theme::set_mode(cx, mode);
    else Theme::select_mode(cx, mode);
    orv::log_info(kTarget, "theme: omarchy {} applied, {}", omarchy.name.value_or("unnamed"), mode);
    return;
  }
  // An explicit light or dark always beats the Omarchy theme.
  Theme::set_palette(cx, ThemeMode::Light, std::nullopt);
  Theme::set_palette(cx, ThemeMode::Dark, std::nullopt);
  bool dark = false;
  switch (settings.appearance) {
    case Appearance::System:
      cx.set_appearance_preference(orv_gui::AppearancePreference::FollowDesktop);
      dark = cx.desktop_appearance() == orv_gui::Appearance::Dark;
      break;
    case Appearance::Light:
      cx.set_appearance_preference(orv_gui::AppearancePreference::Light);
      break;
    case Appearance::Dark:
      cx.set_appearance_preference(orv_gui::AppearancePreference::Dark);
      dark = true;
      break;
  }
  mode = dark ? ThemeMode::Dark : ThemeMode::Light;
  if (instant) Theme::set_mode(cx, mode);
  else Theme::select_mode(cx, mode);
}

void observe_system_appearance(orv_gui::Window& window, orv_gui::App&) {
  window.observe_appearance([](orv_gui::Appearance, orv_gui::Window&, orv_gui::App& c) { apply_theme(c, false); })
      .detach();
}

void choose_appearance(Appearance choice, orv_gui::App& cx) {
  settings::store_shared_setting("appearance", std::string(appearance_word(choice)), std::nullopt, cx).detach();
}

}  // namespace orv_ui::theme
