/*
 * Keeps the two side panel widths in one application-wide record, together with a counter of
 * changes and the number of the last change that was saved. A drag updates the record at once and
 * starts a delayed task, and the task writes only if its change is still the newest when the delay
 * ends. Quitting runs the same unsaved check and writes directly. The loading step installs the
 * record that the other functions read, so it has to come first.
 */
#include <orv_ui/settings/panels.hpp>

#include <orv_ui/settings/settings.hpp>

#include <orv/log.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace orv_ui::settings::panels {

namespace {

constexpr std::string_view kTarget = "orv_ui::settings::panels";
constexpr auto kQuiet = std::chrono::milliseconds(500);

orv::Error unreadable(std::string inner) {
  return orv::Error(orv::ErrorKind::InvalidData, fmt::format("settings: panels {}", inner));
}

// A missing key and a null both mean that no width was chosen. Zero, a negative number or text is
// an error, and read_panels_section passes it on, so one bad width discards both.
orv::Result<std::optional<float>> read_panel_width(const orv_platform::SettingsDocument& section, const char* key) {
  auto it = section.find(key);
  if (it == section.end() || it->is_null()) return std::optional<float>();
  if (it->is_number()) {
    double v = it->get<double>();
    if (std::isfinite(v) && v > 0) return std::optional<float>(static_cast<float>(v));
  }
  return orv::fail(unreadable(fmt::format("{} cannot be {}", key, orv_platform::compact_json(*it))));
}

// An unset width is written as null, which read_panel_width reads back as unset, so the default is
// never stored as if it had been chosen.
orv_platform::SettingsDocument section_of(const Panels& p) {
  orv_platform::SettingsDocument o = orv_platform::SettingsDocument::object();
  o["left"] = p.left ? orv_platform::SettingsDocument(static_cast<double>(*p.left)) : orv_platform::SettingsDocument();
  o["right"] = p.right ? orv_platform::SettingsDocument(static_cast<double>(*p.right)) : orv_platform::SettingsDocument();
  return o;
}

void record_outcome(std::uint64_t change, const orv::Result<>& outcome, orv_gui::App& cx) {
  if (outcome) {
    // The number of the written change is recorded, not the current counter: if change 7 was
    // written while a drag made change 8, the record still counts as unsaved. A failure leaves the
    // number alone, so quitting tries again.
    cx.update_global<Panels>([&](Panels& p, orv_gui::App&) { p.saved = change; });
    note_settings_problem("panels", std::nullopt, cx);
    return;
  }
  std::string text = outcome.error().text();
  orv::log_error(kTarget, "settings: panel widths not saved: {}", text);
  note_settings_problem("panels", std::move(text), cx);
}

orv_gui::Task<void> panel_save_task(std::uint64_t change, orv_gui::AsyncApp cx) {
  auto wait = cx.timer(kQuiet);
  co_await wait;
  auto pending = cx.update([&](orv_gui::App& app) -> std::optional<std::pair<std::filesystem::path, orv_platform::SettingsDocument>> {
    // Every drag step starts its own task. After changes 1, 2 and 3 in quick succession, the first
    // two tasks find the counter at 3 and end here.
    if (app.global<Panels>().changes != change) return std::nullopt;
    return panels_section_to_save(app);
  });
  if (!pending || !*pending) co_return;
  auto [path, section] = std::move(**pending);
  auto write = cx.background_spawn([path, section] { return orv_platform::save_settings_section(path, "panels", section); });
  orv::Result<> outcome = co_await write;
  (void)cx.update([&](orv_gui::App& app) { record_outcome(change, outcome, app); });
}

}  // namespace

orv::Result<StoredWidths> read_panels_section(const orv_platform::SettingsDocument& doc) {
  auto it = doc.find("panels");
  if (it == doc.end() || it->is_null()) return StoredWidths{};
  if (!it->is_object()) return orv::fail(unreadable(fmt::format("cannot be {}", orv_platform::compact_json(*it))));
  StoredWidths w;
  w.left = ORV_TRY(read_panel_width(*it, "left"));
  w.right = ORV_TRY(read_panel_width(*it, "right"));
  return w;
}

// In a window 1000 wide the maximum is 450, so a stored 500 gives 450. At 300 wide, 0.45 gives
// 135, below the left minimum of 160; raising the maximum to 160 keeps the bounds in the order
// std::clamp requires.
float width_rule(bool left, std::optional<float> stored, float window_width) {
  float minimum = left ? left_minimum : right_minimum;
  float maximum = std::max(minimum, 0.45f * window_width);
  return std::clamp(stored.value_or(left ? left_default : right_default), minimum, maximum);
}

void load_panel_widths(orv_platform::AppId app, orv_gui::App& cx) {
  Panels panels;
  auto widths = [&]() -> orv::Result<StoredWidths> {
    // The path is filled in before the file is read, so an unreadable file still leaves later
    // saves a target while the widths stay unset.
    auto doc = load_app_settings(app, &panels.path);
    if (!doc) return orv::fail(std::move(doc).error());
    return read_panels_section(*doc);
  }();
  if (widths) {
    panels.left = widths->left;
    panels.right = widths->right;
  } else {
    std::string text = widths.error().text();
    orv::log_error(kTarget, "settings: panel widths unreadable: {}", text);
    note_unreadable("panels", std::move(text), cx);
  }
  cx.set_global(std::move(panels));
  cx.on_app_quit([](orv_gui::App& c) {
      store_panels_at_quit(c);
      return orv_gui::Task<void>::ready();
    }).detach();
}

// The clamp applies to the result only. The stored width stays as it was, so widening the window
// again brings a wide panel back.
float panel_width(bool left, float window_width, const orv_gui::App& cx) {
  const Panels& p = cx.global<Panels>();
  return width_rule(left, left ? p.left : p.right, window_width);
}

void set_panel_width(bool left, float width, orv_gui::App& cx) {
  std::uint64_t change = cx.update_global<Panels>([&](Panels& p, orv_gui::App&) {
    (left ? p.left : p.right) = width;
    return ++p.changes;
  });
  cx.spawn([change](orv_gui::AsyncApp a) { return panel_save_task(change, a); }).detach();
}

std::optional<std::pair<std::filesystem::path, orv_platform::SettingsDocument>> panels_section_to_save(
    const orv_gui::App& cx) {
  const Panels& p = cx.global<Panels>();
  if (!p.path || p.changes == p.saved) return std::nullopt;
  return std::pair{*p.path, section_of(p)};
}

void store_panels_at_quit(orv_gui::App& cx) {
  auto pending = panels_section_to_save(cx);
  if (!pending) return;
  auto outcome = orv_platform::save_settings_section(pending->first, "panels", pending->second);
  record_outcome(cx.global<Panels>().changes, outcome, cx);
}

}  // namespace orv_ui::settings::panels
