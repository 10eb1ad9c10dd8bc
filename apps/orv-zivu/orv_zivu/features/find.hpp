// Find and replace in the active tab's document: the find layer's state (query and replacement
// fields, options, hits, the current hit), the search of the whole Markdown text on every change,
// stepping through the hits with wrap-around, replacing one hit or all of them as one step of the
// document's history, and the find bar drawn over the tab.
#pragma once

#include <orv_zivu/features/git_status.hpp>
#include <orv_zivu/features/notice_request.hpp>

#include <orv_tavu_component/documents/document/find.hpp>
#include <orv_tavu_component/documents/model/markdown_document.hpp>
#include <orv_tavu_component/editor/find_bar.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::forms::text {
class TextInput;
}

namespace orv_zivu::features {

inline constexpr std::string_view kFindTarget = "orv_zivu::finding";

using FoundRange = orv_tavu_component::documents::document::FoundRange;
using FindOptions = orv_tavu_component::editor::find::FindOptions;
using FindDocument = orv_gui::Entity<orv_tavu_component::documents::model::MarkdownDocument>;
using FindField = orv_gui::Entity<orv_tavu_component::forms::text::TextInput>;

struct FindLayer {
  std::optional<std::size_t> current;  // index into hits
  std::vector<FoundRange> hits;        // byte ranges of the document's Markdown text, in order
  std::optional<std::string> error;    // why the last pattern did not compile
  FindField query;
  std::optional<FindField> replacement;  // none until the replace row is first shown
  bool replace_shown = false;
  TabId tab = 0;
  FindOptions options;
};

// A new layer on `tab` with an empty query field (focused) and every option off; logs the opening.
FindLayer open_find_layer(TabId tab, orv_gui::Window& window, orv_gui::App& cx);

// Searches the document's text again with the query and options: an empty query finds nothing, an
// invalid pattern keeps its error and no hits. The current hit stays only while its index is in
// range. The hits are highlighted in the document.
void refresh_find(FindLayer& layer, const FindDocument& doc, orv_gui::App& cx);

// The next or previous hit, wrapping around (without a current hit: the first, or the last going
// back), selected and shown in the document.
void find_in_document(FindLayer& layer, const FindDocument& doc, bool forward, orv_gui::App& cx);

// Replaces the current hit (the first press without one only shows the first hit) or every hit, as
// one step of the document's history, then searches again. Gives the notice of a refusal in preview.
std::optional<NoticeRequest> replace_in_document(FindLayer& layer, const FindDocument& doc, bool all, orv_gui::App& cx);

// Whether the keys are in the layer's own fields, or nowhere at all.
bool find_holds_keys(const FindLayer& layer, const orv_gui::Window& window, const orv_gui::App& cx);

// Shows or hides the replace row; its field is made the first time it shows.
void show_replace_row(FindLayer& layer, bool shown, orv_gui::Window& window, orv_gui::App& cx);

// Hands the hits to the document's source editor to highlight, the current one in a colour of its
// own; an empty list removes the highlights.
void show_find_hits(const FindDocument& doc, const std::vector<FoundRange>& hits, std::optional<std::size_t> current,
                    orv_gui::App& cx);

// What the bar's controls do; each gets the window and the app.
struct FindBarActions {
  orv_tavu_component::editor::find::OptionsFn options;
  orv_tavu_component::editor::find::FlagFn step;
  orv_tavu_component::editor::find::FlagFn replace;
  orv_tavu_component::editor::find::FlagFn toggle_replace;
  orv_tavu_component::editor::find::CloseFn close;
};

// The find bar ("zivu-find") in its layer ("zivu-find-layer"), placed at the top right of the tab.
orv_gui::AnyElement find_layer_element(const FindLayer& layer, FindBarActions actions, orv_gui::Window& window,
                                       orv_gui::App& cx);

}  // namespace orv_zivu::features
