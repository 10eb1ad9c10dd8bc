// The gallery's dialog scenes, each over the same page (a long warning banner with its action and
// dismiss button, a short banner, a search field, a picker, the empty state) with a stack of
// toasts in the corner (one with an action, one with a detail line, one counting down to undo):
//   dialogs-page     the page alone, its search field focused and showing its recent queries;
//   dialogs          a card dialog with several fields, the first focused;
//   dialogs-sheet    a sheet whose search field shows its recent queries and whose picker is open,
//                    with no toasts over its footer;
//   dialogs-confirm  a destructive confirm;
//   dialogs-prompt   a prompt whose text its validator rejects, with the error line.
#pragma once

#include "gallery_registry.hpp"

#include <orv_tavu_component/feedback/messages.hpp>
#include <orv_tavu_component/feedback/states.hpp>
#include <orv_tavu_component/feedback/toast_viewport.hpp>
#include <orv_tavu_component/forms/input.hpp>
#include <orv_tavu_component/forms/search.hpp>
#include <orv_tavu_component/forms/select.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/overlays/dialog.hpp>
#include <orv_tavu_component/overlays/dialogs.hpp>
#include <orv_tavu_component/primitives/focus.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gallery {

namespace dialogs_scene {

namespace kit = orv_tavu_component;
namespace text = kit::forms::text;
using orv_gui::AnyElement;

// Builds the gallery scenes in which one Shows value decides what lies over a common page. entry
// wraps that value in a function that creates the scene; make then fills the entities once, and
// render puts page, overlay and toast viewport together again from them at each draw. The action
// callbacks handed to banners, toasts and dialogs do nothing, so pressing them leaves the scene as
// it was set up. The sheet needs one more step after its first frame, when a synthetic click opens
// its picker and the focus is then moved to its search field.
enum class Shows { Page, Card, Sheet, Confirm, Prompt };

struct DialogsScene {
  Shows shows = Shows::Card;
  orv_gui::Entity<kit::feedback::toast::Toaster> toaster;
  // The elements are rebuilt at each render, so text and focus have to live in these entities. The
  // page and the sheet need separate search fields because both are drawn at once.
  orv_gui::Entity<text::TextInput> page_search, name, folder, notes, sheet_search, answer;
  // One option list shared by the page's picker and the sheet's picker.
  kit::forms::select::Options formats;
  // Kept as a member so that the focus scope is built on the same handle at each render.
  orv_gui::FocusHandle root;

  // Creates a text input entity already holding its placeholder and value. Leaving rows out gives
  // an empty multi_line, as for the names and searches; the notes pass {2, 4}.
  static orv_gui::Entity<text::TextInput> field(orv_gui::Window& w, orv_gui::App& cx, std::string placeholder, std::string value,
                                                std::optional<std::pair<std::uint64_t, std::uint64_t>> rows = std::nullopt) {
    return cx.new_entity<text::TextInput>([&](orv_gui::Context<text::TextInput>& c) {
      text::TextInput f(w, c);
      f.placeholder = std::move(placeholder);
      // Set before the text, so the field is already multi-line when the two-line notes value
      // arrives.
      f.multi_line = rows;
      f.set_text(value, c);
      return f;
    });
  }

  // Fills all six fields whichever scene is asked for; only the focus and the toasts depend on
  // shows. It runs once per scene, inside the entity's builder in entry.
  static DialogsScene make(orv_gui::Window& w, orv_gui::App& cx, Shows shows) {
    DialogsScene s;
    s.shows = shows;
    s.page_search = field(w, cx, "Search the folder…", "");
    s.name = field(w, cx, "File name", "meeting notes.md");
    s.folder = field(w, cx, "Folder", "~/Documents/Projects");
    s.notes = field(w, cx, "Notes", "Moved from the old drive.\nKeep the pictures beside it.", std::pair<std::uint64_t, std::uint64_t>{2, 4});
    s.sheet_search = field(w, cx, "Find a folder…", "");
    s.answer = field(w, cx, "Name", "drafts/notes");
    // Each entry after the first differs in one respect, so the open list shows a detail, a plain
    // row, an icon and a disabled row. Designated initializers must follow the order in which the
    // struct declares its fields.
    auto formats = std::make_shared<std::vector<kit::forms::options::Option>>();
    formats->push_back({.value = "html", .label = "HTML page", .detail = "Ctrl+E"});
    formats->push_back({.value = "linked", .label = "HTML with linked files"});
    formats->push_back({.value = "pdf", .label = "PDF document", .icon = kit::icons::IconName::FileText});
    formats->push_back({.value = "docx", .label = "Word document (not here yet)", .disabled = true});
    formats->push_back({.value = "text", .label = "Plain text"});
    s.formats = formats;

    // Only the bare page takes the focus here; the card and the sheet name their first field
    // through focus_first in overlay.
    if (shows == Shows::Page) w.input().focus(s.page_search.read(cx).focus_handle());
    // Created before the early return for the sheet, because render hands this entity to the toast
    // viewport in every scene. For the sheet it simply holds no toasts.
    s.toaster = cx.new_entity<kit::feedback::toast::Toaster>(
        [](orv_gui::Context<kit::feedback::toast::Toaster>&) { return kit::feedback::toast::Toaster(); });
    // The sheet's footer sits where the toasts would stand: it shows without them.
    if (shows == Shows::Sheet) return s;
    s.toaster.update(cx, [](kit::feedback::toast::Toaster& t, orv_gui::Context<kit::feedback::toast::Toaster>& c) {
      using kit::feedback::Tone;
      using kit::feedback::toast::Toast;
      // One empty callback serves both the action of the first toast and the undo of the last.
      auto nothing = std::make_shared<std::function<void(orv_gui::Window&, orv_gui::App&)>>([](orv_gui::Window&, orv_gui::App&) {});
      Toast saved("Saved to meeting notes.md", Tone::Success);
      // Ten minutes is far beyond the 700 ms that entry passes to shoot_after, so the toast's time
      // does not run out before then.
      saved.duration = std::chrono::minutes(10);
      saved.action = std::make_pair(std::string("Show"), nothing);
      t.push(std::move(saved), c);
      Toast failed("The export failed", Tone::Danger);
      // Empties the optional, so this toast has no duration at all, unlike the two that get ten
      // minutes.
      failed.duration.reset();
      failed.detail = "The folder ~/Exports is read-only.";
      t.push(std::move(failed), c);
      Toast moved("Moved 3 files to the bin");
      moved.duration = std::chrono::minutes(10);
      // The undo slot takes only the callback, while action above takes a pair of label and
      // callback.
      moved.undo = nothing;
      t.push(std::move(moved), c);
    });
    return s;
  }

  // Makes one run of styled text. The size follows the theme's text scale: 12 at a scale of 1.25
  // gives 15 px. The style lambda captures by reference, so it relies on being run before this
  // function returns.
  static AnyElement words(const kit::theme::Theme& t, std::string s, float size, uint16_t weight, const kit::theme::Hsla& c) {
    return AnyElement(orv_gui::text(std::move(s)).with_text_style([&](orv_gui::TextStyleRefinement& r) {
      r.font_size = orv_gui::px(size * t.text_scale);
      r.font_weight = weight;
      r.color = kit::theme::to_gui(c);
    }));
  }

  // Stacks the items with gap pixels between them; the gap is not scaled by the theme. labelled
  // uses 6 within a pair, and the page uses 20 between pairs.
  static AnyElement column(std::vector<AnyElement> items, float gap) {
    return AnyElement(orv_gui::div()
                          .with_style([gap](orv_gui::StyleRefinement& s) {
                            s.flex_direction = orv_gui::FlexDirection::Column;
                            s.row_gap = orv_gui::px(gap);
                          })
                          .children(std::move(items)));
  }

  // Puts a small muted caption above a control by way of words and column. The control is moved
  // in, so the caller gives it up.
  static AnyElement labelled(const kit::theme::Theme& t, std::string label, AnyElement control) {
    std::vector<AnyElement> items;
    items.push_back(words(t, std::move(label), 12, 600, t.colors.palette.fg_muted));
    items.push_back(std::move(control));
    return column(std::move(items), 6);
  }

  // What a picker opens from: its choice and a chevron in a field-like box.
  static AnyElement trigger(const kit::theme::Theme& t, std::string id, std::string label) {
    const kit::theme::Palette& p = t.colors.palette;
    using kit::theme::to_gui;
    // The id matters beyond styling: the sheet scene's first-frame click finds its trigger by the
    // id sheet-format-trigger. The page's trigger is drawn at the same time, so it must keep a
    // different id.
    return AnyElement(orv_gui::div()
                          .id(std::move(id))
                          .with_style([&](orv_gui::StyleRefinement& s) {
                            s.flex_direction = orv_gui::FlexDirection::Row;
                            s.align_items = orv_gui::AlignItems::Center;
                            s.justify_content = orv_gui::JustifyContent::SpaceBetween;
                            // Width and height stay fixed while the font below scales, so at a
                            // text scale of 1.5 the 19.5 px text still has to fit a box 28 px
                            // high.
                            s.width = orv_gui::px(240);
                            s.height = orv_gui::px(28);
                            s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{std::nullopt, orv_gui::px(12), std::nullopt,
                                                                                       orv_gui::px(12)};
                            s.background = to_gui(p.surface);
                            s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
                            s.border_color = to_gui(p.border_strong);
                            // The radius follows the theme: a scale of 0 gives square corners, a
                            // scale of 2 gives 12 px.
                            s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(6 * t.radius_scale));
                            s.text.font_size = orv_gui::px(13 * t.text_scale);
                          })
                          .child(orv_gui::text(std::move(label)))
                          .child(kit::primitives::icon::Icon(kit::icons::IconName::ChevronDown)
                                     .size(kit::primitives::icon::IconSize::Small)
                                     .color(p.fg_muted)));
  }

  // The page under the overlays.
  orv_gui::Div page(const kit::theme::Theme& t) {
    const kit::theme::Palette& p = t.colors.palette;
    using kit::theme::to_gui;
    // Keeps both banners in place: the first one's action and dismiss button run this empty
    // function, and nothing here records a dismissal.
    auto nothing = std::make_shared<std::function<void(orv_gui::Window&, orv_gui::App&)>>([](orv_gui::Window&, orv_gui::App&) {});
    std::vector<AnyElement> side;
    side.push_back(labelled(t, "Search", kit::forms::search::SearchInput(page_search).recent({"meeting", "draft"})));
    // selected matches an option's value, while the text on the trigger is passed separately.
    // Choosing another format therefore means changing both pdf and the label PDF document.
    side.push_back(labelled(t, "Export as",
                            kit::forms::select::Picker("page-format", formats, trigger(t, "page-format-trigger", "PDF document"))
                                .selected(std::string("pdf"))));
    return orv_gui::div()
        .id("dialogs-page")
        .with_style([&](orv_gui::StyleRefinement& s) {
          s.width = orv_gui::full();
          s.height = orv_gui::full();
          // The two banners come first in this column at their own height, and the row after them
          // grows into what is left.
          s.flex_direction = orv_gui::FlexDirection::Column;
          s.background = to_gui(p.bg);
          s.text.font_family = t.ui_font;
          s.text.color = to_gui(p.fg);
        })
        .child(kit::feedback::messages::Banner(
                   "disk-banner", kit::feedback::Tone::Warning,
                   "meeting notes.md changed on disk while you were editing it, and the copy here has changes that are not "
                   "saved yet; reloading it throws those changes away")
                   .action("Compare with the disk", nothing)
                   .dismiss(nothing))
        .child(kit::feedback::messages::Banner("large-banner", kit::feedback::Tone::Info,
                                               "This document is large, so the outline is turned off"))
        .child(orv_gui::div()
                   .with_style([](orv_gui::StyleRefinement& s) {
                     s.flex_direction = orv_gui::FlexDirection::Row;
                     s.flex_grow = 1.0f;
                     s.column_gap = orv_gui::px(32);
                     s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::px(28));
                   })
                   .child(orv_gui::div()
                              .with_style([](orv_gui::StyleRefinement& s) { s.width = orv_gui::px(240); })
                              .child(column(std::move(side), 20)))
                   .child(orv_gui::div()
                              .with_style([&](orv_gui::StyleRefinement& s) {
                                // Takes the width the side column leaves. In the 1100 px window
                                // that is 1100 less 56 of padding, 240 of side column and 32 of
                                // gap, so 772 px.
                                s.flex_grow = 1.0f;
                                s.align_items = orv_gui::AlignItems::Center;
                                s.justify_content = orv_gui::JustifyContent::Center;
                                s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
                                s.border_color = to_gui(p.border);
                                s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(8 * t.radius_scale));
                              })
                              .child(kit::feedback::states::EmptyState("no-files", kit::icons::IconName::FolderOpen, "No files here yet")
                                         .description("Markdown files in this folder show up in the side pane.")
                                         .hint("orv-zivu notes.md")
                                         .action(kit::buttons::Button("empty-open", "Open a folder"))
                                         .action(kit::buttons::Button("empty-new", "New file")
                                                     .variant(kit::buttons::ButtonVariant::Ghost)))));
  }

  // The dialog the scene shows over the page, if any.
  std::optional<AnyElement> overlay(const kit::theme::Theme& t, orv_gui::Context<DialogsScene>& cx) {
    const kit::theme::Palette& p = t.colors.palette;
    // Passed to all four dialogs as their callback. Whether an overlay is drawn depends on shows
    // alone, which this does not touch, so the dialog stays up.
    auto keep_open = std::make_shared<kit::overlays::dialog::Callback>([](orv_gui::Window&, orv_gui::App&) {});
    // Returns a builder for one footer button. The builder captures its values by copy because
    // footer's own parameters are gone by the time the dialog calls it, and it passes copies on,
    // so it can be called again. It ignores the callback the dialog offers, so the button is not
    // wired to it.
    auto footer = [](std::string id, std::string label, kit::buttons::ButtonVariant v) {
      return [id, label, v](const kit::overlays::dialog::SharedCallback&) { return kit::buttons::Button(id, label).variant(v); };
    };
    switch (shows) {
      case Shows::Page:
        return std::nullopt;
      case Shows::Card:
        // focus_first must be given the handle of a field that is also a child of the dialog, here
        // the name field. The empty on_enter means Enter runs no action from this scene.
        return AnyElement(kit::overlays::dialog::Dialog("move-dialog", "Rename and move", keep_open)
                              .description("The file keeps its history; open tabs follow it.")
                              .child(labelled(t, "Name", kit::forms::input::Input(name).clearable(true)))
                              .child(labelled(t, "Folder", kit::forms::input::Input(folder).prefix(
                                                               kit::primitives::icon::Icon(kit::icons::IconName::Folder)
                                                                   .size(kit::primitives::icon::IconSize::Small)
                                                                   .color(p.fg_subtle))))
                              .child(labelled(t, "Notes", kit::forms::input::Input(notes)))
                              .focus_first(name.read(cx).focus_handle())
                              .on_enter([](const kit::overlays::dialog::SharedCallback&, orv_gui::Window&, orv_gui::App&) {})
                              .button(footer("move-cancel", "Cancel", kit::buttons::ButtonVariant::Ghost))
                              .button(footer("move-save", "Move", kit::buttons::ButtonVariant::Primary)));
      case Shows::Sheet:
        // The picker is drawn as focused while focus_first names the search field, so both can
        // show their active look together. The empty 170 px block keeps the two apart, as each has
        // a list open.
        return AnyElement(
            kit::overlays::dialog::Dialog("export-sheet", "Export meeting notes.md", keep_open)
                .sheet()
                .description("Pick a format; the pictures go into a folder beside the file.")
                .child(labelled(t, "Format",
                                kit::forms::select::Picker("sheet-format", formats, trigger(t, "sheet-format-trigger", "PDF document"))
                                    .selected(std::string("pdf"))
                                    .focused(true)))
                .child(orv_gui::div().with_style([](orv_gui::StyleRefinement& s) { s.height = orv_gui::px(170); }))
                .child(labelled(t, "Recent destinations",
                                orv_gui::div()
                                    .with_style([](orv_gui::StyleRefinement& s) {
                                      s.width = orv_gui::px(320);
                                      s.flex_direction = orv_gui::FlexDirection::Column;
                                    })
                                    .child(kit::forms::search::SearchInput(sheet_search).recent({"~/Exports", "~/Documents/Shared"}))))
                .focus_first(sheet_search.read(cx).focus_handle())
                .button(footer("export-cancel", "Cancel", kit::buttons::ButtonVariant::Ghost))
                .button(footer("export-go", "Export", kit::buttons::ButtonVariant::Primary)));
      case Shows::Confirm:
        // The only callback given is keep_open, so confirming deletes nothing.
        return AnyElement(kit::overlays::dialogs::ConfirmDialog("delete-confirm", "Delete meeting notes.md?",
                                                                "The file goes to the bin; its recovery points go for good.",
                                                                "Delete", keep_open)
                              .destructive(true));
      case Shows::Prompt: {
        // Returns the error line to show, or nullopt to accept the text.
        auto no_slashes = std::make_shared<std::function<std::optional<std::string>(const std::string&)>>(
            [](const std::string& v) -> std::optional<std::string> {
              // Needs its own test, since the search for a slash finds none in an empty string and
              // would accept it.
              if (v.empty()) return "A name is needed";
              // This is the branch the scene shows: answer starts as drafts/notes, where find
              // returns 6 and not npos. Changing that starting text to one without a slash would
              // lose the error line.
              if (v.find('/') != std::string::npos) return "A name cannot hold a slash";
              return std::nullopt;
            });
        return AnyElement(kit::overlays::dialogs::PromptDialog("rename-prompt", "Rename", "Rename", answer, keep_open)
                              .message("The new name of meeting notes.md")
                              .validate(no_slashes));
      }
    }
    // Each case above returns, so this is reached only if shows holds a value outside the
    // enumerators.
    return std::nullopt;
  }

  // Reads the theme anew at each call, then adds the page, the overlay if there is one, and the
  // toasts, in that order.
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<DialogsScene>& cx) {
    const kit::theme::Theme& t = kit::theme::Theme::global(cx);
    kit::primitives::FocusScope scene = kit::primitives::FocusScope(root)
                                            .root()
                                            .id("scene")
                                            .with_style([&](orv_gui::StyleRefinement& s) {
                                              s.width = orv_gui::full();
                                              s.height = orv_gui::full();
                                              // Repeats the page's font and colour because the
                                              // overlay and the toasts are siblings of the page,
                                              // not inside it.
                                              s.text.font_family = t.ui_font;
                                              s.text.color = kit::theme::to_gui(t.colors.palette.fg);
                                            })
                                            .child(page(t));
    // Adding a child gives back something that has to be wrapped as a FocusScope again before it
    // can be assigned to scene. For the bare page overlay returns nullopt and the scope is left as
    // it is.
    if (std::optional<AnyElement> over = overlay(t, cx)) scene = kit::primitives::FocusScope(std::move(scene).child(std::move(*over)));
    // The viewport is added last and in every scene; with the sheet's empty toaster it has nothing
    // to show.
    return orv_gui::layered_root(std::move(scene).child(kit::feedback::toast::ToastViewport("toast-viewport", toaster)));
  }
};

// Describes a scene without building it; the entity is made only when the stored function is
// called. That function copies shows because it outlives this call. name is a view, and the
// callers below pass literals, which last as long as the program.
inline SceneEntry entry(std::string_view name, Shows shows) {
  return SceneEntry{name, orv_gui::Size{1100, 760}, false,
                    [shows](orv_gui::Window& win, orv_gui::App& c, const std::optional<std::string>& shot, int& status) {
                      // The builder captures by reference the window, the app and shows, all of
                      // which are still alive while new_entity runs it.
                      auto scene = c.new_entity<DialogsScene>(
                          [&](orv_gui::Context<DialogsScene>&) { return DialogsScene::make(win, c, shows); });
                      if (shows == Shows::Sheet) {
                        // The picker opens as a press on its trigger opens it, once the trigger is laid out; the
                        // search field then has the focus back, so its recent queries show too.
                        win.on_first_frame([scene](orv_gui::Window& w, orv_gui::App& app) {
                          (void)orv_gui::SyntheticInput(w).click(std::string("sheet-format-trigger"));
                          // Has to come after the click, which would otherwise leave the focus
                          // with the picker. The callback holds its own copy of the scene handle,
                          // so moving scene into the view below does not affect it.
                          w.input().focus(scene.read(app).sheet_search.read(app).focus_handle());
                          // The picker and the focus change after the first frame was laid out, so
                          // another frame is asked for to draw them.
                          w.refresh();
                        });
                      }
                      // Gives its own delay, which the merge, document and editor scenes leave
                      // out.
                      shoot_after(win, shot, status, std::chrono::milliseconds(700));
                      return orv_gui::AnyView(std::move(scene));
                    }};
}

// These are inline variables, so including the header in several sources still gives one
// registration for each scene. The short names stay inside dialogs_scene and cannot clash with
// others in gallery.
inline const SceneRegistration page{entry("dialogs-page", Shows::Page)};
inline const SceneRegistration card{entry("dialogs", Shows::Card)};
inline const SceneRegistration sheet{entry("dialogs-sheet", Shows::Sheet)};
inline const SceneRegistration confirm{entry("dialogs-confirm", Shows::Confirm)};
inline const SceneRegistration prompt{entry("dialogs-prompt", Shows::Prompt)};

}  // namespace dialogs_scene

}  // namespace gallery
