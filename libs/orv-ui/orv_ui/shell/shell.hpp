// `Shell`: the frame of every window of the application, built afresh each frame: the resize
// border, the focus root, and the page frame with its header (title bar, the application menu bar
// with app chrome, the tab strip), the side panels fitted to the window, the page (faded in when
// its key changes) and the footer.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>
#include <orv_tavu_component/shell/status_bar.hpp>

#include <orv_gui/elements/view.hpp>
#include <orv_gui/input/focus.hpp>

#include <concepts>
#include <optional>
#include <string>
#include <vector>

namespace orv_ui::shell {

inline constexpr auto motion_duration = std::chrono::milliseconds(200);
// 13 px at the default rem, scaled with the theme's text.
inline constexpr float base_text_rem = 13.0f / 16.0f;

class Shell : public orv_tavu_component::primitives::Composed {
 public:
  Shell(std::string title, orv_gui::FocusHandle focus, bool app_chrome)
      : title_(std::move(title)), focus_(std::move(focus)), app_chrome_(app_chrome) {}

  Shell&& left(orv_gui::AnyView view) && {
    left_ = std::move(view);
    return std::move(*this);
  }
  Shell&& tabs(orv_gui::AnyElement e) && {
    tabs_ = std::move(e);
    return std::move(*this);
  }
  Shell&& status_bar(orv_tavu_component::shell::status_bar::StatusBar bar) && {
    status_bar_ = orv_gui::AnyElement(std::move(bar));
    return std::move(*this);
  }
  Shell&& child(orv_gui::AnyElement e) && {
    if (!e.is_empty()) children_.push_back(std::move(e));
    return std::move(*this);
  }
  template <typename E>
    requires std::derived_from<std::decay_t<E>, orv_gui::Element>
  Shell&& child(E&& e) && {
    return std::move(*this).child(orv_gui::AnyElement(std::forward<E>(e)));
  }
  Shell&& child(std::optional<orv_gui::AnyElement> e) && {
    if (e && !e->is_empty()) children_.push_back(std::move(*e));
    return std::move(*this);
  }

  // Filled when the shell is built; no window of this program sets them.
  std::optional<orv_gui::AnyView> right;
  std::optional<std::string> page_key;

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  std::string title_;
  orv_gui::FocusHandle focus_;
  bool app_chrome_;
  std::optional<orv_gui::AnyView> left_;
  orv_gui::AnyElement tabs_;
  orv_gui::AnyElement status_bar_;
  std::vector<orv_gui::AnyElement> children_;
};

}  // namespace orv_ui::shell
