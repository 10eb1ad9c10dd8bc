// A card dialog holding framed fields: they take the card's inner width, 20 px apart, under the
// title block and above the footer row; a card with nothing in its body has no body between them.
#include "../fields/fields_window.hpp"

#include <orv_tavu_component/forms/input.hpp>
#include <orv_tavu_component/overlays/dialog.hpp>

#include <chrono>

namespace orv_tavu_component::overlays::dialog {
namespace {

using orv_gui::AnyElement;

// Draws card dialogs in a test window and checks their layout arithmetic from the bounds recorded
// for the card, its title, fields and footer. Both tests show a tree, advance the clock by 300 ms
// and only then read the bounds. One fills the body with two framed inputs, the other leaves it
// empty.
struct CardFieldsTest : forms::field_test::FieldsWindow {};

TEST_F(CardFieldsTest, FieldsInTheBodyTakeTheCardsInnerWidthOneUnderTheOther) {
  // The fixture brings one field, so the second needs its own entity; its id scopes the name
  // "input", which keeps the two records apart.
  orv_gui::Entity<forms::text::TextInput> second =
      cx.app().new_entity<forms::text::TextInput>([&](orv_gui::Context<forms::text::TextInput>& c) { return forms::text::TextInput(*window, c); });
  show([&] {
    return AnyElement(Dialog("dlg", "Rename", std::make_shared<Callback>([](orv_gui::Window&, orv_gui::App&) {}))
                          .child(forms::input::Input(field))
                          .child(forms::input::Input(second))
                          .focus_first(field.read(cx.app()).focus_handle())
                          .button([](const SharedCallback&) { return buttons::Button("dlg-ok", "OK"); }));
  });
  advance(std::chrono::milliseconds(300));
  const orv_gui::Bounds card = record("dlg").bounds;
  const orv_gui::Bounds a = record(scoped("input")).bounds;
  const orv_gui::Bounds b = record(orv_gui::ElementId::scoped(second.entity_id(), "input").debug()).bounds;
  // With a 440 px card this is 440 - 48 - 2 = 390 px.
  EXPECT_FLOAT_EQ(a.size.width, 440 - 2 * 24 - 2) << "the card less its padding and border";
  EXPECT_FLOAT_EQ(a.left(), card.left() + 1 + 24);
  EXPECT_FLOAT_EQ(b.size.width, a.size.width);
  EXPECT_FLOAT_EQ(b.top() - a.bottom(), 20);
  EXPECT_GT(a.top(), record("dlg/title").bounds.bottom());
  EXPECT_LT(b.bottom(), record("dlg/footer").bounds.top());
}

TEST_F(CardFieldsTest, AnEmptyBodyLeavesOneGapBetweenTheTitleAndTheFooter) {
  show([&] {
    return AnyElement(Dialog("dlg", "Saved", std::make_shared<Callback>([](orv_gui::Window&, orv_gui::App&) {}))
                          .button([](const SharedCallback&) { return buttons::Button("dlg-ok", "OK"); }));
  });
  advance(std::chrono::milliseconds(300));
  // One 20 px gap separates the two rows; an empty container between them would make it 40.
  EXPECT_FLOAT_EQ(record("dlg/footer").bounds.top() - record("dlg/title").bounds.bottom(), 20)
      << "a body container would add a second gap";
  // The bottom padding of 24 and the 1 px border leave 25 px under the footer.
  EXPECT_FLOAT_EQ(record("dlg").bounds.bottom() - record("dlg/footer").bounds.bottom(), 24 + 1);
}

}  // namespace
}  // namespace orv_tavu_component::overlays::dialog
