/*
 * Builds one modal dialog as nested layers, from the inside out: title and footer inside a card or
 * sheet panel, a fade around that, a node catching Enter, a focus scope catching Escape, and last
 * the scrim or the raised area that places it. The focus takeover is entered first, because the
 * scope needs its handle and the close callback needs the takeover itself. One close callback is
 * made per composition and shared by the layers that can end the dialog. Body and Enter handler
 * are moved out of the object on the way, so an instance is composed once.
 */
#include <orv_tavu_component/overlays/dialog.hpp>

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/buttons/icon_button.hpp>
#include <orv_tavu_component/i18n/tr.hpp>
#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/primitives/backdrop.hpp>
#include <orv_tavu_component/primitives/focus.hpp>
#include <orv_tavu_component/primitives/layer.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/overlay_element.hpp>
#include <orv_gui/elements/scroll_element.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

namespace orv_tavu_component::overlays::dialog {

namespace {

using OptEdges = orv_gui::Edges<std::optional<orv_gui::Length>>;

orv_gui::BoxShadow shadow(const theme::Palette& p, float y, float blur, float factor) {
  return orv_gui::BoxShadow{orv_gui::px(0), orv_gui::px(y), orv_gui::px(blur), orv_gui::px(0),
                            theme::to_gui(theme::Hsla{p.shadow.h, p.shadow.s, p.shadow.l, p.shadow.a * factor})};
}

void full(orv_gui::StyleRefinement& s) {
  s.width = orv_gui::full();
  s.height = orv_gui::full();
}

// What readers are told of the dialog: its title and description.
orv_gui::A11yInfo dialog_a11y(const std::string& title, const std::optional<std::string>& description) {
  orv_gui::A11yInfo a11y;
  a11y.role = orv_gui::A11yRole::Dialog;
  a11y.name = title;
  if (description) a11y.description = *description;
  return a11y;
}

}  // namespace

orv_gui::AnyElement Dialog::compose(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  orv_gui::Window& window = cx.window();

  // Entered under a child id of the dialog, so the takeover belongs to this dialog. Its handle
  // becomes the scope's own focus below.
  orv_gui::Entity<primitives::Takeover> takeover = primitives::Takeover::enter(cx, id_.child("takeover"));
  const orv_gui::FocusHandle own = takeover.read(cx.app()).handle;
  // Focus goes on to the named field only while the takeover's own handle has it. Once another
  // handle is focused, a later composition leaves it there instead of pulling the user back to the
  // first field.
  if (focus_first_ && window.input().is_focused(own)) window.input().focus(*focus_first_);

  const std::string id_text = id_.debug();
  SharedCallback owner = on_close_;
  // Captures copies and no `this`, since handlers call it after compose has returned. The takeover
  // is left before the owner is told, so focus the owner's callback sets is not overridden by the
  // handing back. A null pointer and an empty function both count as no owner callback.
  auto close = std::make_shared<Callback>([id_text, takeover, owner](orv_gui::Window& w, orv_gui::App& app) {
    orv::log_info(log_target, "dialog {}: closed", id_text);
    primitives::Takeover::leave(takeover, w, app);
    if (owner && *owner) (*owner)(w, app);
  });

  orv_gui::Div title = title_block(t);
  std::optional<orv_gui::AnyElement> footer = footer_row(close);

  std::optional<Callback> enter;
  if (on_enter_) {
    // Checked here because catching_enter dereferences the field's handle without a test of its
    // own. An Enter handler without a field is a programming error and stops at once.
    if (!focus_first_) orv::stop("a dialog that takes Enter names its field with focus_first");
    EnterFn handler = std::move(on_enter_);
    // Binds the close callback into the handler, which leaves a plain callback for the Enter node,
    // and lets the handler itself decide whether to close.
    enter = [handler, close](orv_gui::Window& w, orv_gui::App& app) { handler(close, w, app); };
  }

  orv_gui::Div panel = sheet_ ? sheet_panel(std::move(title), std::move(footer), t, cx.app(), close)
                              : card_panel(std::move(title), std::move(footer), t, window);
  // The Enter node lies outside the animation and inside the focus scope, so it wraps the whole
  // panel, footer buttons included.
  orv_gui::Div root = catching_enter(fade_in(std::move(panel), t), std::move(enter));

  primitives::FocusScope scope = primitives::FocusScope(own).trap().child(std::move(root));
  // Escape listens on the scope, which holds the focus itself while no field inside has it.
  orv_gui::Div held = std::move(scope.container()).on_key_down([close](const orv_gui::KeyEvent& e, orv_gui::EventContext& ecx) {
    // Other keys return before the propagation is stopped and so travel on to handlers further
    // out.
    if (e.keystroke.key != "escape" || !ecx.window || !ecx.app) return;
    // Stopped before closing, so that one Escape does not also reach a handler around this dialog.
    ecx.stop_propagation();
    (*close)(*ecx.window, *ecx.app);
  });
  // The container was moved out to gain the key handler, so it has to be put back before the scope
  // is used again.
  scope.container() = std::move(held);
  // A sheet needs each wrapper between the placed area and the panel to be full size, for the
  // panel's 100% is measured against its parent. The Enter node and the fade wrapper do the same;
  // a card keeps its own size.
  if (sheet_) scope = primitives::FocusScope(std::move(scope).with_style(full));
  return placed(std::move(scope), window, close);
}

// Shared by card and sheet. Growing and shrinking are both off, so when height runs short the
// scrolling body gives way and the title stays whole.
orv_gui::Div Dialog::title_block(const theme::Theme& t) const {
  const theme::Palette& p = t.colors.palette;
  orv_gui::Div title_block = orv_gui::div()
                                 .with_style([](orv_gui::StyleRefinement& s) {
                                   s.flex_direction = orv_gui::FlexDirection::Column;
                                   s.flex_grow = 0.0f;
                                   s.flex_shrink = 0.0f;
                                   s.row_gap = orv_gui::rem(0.25f);
                                 })
                                 .child(orv_gui::div()
                                            .id(id_.child("title"))
                                            .with_style([&](orv_gui::StyleRefinement& s) {
                                              s.text.font_size = orv_gui::rem(t.text_scale);
                                              s.text.font_weight = 600;
                                              s.text.color = theme::to_gui(p.fg);
                                            })
                                            .child(orv_gui::text(title_)));
  if (description_)
    title_block = orv_gui::Div(std::move(title_block).child(orv_gui::div()
                                                                .id(id_.child("description"))
                                                                .with_style([&](orv_gui::StyleRefinement& s) {
                                                                  // Three quarters of the title's size, both following
                                                                  // the theme: with a text scale of 1.2 the title is
                                                                  // 1.2 rem and the description 0.9 rem.
                                                                  s.text.font_size = orv_gui::rem(0.75f * t.text_scale);
                                                                  s.text.color = theme::to_gui(p.fg_muted);
                                                                })
                                                                .child(orv_gui::text(*description_))));
  return title_block;
}

// The footer's buttons in a row packed to the end, or nothing without buttons.
std::optional<orv_gui::AnyElement> Dialog::footer_row(const SharedCallback& close) {
  std::vector<orv_gui::AnyElement> buttons;
  // Each builder gets the same close callback, in the order the buttons were added, which is also
  // their order in the row.
  for (ButtonBuilder& b : footer_) buttons.emplace_back(b(close));
  // Returning nothing instead of an empty row lets the sheet leave out its bar and border as well.
  if (buttons.empty()) return std::nullopt;
  return orv_gui::AnyElement(orv_gui::div()
                                 .id(id_.child("footer"))
                                 .with_style([](orv_gui::StyleRefinement& s) {
                                   s.flex_direction = orv_gui::FlexDirection::Row;
                                   s.flex_grow = 0.0f;
                                   s.flex_shrink = 0.0f;
                                   s.justify_content = orv_gui::JustifyContent::End;
                                   s.column_gap = orv_gui::rem(0.5f);
                                 })
                                 .children(std::move(buttons)));
}

// The centred card: title, the body scrolling when the window is short, the footer.
orv_gui::Div Dialog::card_panel(orv_gui::Div title_block, std::optional<orv_gui::AnyElement> footer, const theme::Theme& t,
                                orv_gui::Window& window) {
  const theme::Palette& p = t.colors.palette;
  const bool dark = t.mode == theme::Mode::Dark;
  orv_gui::Div panel = orv_gui::div().id(id_).a11y(dialog_a11y(title_, description_));
  // Keeps one title band free above and below the card. With a 16 px rem and a window 800 px high,
  // that is 800 - 2 * 2.375 * 16 = 724 px. It is worked out from the window's present size, so it
  // holds for this composition.
  const float max_h = window.viewport_size().height - 2 * band_rem * window.rem_size();
  panel = orv_gui::Div(std::move(panel).with_style([&](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.width = orv_gui::rem(card_width_rem);
    s.max_height = orv_gui::px(max_h);
    s.padding = OptEdges::all(orv_gui::rem(1.5f));
    s.row_gap = orv_gui::rem(1.25f);
    s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::rem(0.75f * t.radius_scale));
    s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
    s.border_color = theme::to_gui(p.border);
    s.background = theme::to_gui(p.overlay);
    // Two layers, a tight one and a wide one. Dark mode uses much larger alpha factors, 0.55
    // against 0.14 for the wide layer, as a shadow shows less on a dark ground.
    s.box_shadows = dark ? std::vector{shadow(p, 4, 8, 0.3f), shadow(p, 20, 48, 0.55f)}
                         : std::vector{shadow(p, 2, 4, 0.04f), shadow(p, 16, 40, 0.14f)};
  }));
  panel = orv_gui::Div(std::move(panel).child(std::move(title_block)));
  // Without a body no scroll area is added, which would otherwise take up a second row gap between
  // title and footer.
  if (!body_.empty()) {
    orv_gui::ScrollArea body = orv_gui::scroll_area(id_.child("body")).with_style([](orv_gui::StyleRefinement& s) {
      // A column, so the body column and the fields in it take the card's whole width.
      s.flex_direction = orv_gui::FlexDirection::Column;
      // A flex item does not by default shrink below its content. Zero minimum height together
      // with shrinking lets the body become shorter than its content and scroll once the card
      // reaches its maximum height.
      s.min_height = orv_gui::px(0);
      s.flex_shrink = 1.0f;
    });
    // The gap between body elements sits on this inner column, so the scroll area has a single
    // child that can be taller than itself.
    orv_gui::Div column = orv_gui::div()
                              .with_style([](orv_gui::StyleRefinement& s) {
                                s.flex_direction = orv_gui::FlexDirection::Column;
                                s.row_gap = orv_gui::rem(1.25f);
                              })
                              .children(std::move(body_));
    panel = orv_gui::Div(std::move(panel).child(std::move(body).child(std::move(column))));
  }
  return orv_gui::Div(std::move(panel).child(std::move(footer)));
}

// The sheet: a header with the title and a close button, the body, and the footer in a bar.
orv_gui::Div Dialog::sheet_panel(orv_gui::Div title_block, std::optional<orv_gui::AnyElement> footer, const theme::Theme& t,
                                 orv_gui::App& cx, const SharedCallback& close) {
  // Unlike the card, the sheet has no size limit, corners or shadow of its own: it fills the area
  // that `placed` gives it, and its padding lies in the header, body and footer so that their
  // border lines run the full width.
  const theme::Palette& p = t.colors.palette;
  orv_gui::Div panel = orv_gui::div().id(id_).a11y(dialog_a11y(title_, description_));
  panel = orv_gui::Div(std::move(panel).with_style([&](orv_gui::StyleRefinement& s) {
    full(s);
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.background = theme::to_gui(p.bg);
  }));
  // Held as a value because the header's and the footer's style callbacks both capture it by copy.
  const orv_gui::Hsla line = theme::to_gui(p.border);
  orv_gui::Div header =
      orv_gui::div()
          .with_style([line](orv_gui::StyleRefinement& s) {
            s.flex_direction = orv_gui::FlexDirection::Row;
            s.align_items = orv_gui::AlignItems::Center;
            s.justify_content = orv_gui::JustifyContent::SpaceBetween;
            s.column_gap = orv_gui::rem(1);
            s.padding = OptEdges{orv_gui::rem(1), orv_gui::rem(1.5f), orv_gui::rem(1), orv_gui::rem(1.5f)};
            // A single edge gets a width, the others stay unset: this line parts the header from
            // the body, as the footer bar's line does on its side.
            s.border_widths = orv_gui::Edges<std::optional<float>>{std::nullopt, std::nullopt, 1.0f, std::nullopt};
            s.border_color = line;
          })
          .child(std::move(title_block))
          .child(buttons::IconButton(id_.child("close"), icons::IconName::X)
                     .variant(buttons::ButtonVariant::Ghost)
                     .size(buttons::ButtonSize::Medium)
                     .label(*i18n::tr(cx, "dialog.close"))
                     .on_click([close](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& app) { (*close)(w, app); }));
  orv_gui::ScrollArea body = orv_gui::scroll_area(id_.child("body")).with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    // The body takes the height that header and footer leave, which keeps the footer at the bottom
    // even under short content. The zero minimum height makes long content scroll instead of
    // pushing the footer out.
    s.flex_grow = 1.0f;
    s.min_height = orv_gui::px(0);
    s.padding = OptEdges::all(orv_gui::rem(1.5f));
  });
  // The elements become direct children of the scroll area with no row gap, unlike in the card, so
  // spacing between them is up to the caller.
  for (auto& e : body_) body = orv_gui::ScrollArea(std::move(body).child(std::move(e)));
  panel = orv_gui::Div(std::move(panel).child(std::move(header)).child(std::move(body)));
  if (footer)
    panel = orv_gui::Div(std::move(panel).child(orv_gui::div()
                                                    .with_style([line](orv_gui::StyleRefinement& s) {
                                                      // A column, so the footer row spans the bar and packs its buttons to the end.
                                                      s.flex_direction = orv_gui::FlexDirection::Column;
                                                      s.padding = OptEdges{orv_gui::rem(1), orv_gui::rem(1.5f), orv_gui::rem(1),
                                                                           orv_gui::rem(1.5f)};
                                                      s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, std::nullopt,
                                                                                                             std::nullopt, std::nullopt};
                                                      s.border_color = line;
                                                    })
                                                    .child(std::move(*footer))));
  return panel;
}

// The panel fades in, the sheet sliding up a little and the card down.
orv_gui::AnyElement Dialog::fade_in(orv_gui::Div panel, const theme::Theme& t) const {
  // The panel sits behind a shared pointer so that the animation callback can be copied without
  // copying the element. The callback moves the panel out, so it can supply it for one call only;
  // each composition makes a new callback with a new panel.
  auto shared_panel = std::make_shared<orv_gui::AnyElement>(std::move(panel));
  const bool sheet = sheet_;
  return orv_gui::animated(
      id_.child("in"), motion::transition(t, motion::fade, motion::ease_out_cubic), [shared_panel, sheet](float f) {
        return orv_gui::AnyElement(orv_gui::div()
                                       .with_style([=](orv_gui::StyleRefinement& s) {
                                         s.opacity = f;
                                         if (sheet) {
                                           full(s);
                                           // The offset falls to zero as `f` reaches 1: at f =
                                           // 0.25 the sheet stands 12 px low. As its height is the
                                           // full area, it reaches past the lower edge by that
                                           // much until it settles.
                                           s.margin.top = orv_gui::px((1 - f) * 16);
                                         } else {
                                           // Padding above the card grows from 0 to 4 px as `f`
                                           // goes from 1 down to 0, so at f = 0.25 it is 3 px.
                                           // Growing space shifts the card within its wrapper, and
                                           // a centred wrapper moves it by part of the change.
                                           s.padding.top = orv_gui::px((1 - f) * 4);
                                         }
                                       })
                                       .child(std::move(*shared_panel)));
      });
}

// Without an Enter handler this is a plain wrapper and Enter goes to whatever has focus. With one,
// the action is taken in the capture phase, before it reaches the field or a focused button
// inside.
orv_gui::Div Dialog::catching_enter(orv_gui::AnyElement shown, std::optional<Callback> enter) const {
  orv_gui::Div root = orv_gui::div();
  if (sheet_) root = orv_gui::Div(std::move(root).with_style(full));
  if (enter) {
    // Set whenever `enter` is, by the check in compose. Handle and callback are copied into the
    // action handler, which runs after this object's work is done.
    const orv_gui::FocusHandle field = *focus_first_;
    Callback run = std::move(*enter);
    root = orv_gui::Div(std::move(root).on_action<actions::input::Enter>(
        [field, run](const actions::input::Enter&, orv_gui::EventContext& ecx) {
          // Enter belongs to the named field alone: anywhere else in the dialog it is swallowed.
          if (ecx.phase != orv_gui::Phase::Capture || !ecx.window || !ecx.app) return;
          ecx.stop_propagation();
          if (ecx.window->input().is_focused(field)) run(*ecx.window, *ecx.app);
        },
        orv_gui::Phase::Capture));
  }
  return orv_gui::Div(std::move(root).child(std::move(shown)));
}

// The scrim case passes dismiss_on_scrim_ along with the callback and leaves the choice to the
// backdrop. The sheet has no scrim, so that setting has no effect on it.
orv_gui::AnyElement Dialog::placed(orv_gui::AnyElement scope, orv_gui::Window& window, const SharedCallback& close) const {
  if (!sheet_) {
    Callback dismiss = [close](orv_gui::Window& w, orv_gui::App& app) { (*close)(w, app); };
    return primitives::Backdrop(id_.child("scrim")).on_dismiss(std::move(dismiss), dismiss_on_scrim_).child(std::move(scope));
  }
  // With a 16 px rem the band is 38 px. In a window of 1200 by 800 the sheet then starts at (0,
  // 38) and measures 1200 by 762, ending at the window's lower edge.
  const float band = band_rem * window.rem_size();
  const orv_gui::Size vp = window.viewport_size();
  return primitives::Raised(id_.child("raised"),
                            orv_gui::anchored(id_.child("at"), orv_gui::Point{0, band}, orv_gui::AnchorCorner::TopLeft,
                                              orv_gui::div()
                                                  .with_style([vp, band](orv_gui::StyleRefinement& s) {
                                                    // A definite size in pixels is set here because the
                                                    // full sizes of the layers inside need a parent with
                                                    // a known size to resolve against.
                                                    s.width = orv_gui::px(vp.width);
                                                    s.height = orv_gui::px(vp.height - band);
                                                  })
                                                  .child(std::move(scope))));
}

}  // namespace orv_tavu_component::overlays::dialog
