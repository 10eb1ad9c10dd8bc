// The pieces a settings window is laid out with: `SettingsLayout` (the list of sections beside
// the open section's content), `SettingsSection` (a titled group of rows),
// `SettingsRow` (a setting's label and description beside its control) and `ThemeSelector` (light,
// dark or system as a segmented control). The application owns the settings; these only lay them
// out, show the current choice and report what the user picked.
#pragma once

#include <orv_tavu_component/icons/icon_name.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_gui/elements/element_id.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_gui {
class Window;
class App;
}  // namespace orv_gui

namespace orv_tavu_component::shell::settings {

inline constexpr std::string_view log_target = "orv_tavu_component::shell::settings";
// Where the layout reports an open section it does not list.
inline constexpr std::string_view section_log_target = "orv_tavu_component::settings::section";

struct SettingsSectionEntry {
  // Stable name of the section: its row, the selection and the log speak of it.
  std::string key;
  std::string label;
  icons::IconName icon = icons::IconName::None;
};

using SectionFn = std::function<void(const std::string& key, orv_gui::Window&, orv_gui::App&)>;

// What the layout does when the list reports a section, however it was picked: log it and hand
// it to the owner, also when it is the open one.
void open_section(const SectionFn& on_select, const std::string& key, orv_gui::Window& window, orv_gui::App& cx);

// The section list ("sections") keeps its keyboard cursor and selection under its own id between
// frames; `selected` names the open section, which the list does not take from its owner yet, so
// it shows the section the user last picked in it.
class SettingsLayout : public primitives::Composed {
 public:
  SettingsLayout(std::vector<SettingsSectionEntry> sections, std::string selected, SectionFn on_select,
                 orv_gui::AnyElement content)
      : sections_(std::move(sections)),
        selected_(std::move(selected)),
        on_select_(std::move(on_select)),
        content_(std::move(content)) {}

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  std::vector<SettingsSectionEntry> sections_;
  std::string selected_;
  SectionFn on_select_;
  orv_gui::AnyElement content_;
};

class SettingsSection : public primitives::Composed {
 public:
  explicit SettingsSection(std::string title) : title_(std::move(title)) {}
  SettingsSection&& description(std::string text) && {
    description_ = std::move(text);
    return std::move(*this);
  }
  SettingsSection&& rows(std::vector<orv_gui::AnyElement> rows) && {
    rows_ = std::move(rows);
    return std::move(*this);
  }
  // One more row after the others.
  SettingsSection&& row(orv_gui::AnyElement row) && {
    rows_.push_back(std::move(row));
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  std::string title_;
  std::optional<std::string> description_;
  std::vector<orv_gui::AnyElement> rows_;
};

class SettingsRow : public primitives::Composed {
 public:
  // The label also names the row: "settings-row-{label}", so labels are unique within a window.
  explicit SettingsRow(std::string label) : label_(std::move(label)) {}
  SettingsRow&& description(std::string text) && {
    description_ = std::move(text);
    return std::move(*this);
  }
  SettingsRow&& control(orv_gui::AnyElement e) && {
    control_ = std::move(e);
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  std::string label_;
  std::optional<std::string> description_;
  std::optional<orv_gui::AnyElement> control_;
};

enum class Appearance : std::uint8_t { Light = 0, Dark = 1, System = 2 };

// "Light", "Dark" or "System", as log lines write it.
std::string_view appearance_name(Appearance a);
// The segment key ("theme.light", "theme.dark", "theme.system"), also the catalogue key of its label.
std::string_view appearance_key(Appearance a);

using AppearanceFn = std::function<void(Appearance, orv_gui::Window&, orv_gui::App&)>;

class ThemeSelector : public primitives::Composed {
 public:
  ThemeSelector(orv_gui::ElementId id, AppearanceFn on_change, Appearance appearance)
      : id_(std::move(id)), on_change_(std::move(on_change)), appearance_(appearance) {}

  // The user chose the segment of `key`: logs the choice and hands it to `on_change`. A key the
  // control does not offer stops the program.
  static void select(const AppearanceFn& on_change, std::string_view key, orv_gui::Window& window, orv_gui::App& cx);

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  AppearanceFn on_change_;
  Appearance appearance_;
};

}  // namespace orv_tavu_component::shell::settings
