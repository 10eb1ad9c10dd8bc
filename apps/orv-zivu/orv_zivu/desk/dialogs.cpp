// The overlays above the window shell, each drawn while its member of the desk is set: the
// pending office question, the rename dialog and the export panel.
#include <orv_zivu/desk/desk.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/buttons/segmented.hpp>
#include <orv_tavu_component/forms/input.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/overlays/dialog.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

namespace orv_zivu::desk {

namespace kit = orv_tavu_component;
using kit::buttons::Button;
using kit::buttons::ButtonVariant;
using kit::overlays::dialog::Dialog;
using kit::overlays::dialog::SharedCallback;

namespace {

std::string tr(const orv_gui::App& cx, std::string_view key, std::initializer_list<orv_ui::i18n::Arg> args = {}) {
  return *orv_ui::i18n::text(cx, key, args);
}

using DeskStep = std::function<void(Desk&, Desk::Cx&)>;

// A footer button that closes the dialog and then runs `step` in the desk.
kit::overlays::dialog::ButtonBuilder step_button(std::string id, std::string label, ButtonVariant variant,
                                                 orv_gui::WeakEntity<Desk> weak, DeskStep step, bool enabled = true) {
  return [id = std::move(id), label = std::move(label), variant, weak, step, enabled](const SharedCallback& close) {
    return Button(orv_gui::ElementId(id), label)
        .variant(variant)
        .disabled(!enabled)
        .on_click([weak, step, close](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& c) {
          (void)weak.update(c, [&](Desk& d, Desk::Cx& dc) { step(d, dc); });
          if (close) (*close)(w, c);
        });
  };
}

std::string tab_name(const Desk& d, TabId id) {
  const Tab* t = d.office.find_tab(id);
  return t ? *t->name : std::string();
}

}  // namespace

std::vector<orv_gui::AnyElement> Desk::overlays(orv_gui::Window&, Cx& cx) {
  std::vector<orv_gui::AnyElement> out;
  auto weak = cx.weak_entity();
  auto clear_dialog = std::make_shared<kit::overlays::dialog::Callback>([weak](orv_gui::Window&, orv_gui::App& c) {
    (void)weak.update(c, [&](Desk& d, Cx& dc) {
      d.office.dialog = std::monostate{};
      dc.notify();
    });
  });

  if (const auto* u = std::get_if<dialog::Unsaved>(&office.dialog)) {
    const TabId id = u->tab;
    out.push_back(orv_gui::AnyElement(
        Dialog(orv_gui::ElementId("office-unsaved"), tr(cx, "office.unsaved.title", {{"name", tab_name(*this, id)}}),
               clear_dialog)
            .description(tr(cx, "office.unsaved.detail"))
            .button(step_button("office-dialog-cancel", tr(cx, "office.cancel"), ButtonVariant::Ghost, weak,
                                [](Desk&, Cx&) {}))
            .button(step_button("office-unsaved-discard", tr(cx, "office.unsaved.discard"), ButtonVariant::Outline, weak,
                                [id](Desk& d, Cx& dc) { d.close_tab_now(id, dc); }))
            .button(step_button("office-unsaved-save", tr(cx, "office.unsaved.save"), ButtonVariant::Primary, weak,
                                [id](Desk& d, Cx& dc) {
                                  d.save_document(id, dc);
                                  if (const Tab* t = d.office.find_tab(id); t && !d.tab_dirty(*t, dc)) d.close_tab_now(id, dc);
                                }))));
  } else if (const auto* c = std::get_if<dialog::Conflict>(&office.dialog)) {
    const TabId id = c->tab;
    out.push_back(orv_gui::AnyElement(
        Dialog(orv_gui::ElementId("office-conflict"), tr(cx, "office.conflict.title", {{"name", tab_name(*this, id)}}),
               clear_dialog)
            .description(tr(cx, "office.conflict.detail"))
            .button(step_button("office-dialog-cancel", tr(cx, "office.cancel"), ButtonVariant::Ghost, weak,
                                [](Desk&, Cx&) {}))
            .button(step_button("office-conflict-reload", tr(cx, "office.conflict.reload"), ButtonVariant::Outline,
                                weak, [id](Desk& d, Cx& dc) { d.check_disk(id, dc); }))
            .button(step_button("office-conflict-copy", tr(cx, "office.conflict.copy"), ButtonVariant::Outline, weak,
                                [id](Desk& d, Cx& dc) { d.save_as_panel(id, dc); }))
            .button(step_button("office-conflict-keep", tr(cx, "office.conflict.keep"), ButtonVariant::Primary, weak,
                                [id](Desk& d, Cx& dc) { d.save_document(id, dc); }))));
  }

  if (rename_field) {
    const std::string typed = rename_field->read(cx).text();
    std::optional<std::string_view> hint = rename_hint(typed);
    const kit::theme::Palette& p = kit::theme::Theme::global(cx).colors.palette;
    auto dismiss = std::make_shared<kit::overlays::dialog::Callback>([weak](orv_gui::Window&, orv_gui::App& c) {
      (void)weak.update(c, [&](Desk& d, Cx& dc) {
        d.rename_field.reset();
        dc.notify();
      });
    });
    orv_gui::Div body = orv_gui::div().id("zivu-rename-body").with_style([](orv_gui::StyleRefinement& s) {
      s.flex_direction = orv_gui::FlexDirection::Column;
      s.row_gap = orv_gui::rem(0.375f);
    });
    body = decltype(body)(std::move(body)
               .child(orv_gui::text(tr(cx, "zivu.rename.name")).id("zivu-rename-label"))
               .child(orv_gui::AnyElement(kit::forms::input::Input(*rename_field).invalid(hint.has_value()))));
    if (hint) {
      body = decltype(body)(std::move(body).child(orv_gui::text(tr(cx, *hint, {{"formats", "md, .markdown"}}))
                                       .id("zivu-rename-hint")
                                       .with_text_style([&](orv_gui::TextStyleRefinement& s) {
                                         s.color = kit::theme::to_gui(p.danger);
                                       })));
    }
    out.push_back(orv_gui::AnyElement(
        Dialog(orv_gui::ElementId("zivu-rename"), tr(cx, "zivu.rename"), dismiss)
            .focus_first(rename_field->read(cx).focus_handle())
            .child(orv_gui::AnyElement(std::move(body)))
            .button(step_button("zivu-rename-apply", tr(cx, "zivu.rename.apply"), ButtonVariant::Primary, weak,
                                [](Desk& d, Cx& dc) { d.apply_rename(dc); }, !hint.has_value()))));
  }

  if (export_format != kExportClosed) {
    static constexpr std::string_view kFormats[] = {"page", "linked", "pdf", "text"};
    auto dismiss = std::make_shared<kit::overlays::dialog::Callback>([weak](orv_gui::Window&, orv_gui::App& c) {
      (void)weak.update(c, [&](Desk& d, Cx& dc) {
        d.export_format = kExportClosed;
        dc.notify();
      });
    });
    std::vector<kit::buttons::segmented::Segment> segments;
    for (std::string_view f : kFormats)
      segments.push_back({std::string(f), tr(cx, std::string("zivu.export.") + std::string(f)), kit::icons::IconName::None});
    kit::buttons::segmented::SegmentedControl formats(orv_gui::ElementId("zivu-export-format"), std::move(segments));
    formats = decltype(formats)(std::move(formats)
                  .selected(std::string(kFormats[std::min<size_t>(export_format, 3)]))
                  .on_select([weak](const std::string& value, const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App& c) {
                    for (std::uint8_t i = 0; i < 4; ++i) {
                      if (value != kFormats[i]) continue;
                      (void)weak.update(c, [&](Desk& d, Cx& dc) {
                        d.export_format = i;
                        dc.notify();
                      });
                    }
                  }));
    out.push_back(orv_gui::AnyElement(
        Dialog(orv_gui::ElementId("zivu-export"), tr(cx, "zivu.export"), dismiss)
            .child(orv_gui::AnyElement(std::move(formats)))
            .button(step_button("office-dialog-cancel", tr(cx, "office.cancel"), ButtonVariant::Ghost, weak,
                                [](Desk&, Cx&) {}))
            .button(step_button("zivu-export-go", tr(cx, "zivu.export.go"), ButtonVariant::Primary, weak,
                                [](Desk& d, Cx& dc) {
                                  d.notice(tr(dc, "office.error.engine", {{"error", "exporting is not built yet"}}),
                                           kFailure, dc);
                                }))));
  }
  return out;
}

}  // namespace orv_zivu::desk
