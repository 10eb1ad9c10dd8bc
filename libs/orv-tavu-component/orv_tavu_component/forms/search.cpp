/*
 * Wraps the framed input as a search box and hangs the recent queries under it. A probe around the
 * field records its bounds, which place the list. Choosing an entry writes it into the field and
 * then tells the owner; as the list shows only while the field is empty, the new text also closes
 * it.
 */
#include <orv_tavu_component/forms/search.hpp>

#include <orv_tavu_component/forms/options.hpp>
#include <orv_tavu_component/primitives/bounds_probe.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

namespace orv_tavu_component::forms::search {

namespace {
// The bounds sit behind a shared pointer because the probe's callback writes them after `compose`
// has read them; kept as element state, they reach the next build.
struct Recorded {
  std::shared_ptr<orv_gui::Bounds> bounds = std::make_shared<orv_gui::Bounds>();
};
}  // namespace

orv_gui::AnyElement SearchInput::compose(orv_gui::ElementContext& cx) {
  const theme::Palette& p = theme::Theme::global(cx.app()).colors.palette;
  const text::TextInput& f = field_.read(cx.app());
  const Recorded& rec = cx.element_state<Recorded>("search-bounds", orv_gui::StateLifetime::Frame, [] { return Recorded{}; });
  // All three must hold: focus, no text and at least one recent query.
  const bool open = f.focused() && f.text().empty() && !recent_.empty();

  orv_gui::AnyElement field = input::Input(field_)
                                  .prefix(primitives::icon::Icon(icons::IconName::Search).size(primitives::icon::IconSize::Small).color(p.fg_subtle))
                                  .clearable(true)
                                  .size(size_);
  std::shared_ptr<orv_gui::Bounds> bounds = rec.bounds;
  orv_gui::Div box = orv_gui::div()
                         .with_style([](orv_gui::StyleRefinement& s) {
                           s.position = orv_gui::Position::Relative;
                           // A column, so the field takes the width the owner gives the search box.
                           s.flex_direction = orv_gui::FlexDirection::Column;
                         })
                         .child(primitives::BoundsProbe(std::move(field), [bounds](orv_gui::Bounds b, orv_gui::ElementContext& pcx) {
                           // Refreshing only on a change matters: an unconditional refresh would
                           // ask for another frame on every frame.
                           if (*bounds == b) return;
                           *bounds = b;
                           pcx.window().refresh();
                         }));
  if (open) {
    auto entries = std::make_shared<std::vector<options::Option>>();
    for (const std::string& q : recent_) entries->push_back(options::Option{.value = q, .label = q});
    options::OptionsList list;
    list.id = orv_gui::ElementId("recent");
    list.options = entries;
    // These are the bounds last recorded, so after a move or resize the list catches up on the
    // refresh the probe asks for.
    list.anchor = *bounds;
    orv_gui::Entity<text::TextInput> target = field_;
    std::shared_ptr<RecentFn> told = on_recent_;
    // The callback shares ownership of the entries and holds its own field handle, so it does not
    // depend on this element living until the press.
    list.choose = [entries, target, told](std::size_t i, orv_gui::Window& w, orv_gui::App& app) {
      const std::string query = (*entries)[i].label;
      orv::log_info(log_target, "search input: recent {}", query);
      target.update(app, [&](text::TextInput& in, orv_gui::Context<text::TextInput>& c) { in.set_text(query, c); });
      w.refresh();
      if (told && *told) (*told)(query, w, app);
    };
    box = orv_gui::Div(std::move(box).child(options::options_list(cx, std::move(list))));
  }
  return box;
}

}  // namespace orv_tavu_component::forms::search
