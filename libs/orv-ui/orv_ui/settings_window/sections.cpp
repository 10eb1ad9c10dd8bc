/*
 * Builds the sections of the settings window, and the question asked before storage is cleared,
 * from the shared settings, a few globals and the state held in SettingsView. Building only reads;
 * changes come from the callbacks attached to the controls. The choices and switches for shared
 * settings go through store_shared to the settings store, while callbacks that change the view go
 * through a weak handle and with_view, then set a field and notify or call a method of the view.
 * Two builders need state set beforehand: git_section needs `git_field`, and clearing_question
 * needs `pending_clear`.
 */
#include <orv_ui/settings_window/sections.hpp>

#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/settings/autosave.hpp>
#include <orv_ui/settings/settings.hpp>
#include <orv_ui/settings/store.hpp>
#include <orv_ui/shell/rebuilt.hpp>

#include <orv_platform/env.hpp>

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/buttons/segmented.hpp>
#include <orv_tavu_component/forms/input.hpp>
#include <orv_tavu_component/forms/switch.hpp>
#include <orv_tavu_component/overlays/dialogs.hpp>
#include <orv_tavu_component/shell/settings.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace orv_ui::settings_window {

namespace {

namespace kit = orv_tavu_component;
using kit::buttons::Button;
using kit::buttons::segmented::Segment;
using kit::buttons::segmented::SegmentedControl;
using kit::forms::switches::Switch;
using kit::shell::settings::SettingsRow;
using kit::shell::settings::SettingsSection;
using shell::rebuilt;
using Weak = orv_gui::WeakEntity<SettingsView>;

// The text found is copied into a string of its own, so callers can move it into elements without
// depending on the lookup's result.
std::string tr(const orv_gui::App& cx, std::string_view key, std::initializer_list<i18n::Arg> args = {}) {
  return *i18n::text(cx, key, args);
}

// Runs `f` on the view when it still lives; a closed window drops the call without a word.
template <typename F>
void with_view(const Weak& weak, orv_gui::App& cx, F&& f) {
  // The upgraded handle is held until the update returns, so the view cannot go away halfway
  // through `f`.
  if (auto view = weak.upgrade()) view->update(cx, std::forward<F>(f));
}

// `description` consumes the row, so its result is assigned back to `r` before `control` consumes
// it in turn. Without a hint the row goes on unchanged.
orv_gui::AnyElement row(std::string label, std::optional<std::string> hint, orv_gui::AnyElement control) {
  SettingsRow r(std::move(label));
  if (hint) r = rebuilt(std::move(r).description(std::move(*hint)));
  return std::move(r).control(std::move(control));
}

// Shows errors and the export's outcome below the rows. Any tone but Success and Danger takes the
// muted colour. The size follows the theme's text scale: a scale of 1.5 gives 1.5 * 12 / 16 =
// 1.125 rem.
orv_gui::AnyElement status_line(orv_gui::ElementId id, Tone tone, std::string text, const orv_gui::App& cx) {
  const kit::theme::Theme& t = kit::theme::Theme::global(cx);
  const kit::theme::Palette& p = t.colors.palette;
  const kit::theme::Hsla color = tone == Tone::Success ? p.success : tone == Tone::Danger ? p.danger : p.fg_muted;
  return orv_gui::div()
      .id(std::move(id))
      .with_style([&](orv_gui::StyleRefinement& s) {
        s.text.color = kit::theme::to_gui(color);
        // The size of the rows' own labels.
        s.text.font_size = orv_gui::rem(t.text_scale * 12.0f / 16.0f);
        s.padding.top = orv_gui::rem(0.5f);
      })
      .child(orv_gui::text(std::move(text)));
}

// A text field takes what the row leaves beside its label, up to a width that fits a long name.
orv_gui::AnyElement field_box(orv_gui::AnyElement input) {
  return orv_gui::div()
      .with_style([](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Column;
        // Twenty rem is the width asked for; the maximum of the parent's full width keeps the
        // field from running out of a narrower row.
        s.width = orv_gui::rem(20.0f);
        s.max_width = orv_gui::full();
      })
      .child(std::move(input));
}

orv_gui::AnyElement section(std::string title, std::vector<orv_gui::AnyElement> rows) {
  return SettingsSection(std::move(title)).rows(std::move(rows));
}

// The choice and switch rows hand their value to the shared store and wait for nothing.
void store_shared(std::string key, orv_platform::SettingsDocument value, orv_gui::App& cx) {
  // No save generation is passed here, unlike the author field, which numbers its edits so that a
  // newer one overtakes an older one.
  settings::store_shared_setting(std::move(key), std::move(value), std::nullopt, cx).detach();
}

// The chosen segment's value is stored as it stands: picking 简体中文 in the language row writes
// "zh-CN" under "language". The segment values are therefore stored texts and must not be
// translated; only the labels are. The key is captured by value because the callback outlives this
// call.
kit::buttons::segmented::SelectFn store_choice(std::string key) {
  return [key](const std::string& value, const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App& a) {
    store_shared(key, orv_platform::SettingsDocument(value), a);
  };
}

// Stores a boolean, not a text such as "on", so it fits only keys that are read as true or false.
kit::forms::switches::ChangeFn store_switch(std::string key) {
  return [key](bool on, orv_gui::Window&, orv_gui::App& a) { store_shared(key, orv_platform::SettingsDocument(on), a); };
}

// System is returned after the switch, so a value outside the enumerators is shown as System too.
// A new enumerator needs a case here and, for the way back, in stored_appearance.
kit::shell::settings::Appearance shown_appearance(orv_platform::Appearance a) {
  switch (a) {
    case orv_platform::Appearance::Light: return kit::shell::settings::Appearance::Light;
    case orv_platform::Appearance::Dark: return kit::shell::settings::Appearance::Dark;
    case orv_platform::Appearance::System: break;
  }
  return kit::shell::settings::Appearance::System;
}

// The counterpart of shown_appearance for writing. These are the texts kept under "appearance",
// not labels, so they do not go through `tr`.
std::string_view stored_appearance(kit::shell::settings::Appearance a) {
  switch (a) {
    case kit::shell::settings::Appearance::Light: return "light";
    case kit::shell::settings::Appearance::Dark: return "dark";
    case kit::shell::settings::Appearance::System: break;
  }
  return "system";
}

// Indexed by the `motion` number of the shared settings, so the order matters: 1 selects "reduce".
// The same texts are the segment values in general_section, and store_choice writes them; a change
// here must be made there as well.
constexpr std::string_view motion_texts[] = {"system", "reduce", "full"};

// Every part but the log takes the recovery label, so a further StoragePart would need its own
// case here.
std::string_view part_label_key(StoragePart part) {
  return part == StoragePart::Log ? "settings.storage.log" : "settings.storage.recovery";
}

// Each number is both the value and the label of its segment, and the selection is matched as
// text: a limit of 20 selects the segment "20", and a limit missing from `choices` matches none.
// The callback keeps its own copy of `id`, since the view passed in need not outlive this call. It
// passes the chosen number on as text, with `kind` telling which limit is meant.
orv_gui::AnyElement limit_choice(const Weak& weak, std::string_view id, LimitKind kind, std::span<const std::uint64_t> choices,
                                 std::uint64_t value) {
  std::vector<Segment> segments;
  for (std::uint64_t n : choices) segments.push_back({fmt::format("{}", n), fmt::format("{}", n)});
  return SegmentedControl(orv_gui::ElementId(std::string(id)), std::move(segments))
      .selected(fmt::format("{}", value))
      .on_select([weak, id = std::string(id), kind](const std::string& text, const orv_gui::ClickEvent&, orv_gui::Window&,
                                                    orv_gui::App& a) { apply_recovery_choice(weak, id, kind, text, a); });
}

}  // namespace

// The view is not used: what the controls show is read from the shared settings at each build, and
// what the user picks goes straight to the store.
orv_gui::AnyElement general_section(SettingsView&, orv_gui::Context<SettingsView>& cx) {
  const orv_platform::SharedSettings& shared = settings::global_current_settings(cx).shared;
  std::vector<orv_gui::AnyElement> rows;
  rows.push_back(row(tr(cx, "settings.appearance"), std::nullopt,
                     kit::shell::settings::ThemeSelector(
                         "settings-appearance",
                         [](kit::shell::settings::Appearance a, orv_gui::Window&, orv_gui::App& app) {
                           store_shared("appearance", orv_platform::SettingsDocument(std::string(stored_appearance(a))), app);
                         },
                         shown_appearance(shared.appearance))));
  // Each language is named in its own words, whatever the language in force.
  rows.push_back(row(tr(cx, "settings.language"), tr(cx, "settings.language.next"),
                     SegmentedControl("settings-language", {{"system", tr(cx, "settings.language.system")},
                                                            {"en-US", "English"},
                                                            {"zh-CN", "简体中文"}})
                         .selected(std::string(i18n::language_text(shared.language)))
                         .on_select(store_choice("language"))));
  // A motion number of 3 or more has no entry in motion_texts and is shown as "system" instead of
  // reading past the end of the array.
  rows.push_back(row(tr(cx, "settings.motion"), std::nullopt,
                     SegmentedControl("settings-motion", {{"system", tr(cx, "settings.motion.system")},
                                                          {"reduce", tr(cx, "settings.motion.reduce")},
                                                          {"full", tr(cx, "settings.motion.full")}})
                         .selected(std::string(shared.motion < 3 ? motion_texts[shared.motion] : "system"))
                         .on_select(store_choice("motion"))));
  rows.push_back(row(tr(cx, "settings.updates"), tr(cx, "settings.updates.hint"),
                     Switch("settings-updates").label(tr(cx, "settings.updates")).on(shared.check_updates).on_change(store_switch("check_updates"))));
  // The row exists only where the platform reports an Omarchy folder. Leaving it out does not
  // change the stored `omarchy_sync` value.
  if (orv_platform::omarchy_folder())
    rows.push_back(row(tr(cx, "settings.omarchy"), std::nullopt,
                       Switch("settings-omarchy").label(tr(cx, "settings.omarchy")).on(shared.omarchy_sync).on_change(store_switch("omarchy_sync"))));
  return section(tr(cx, "settings.general"), std::move(rows));
}

orv_gui::AnyElement documents_section(SettingsView& view, orv_gui::Context<SettingsView>& cx) {
  // The autosave global may be absent; the switch then shows off.
  const auto* autosave = cx.try_global<settings::autosave::Autosave>();
  std::vector<orv_gui::AnyElement> rows;
  // No handler is attached here: the view's own field entity is drawn, and on_author_edited stores
  // the text when an edit ends.
  rows.push_back(row(tr(cx, "settings.author"), tr(cx, "settings.author.hint"),
                     field_box(kit::forms::input::Input(view.author_field))));
  // Unlike the switches of the general section, this one goes through set_autosave and not
  // store_switch, and its state is read from the autosave global.
  rows.push_back(row(tr(cx, "settings.autosave"), tr(cx, "settings.autosave.hint"),
                     Switch("settings-autosave")
                         .label(tr(cx, "settings.autosave"))
                         .on(autosave && autosave->on)
                         .on_change([](bool on, orv_gui::Window&, orv_gui::App& a) { settings::autosave::set_autosave(on, a); })));
  return section(tr(cx, "settings.documents"), std::move(rows));
}

orv_gui::AnyElement git_section(SettingsView& view, orv_gui::Context<SettingsView>& cx) {
  // Callers must check `git_field` first. It is dereferenced below, so a call without it is a
  // programming error and ends here.
  if (!view.git_field) orv::stop("the git section is OrvTree's");
  std::vector<orv_gui::AnyElement> rows;
  // One field, `git_error`, drives both the invalid mark and the line below, so resetting it in
  // on_git_path_edited or git_path_checked clears the two together.
  rows.push_back(row(tr(cx, "settings.git.path"), tr(cx, "settings.git.hint"),
                     field_box(kit::forms::input::Input(*view.git_field).invalid(view.git_error.has_value()))));
  if (view.git_error) rows.push_back(status_line("settings-git-error", Tone::Danger, *view.git_error, cx));
  return section(tr(cx, "settings.git"), std::move(rows));
}

// The figures and the limits are looked at separately, so a failure to load one still leaves the
// rows of the other. When either holds neither its value nor LoadFailed, nothing is shown for it.
orv_gui::AnyElement storage_section(SettingsView& view, orv_gui::Context<SettingsView>& cx) {
  const Weak weak = cx.weak_entity();
  std::vector<orv_gui::AnyElement> rows;
  if (const auto* figures = std::get_if<std::vector<StorageFigure>>(&view.figures)) {
    for (const StorageFigure& f : *figures) {
      const std::string name(orv_platform::store_kind_name(f.part));
      // A part already waiting to be cleared gets a disabled button in place of the clear button,
      // so it cannot be asked for twice. A part of 0 bytes has its clear button disabled.
      // Otherwise a click only notes the part in `pending_clear`; clear_storage is called once the
      // question built by clearing_question is confirmed.
      Button button = f.clear_pending
                          ? Button(fmt::format("storage-waiting-{}", name), tr(cx, "settings.storage.next_start")).disabled(true)
                          : Button(fmt::format("storage-clear-{}", name),
                                   tr(cx, f.part == StoragePart::Log ? "settings.storage.clear" : "settings.storage.clear_later"))
                                .disabled(f.bytes == 0)
                                .on_click([weak, part = f.part](const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App& a) {
                                  with_view(weak, a, [&](SettingsView& v, orv_gui::Context<SettingsView>& c) {
                                    v.pending_clear = part;
                                    c.notify();
                                  });
                                });
      rows.push_back(row(tr(cx, part_label_key(f.part)),
                         tr(cx, "settings.storage.size", {{"size", fmt::format("{}", kibibytes_up(f.bytes))}}), std::move(button)));
    }
  } else if (const auto* failed = std::get_if<LoadFailed>(&view.figures)) {
    rows.push_back(status_line("storage-unread", Tone::Danger, failed->message, cx));
  }
  if (const auto* limits = std::get_if<RecoveryLimits>(&view.limits)) {
    rows.push_back(row(tr(cx, "settings.storage.keep"), std::nullopt,
                       limit_choice(weak, "storage-keep", LimitKind::Keep, keep_choices, limits->keep)));
    rows.push_back(row(tr(cx, "settings.storage.space"), std::nullopt,
                       limit_choice(weak, "storage-space", LimitKind::Megabytes, megabytes_choices, limits->megabytes)));
  } else if (const auto* failed = std::get_if<LoadFailed>(&view.limits)) {
    rows.push_back(status_line("storage-limits", Tone::Danger, failed->message, cx));
  }
  // This error lives in a global and not in the view, so showing it does not depend on which view
  // made the choice.
  if (const auto* limiting = cx.try_global<Limiting>(); limiting && limiting->error)
    rows.push_back(status_line("storage-unsaved", Tone::Danger, *limiting->error, cx));
  if (view.storage_failed) rows.push_back(status_line("storage-failed", Tone::Danger, *view.storage_failed, cx));
  return section(tr(cx, "settings.storage"), std::move(rows));
}

orv_gui::AnyElement diagnostics_section(SettingsView& view, orv_gui::Context<SettingsView>& cx) {
  const Weak weak = cx.weak_entity();
  std::vector<orv_gui::AnyElement> lines;
  // Null unless the list of parts has been loaded. An empty list is not null and gives the "none"
  // line, while a failed load gives its error. The export button below is disabled both for null
  // and for an empty list.
  const auto* parts = std::get_if<std::vector<DiagnosticsPart>>(&view.diagnostics);
  if (parts && !parts->empty()) {
    // The index keeps the ids distinct even when two files have the same name.
    for (std::size_t i = 0; i < parts->size(); ++i)
      lines.push_back(orv_gui::div()
                          .id(orv_gui::ElementId("settings-part", static_cast<std::int64_t>(i)))
                          .child(orv_gui::text(diagnostics_part_label((*parts)[i], cx))));
  } else if (parts) {
    lines.push_back(orv_gui::text(tr(cx, "settings.diagnostics.none")));
  } else if (const auto* failed = std::get_if<LoadFailed>(&view.diagnostics)) {
    lines.push_back(orv_gui::text(tr(cx, "settings.diagnostics.failed", {{"error", failed->message}})));
  }
  const auto& theme = kit::theme::Theme::global(cx);
  std::vector<orv_gui::AnyElement> rows;
  rows.push_back(row(tr(cx, "settings.diagnostics.included"), std::nullopt,
                     orv_gui::div()
                         .id("settings-parts")
                         .with_style([&](orv_gui::StyleRefinement& s) {
                           s.flex_direction = orv_gui::FlexDirection::Column;
                           // The same size as status_line uses, since 12 / 16 is 0.75.
                           s.text.font_size = orv_gui::rem(0.75f * theme.text_scale);
                         })
                         .children(std::move(lines))));
  // The switch says "redact" while the view keeps the opposite, so the value is negated both when
  // shown and when set: switching it on stores `unredacted` = false. Changing only one of the two
  // would make the switch show the reverse of the choice.
  rows.push_back(row(tr(cx, "settings.diagnostics.redact"), std::nullopt,
                     Switch("settings-redact")
                         .label(tr(cx, "settings.diagnostics.redact"))
                         .on(!view.unredacted)
                         .on_change([weak](bool on, orv_gui::Window&, orv_gui::App& a) {
                           with_view(weak, a, [&](SettingsView& v, orv_gui::Context<SettingsView>& c) {
                             v.unredacted = !on;
                             c.notify();
                           });
                         })));
  rows.push_back(row(tr(cx, "settings.diagnostics.export"), std::nullopt,
                     Button("settings-export", tr(cx, "settings.diagnostics.export"))
                         .disabled(!parts || parts->empty())
                         .on_click([weak](const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App& a) {
                           with_view(weak, a, [](SettingsView& v, orv_gui::Context<SettingsView>& c) { v.export_diagnostics(c); });
                         })));
  // The pair carries the tone along with the finished text, so success and failure share this one
  // row.
  if (view.export_status)
    rows.push_back(status_line("settings-export-status", view.export_status->first, view.export_status->second, cx));
  return section(tr(cx, "settings.diagnostics"), std::move(rows));
}

orv_gui::AnyElement clearing_question(SettingsView& view, orv_gui::Context<SettingsView>& cx) {
  const Weak weak = cx.weak_entity();
  // Call this only while `pending_clear` is set, since dereferencing an empty optional is
  // undefined. The part is copied, so confirming clears the one the question named even if the
  // field has changed by then.
  const StoragePart part = *view.pending_clear;
  const std::string what = tr(cx, part_label_key(part));
  // Closing drops the request and touches no stored data.
  auto close = std::make_shared<kit::overlays::dialog::Callback>([weak](orv_gui::Window&, orv_gui::App& a) {
    with_view(weak, a, [](SettingsView& v, orv_gui::Context<SettingsView>& c) {
      v.pending_clear.reset();
      c.notify();
    });
  });
  // Confirming leaves `pending_clear` alone here and hands the captured part to clear_storage.
  auto confirm = std::make_shared<kit::overlays::dialog::Callback>([weak, part](orv_gui::Window&, orv_gui::App& a) {
    with_view(weak, a, [part](SettingsView& v, orv_gui::Context<SettingsView>& c) { v.clear_storage(part, c); });
  });
  // The log is asked about as deleted now and anything else as deleted later, in step with the
  // button labels of storage_section; change the two together.
  return kit::overlays::dialogs::ConfirmDialog(
             "storage-ask", tr(cx, "settings.storage.ask_title", {{"what", what}}),
             tr(cx, part == StoragePart::Log ? "settings.storage.ask_now" : "settings.storage.ask_later", {{"what", what}}),
             tr(cx, "settings.storage.delete"), std::move(close))
      .on_confirm(std::move(confirm))
      .destructive(true);
}

}  // namespace orv_ui::settings_window
