// `EditorTabs`: the strip of document tabs across the top of an editor area, drawn from the
// owner's tab records every frame. It scrolls sideways, brings the selected tab into view on the
// first frame and whenever the selection changes, and reports clicks, closes, unpins, keeps and
// drops to the owner's callbacks (each logged first); the owner changes its own list. The overflow
// button at its end lists every tab. What lasts between frames is element state under the strip's
// id: "drag" (the strip's identity in a dragged tab), "scroll" and "followed".
#pragma once

#include <orv_tavu_component/navigation/editor_tabs/model.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_gui {
class Div;
}  // namespace orv_gui

namespace orv_tavu_component::navigation::editor_tabs {

using TabFn = std::shared_ptr<std::function<void(std::string, orv_gui::Window&, orv_gui::App&)>>;
using MoveFn = std::shared_ptr<std::function<void(std::size_t, std::size_t, orv_gui::Window&, orv_gui::App&)>>;

// What a dragged tab carries: the strip it comes from and its position there.
struct DraggedTab {
  std::uint64_t strip = 0;
  std::size_t index = 0;
};

// Tab heights by the theme's size step 0, 1, 2: 1.75, 2, 2.25 rem.
float tab_height_rem(std::uint8_t density);

class EditorTabs : public primitives::Composed {
 public:
  EditorTabs(orv_gui::ElementId id, std::vector<EditorTab> tabs) : id_(std::move(id)), tabs_(std::move(tabs)) {}

  EditorTabs&& selected(std::optional<std::string> id) && {
    selected_ = std::move(id);
    return std::move(*this);
  }
  EditorTabs&& on_select(std::function<void(std::string, orv_gui::Window&, orv_gui::App&)> f) && {
    on_select_ = std::make_shared<decltype(f)>(std::move(f));
    return std::move(*this);
  }
  EditorTabs&& on_close(std::function<void(std::string, orv_gui::Window&, orv_gui::App&)> f) && {
    on_close_ = std::make_shared<decltype(f)>(std::move(f));
    return std::move(*this);
  }
  EditorTabs&& on_unpin(std::function<void(std::string, orv_gui::Window&, orv_gui::App&)> f) && {
    on_unpin_ = std::make_shared<decltype(f)>(std::move(f));
    return std::move(*this);
  }
  EditorTabs&& on_keep(std::function<void(std::string, orv_gui::Window&, orv_gui::App&)> f) && {
    on_keep_ = std::make_shared<decltype(f)>(std::move(f));
    return std::move(*this);
  }
  // Tabs can be dragged only when this is set.
  EditorTabs&& on_move(std::function<void(std::size_t, std::size_t, orv_gui::Window&, orv_gui::App&)> f) && {
    on_move_ = std::make_shared<decltype(f)>(std::move(f));
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  // The steps of compose: what one frame's strip draws every tab with, one tab as it is drawn,
  // the tab's box, the action at its end (pin, or close over the unsaved dot), its drag and
  // drop, and the overflow button at the strip's end.
  struct Strip;
  struct TabLook;
  orv_gui::Div tab_element(const TabLook& tab, const Strip& strip) const;
  orv_gui::Div tab_box(const TabLook& tab, const Strip& strip) const;
  orv_gui::AnyElement tab_action(const TabLook& tab, const Strip& strip) const;
  void allow_drag(orv_gui::Div& el, const TabLook& tab, const Strip& strip) const;
  orv_gui::AnyElement overflow_button() const;

  orv_gui::ElementId id_;
  std::vector<EditorTab> tabs_;
  std::optional<std::string> selected_;
  TabFn on_select_, on_close_, on_unpin_, on_keep_;
  MoveFn on_move_;
};

}  // namespace orv_tavu_component::navigation::editor_tabs
