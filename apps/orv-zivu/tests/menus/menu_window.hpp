// A window on the framework's test platform with the real shell and its menu bar, the editor's
// menus installed in a given language, and a page that hears every editor and office action the
// menus dispatch, so a test can open menus with the pointer or the keys and see what ran.
#pragma once

#include <orv_zivu/actions.hpp>
#include <orv_zivu/menus/bar.hpp>
#include <orv_zivu/menus/bar_frame.hpp>
#include <orv_zivu/menus/catalogue.hpp>
#include <orv_zivu/menus/keys.hpp>

#include <orv_ui/commands/commands.hpp>
#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/settings/panels.hpp>
#include <orv_ui/shell/root.hpp>
#include <orv_ui/shell/shell.hpp>

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window.hpp>

#include <orv/log.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv_zivu::test {

// The page under the shell: it keeps the focus and records the name of every action it hears.
struct MenuPage {
  orv_gui::FocusHandle focus;
  std::vector<std::string>* ran = nullptr;

  template <typename... A>
  orv_gui::Div hear(orv_gui::Div page) {
    // A Div's steps hand back the Div itself, so each one is moved into a fresh value first.
    ((page = orv_gui::Div(std::move(page).on_action<A>(
          [ran = ran](const A& a, orv_gui::EventContext&) { ran->emplace_back(a.name()); }))),
     ...);
    return page;
  }

  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<MenuPage>&) {
    orv_gui::Div page = orv_gui::div().id("menus-page").with_style([](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::full();
      s.height = orv_gui::full();
    });
    page = hear<office::FindReplace, zivu::FocusMode, zivu::Typewriter, zivu::Narrow, zivu::Medium, zivu::Wide, zivu::Sans, zivu::Serif, zivu::Mono, zivu::Larger, zivu::Smaller, zivu::ActualSize, zivu::CheckDisk, zivu::ToggleSource, zivu::VisualMode, zivu::SourceMode, zivu::PreviewMode, zivu::CopyMarkdown, zivu::PastePlain, zivu::CopyRich, zivu::CopyHtml, zivu::CopyPlain, zivu::InsertTable, zivu::RowAbove, zivu::RowBelow, zivu::ColumnLeft, zivu::ColumnRight, zivu::MoveRowUp, zivu::MoveRowDown, zivu::MoveColumnLeft, zivu::MoveColumnRight, zivu::DeleteRow, zivu::DeleteColumn, zivu::TidyTable, zivu::DeleteTable, zivu::Heading1, zivu::Heading2, zivu::Heading3, zivu::Heading4, zivu::Heading5, zivu::Heading6, zivu::Paragraph, zivu::Promote, zivu::Demote, zivu::MathBlock, zivu::CodeFences, zivu::Quote, zivu::OrderedList, zivu::BulletList, zivu::TaskList, zivu::ParagraphBefore, zivu::ParagraphAfter, zivu::LinkReference, zivu::Footnote, zivu::Rule, zivu::Toc, zivu::FrontMatter, zivu::DeleteBlock, zivu::Strong, zivu::Emphasis, zivu::Underline, zivu::InlineCode, zivu::Strike, zivu::Hyperlink, zivu::InsertImage, zivu::ClearFormat>(std::move(page));
    orv_gui::Div body = orv_gui::div().id("menus-body").track_focus(focus).with_style([](orv_gui::StyleRefinement& s) {
      s.flex_grow = 1.0f;
    });
    // As the desk does: its content is a layered root, so the menu bar's open menus draw, and take
    // presses, above the page.
    return orv_gui::AnyElement(orv_gui::layered_root(orv_gui::AnyElement(std::move(page).child(orv_gui::AnyElement(
        orv_ui::shell::Shell("Notes", focus, true).child(orv_gui::AnyElement(std::move(body))))))));
  }
};

class MenuWindow : public ::testing::Test {
 protected:
  // The window draws offscreen whatever display the machine has.
  orv_gui::TestAppContext cx{(::setenv("QT_QPA_PLATFORM", "offscreen", 0), orv_gui::TestAppContext::Options{})};
  orv_gui::Window* window = nullptr;
  std::unique_ptr<orv_gui::SyntheticInput> input;
  std::vector<std::string> ran;
  features::Look look;

  // The application's globals in the language, then the window over the page.
  void open(std::string_view locale) {
    orv::reset_logger_for_tests();
    orv_gui::install_element_frames();
    orv_tavu_component::theme::Theme::init(cx.app());
    orv_tavu_component::theme::Theme::global_mut(cx.app()).ui_font = "DejaVu Sans";
    orv_tavu_component::actions::register_actions();
    orv_tavu_component::keys::bind_focus_keys(cx.app());
    orv_tavu_component::keys::bind_input_keys(cx.app());
    orv_tavu_component::keys::bind_editor_keys(cx.app());
    orv_ui::i18n::install_catalogue(locale, cx.app());
    register_zivu_actions();
    orv_ui::commands::bind_office_keys(cx.app());
    menus::bind_zivu_keys(cx.app());
    cx.app().set_global(orv_ui::settings::panels::Panels{});
    orv_gui::WindowOptions o;
    // Tall enough for the Paragraph menu's 31 rows below the bar.
    o.size = {1100, 1000};
    auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window& w, orv_gui::App& c) -> std::optional<orv_gui::AnyView> {
      auto page = c.new_entity<MenuPage>([&](orv_gui::Context<MenuPage>&) { return MenuPage{orv_gui::FocusHandle(), &ran}; });
      auto root = orv_ui::shell::Root::create(orv_platform::AppId::OrvZivu, orv_gui::AnyView(page),
                                              orv_ui::commands::file_commands(), {}, true, w, c);
      menus::bar::install_menus(orv_platform::AppId::OrvZivu, menus::bar::build_menus(look, c), c);
      return orv_gui::AnyView(root);
    });
    ASSERT_TRUE(h.has_value());
    window = orv_gui::find_open_window(cx.app(), h->window_id());
    ASSERT_NE(window, nullptr);
    input = std::make_unique<orv_gui::SyntheticInput>(*window);
    // An inactive window holds its frames back; the virtual clock would never let them come.
    window->simulate_active(true);
    cx.advance_clock(std::chrono::milliseconds(300));
    draw();
    ASSERT_NE(frame().find("menus-body"), nullptr);
    focus_page();
  }
  void TearDown() override { orv::reset_logger_for_tests(); }

  const orv_gui::Frame& frame() { return window->last_frame(); }
  void draw() {
    for (int i = 0; i < 4; ++i) {
      window->refresh();
      window->draw();
      cx.drain_until_idle();
    }
  }
  void focus_page() {
    ASSERT_TRUE(input->focus("menus-body"));
    draw();
  }
  void tap(std::string_view k) {
    ASSERT_TRUE(input->key(k)) << k;
    draw();
  }
  void wait(orv_gui::Duration d) {
    cx.advance_clock(d);
    draw();
  }
  static orv_gui::Point centre(const orv_gui::ElementRecord& r) { return menus::bar_frame::centre(r); }
  const orv_gui::ElementRecord* title(std::size_t i) { return menus::bar_frame::title(frame(), i); }
  void click_title(std::size_t i) {
    const orv_gui::ElementRecord* t = title(i);
    ASSERT_NE(t, nullptr) << "no title " << i;
    const orv_gui::Point p = centre(*t);
    ASSERT_TRUE(input->mouse_down(p));
    draw();
    ASSERT_TRUE(input->mouse_up(p));
    draw();
  }
  const orv_gui::ElementRecord* panel(int k) { return menus::bar_frame::panel(frame(), k); }
  const orv_gui::ElementRecord* row(int k, std::size_t r) { return menus::bar_frame::row(frame(), k, r); }
  std::string row_text(int k, std::size_t r) {
    const orv_gui::ElementRecord* rec = row(k, r);
    return rec && rec->text ? *rec->text : std::string();
  }
  bool row_marked(int k, std::size_t r) {
    const orv_gui::ElementRecord* rec = row(k, r);
    return rec != nullptr && rec->background.has_value();
  }
  // Whether the row lies inside its panel: a dropped-down menu grows as far as the window has room
  // and its other rows scroll, out of the pointer's reach until they are scrolled in.
  bool row_inside_panel(int k, std::size_t r) { return menus::bar_frame::row_inside_panel(frame(), k, r); }
  // Turns the wheel over the panel until the row is inside it.
  void scroll_to_row(int k, std::size_t r) {
    ASSERT_TRUE(menus::bar_frame::scroll_into_view(*window, *input, [this] { draw(); }, k, r)) << "row " << r << " of level " << k;
  }
  void move_to_row(int k, std::size_t r) {
    const orv_gui::ElementRecord* rec = row(k, r);
    ASSERT_NE(rec, nullptr) << "no row " << r << " in level " << k;
    ASSERT_TRUE(input->mouse_move(centre(*rec)));
    draw();
  }
  void press_row(int k, std::size_t r) {
    const orv_gui::ElementRecord* rec = row(k, r);
    ASSERT_NE(rec, nullptr) << "no row " << r << " in level " << k;
    const orv_gui::Point p = centre(*rec);
    ASSERT_TRUE(input->mouse_move(p));
    ASSERT_TRUE(input->mouse_down(p));
    draw();
    ASSERT_TRUE(input->mouse_up(p));
    draw();
  }
};

}  // namespace orv_zivu::test
