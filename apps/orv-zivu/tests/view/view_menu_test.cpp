// The document's context menu for each kind of press, built from synthetic presses, what its rows
// do, and the view's own doors to the outside: links, pictures and the picture paths.
#include "../desk/desk_fixture.hpp"

#include <orv_zivu/export/pictures.hpp>

#include <orv_tavu_component/documents/model/markdown_document.hpp>

namespace orv_zivu::test {
namespace {

namespace model = orv_tavu_component::documents::model;
namespace tm = orv_tavu_component::menus;

// One line per row: an item's label ("›" after a submenu's), "—" for a separator, and a button
// row as its labels in brackets, a disabled button marked with "-".
std::vector<std::string> rows_of(const tm::MenuLevel& level) {
  std::vector<std::string> out;
  for (const tm::MenuEntry& e : level.entries) {
    if (const auto* item = std::get_if<tm::ItemEntry>(&e)) {
      out.push_back(tm::text_of(item->item.label) + (item->item.is_submenu() ? " ›" : ""));
    } else if (const auto* row = std::get_if<tm::ButtonRow>(&e)) {
      // The size check is true once something follows the opening bracket, so a space goes before
      // each button except the first.
      std::string line = "[";
      for (const auto& b : row->items) line += (line.size() > 1 ? " " : "") + std::string(b.disabled ? "-" : "") + tm::text_of(b.label);
      out.push_back(line + "]");
    } else if (std::holds_alternative<tm::Separator>(e)) {
      out.push_back("—");
    }
  }
  return out;
}

// Drives the context menu in two ways: press() hands the view a made-up document event, while
// right_press_picture() sends mouse input through the window. menu() and run() then ask the view
// for its menu level and read or run its rows, so a press has to come first. The level is built
// anew on each call from what the view remembers of the press.
class ViewMenu : public DeskTest {
 protected:
  // A press on a block as the document reports it.
  void press(model::event::SecondaryPress p) {
    view_entity().update(cx.app(), [&](ZivuView& v, ZivuView::Cx& vc) { v.on_document_event(p, *w->window, vc); });
    w->settle();
  }
  // A view that offers no menu yields the single row "none", which keeps that case apart from a
  // menu with no rows.
  std::vector<std::string> menu() {
    std::optional<tm::MenuLevel> level;
    view_entity().update(cx.app(), [&](ZivuView& v, ZivuView::Cx& vc) { level = v.context_menu(*w->window, vc); });
    return level ? rows_of(*level) : std::vector<std::string>{"none"};
  }
  // Runs the item with this label.
  void run(const std::string& label) {
    // Finds the row by its bare label, without the " ›" that rows_of adds, and calls its handler
    // directly instead of clicking the drawn row. The first match runs and ends the search. A
    // failed assertion here leaves only this helper, so the calling test goes on to its next line.
    std::optional<tm::MenuLevel> level;
    view_entity().update(cx.app(), [&](ZivuView& v, ZivuView::Cx& vc) { level = v.context_menu(*w->window, vc); });
    ASSERT_TRUE(level.has_value());
    for (const tm::MenuEntry& e : level->entries)
      if (const auto* item = std::get_if<tm::ItemEntry>(&e); item && tm::text_of(item->item.label) == label) {
        (*item->item.handler)(*w->window, cx.app());
        w->settle();
        return;
      }
    FAIL() << "no row " << label;
  }
  // A press of the secondary button on a drawn picture, the one of the document's block `index`.
  void right_press_picture(std::size_t index) {
    // The id names the first picture drawn in the block, so index 1 gives "render:1/image-0". The
    // press goes to the middle of its recorded bounds, which means the picture must already be
    // drawn.
    const std::string id = "render:" + std::to_string(index) + "/image-0";
    const orv_gui::ElementRecord* picture = find(id);
    ASSERT_NE(picture, nullptr) << id;
    const orv_gui::Point at{picture->bounds.origin.x + picture->bounds.size.width / 2,
                            picture->bounds.origin.y + picture->bounds.size.height / 2};
    orv_gui::SyntheticInput input(*w->window);
    orv_gui::PointerOptions right;
    right.button = orv_gui::MouseButton::Right;
    ASSERT_TRUE(input.mouse_down(at, right).has_value());
    ASSERT_TRUE(input.mouse_up(at, right).has_value());
    w->settle();
  }
  // Builds a press with only the named parts set. The cases below use kind 0 for a paragraph, 1
  // for a heading, 5 for code, 6 for a formula and 7 for a table. Link, picture and code are
  // independent of the kind, so a paragraph can carry a link or a picture.
  static model::event::SecondaryPress block(uint8_t kind, uint8_t level = 0, bool in_table = false,
                                            std::optional<std::string> link = std::nullopt,
                                            std::optional<std::string> picture = std::nullopt,
                                            std::optional<std::string> code = std::nullopt) {
    model::event::SecondaryPress p;
    p.context.link = std::move(link);
    p.context.image = std::move(picture);
    p.context.code = std::move(code);
    p.context.block_kind = kind;
    p.context.level = level;
    p.context.in_table = in_table;
    return p;
  }
};

// The edit row with nothing selected: only Paste is enabled. With a selection the same row has no
// dashes, as the last test in this file checks.
const std::string kEdit = "[-Cut -Copy Paste -Delete Selected]";
const std::string kFormats = "[Strong Emphasis Code Hyperlink]";
const std::string kBlocks = "[Quote Ordered List Unordered List Task List]";

TEST_F(ViewMenu, EachKindOfPressGetsItsRows) {
  struct Case {
    std::string name;
    model::event::SecondaryPress press;
    std::vector<std::string> rows;
  };
  // Rows for the pressed thing lead the menu, and the edit buttons follow. A link adds a second
  // row after those buttons. Code drops the format buttons but keeps the block ones, and a formula
  // drops both. The heading's level shows up in its label, so level 3 gives "Heading 3". The
  // upper-case HTTPS address checks that a web picture is recognised whatever the case of its
  // scheme.
  const std::vector<Case> cases = {
      {"a paragraph with a link", block(0, 0, false, "https://example.org"),
       {"Open Link", "—", kEdit, "Copy Link Address", "Copy / Paste As ›", "—", kFormats, kBlocks, "—", "Paragraph ›",
        "Insert ›"}},
      {"a heading of level 3", block(1, 3), {kEdit, "Copy / Paste As ›", "—", kFormats, kBlocks, "—", "Heading 3 ›", "Insert ›"}},
      {"a formula block", block(6),
       {"Edit", kEdit, "Copy / Paste As ›", "—", "Insert ›", "—", "Delete Math Block"}},
      {"a cell of a table", block(7, 0, true),
       {kEdit, "Copy / Paste As ›", "—", kFormats, kBlocks, "—", "Table ›", "Insert ›", "—", "Delete Table"}},
      {"a code block", block(5, 0, false, std::nullopt, std::nullopt, "int x;"),
       {kEdit, "Copy / Paste As ›", "Copy Code Content", "—", kBlocks, "—", "Code Fences ›", "Insert ›", "—",
        "Delete Code Fences"}},
      {"a web picture", block(0, 0, false, std::nullopt, "HTTPS://example.org/a.png"),
       {"Open Image in Browser", "Delete Image", "—", kEdit, "Copy / Paste As ›", "—", kFormats, kBlocks, "—",
        "Paragraph ›", "Insert ›"}},
      {"a picture beside the file", block(0, 0, false, std::nullopt, "pictures/a.png"),
       {"Open Image Location", "Delete Image", "—", kEdit, "Copy / Paste As ›", "—", kFormats, kBlocks, "—",
        "Paragraph ›", "Insert ›"}},
  };
  open_text("Words.\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The press must come before menu(), because each case replaces the target the previous one
    // left in the view.
    press(c.press);
    EXPECT_EQ(menu(), c.rows);
  }
}

TEST_F(ViewMenu, SourceAndPreviewPressesGetTheirShortMenusAndEachPressANewGeneration) {
  open_text("Words here.\n", view::kSource);
  // Nothing has been pressed yet, so the view has no menu to give.
  EXPECT_EQ(menu(), std::vector<std::string>{"none"});
  orv_gui::SyntheticInput input(*w->window);
  const orv_gui::ElementRecord* v = find("zivu-view");
  ASSERT_NE(v, nullptr);
  // 200 px across and 40 px down from the view's corner. Both presses use this same point, so a
  // new generation can only come from the press itself, not from a changed position.
  const orv_gui::Point at{v->bounds.origin.x + 200, v->bounds.origin.y + 40};
  orv_gui::PointerOptions right;
  right.button = orv_gui::MouseButton::Right;
  ASSERT_TRUE(input.mouse_down(at, right).has_value());
  ASSERT_TRUE(input.mouse_up(at, right).has_value());
  w->settle();
  EXPECT_EQ(count("zivu: a right press in source"), 1u);
  EXPECT_EQ(view().menu_generation(), 1u);
  EXPECT_EQ(menu(), (std::vector<std::string>{kEdit, "Copy / Paste As ›"}));
  ASSERT_TRUE(input.key("escape").has_value());
  ASSERT_TRUE(input.mouse_down(at, right).has_value());
  ASSERT_TRUE(input.mouse_up(at, right).has_value());
  w->settle();
  EXPECT_EQ(view().menu_generation(), 2u);

  dispatch(zivu::PreviewMode{});
  // In preview the press is handed straight to the view with its point, without a document event.
  // The menu then holds only copy rows, with no edit buttons.
  view_entity().update(cx.app(), [&](ZivuView& vw, ZivuView::Cx& vc) { vw.on_secondary_press(at, vc); });
  EXPECT_EQ(menu(), (std::vector<std::string>{"Copy as Plain Text", "Copy as Markdown", "Copy as HTML Code",
                                              "Copy as Rich Text"}));
}

TEST_F(ViewMenu, TheRowsThatActOnThePressedThingDoWhatTheySay) {
  // Only a.png is put on disk. The second picture in the text has an address but no file, which
  // the last part of the test relies on.
  write("pictures/a.png", "png");
  open_text("See [here](https://example.org).\n\n![a](pictures/a.png)\n\n![b](pictures/missing.png)\n");
  press(block(0, 0, false, "https://example.org"));
  run("Open Link");
  EXPECT_EQ(w->desktop->opened_urls(), std::vector<std::string>{"https://example.org"});
  // No new press is made here: running one row must leave the pressed link in place for the next.
  run("Copy Link Address");
  ASSERT_FALSE(w->clipboard->writes.empty());
  EXPECT_EQ(w->clipboard->writes.back().text, std::optional<std::string>("https://example.org"));
  EXPECT_EQ(count("zivu: 19 bytes copied from the menu"), 1u);

  // The paragraph is block 0, so the two pictures are blocks 1 and 2.
  right_press_picture(1);
  run("Open Image Location");
  // The address in the text is relative, and the path revealed is the full one under the test's
  // root folder.
  EXPECT_EQ(w->desktop->revealed_paths(), std::vector<std::string>{(root_ / "pictures" / "a.png").string()});
  orv_gui::SyntheticInput keys(*w->window);
  ASSERT_TRUE(keys.key("escape").has_value());
  w->settle();
  EXPECT_TRUE(w->window->input().is_focused(view().document().read(cx.app()).focus_handle))
      << "the press gave the document the keys, and the menu hands them back there";
  right_press_picture(2);
  run("Open Image Location");
  // The list must hold exactly this one notice, so the rows run earlier in the test must have
  // raised none.
  EXPECT_EQ(w->notices(), std::vector<std::string>{"This picture has no file here to show"});
  EXPECT_EQ(count("zivu: a picture with no file here"), 1u);
}

TEST_F(ViewMenu, OnlyWebAndMailLinksLeaveTheEditor) {
  open_text("Words.\n");
  const std::vector<std::pair<std::string, bool>> cases = {
      {"MAILTO:someone@example.org", true}, {"HtTpS://example.org/a", true}, {"http://example.org", true},
      {"file:///etc/passwd", false},        {"#section", false},            {"notes/other.md", false},
      {"javascript:alert(1)", false},
  };
  std::vector<std::string> opened;
  size_t refused = 0;
  for (const auto& [address, opens] : cases) {
    view_entity().update(cx.app(), [&](ZivuView& v, ZivuView::Cx& vc) { v.open_link(address, vc); });
    w->settle();
    if (opens) opened.push_back(address);
    else ++refused;
    // The whole list is compared after each address, so a refused one must add nothing and an
    // allowed one must be opened exactly once.
    EXPECT_EQ(w->desktop->opened_urls(), opened) << address;
  }
  EXPECT_EQ(count("zivu: a link of another kind was refused"), refused);
  // The refusal is recorded without the address that was refused.
  EXPECT_EQ(count("javascript"), 0u);
  // Four addresses are refused here, so four notices are expected. The bound of 4 comes into play
  // only when more refused cases are added.
  EXPECT_EQ(w->notices().size(), std::min<size_t>(refused, 4));
}

TEST(PicturePaths, FileAddressesAndPathsResolveOtherSchemesDoNot) {
  const std::optional<fs::path> base = fs::path("/docs");
  // Each case is an address, the document's folder if it has one, and the expected path. Percent
  // escapes are decoded in file addresses and relative paths alike, so "e%2Bf.png" becomes
  // "e+f.png", but a lone percent sign, as in "100%.png", stays. A relative path without a folder
  // resolves to nothing, while an absolute one needs no folder.
  const std::vector<std::tuple<std::string, std::optional<fs::path>, std::optional<fs::path>>> cases = {
      {"file:///tmp/a%20b.png", base, fs::path("/tmp/a b.png")},
      {"FILE://localhost/tmp/c.png", base, fs::path("/tmp/c.png")},
      {"/abs/d.png", std::nullopt, fs::path("/abs/d.png")},
      {"pics/e%2Bf.png", base, fs::path("/docs/pics/e+f.png")},
      {"pics/e.png", std::nullopt, std::nullopt},
      {"https://example.org/a.png", base, std::nullopt},
      {"data:image/png;base64,AAAA", base, std::nullopt},
      {"100%.png", base, fs::path("/docs/100%.png")},
  };
  for (const auto& [address, folder, want] : cases)
    EXPECT_EQ(pictures::picture_file_path(address, folder), want) << address;
}

TEST_F(DeskTest, TheViewKnowsWhetherItsTextDiffersFromTheLoadedOne) {
  open_text("Words.\n", view::kSource);
  EXPECT_FALSE(view().text_differs());
  orv_gui::SyntheticInput input(*w->window, w->clipboard);
  input.type_text("x");
  w->settle();
  EXPECT_TRUE(view().text_differs());
  // Back to the loaded length: once with the loaded text, once with another of that length.
  ASSERT_TRUE(input.key("backspace"));
  w->settle();
  // Taking the typed letter out again must clear the difference, so the answer follows the text
  // itself and not the fact that it was edited.
  EXPECT_FALSE(view().text_differs()) << text();
  ASSERT_TRUE(input.key("shift-left"));
  input.type_text("!");
  w->settle();
  EXPECT_TRUE(view().text_differs()) << text();
  // The replacement is as long as "Words.\n", seven characters, but differs in content. The view
  // can report no difference afterwards only if the replacement also becomes the text it compares
  // with.
  TextFile file;
  file.text = "Again.\n";
  file.bytes = file.text;
  view_entity().update(cx.app(), [&](ZivuView& v, ZivuView::Cx& vc) { v.replace_text(file, vc); });
  w->settle();
  EXPECT_FALSE(view().text_differs());
  EXPECT_EQ(text(), "Again.\n");
  // The view says once how it is shown, at the first document event that finds it read.
  EXPECT_EQ(count("zivu: shown as "), 1u);
}

}  // namespace
}  // namespace orv_zivu::test

namespace orv_zivu::test {
namespace {

// Right presses on the drawn document, where it draws its own visual view.
class PressedMenu : public ViewMenu {
 protected:
  // Set for this class alone; the ViewMenu tests above keep the fixture's own choice.
  bool real_text() const override { return true; }
  // A secondary press inside the first line of the drawn block, 20 px in from its text's edge.
  void right_press_block(size_t index) {
    const orv_gui::ElementRecord* b = find(fmt::format("block:{}", index));
    ASSERT_NE(b, nullptr) << index;
    // Takes half the block's height but at most 10 px, so a block 12 px high is pressed at 6 and
    // one 100 px high at 10. That keeps the point inside a short block and near the top of a tall
    // one.
    const orv_gui::Point at{b->bounds.origin.x + 20, b->bounds.origin.y + std::min(b->bounds.size.height / 2, 10.0f)};
    orv_gui::SyntheticInput input(*w->window);
    orv_gui::PointerOptions right;
    right.button = orv_gui::MouseButton::Right;
    ASSERT_TRUE(input.mouse_down(at, right).has_value());
    ASSERT_TRUE(input.mouse_up(at, right).has_value());
    // The press goes in as window input, so the test waits until the view holds a target before it
    // asks for the menu.
    ASSERT_TRUE(settle_until([&] { return view().menu_target().has_value(); }));
    w->settle();
  }
  std::string first_row() {
    // With no menu at all this gives "none", as menu() does; the empty string stands for a menu
    // without rows.
    auto rows = menu();
    return rows.empty() ? std::string() : rows.front();
  }
};

// Asks at compile time whether the document type meets the Render concept. A type that does not
// gives false instead of a compile error, and the test below then skips itself.
template <typename D>
constexpr bool document_draws_itself() {
  return orv_gui::Render<D>;
}

TEST_F(PressedMenu, ARightPressOnAWordALinkAndAFormulaOpensItsMenu) {
  if constexpr (!document_draws_itself<model::MarkdownDocument>()) GTEST_SKIP() << "the document draws no visual view";
  open_text("Plain words here.\n\n[a link](https://example.org)\n\n$$\nx^2\n$$\n");
  struct Case {
    size_t block;
    std::string first;
  };
  // Starting at 0 makes the first press count too: each press has to raise the generation above
  // the one before.
  uint64_t generation = 0;
  // The first row is enough to tell the three menus apart: a plain word leads with the edit
  // buttons, a link with "Open Link" and a formula with "Edit".
  for (const Case& c : {Case{0, kEdit}, Case{1, "Open Link"}, Case{2, "Edit"}}) {
    SCOPED_TRACE(c.block);
    right_press_block(c.block);
    EXPECT_EQ(first_row(), c.first);
    EXPECT_GT(view().menu_generation(), generation);
    generation = view().menu_generation();
    // The menu is drawn open at the press.
    EXPECT_NE(find("zivu-menu"), nullptr);
    // Escape goes in before the next block is pressed, so that press does not meet the menu opened
    // by this one.
    orv_gui::SyntheticInput(*w->window).key("escape");
    w->settle();
  }
}

TEST_F(PressedMenu, WithASelectionTheEditButtonsCutAndCopy) {
  open_text("Some words to select.\n", view::kSource);
  orv_gui::SyntheticInput input(*w->window, w->clipboard);
  ASSERT_TRUE(input.key("secondary-a").has_value());
  w->settle();
  // The press is given straight to the view after everything is selected. The selection must
  // outlive it, or Cut, Copy and Delete Selected would come back disabled.
  view_entity().update(cx.app(), [&](ZivuView& v, ZivuView::Cx& vc) { v.on_secondary_press({400, 200}, vc); });
  w->settle();
  EXPECT_EQ(menu(), (std::vector<std::string>{"[Cut Copy Paste Delete Selected]", "Copy / Paste As ›"}));
}

}  // namespace
}  // namespace orv_zivu::test
