// `InlineChat`: the ask box a code editor can show between two of its lines: a sparkle, the
// question field, Send (or Working) and Close, and a hint line. It keeps nothing between frames:
// the question lives in the field its owner holds.
#pragma once

#include <orv_tavu_component/editor/display_rows.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/runtime/entity.hpp>
#include <orv_gui/style/style.hpp>

#include <functional>
#include <memory>
#include <string_view>

namespace orv_gui {
class Window;
class App;
}  // namespace orv_gui

namespace orv_tavu_component::forms::text {
class TextInput;
}

namespace orv_tavu_component::editor::chat {

// The text with Unicode white space taken off both ends.
std::string_view trim_blank(std::string_view s);

using SendFn = std::function<void(SharedText question, orv_gui::Window&, orv_gui::App&)>;
using CloseFn = std::function<void(orv_gui::Window&, orv_gui::App&)>;

class InlineChat {
 public:
  InlineChat(orv_gui::ElementId id, orv_gui::Entity<forms::text::TextInput> input)
      : id_(std::move(id)), input_(std::move(input)) {}

  // Refines the box's own style (its owner sets the font).
  template <typename F>
  InlineChat&& with_style(F&& f) && {
    f(base_);
    return std::move(*this);
  }
  InlineChat&& on_send(SendFn f) && {
    on_send_ = std::make_shared<SendFn>(std::move(f));
    return std::move(*this);
  }
  InlineChat&& on_close(CloseFn f) && {
    on_close_ = std::make_shared<CloseFn>(std::move(f));
    return std::move(*this);
  }
  InlineChat&& working(bool on) && {
    working_ = on;
    return std::move(*this);
  }

  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::App& cx) &&;

  // The Send button's action: the trimmed question, logged and handed on; a blank one is not sent.
  static void send(const orv_gui::Entity<forms::text::TextInput>& input, const SendFn* on_send, orv_gui::Window& window,
                   orv_gui::App& cx);

 private:
  orv_gui::StyleRefinement base_;
  orv_gui::ElementId id_;
  orv_gui::Entity<forms::text::TextInput> input_;
  std::shared_ptr<SendFn> on_send_;
  std::shared_ptr<CloseFn> on_close_;
  bool working_ = false;
};

}  // namespace orv_tavu_component::editor::chat
