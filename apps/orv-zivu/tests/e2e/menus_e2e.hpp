// The real editor's menu bar driven through the script probe: where each entry of the editor's
// menus sits (its title, its row, and the submenu row under it) and its label in the run's
// language, the script lines that open a menu and pick an entry with the pointer or the keys, and
// a run of the program in a language chosen the way a desktop chooses it, by the locale.
#pragma once

#include "editor_run.hpp"

#include <orv_zivu/menus/bar.hpp>

#include <orv_ui/i18n/catalogue.hpp>
#include <orv_ui/i18n/i18n.hpp>

#include <orv_gui/runtime/test_app.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace orv_zivu::e2e {

struct Language {
  const char* tag;   // the catalogue's language
  const char* lang;  // the desktop's locale, as LANG gives it
};

inline constexpr Language kLanguages[] = {{"en-US", "en_US.UTF-8"}, {"zh-CN", "zh_CN.UTF-8"}};

// The catalogue's text of a key in a language; a key it lacks fails the test.
inline std::string catalogue_text(std::string_view tag, std::string_view key) {
  for (const auto& e : tag == "zh-CN" ? orv_ui::i18n::chinese_catalogue() : orv_ui::i18n::english_catalogue())
    if (e.key == key) return std::string(e.text);
  ADD_FAILURE() << "no catalogue text for " << key;
  return std::string(key);
}

// Where an entry of the editor's menus is drawn. Titles 0 and 1 are the application menu and File.
struct MenuPlace {
  std::size_t title = 0;
  std::string name;              // the menu's title
  std::size_t row = 0;           // the entry's row on the dropped-down menu (separators count)
  std::size_t down = 0;          // presses of "down" from an unmarked menu that mark it
  std::optional<std::size_t> sub_row;   // the row on the submenu the entry sits in
  std::size_t sub_down = 0;      // presses of "down" on the submenu, from its first row marked
  std::string row_label;         // the dropped-down row's text: the entry's label or the submenu's name
  std::string label;
};

// Every entry of the editor's menus in a language, by its action's name.
inline std::map<std::string, MenuPlace> menu_places(const Language& language) {
  orv_gui::TestAppContext cx{(::setenv("QT_QPA_PLATFORM", "offscreen", 0), orv_gui::TestAppContext::Options{})};
  orv_ui::i18n::install_catalogue(language.tag, cx.app());
  std::map<std::string, MenuPlace> out;
  const auto menus = menus::bar::build_menus(features::Look{}, cx.app());
  for (std::size_t m = 0; m < menus.size(); ++m) {
    std::size_t entries = 0;
    for (std::size_t i = 0; i < menus[m].items.size(); ++i) {
      const auto& item = menus[m].items[i].item;
      if (std::holds_alternative<menus::bar::Separator>(item)) continue;
      ++entries;
      MenuPlace at{2 + m, menus[m].name, i, entries, std::nullopt, 0, "", ""};
      if (const auto* e = std::get_if<menus::bar::Entry>(&item)) {
        at.row_label = at.label = e->label;
        out[std::string(e->action.name())] = at;
        continue;
      }
      const auto& sub_menu = std::get<menus::bar::Menu>(item);
      at.row_label = sub_menu.name;
      std::size_t sub_entries = 0;
      for (std::size_t j = 0; j < sub_menu.items.size(); ++j) {
        const auto* e = std::get_if<menus::bar::Entry>(&sub_menu.items[j].item);
        if (!e) continue;
        MenuPlace sub = at;
        sub.sub_row = j;
        sub.sub_down = sub_entries++;
        sub.label = e->label;
        out[std::string(e->action.name())] = sub;
      }
    }
  }
  return out;
}

// The script's names of the bar's parts: a title, a dropped-down menu (level 0) or a submenu
// (level 1), and a row on one of them.
inline std::string title_ref(std::size_t title) { return fmt::format("menu-bar>title:{}", title); }
inline std::string level_ref(int level) { return fmt::format("menu-bar/panel-{}", level); }
inline std::string row_ref(int level, std::size_t row) { return fmt::format("{}>row:{}", level_ref(level), row); }

// A press on the entry's title, then its row awaited with its label.
inline std::string open_by_pointer(const MenuPlace& p) {
  return fmt::format("click {}\nwait-text {} {}\n", title_ref(p.title), row_ref(0, p.row), p.row_label);
}

// The wheel turned over a menu until the row is in view, as a person scrolls to what they look for.
inline std::string scroll_to_row(int level, std::size_t row) {
  return fmt::format("scroll-to {} {}\n", level_ref(level), row_ref(level, row));
}

// Run with the pointer: the row scrolled into view, a rest on the submenu's row until it opens,
// then a press on the entry's row.
inline std::string pick_by_pointer(const MenuPlace& p) {
  std::string s = scroll_to_row(0, p.row);
  int level = 0;
  std::size_t row = p.row;
  if (p.sub_row) {
    s += fmt::format("hover {}\nwait-text {} {}\n", row_ref(0, p.row), row_ref(1, *p.sub_row), p.label);
    level = 1;
    row = *p.sub_row;
    s += scroll_to_row(level, row);
  }
  return s + fmt::format("click {}\nwait-gone {}\n", row_ref(level, row), level_ref(0));
}

// Run with the keys on a menu opened without a mark: "down" to the entry (into its submenu with
// "right", which marks the submenu's first row), then "enter".
inline std::string pick_by_keys(const MenuPlace& p) {
  std::string s;
  for (std::size_t i = 0; i < p.down; ++i) s += "key down\n";
  if (p.sub_row) {
    s += fmt::format("key right\nwait-for {}\n", level_ref(1));
    for (std::size_t i = 0; i < p.sub_down; ++i) s += "key down\n";
  }
  return s + fmt::format("key enter\nwait-gone {}\n", level_ref(0));
}

class MenusRun : public EditorRun, public ::testing::WithParamInterface<Language> {
 protected:
  const Language& language() const { return GetParam(); }
  std::string text(std::string_view key) const { return catalogue_text(language().tag, key); }
  const MenuPlace& place(const std::string& action) {
    if (places_.empty()) places_ = menu_places(language());
    auto it = places_.find(action);
    if (it == places_.end()) {
      ADD_FAILURE() << "no menu entry runs " << action;
      static const MenuPlace none;
      return none;
    }
    return it->second;
  }

  // The program in the run's language: the locale says it, and nothing else does.
  Ran run_in_language(const std::string& script, std::vector<std::string> args) {
    auto out = run_to_end(program(script, std::move(args))
                   .env("LANG", language().lang)
                   .env_remove("LC_ALL")
                   .env_remove("LC_MESSAGES")
                   .env_remove("LANGUAGE")
                   .env_remove("ORV_LOCALE"));
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().text());
    if (!out) return {};
    return Ran{out->status, out->out, out->err, log()};
  }

 private:
  std::map<std::string, MenuPlace> places_;
};

inline std::string language_name(const ::testing::TestParamInfo<Language>& info) {
  return std::string(info.param.tag) == "zh-CN" ? "Chinese" : "English";
}

}  // namespace orv_zivu::e2e
