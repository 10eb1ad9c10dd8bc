// Scenes of the document display for orv-kit-gallery.
// merge: the three-way merge view of a text whose first and last lines conflict, the first
//   conflict settled as theirs, a line changed on one side and one changed alike on both between.
// document: a Markdown document in the visual mode, its second block open as Markdown source with
//   the caret at its end, a list and a table drawn around it.
#pragma once

#include "gallery_registry.hpp"

#include <orv_tavu_component/documents/model/markdown_document.hpp>
#include <orv_tavu_component/git/three_way_merge.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <memory>
#include <string>

namespace gallery {

// Registers two scenes: a three-way merge whose conflicts can be settled by hand, and a Markdown
// document with one block open. The merge is computed once in make; render passes its regions to
// the view together with the current choices, and a choice made there comes back through a
// callback that stores it and asks for a new draw. The document scene needs no struct of its own,
// since the document entity serves as the view.
struct MergeScene {
  // Computed once and never changed afterwards; settling a conflict alters only choices.
  std::shared_ptr<const std::vector<orv_tavu_component::git::MergeRegion>> regions;
  // One slot per conflict, holding a TakeSide as a byte or kUndecided.
  orv_tavu_component::git::MergeChoices choices;

  static MergeScene make() {
    namespace git = orv_tavu_component::git;
    const std::string base = "# Notes\nintro\nfix the typo\nkept\nsame on both\nkept too\nthe end\n";
    const std::string ours = "# My notes\nintro\nfix the typo\nkept\nsame edit\nkept too\nthe end, mine\n";
    const std::string theirs = "# Notes from disk\nintro\nfixed the typo\nkept\nsame edit\nkept too\nthe end, theirs\nand one more\n";
    MergeScene s;
    s.regions = std::make_shared<const std::vector<git::MergeRegion>>(git::merge_three_way(base, ours, theirs));
    // Two slots for the two conflicts: the heading takes theirs, the ending stays open.
    s.choices = {static_cast<uint8_t>(git::TakeSide::Theirs), git::kUndecided};
    return s;
  }

  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<MergeScene>& cx) {
    namespace git = orv_tavu_component::git;
    const auto& t = orv_tavu_component::theme::Theme::global(cx);
    // Holds the scene weakly, so the callback does not keep it alive; once the scene is gone, a
    // choice is ignored.
    auto on_take = std::make_shared<const git::TakeCallback>(
        [entity = cx.weak_entity()](uint64_t k, git::TakeSide side, orv_gui::Window&, orv_gui::App& app) {
          if (auto e = entity.upgrade())
            e->update(app, [&](MergeScene& s, orv_gui::Context<MergeScene>& c) {
              // Grows the list before writing, so that any k has a slot. With two choices and k =
              // 3 it grows to four: slot 2 stays undecided and slot 3 takes the side.
              if (s.choices.size() <= k) s.choices.resize(k + 1, git::kUndecided);
              s.choices[k] = static_cast<uint8_t>(side);
              c.notify();
            });
        });
    // The column labels run mine, last saved, on disk, while merge_three_way takes the base first.
    return orv_gui::div()
        .with_style([&](orv_gui::StyleRefinement& s) {
          s.width = orv_gui::full();
          s.height = orv_gui::full();
          s.padding = {orv_gui::px(16), orv_gui::px(16), orv_gui::px(16), orv_gui::px(16)};
          s.background = orv_tavu_component::theme::to_gui(t.colors.palette.bg);
          s.text.font_family = t.ui_font;
          s.text.color = orv_tavu_component::theme::to_gui(t.colors.palette.fg);
          s.flex_direction = orv_gui::FlexDirection::Column;
        })
        .child(git::ThreeWayMerge("zivu-compare", regions, {"Mine", "Last saved", "On disk"}, choices, on_take));
  }
};

inline const SceneRegistration merge_scene_registration{
    {"merge", orv_gui::Size{900, 420}, false,
     [](orv_gui::Window& win, orv_gui::App& app, const std::optional<std::string>& shot, int& status) {
       shoot_after(win, shot, status);
       return orv_gui::AnyView(app.new_entity<MergeScene>([](orv_gui::Context<MergeScene>&) { return MergeScene::make(); }));
     }}};

inline const SceneRegistration document_scene_registration{
    {"document", orv_gui::Size{760, 460}, false,
     [](orv_gui::Window& win, orv_gui::App& app, const std::optional<std::string>& shot, int& status) {
       namespace model = orv_tavu_component::documents::model;
       // Blank lines separate the blocks: heading 0, paragraph 1, list 2, table 3. A block added
       // before the paragraph would shift the index used below.
       const std::string text =
           "# Field notes\n\nThe second paragraph is **open** for editing, as its `source` shows.\n\n"
           "- a list item\n- [x] a task done\n\n| name | count |\n| ---- | ----: |\n| oak | 3 |\n| ash | 12 |\n";
       auto doc = app.new_entity<model::MarkdownDocument>(
           [&](model::MarkdownDocument::Cx& c) { return model::MarkdownDocument(text, model::ViewMode::Visual, win, c); });
       // Index 1 counts from zero, so it is the paragraph; Last puts the caret at its end.
       doc.update(app, [](model::MarkdownDocument& d, model::MarkdownDocument::Cx& c) { d.open_block(true, 1, model::target::Last{}, c); });
       shoot_after(win, shot, status);
       return orv_gui::AnyView(doc);
     }}};

}  // namespace gallery
