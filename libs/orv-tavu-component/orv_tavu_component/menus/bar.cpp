#include <orv_tavu_component/menus/bar.hpp>

#include <orv_gui/window/window.hpp>

namespace orv_tavu_component::menus::bar {

MenuLevel convert_menu(const std::vector<AppMenuItem>& items, const KeysFor& keys_for) {
  MenuLevel level;
  for (const AppMenuItem& i : items) {
    if (std::holds_alternative<AppSeparator>(i.item)) {
      push_separator(level);
    } else if (const auto* s = std::get_if<AppSubmenu>(&i.item)) {
      push_menu_entry(level, with_submenu(MenuItem(s->name), convert_menu(s->items, keys_for)));
    } else if (const auto* m = std::get_if<AppSystemMenu>(&i.item)) {
      MenuItem item(m->name);
      item.disabled = true;
      push_menu_entry(level, std::move(item));
    } else if (const auto* a = std::get_if<AppAction>(&i.item)) {
      MenuItem item(a->name);
      if (a->action && keys_for)
        if (std::optional<std::string> keys = keys_for(*a->action)) item = with_keys(std::move(item), std::move(*keys));
      item = with_handler(std::move(item), [action = a->action](orv_gui::Window& w, orv_gui::App&) {
        if (action) w.dispatch_action(*action);
      });
      push_menu_entry(level, std::move(item));
    }
  }
  return level;
}

BarKey bar_key(std::string_view key, std::size_t s, std::size_t n, bool shown) {
  BarKey out;
  if (n == 0) return out;
  if (key == "right" || key == "left") {
    const std::size_t to = key == "right" ? (s + 1) % n : (s + n - 1) % n;
    out.handled = true;
    if (shown)
      out.open = std::make_pair(to, true);
    else
      out.select = to;
    return out;
  }
  if (shown) return out;
  if (key == "enter" || key == "space") out.open = std::make_pair(s, false);
  if (key == "down") out.open = std::make_pair(s, true);
  out.handled = out.open.has_value();
  return out;
}

}  // namespace orv_tavu_component::menus::bar
