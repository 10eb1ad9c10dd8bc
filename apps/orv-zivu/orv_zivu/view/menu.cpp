// The document's context menu, built afresh from the last press's target on every render.
#include <orv_zivu/view/zivu_view.hpp>

#include <orv_zivu/actions.hpp>
#include <orv_zivu/menus/builders.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv/log.hpp>

#include <algorithm>
#include <utility>

namespace orv_zivu::view {

namespace tm = orv_tavu_component::menus;
using menus::MenuItem;
using menus::MenuLevel;

namespace {

std::string tr(const orv_gui::App& cx, std::string_view key) { return *orv_ui::i18n::text(cx, key); }

// Rows go in one by one; a finished group asks for a separator, which is written only before the
// next row of a level that already holds one, so none stands first, last or doubled.
class Grouped {
 public:
  void push(MenuItem item) {
    separate();
    tm::push_menu_entry(level_, std::move(item));
  }
  void push_row(std::vector<MenuItem> items) {
    separate();
    tm::menu_button_row(level_, std::move(items));
  }
  void end_group() { separator_wanted_ = true; }
  // Moves the level out, so this must be the last call on the object.
  MenuLevel take() { return std::move(level_); }

 private:
  void separate() {
    if (separator_wanted_ && !level_.entries.empty()) tm::push_separator(level_);
    // The wish is dropped even when nothing was written, so a group that ends before the first row
    // does not cause a separator later on.
    separator_wanted_ = false;
  }
  MenuLevel level_;
  bool separator_wanted_ = false;
};

bool has_inline_text(uint8_t kind) {
  static constexpr uint8_t kKinds[] = {0, 1, 2, 3, 4, 7, 10};
  return std::find(std::begin(kKinds), std::end(kKinds), kind) != std::end(kKinds);
}

bool starts_with_lower(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

// Looks at the scheme alone. The menu's label and open_image both ask here, so the row names what
// the click then does.
bool is_web_picture(std::string_view address) {
  return starts_with_lower(address, "http://") || starts_with_lower(address, "https://");
}

// Gives no menu until a press was recorded. The kind of target then decides the rows: source text
// gets editing and copying, the preview copying alone, and a block the full set below.
std::optional<MenuLevel> ZivuView::context_menu(orv_gui::Window& window, Cx& cx) {
  if (!target_) return std::nullopt;
  const bool has_selection = !document_.read(cx).selected_text(cx).empty();
  if (std::holds_alternative<target::Source>(*target_)) {
    Grouped g;
    g.push_row(menus::edit_buttons(has_selection, window, cx));
    g.push(tm::with_submenu(MenuItem(tr(cx, "zivu.menu.copy_as")), menus::copy_paste_submenu(window, cx)));
    return g.take();
  }
  if (std::holds_alternative<target::Preview>(*target_)) {
    Grouped g;
    // The preview lists the copy rows directly, where the other targets put them in a submenu.
    for (MenuItem& item : menus::copy_as_items(window, cx)) g.push(std::move(item));
    return g.take();
  }
  const auto& block = std::get<target::Block>(*target_);
  // The handlers run after this function has returned, so they hold a weak handle to the view and
  // their own copies of address and place; `block` refers into target_, which the next press
  // replaces.
  auto weak = cx.weak_entity();
  Grouped g;
  if (block.picture) {
    const std::string address = *block.picture;
    g.push(tm::with_handler(MenuItem(tr(cx, is_web_picture(address) ? "zivu.image.browser" : "zivu.image.location")),
                            [weak, address](orv_gui::Window&, orv_gui::App& c) {
                              (void)weak.update(c, [&](ZivuView& v, Cx& vc) { v.open_image(address, vc); });
                            }));
    const uint64_t place = block.place;
    g.push(tm::with_handler(MenuItem(tr(cx, "zivu.image.delete")), [weak, place](orv_gui::Window&, orv_gui::App& c) {
      (void)weak.update(c, [&](ZivuView& v, Cx& vc) {
        // The outcome is carried out of the document's update and reported from the view: any
        // value but kDone becomes a Refusal event.
        uint8_t outcome = v.document_.update(vc, [&](Document& d, Document::Cx& dc) { return d.delete_image(place, dc); });
        if (outcome != orv_tavu_component::documents::document::kDone) vc.emit(ViewEvent(event::Refusal{outcome}));
      });
    }));
    g.end_group();
  }
  if (block.link) {
    const std::string address = *block.link;
    g.push(tm::with_handler(MenuItem(tr(cx, "zivu.link.open")), [weak, address](orv_gui::Window&, orv_gui::App& c) {
      (void)weak.update(c, [&](ZivuView& v, Cx& vc) { v.open_link(address, vc); });
    }));
    g.end_group();
  }
  // These two kinds get an edit row but neither the format nor the block buttons further down. No
  // group ends here, so the row stands in one group with the edit buttons.
  if (block.kind == 6 || block.kind == 9) {
    const uint64_t place = block.place;
    g.push(tm::with_handler(MenuItem(tr(cx, "zivu.block.edit")), [weak, place](orv_gui::Window&, orv_gui::App& c) {
      (void)weak.update(c, [&](ZivuView& v, Cx& vc) {
        v.document_.update(vc, [&](Document& d, Document::Cx& dc) {
          d.open_block(false, 0, orv_tavu_component::documents::model::target::Byte{place}, dc);
        });
      });
    }));
  }
  g.push_row(menus::edit_buttons(has_selection, window, cx));
  if (block.link) g.push(menus::copy_text_item(tr(cx, "zivu.link.copy"), *block.link));
  g.push(tm::with_submenu(MenuItem(tr(cx, "zivu.menu.copy_as")), menus::copy_paste_submenu(window, cx)));
  if (block.code) g.push(menus::copy_text_item(tr(cx, "zivu.code.copy"), *block.code));
  g.end_group();
  const bool inline_text = has_inline_text(block.kind);
  if (inline_text) g.push_row(menus::format_buttons(window, cx));
  // When a kind gets neither button row, as with 6, the group ends before and after this spot melt
  // into a single separator.
  if (block.kind != 6 && block.kind != 9 && block.kind != 12) g.push_row(menus::block_buttons(window, cx));
  g.end_group();
  // Inside a table the table submenu takes the place of the block kind's; kinds 6, 9 and 14
  // outside a table get neither.
  if (block.in_table)
    g.push(tm::with_submenu(MenuItem(tr(cx, "zivu.menu.table")), menus::context_table_submenu(window, cx)));
  else if (block.kind != 6 && block.kind != 9 && block.kind != 14)
    g.push(tm::with_submenu(MenuItem(menus::block_kind_label(block.kind, block.level, cx)),
                            menus::heading_submenu(window, cx)));
  // The insert submenu is told whether the pressed block takes inline text, by the same test that
  // showed the format buttons.
  g.push(tm::with_submenu(MenuItem(tr(cx, "zivu.menu.insert")), menus::insert_submenu(inline_text, window, cx)));
  // Deleting is offered for kinds 2 to 13, so a paragraph (0), kind 1 and a press on any other
  // spot (14) have no such row.
  if (block.kind >= 2 && block.kind <= 13) {
    g.end_group();
    std::string label = menus::block_kind_label(block.kind, block.level, cx);
    g.push(menus::action_menu_item(*orv_ui::i18n::text(cx, "zivu.block.delete", {{"block", label}}), zivu::DeleteBlock{},
                                   window, cx));
  }
  return g.take();
}

}  // namespace orv_zivu::view
