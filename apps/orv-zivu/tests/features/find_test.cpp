// Find and replace through a window: the query typed into the bar's field, the options and steps
// clicked, one replacement and all of them as one undo step, in the source and the visual mode,
// the refusal in preview, and the search rules as a table.
#include "document_window.hpp"

#include <orv_zivu/features/find.hpp>

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>

#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/input/synthetic_input.hpp>

namespace orv_zivu::features {
namespace {

namespace kit = orv_tavu_component;
using kit::forms::text::TextInput;
using kit::forms::text::TextInputEvent;

// A window holding one document and the find layer over it, wired as the editor wires it.
struct FindScene {
  FindDocument doc;
  std::optional<FindLayer> layer;
  std::vector<NoticeRequest> notices;
  orv_gui::Subscription query_events;

  void open(orv_gui::Window& window, orv_gui::Context<FindScene>& cx) {
    layer = open_find_layer(7, window, cx);
    query_events = cx.subscribe<TextInputEvent>(
        layer->query, [](FindScene& s, FindField, const TextInputEvent& e, orv_gui::Context<FindScene>& c) {
          if (!s.layer) return;
          if (e == TextInputEvent::Change) refresh_find(*s.layer, s.doc, c);
          else if (e == TextInputEvent::Submit) find_in_document(*s.layer, s.doc, true, c);
          c.notify();
        });
    cx.notify();
  }

  FindBarActions actions(orv_gui::WeakEntity<FindScene> weak) {
    auto with = [weak](auto step) {
      return [weak, step](auto value, orv_gui::Window& w, orv_gui::App& a) {
        (void)weak.update(a, [&](FindScene& s, orv_gui::Context<FindScene>& c) {
          if (s.layer) step(s, value, w, c);
          c.notify();
        });
      };
    };
    return {
        with([](FindScene& s, FindOptions o, orv_gui::Window&, orv_gui::Context<FindScene>& c) {
          s.layer->options = o;
          refresh_find(*s.layer, s.doc, c);
        }),
        with([](FindScene& s, bool forward, orv_gui::Window&, orv_gui::Context<FindScene>& c) {
          find_in_document(*s.layer, s.doc, forward, c);
        }),
        with([](FindScene& s, bool all, orv_gui::Window&, orv_gui::Context<FindScene>& c) {
          if (auto n = replace_in_document(*s.layer, s.doc, all, c)) s.notices.push_back(*n);
        }),
        with([](FindScene& s, bool shown, orv_gui::Window& w, orv_gui::Context<FindScene>& c) {
          show_replace_row(*s.layer, shown, w, c);
        }),
        [weak](orv_gui::Window&, orv_gui::App& a) {
          (void)weak.update(a, [&](FindScene& s, orv_gui::Context<FindScene>& c) {
            show_find_hits(s.doc, {}, std::nullopt, c);
            s.layer.reset();
            c.notify();
          });
        },
    };
  }

  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::Context<FindScene>& cx) {
    orv_gui::Div root = orv_gui::div()
                            .with_style([](orv_gui::StyleRefinement& s) {
                              s.width = orv_gui::full();
                              s.height = orv_gui::full();
                            })
                            .child(orv_gui::view_element(orv_gui::AnyView(doc)));
    if (layer) root = decltype(root)(std::move(root).child(find_layer_element(*layer, actions(cx.weak_entity()), window, cx)));
    return orv_gui::AnyElement(orv_gui::layered_root(orv_gui::AnyElement(std::move(root))));
  }
};

class FindThroughTheWindow : public testing::DocumentWindow {
 protected:
  void SetUp() override { real_text(); }

  void show(std::string text, Mode mode) {
    orv_gui::WindowOptions o;
    o.size = {900, 500};
    auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window& w, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
      window = &w;
      auto d = app.new_entity<Document>([&](Document::Cx& c) { return Document(std::move(text), mode, w, c); });
      scene = app.new_entity<FindScene>([&](orv_gui::Context<FindScene>&) { return FindScene{d, {}, {}, {}}; });
      return orv_gui::AnyView(scene);
    });
    ASSERT_TRUE(h.has_value());
    settle();
    scene.update(cx.app(), [&](FindScene& s, orv_gui::Context<FindScene>& c) { s.open(*window, c); });
    settle();
    input = std::make_unique<orv_gui::SyntheticInput>(*window);
  }
  void settle() {
    window->refresh();
    cx.drain_until_idle();
    for (int round = 0; round < 4 && window->is_dirty(); ++round) {
      window->draw();
      cx.drain_until_idle();
    }
  }
  void click(const char* id) {
    ASSERT_TRUE(input->click(id)) << id;
    settle();
  }
  void type_query(std::string_view text) {
    // The field emptied, then typed into, as a user does.
    window->input().focus(layer().query.read(cx.app()).focus_handle());
    layer().query.update(cx.app(), [&](TextInput& t, orv_gui::Context<TextInput>& c) { t.set_text("", c); });
    input->type_text(text);
    settle();
  }
  void type_replacement(std::string_view text) {
    ASSERT_TRUE(layer().replacement);
    // The replacement field is the bar's second text field: a click puts the caret there.
    auto fields = window->last_frame().find_all("orv-text-input");
    ASSERT_EQ(fields.size(), 2u);
    const orv_gui::Bounds b = fields[1]->bounds;
    ASSERT_TRUE(input->click(orv_gui::Point{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}));
    settle();
    ASSERT_TRUE(window->input().is_focused(layer().replacement->read(cx.app()).focus_handle()));
    input->type_text(text);
    settle();
  }
  const FindLayer& layer() { return *scene.read(cx.app()).layer; }
  std::vector<FoundRange> hits() { return layer().hits; }
  std::optional<std::size_t> current() { return layer().current; }
  const FindDocument& doc() { return scene.read(cx.app()).doc; }
  std::string label() {
    const orv_gui::ElementRecord* r = window->last_frame().find("label");
    return r ? r->text.value_or("") : "(none)";
  }
  void undo() {
    doc().read(cx.app()).source.update(cx.app(), [](kit::editor::CodeEditor& e, kit::editor::CodeEditor::Cx& c) { e.undo(c); });
    settle();
  }

  orv_gui::Entity<FindScene> scene;
  std::unique_ptr<orv_gui::SyntheticInput> input;
};

TEST_F(FindThroughTheWindow, OptionsAndStepsInTheSourceMode) {
  show("# cat\nconcatenate Cat\n# a.b axb\n", Mode::Source);
  type_query("cat");
  EXPECT_EQ(hits(), (std::vector<FoundRange>{{2, 5}, {9, 12}, {18, 21}}));
  EXPECT_FALSE(current());

  click("case");
  EXPECT_EQ(hits(), (std::vector<FoundRange>{{2, 5}, {9, 12}}));
  click("word");
  EXPECT_EQ(hits(), (std::vector<FoundRange>{{2, 5}}));
  click("case");
  EXPECT_EQ(hits(), (std::vector<FoundRange>{{2, 5}, {18, 21}}));

  // Previous without a current hit goes to the last; next wraps to the first.
  click("previous");
  EXPECT_EQ(current(), 1u);
  EXPECT_EQ(label(), "2 of 2");
  click("next");
  EXPECT_EQ(current(), 0u);
  const auto& source = doc().read(cx.app()).source.read(cx.app());
  EXPECT_EQ(source.cursors().back().start(), 2u);
  EXPECT_EQ(source.cursors().back().end(), 5u);
  // The hits are highlighted, the current one in a colour of its own.
  ASSERT_EQ(source.backgrounds().size(), 2u);
  EXPECT_NE(source.backgrounds()[0].color, source.backgrounds()[1].color);

  // Unescaped, a dot matches only a dot; as a pattern ^# finds every heading line.
  click("word");
  type_query("a.b");
  EXPECT_EQ(hits(), (std::vector<FoundRange>{{24, 27}}));
  type_query("^#");
  EXPECT_TRUE(hits().empty());
  click("regex");
  EXPECT_EQ(hits(), (std::vector<FoundRange>{{0, 1}, {22, 23}}));
  type_query("(");
  EXPECT_TRUE(hits().empty());
  EXPECT_TRUE(layer().error.has_value());
  EXPECT_EQ(label(), *layer().error);
}

struct ReplaceCase {
  const char* name;
  orv_tavu_component::documents::model::ViewMode mode;
};

class ReplaceInEveryMode : public FindThroughTheWindow, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceInEveryMode, OneThenAllAsOneUndoStep) {
  const std::string text = "cat and cat\n\nthe cat sat\n";
  show(text, GetParam().mode);
  type_query("cat");
  ASSERT_EQ(hits().size(), 3u);
  click("fold");  // shows the replace row
  type_replacement("cats");

  // The first press only shows the first hit; the second replaces it and goes on after it, not
  // into the replacement that holds the query.
  click("replace");
  EXPECT_EQ(text_of(doc()), text);
  EXPECT_EQ(current(), 0u);
  click("replace");
  EXPECT_EQ(text_of(doc()), "cats and cat\n\nthe cat sat\n");
  EXPECT_EQ(hits(), (std::vector<FoundRange>{{0, 3}, {9, 12}, {18, 21}}));
  EXPECT_EQ(current(), 1u);

  click("all");
  EXPECT_EQ(text_of(doc()), "catss and cats\n\nthe cats sat\n");
  // Every hit is replaced once, and one undo takes the whole replacement back.
  undo();
  EXPECT_EQ(text_of(doc()), "cats and cat\n\nthe cat sat\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplaceInEveryMode,
                         ::testing::Values(ReplaceCase{"source", kit::documents::model::ViewMode::Source},
                                           ReplaceCase{"visual", kit::documents::model::ViewMode::Visual}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FindThroughTheWindow, PreviewRefusesAndClosingClearsTheHighlights) {
  show("one cat\n", Mode::Preview);
  type_query("cat");
  ASSERT_EQ(hits().size(), 1u);
  click("fold");
  click("all");
  EXPECT_EQ(text_of(doc()), "one cat\n");
  EXPECT_EQ(scene.read(cx.app()).notices,
            (std::vector<NoticeRequest>{{NoticeKind::Information, "zivu.preview.read_only", {}}}));
  EXPECT_FALSE(doc().read(cx.app()).source.read(cx.app()).backgrounds().empty());
  click("close");
  EXPECT_FALSE(scene.read(cx.app()).layer);
  EXPECT_TRUE(doc().read(cx.app()).source.read(cx.app()).backgrounds().empty());
  EXPECT_TRUE(log.has("zivu: find opens on tab 7"));
}

TEST_F(FindThroughTheWindow, EditsElsewhereAreFoundAtTheNextSearch) {
  show("cat cat cat\n", Mode::Source);
  type_query("cat");
  click("previous");
  ASSERT_EQ(current(), 2u);
  doc().update(cx.app(), [](Document& d, Document::Cx& c) { d.replace_text("cat\n", c); });
  settle();
  // The current hit lapses once its index is past the new hits.
  type_query("ca");
  EXPECT_EQ(hits(), (std::vector<FoundRange>{{0, 2}}));
  EXPECT_FALSE(current());
  type_query("");
  EXPECT_TRUE(hits().empty());
  EXPECT_EQ(label(), "No results");
}

}  // namespace
}  // namespace orv_zivu::features
