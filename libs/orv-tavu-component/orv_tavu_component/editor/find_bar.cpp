/*
 * Builds the find bar as one element tree per render and reports clicks through callbacks. The
 * constructor stores match counts in status_, and message() replaces them with a text; that one
 * field picks the label, its colour and whether the step and replace buttons are enabled. render
 * consumes the widget, so its handlers copy the shared callback pointers and outlive it. Nothing
 * here changes the options or shows the replace row: the host hears the wish and passes the new
 * state to the next widget.
 */
#include <orv_tavu_component/editor/find_bar.hpp>

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/buttons/group.hpp>
#include <orv_tavu_component/buttons/icon_button.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/i18n/tr.hpp>
#include <orv_tavu_component/primitives/tooltip.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <fmt/core.h>

namespace orv_tavu_component::editor::find {
namespace {

constexpr std::string_view log_target = "orv_tavu_component::editor::find";
constexpr buttons::ButtonSize bar_size = buttons::ButtonSize::Small;

orv_gui::Div row() {
  return orv_gui::div().with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.align_items = orv_gui::AlignItems::Center;
    s.column_gap = orv_gui::rem(0.25f);
  });
}

// A field that takes the width the row leaves, and room for a word in a bar laid at its content's
// width.
orv_gui::Div field(orv_gui::Entity<forms::text::TextInput> input) {
  // With a basis of 0 the text's own width does not count, so a long query takes no room from the
  // buttons beside it.
  return orv_gui::div()
      .with_style([](orv_gui::StyleRefinement& s) {
        s.flex_grow = 1.0f;
        s.flex_shrink = 1.0f;
        s.flex_basis = orv_gui::px(0);
        s.min_width = orv_gui::rem(8.0f);
      })
      .child(orv_gui::AnyView(std::move(input)));
}

}  // namespace

std::string debug_text(const FindOptions& o) {
  // Doubled braces are fmt's escape for one literal brace.
  return fmt::format("FindOptions {{ case: {}, word: {}, regex: {} }}", o.match_case, o.word, o.regex);
}

FindWidget::FindWidget(orv_gui::ElementId id, orv_gui::Entity<forms::text::TextInput> query,
                       std::optional<std::uint64_t> current, std::uint64_t total)
    : status_(FindCounts{current, total}), id_(std::move(id)), query_(std::move(query)) {
  // Valid indexes run from 0 to total - 1, so index 3 of 3 matches is dropped, and so is any index
  // when the total is 0. The label then shows the total alone. std::get cannot throw here, because
  // status_ was initialised with FindCounts just above.
  if (current && *current >= total) {
    orv::log_error(log_target, "find: match {} of {}; none current", *current, total);
    std::get<FindCounts>(status_).current.reset();
  }
}

orv_gui::AnyElement FindWidget::render(orv_gui::Window& window, orv_gui::App& cx) && {
  const theme::Theme& t = theme::Theme::global(cx);
  const theme::Palette& p = t.colors.palette;
  // Null when the host set a message. matches is then false too, which disables the step and
  // replace buttons just as a total of 0 does.
  const FindCounts* counts = std::get_if<FindCounts>(&status_);
  const bool matches = counts && counts->total > 0;

  orv_gui::Div bar = orv_gui::div().id(id_).with_style([&](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.row_gap = orv_gui::rem(0.25f);
    // Turns a radius given for a 16 px rem into pixels: with a rem size of 16 and a radius scale
    // of 1 it is 6 px, and it grows with both.
    s.corner_radii = theme::corners(6.0f / 16.0f * window.rem_size() * t.radius_scale);
    s.border_widths = theme::borders(1);
    s.border_color = theme::to_gui(p.border);
    s.background = theme::to_gui(p.overlay);
    s.box_shadows = primitives::tooltip::elevation_shadows(t);
    s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::rem(0.25f));
    s.text.font_family = t.ui_font;
    s.text.font_size = orv_gui::rem(11.0f / 16.0f * t.text_scale);
    s.text.color = theme::to_gui(p.fg);
  });
  if (on_close_) {
    std::move(bar).on_key_down([close = on_close_](const orv_gui::KeyEvent& e, orv_gui::EventContext& ec) {
      // Other keys return before stop_propagation and so travel on; only an escape that is acted
      // upon is kept from further handlers.
      if (e.keystroke.key != "escape" || !ec.window) return;
      ec.stop_propagation();
      (*close)(*ec.window, *ec.app);
    });
  }

  // --- first row ---
  orv_gui::Div first = row();
  if (on_toggle_replace_) {
    // The click sends the opposite of what this render showed. The chevron turns only when the
    // host builds the next widget with or without a replace field.
    const bool shown = replace_.has_value();
    std::move(first).child(buttons::IconButton("fold", shown ? icons::IconName::ChevronDown : icons::IconName::ChevronRight)
                               .label(*i18n::tr(cx, "find.fold"))
                               .size(bar_size)
                               .on_click([f = on_toggle_replace_, shown](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& a) {
                                 (*f)(!shown, w, a);
                               }));
  }
  std::move(first).child(field(query_));
  if (on_options_) {
    struct Toggle {
      const char* id;
      icons::IconName icon;
      const char* tip;
      bool FindOptions::*flag;
    };
    // Each entry names its flag by member pointer, so one loop both reads the state and writes the
    // change. The table is static, so its pointers stay valid after render.
    static constexpr Toggle toggles[] = {
        {"case", icons::IconName::CaseSensitive, "find.case", &FindOptions::match_case},
        {"word", icons::IconName::WholeWord, "find.word", &FindOptions::word},
        {"regex", icons::IconName::Regex, "find.regex", &FindOptions::regex},
    };
    for (const Toggle& tg : toggles) {
      std::move(first).child(buttons::group::ToggleButton(tg.id, tg.id)
                                 .icon(tg.icon)
                                 .tooltip(*i18n::tr(cx, tg.tip))
                                 .size(bar_size)
                                 .on(options_.*tg.flag)
                                 .on_change([f = on_options_, o = options_, flag = tg.flag](bool on, const orv_gui::ClickEvent&,
                                                                                             orv_gui::Window& w, orv_gui::App& a) {
                                   // Starts from the options of this render and changes one flag:
                                   // with only case on, a click on regex sends case and regex on,
                                   // word off.
                                   FindOptions next = o;
                                   next.*flag = on;
                                   orv::log_info(log_target, "find: {}", debug_text(next));
                                   (*f)(next, w, a);
                                 }));
    }
  }

  std::string label;
  bool alarm = false;
  // The message must be tested first, because counts is null in that case and the branches after
  // it dereference it.
  if (const SharedText* m = std::get_if<SharedText>(&status_)) {
    label = **m;
    alarm = true;
  } else if (counts->total == 0) {
    label = *i18n::tr(cx, "find.none");
    alarm = true;
  } else if (counts->current) {
    // The index is 0-based but shown from 1: index 0 of 5 gives at = 1, total = 5.
    label = *i18n::tr(cx, "find.at", {{"at", fmt::format("{}", *counts->current + 1)}, {"total", fmt::format("{}", counts->total)}});
  } else {
    label = *i18n::tr(cx, "find.found", {{"total", fmt::format("{}", counts->total)}});
  }
  std::move(first).child(orv_gui::div()
                             .id("label")
                             .with_style([&](orv_gui::StyleRefinement& s) {
                               // The label neither shrinks nor wraps, so in a narrow bar the query
                               // field gives way first.
                               s.flex_shrink = 0.0f;
                               s.text.color = theme::to_gui(alarm ? p.danger : p.fg_muted);
                             })
                             .child(orv_gui::text(std::move(label)).no_wrap()));

  auto step = [&](const char* id, icons::IconName icon, const char* tip, bool forward) {
    // These buttons are drawn even when the host set no callback, so the pointer is tested at the
    // click. The options and close buttons need no such test, as they exist only with their
    // callback.
    return buttons::IconButton(id, icon)
        .label(*i18n::tr(cx, tip))
        .size(bar_size)
        .disabled(!matches)
        .on_click([f = on_step_, forward](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& a) {
          if (f) (*f)(forward, w, a);
        });
  };
  std::move(first)
      .child(step("previous", icons::IconName::ArrowUp, "find.previous", false))
      .child(step("next", icons::IconName::ArrowDown, "find.next", true));
  if (on_close_) {
    std::move(first).child(buttons::IconButton("close", icons::IconName::X)
                               .label(*i18n::tr(cx, "dialog.close"))
                               .size(bar_size)
                               .on_click([f = on_close_](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& a) { (*f)(w, a); }));
  }
  std::move(bar).child(std::move(first));
  if (!replace_) return bar;

  // --- the replace row, under the query field when the fold button stands before it ---
  const float indent = on_toggle_replace_ ? buttons::button_metrics(bar_size, t.density).height / 16.0f + 0.25f : 0.0f;
  // The indent is the button height over 16 plus the row's gap of 0.25 rem: a height of 24 gives
  // 1.75 rem. Without a fold button it is 0.
  orv_gui::Div second = row().with_style([&](orv_gui::StyleRefinement& s) { s.padding.left = orv_gui::rem(indent); });
  // Both buttons share on_replace_ and differ only in the flag: false for the current match, true
  // for all.
  auto replace = [&](const char* id, const char* text, bool all) {
    return buttons::Button(id, *i18n::tr(cx, text))
        .size(bar_size)
        .disabled(!matches)
        .on_click([f = on_replace_, all](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& a) {
          if (f) (*f)(all, w, a);
        });
  };
  std::move(second)
      .child(field(*replace_))
      .child(replace("replace", "find.replace", false))
      .child(replace("all", "find.replace_all", true));
  return std::move(bar).child(std::move(second));
}

}  // namespace orv_tavu_component::editor::find
