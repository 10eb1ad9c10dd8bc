// Find and replace in the editor window itself: the find command opens the bar over the active
// tab, the query is typed into its field, the case, whole-word and pattern options are pressed,
// Enter steps through the hits without leaving the field, and one replacement and all of them (one undo step) change the tab's text, in the visual and
// the source mode; preview refuses with its notice.
#include "../desk/desk_fixture.hpp"

#include <orv_tavu_component/editor/code_editor.hpp>

namespace orv_zivu::test {
namespace {

namespace kit = orv_tavu_component;

struct ModeCase {
  const char* name;
  std::uint8_t mode;
};

class FindInTheWindow : public DeskTest, public ::testing::WithParamInterface<ModeCase> {
 protected:
  void open_find() { dispatch(office::FindReplace{}); }
  // Replaces what the focused field holds, as a user selecting all and typing over it.
  void type_over(std::string_view text) {
    orv_gui::SyntheticInput input(*w->window);
    ASSERT_TRUE(input.key("ctrl-a"));
    if (text.empty()) {
      ASSERT_TRUE(input.key("backspace"));
    }
    w->settle();
    type(text);
  }
  // The ranges the bar highlights in the tab's text.
  std::vector<std::pair<std::size_t, std::size_t>> highlights() {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const auto& b : view().document().read(cx.app()).source.read(cx.app()).backgrounds()) out.emplace_back(b.start, b.end);
    return out;
  }
  // The bar's fields in drawing order: the query first, then the replacement once shown.
  std::vector<const orv_gui::ElementRecord*> fields() {
    std::vector<const orv_gui::ElementRecord*> out;
    for (const auto* r : w->window->last_frame().find_all("orv-text-input"))
      if (r->path.find("zivu-find-layer/") != std::string::npos) out.push_back(r);
    return out;
  }
  void click_field(std::size_t i) {
    auto f = fields();
    ASSERT_GT(f.size(), i);
    const orv_gui::Bounds b = f[i]->bounds;
    orv_gui::SyntheticInput input(*w->window);
    ASSERT_TRUE(input.click(orv_gui::Point{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}).has_value());
    w->settle();
  }
  // The bar's count, "n of m": the tabs carry labels of their own.
  std::string count_label() {
    for (const auto* r : w->window->last_frame().find_all("label"))
      if (r->path.find("zivu-find-layer/") != std::string::npos) return r->text.value_or("");
    return {};
  }
  void undo() {
    view().document().read(cx.app()).source.update(cx.app(), [](kit::editor::CodeEditor& e, kit::editor::CodeEditor::Cx& c) { e.undo(c); });
    w->settle();
  }
};

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

TEST_P(FindInTheWindow, CaseWholeWordsAndPatterns) {
  const std::string original = "# cat\nconcatenate Cat\n# a.b axb\n";
  open_text(original, GetParam().mode);
  open_find();
  ASSERT_NE(find("zivu-find-layer"), nullptr);
  EXPECT_EQ(count("zivu: find opens on tab"), 1u);
  // Over the document, from its own edges: 0.5 rem below its top, 1 rem in from its right.
  const orv_gui::ElementRecord* document = find("zivu-document");
  ASSERT_NE(document, nullptr);
  const float rem = w->window->rem_size();
  EXPECT_FLOAT_EQ(find("zivu-find-layer")->bounds.top(), document->bounds.top() + 0.5f * rem);
  EXPECT_FLOAT_EQ(find("zivu-find-layer")->bounds.right(), document->bounds.right() - rem);
  type("cat");
  EXPECT_EQ(highlights(), (Ranges{{2, 5}, {9, 12}, {18, 21}})) << "case is ignored at first";

  struct Step {
    const char* press;
    Ranges want;
  };
  const Step steps[] = {
      {"case", {{2, 5}, {9, 12}}},  // the capital Cat drops out
      {"word", {{2, 5}}},           // and so does the cat inside concatenate
      {"case", {{2, 5}, {18, 21}}}, // whole words of either case
      {"word", {{2, 5}, {9, 12}, {18, 21}}},
  };
  for (const Step& s : steps) {
    press(s.press);
    EXPECT_EQ(highlights(), s.want) << "after " << s.press;
  }

  // Unescaped, a dot matches only a dot; as a pattern ^# finds the start of every heading line.
  click_field(0);
  type_over("a.b");
  EXPECT_EQ(highlights(), (Ranges{{24, 27}}));
  type_over("^#");
  EXPECT_TRUE(highlights().empty());
  press("regex");
  EXPECT_EQ(highlights(), (Ranges{{0, 1}, {22, 23}}));
  type_over("a.b");
  EXPECT_EQ(highlights(), (Ranges{{24, 27}, {28, 31}})) << "as a pattern the dot matches any character";

  // Enter in the field steps to the next hit, wrapping after the last.
  orv_gui::SyntheticInput input(*w->window);
  for (const char* label : {"1 of 2", "2 of 2", "1 of 2"}) {
    ASSERT_TRUE(input.key("enter"));
    w->settle();
    EXPECT_EQ(count_label(), label);
  }
  EXPECT_EQ(text(), original) << "stepping keeps the keys in the field: no Enter reaches the shown hit";
  press("close");
  EXPECT_EQ(find("zivu-find-layer"), nullptr);
  EXPECT_TRUE(highlights().empty()) << "closing the bar takes its highlights away";
}

TEST_P(FindInTheWindow, ReplaceOneThenAllAsOneUndoStep) {
  const std::string original = "cat and cat\n\nthe cat sat\n";
  open_text(original, GetParam().mode);
  open_find();
  type("cat");
  press("fold");  // the replace row
  ASSERT_EQ(fields().size(), 2u);
  click_field(1);
  type("cats");

  // The first press shows the first hit; the second replaces it and moves past the replacement.
  press("replace");
  EXPECT_EQ(text(), original);
  press("replace");
  EXPECT_EQ(text(), "cats and cat\n\nthe cat sat\n");
  EXPECT_EQ(count_label(), "2 of 3");

  press("all");
  EXPECT_EQ(text(), "catss and cats\n\nthe cats sat\n");
  EXPECT_TRUE(tab()->edited) << "the tab holds the change until it is saved";
  undo();
  EXPECT_EQ(text(), "cats and cat\n\nthe cat sat\n") << "one undo takes every replacement of the press back";
}

// A bar closed with Escape or its close button leaves the keys with the document: the editor's
// shortcuts work at once, and what is typed lands in the text.
TEST_P(FindInTheWindow, ClosingTheBarHandsTheKeysBackToTheDocument) {
  open_text("one cat\n", GetParam().mode);
  orv_gui::SyntheticInput input(*w->window, w->clipboard);
  for (const char* close : {"escape", "close"}) {
    SCOPED_TRACE(close);
    const bool focus_before = w->state().look.focus;
    open_find();
    type("cat");
    if (std::string_view(close) == "escape") {
      ASSERT_TRUE(input.key("escape"));
      w->settle();
    } else {
      press("close");
    }
    ASSERT_EQ(find("zivu-find-layer"), nullptr);
    ASSERT_TRUE(input.key("f8"));
    w->settle();
    EXPECT_NE(w->state().look.focus, focus_before) << "f8 reaches the desk";
  }
  ASSERT_TRUE(input.key("secondary-end"));
  w->settle();
  type("s");
  if (GetParam().mode == view::kVisual) {
    ASSERT_TRUE(input.key("escape"));
    w->settle();
  }
  // The visual mode opens the last block with the caret after its last character; the source
  // mode goes past the last line break.
  EXPECT_EQ(text(), GetParam().mode == view::kVisual ? "one cats\n" : "one cat\ns") << "typing lands in the document";
}

INSTANTIATE_TEST_SUITE_P(Modes, FindInTheWindow,
                         ::testing::Values(ModeCase{"visual", view::kVisual}, ModeCase{"source", view::kSource}),
                         [](const auto& info) { return std::string(info.param.name); });

class FindInPreview : public DeskTest {};

TEST_F(FindInPreview, FindsButRefusesToReplace) {
  open_text("one cat\n", view::kPreview);
  dispatch(office::FindReplace{});
  type("cat");
  EXPECT_EQ(view().document().read(cx.app()).source.read(cx.app()).backgrounds().size(), 1u);
  press("fold");
  press("all");
  EXPECT_EQ(text(), "one cat\n");
  EXPECT_EQ(count("Preview is read-only; switch to visual or source to edit"), 1u);
}

TEST_F(FindInPreview, WithoutADocumentTheCommandIsRefused) {
  dispatch(office::FindReplace{});
  EXPECT_EQ(find("zivu-find-layer"), nullptr);
  EXPECT_EQ(count("No open document"), 1u);
}

}  // namespace
}  // namespace orv_zivu::test
