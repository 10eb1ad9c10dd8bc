// `Dialog`: the modal dialog, a centred card over a scrim or a sheet over the window below its
// title band. It is open for as long as its owner draws it; every way of closing it (Escape, the
// scrim, the sheet's close button, a footer button or the Enter handler calling the close
// callback) logs, hands focus back to where it was and runs the owner's close callback.
#pragma once

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_gui/elements/element_id.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::overlays::dialog {

inline constexpr std::string_view log_target = "orv_tavu_component::overlays::dialog";

using Callback = std::function<void(orv_gui::Window&, orv_gui::App&)>;
using SharedCallback = std::shared_ptr<Callback>;
// Gets the dialog's close callback and makes one footer button.
using ButtonBuilder = std::function<buttons::Button(const SharedCallback& close)>;
// Runs on Enter in the `focus_first` field, with the dialog's close callback.
using EnterFn = std::function<void(const SharedCallback& close, orv_gui::Window&, orv_gui::App&)>;

inline constexpr float card_width_rem = 27.5f, band_rem = 2.375f;

class Dialog : public primitives::Composed {
 public:
  Dialog(orv_gui::ElementId id, std::string title, SharedCallback on_close)
      : id_(std::move(id)), title_(std::move(title)), on_close_(std::move(on_close)) {}

  Dialog&& description(std::string text) && {
    description_ = std::move(text);
    return std::move(*this);
  }
  Dialog&& child(orv_gui::AnyElement e) && {
    body_.push_back(std::move(e));
    return std::move(*this);
  }
  Dialog&& children(std::vector<orv_gui::AnyElement> list) && {
    for (auto& e : list) body_.push_back(std::move(e));
    return std::move(*this);
  }
  // The field that gets focus on open and that alone takes Enter.
  Dialog&& focus_first(orv_gui::FocusHandle h) && {
    focus_first_ = std::move(h);
    return std::move(*this);
  }
  Dialog&& on_enter(EnterFn f) && {
    on_enter_ = std::move(f);
    return std::move(*this);
  }
  Dialog&& dismiss_on_scrim(bool on) && {
    dismiss_on_scrim_ = on;
    return std::move(*this);
  }
  Dialog&& sheet(bool on = true) && {
    sheet_ = on;
    return std::move(*this);
  }
  Dialog&& button(ButtonBuilder b) && {
    footer_.push_back(std::move(b));
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  // The steps of compose: the title and the footer, the card or the sheet around them, what the
  // dialog catches (Enter), and where it is shown (over a scrim, or raised below the title band).
  orv_gui::Div title_block(const theme::Theme& t) const;
  std::optional<orv_gui::AnyElement> footer_row(const SharedCallback& close);
  orv_gui::Div card_panel(orv_gui::Div title_block, std::optional<orv_gui::AnyElement> footer, const theme::Theme& t,
                          orv_gui::Window& window);
  orv_gui::Div sheet_panel(orv_gui::Div title_block, std::optional<orv_gui::AnyElement> footer, const theme::Theme& t,
                           orv_gui::App& cx, const SharedCallback& close);
  orv_gui::AnyElement fade_in(orv_gui::Div panel, const theme::Theme& t) const;
  orv_gui::Div catching_enter(orv_gui::AnyElement shown, std::optional<Callback> enter) const;
  orv_gui::AnyElement placed(orv_gui::AnyElement scope, orv_gui::Window& window, const SharedCallback& close) const;

  orv_gui::ElementId id_;
  std::string title_;
  SharedCallback on_close_;
  std::optional<std::string> description_;
  std::vector<orv_gui::AnyElement> body_;
  std::vector<ButtonBuilder> footer_;
  std::optional<orv_gui::FocusHandle> focus_first_;
  EnterFn on_enter_;
  bool dismiss_on_scrim_ = true;
  bool sheet_ = false;
};

}  // namespace orv_tavu_component::overlays::dialog
