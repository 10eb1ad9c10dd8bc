#include <orv_tavu_component/primitives/backdrop.hpp>

#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/primitives/layer.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

namespace orv_tavu_component::primitives {
namespace {

orv_gui::Hsla ui(const theme::Hsla& c) { return {c.h, c.s, c.l, c.a}; }

// Top and left 0, the other two sides free.
orv_gui::Edges<std::optional<orv_gui::Length>> at_origin() {
  return {orv_gui::px(0), std::nullopt, std::nullopt, orv_gui::px(0)};
}

}  // namespace

orv_gui::LayoutId Backdrop::request_layout(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const orv_gui::Hsla color = ui(t.colors.palette.backdrop);
  const orv_gui::Size viewport = cx.window().viewport_size();

  // The scrim is built again at each step of its fade, with the eased opacity.
  std::shared_ptr<DismissFn> dismiss = dismiss_;
  auto scrim = [color, dismiss](float opacity) -> orv_gui::AnyElement {
    orv_gui::Div d = orv_gui::div().id("scrim").with_style([&](orv_gui::StyleRefinement& s) {
      s.position = orv_gui::Position::Absolute;
      s.inset = at_origin();
      s.width = orv_gui::full();
      s.height = orv_gui::full();
      s.background = color;
      s.opacity = opacity;
    });
    // A press on the scrim never moves the focus: the overlay keeps it, or its dismiss has just
    // handed it back.
    return std::move(d).on_mouse_down([dismiss](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
      ecx.prevent_default();
      if (!dismiss || e.button != orv_gui::MouseButton::Left || !ecx.window || !ecx.app) return;
      (*dismiss)(*ecx.window, *ecx.app);
    });
  };
  orv_gui::AnyElement faded =
      orv_gui::animated("scrim-in", motion::transition(t, motion::fade, motion::ease_out_cubic), scrim);

  const std::uint8_t place = placement_;
  orv_gui::Div content = orv_gui::div().with_style([&](orv_gui::StyleRefinement& s) {
    s.position = orv_gui::Position::Absolute;
    s.inset = at_origin();
    s.width = orv_gui::px(viewport.width);
    s.height = orv_gui::px(viewport.height);
    s.flex_direction = orv_gui::FlexDirection::Column;
    const bool top = place == 1 || place == 2, bottom = place == 3 || place == 4;
    const bool left = place == 1 || place == 3, right = place == 2 || place == 4;
    s.justify_content = top ? orv_gui::JustifyContent::Start
                        : bottom ? orv_gui::JustifyContent::End
                                 : orv_gui::JustifyContent::Center;
    s.align_items = left ? orv_gui::AlignItems::Start : right ? orv_gui::AlignItems::End : orv_gui::AlignItems::Center;
  });
  // The content container itself takes no pointer: a press lands on the scrim wherever no content
  // lies, and each child's holder blocks it.
  std::vector<orv_gui::AnyElement> held;
  std::int64_t i = 0;
  for (orv_gui::AnyElement& c : children_) held.push_back(orv_gui::div().id(orv_gui::ElementId("item", i++)).child(std::move(c)));

  built_ = Raised(id_.child("raised"),
                  orv_gui::div()
                      .with_style([&](orv_gui::StyleRefinement& s) {
                        s.position = orv_gui::Position::Absolute;
                        s.inset = at_origin();
                        s.width = orv_gui::px(viewport.width);
                        s.height = orv_gui::px(viewport.height);
                      })
                      .child(std::move(faded))
                      .child(std::move(content).children(std::move(held))));
  return built_.request_layout(cx);
}

}  // namespace orv_tavu_component::primitives
