// Filling the settings window's text fields from code: the value passes the field's filter, its
// length limit and its edit hook, ends any composition, leaves the caret at the end and is
// announced like a typed change, also when nothing changed; the hint changes nothing else.
#include "settings_window.hpp"

#include <orv_ui/settings_window/text_fields.hpp>

#include <cctype>

namespace orv_ui::test {
namespace {

using settings_window::TextInput;
using settings_window::TextInputEvent;
using settings_window::set_text_input_hint;
using settings_window::set_text_input_value;

// Opens the settings window for OrvDoc and records what its author field announces while the tests
// fill that field from code. A test first puts the field in a known state, then sets a value or a
// hint, and reads back text, selection and recorded events. Both helpers that change the field
// drain the app before returning, so the events have arrived when they are counted.
class TextFields : public SettingsWindowTest {
 protected:
  std::vector<TextInputEvent> events;
  orv_gui::Subscription heard;
  orv_gui::Entity<TextInput> field() { return state().author_field; }
  // The window has to be open before the subscription, because field() finds the author field
  // through the window's state.
  void SetUp() override {
    SettingsWindowTest::SetUp();
    open(AppId::OrvDoc);
    heard = cx.app().subscribe<TextInputEvent>(
        field(), [this](orv_gui::Entity<TextInput>, const TextInputEvent& e, orv_gui::App&) { events.push_back(e); });
  }
  template <typename F>
  void configure(F&& f) {
    field().update(cx.app(), [&](TextInput& t, orv_gui::Context<TextInput>& c) { f(t, c); });
    cx.drain_until_idle();
  }
  void set_value(std::string value) {
    set_text_input_value(field(), std::move(value), cx.app());
    cx.drain_until_idle();
  }
  const TextInput& read() { return field().read(cx.app()); }
  std::size_t changes() const { return static_cast<std::size_t>(std::count(events.begin(), events.end(), TextInputEvent::Change)); }
};

// The range check stands before isalpha, which is defined only for unsigned char values and EOF.
// Everything above 127 passes, so "a1b2 c3" loses just its digits and becomes "ab c".
bool letters_and_spaces(char32_t c) { return c == U' ' || (c < 128 && std::isalpha(static_cast<int>(c))) || c > 127; }

orv_tavu_component::forms::text::Transform shouting() {
  return [](std::string_view, std::uint64_t, std::uint64_t, std::string_view kept) {
    std::string up(kept);
    for (char& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return orv_tavu_component::forms::text::Transformed{up, up.size()};
  };
}

TEST_F(TextFields, AValuePassesTheFieldsFilterLengthAndHook) {
  struct Case {
    std::string name;
    std::optional<std::uint64_t> max_length;
    bool filtered = false;
    bool hooked = false;
    std::string value, shown;
  };
  // The two é letters that make four bytes show that the limit counts characters: three of them
  // are kept, which is 6 bytes. Filtering comes before cutting: "1a2b3c" becomes "abc" and then
  // "ab", while cutting first would leave "a".
  const Case cases[] = {
      {"plain", std::nullopt, false, false, "Ada Lovelace", "Ada Lovelace"},
      {"cut to the maximum", 5, false, false, "abcdefgh", "abcde"},
      {"cut by whole characters", 3, false, false, "éééééé", "ééé"},
      {"filtered", std::nullopt, true, false, "a1b2 c3", "ab c"},
      {"filtered, then cut", 2, true, false, "1a2b3c", "ab"},
      {"through the edit hook", std::nullopt, false, true, "grace", "GRACE"},
  };
  for (const Case& c : cases) {
    // All cases share one field, so each sets all three rules again, with null or nullopt where it
    // wants none.
    configure([&](TextInput& t, orv_gui::Context<TextInput>& tc) {
      t.max_length = c.max_length;
      t.char_filter = c.filtered ? orv_tavu_component::forms::text::CharFilter(letters_and_spaces) : nullptr;
      t.transform = c.hooked ? shouting() : nullptr;
      // Whatever the field held before, and wherever its selection was.
      t.set_text("an old and much longer text", tc);
      t.select_all(tc);
    });
    set_value(c.value);
    EXPECT_EQ(read().text(), c.shown) << c.name;
    // An empty range at the byte length is a caret at the end, for "ééé" at 6.
    EXPECT_EQ(read().selected_range(), (orv_tavu_component::forms::text::ByteRange{c.shown.size(), c.shown.size()})) << c.name;
  }
}

TEST_F(TextFields, ASetValueEndsACompositionAndIsAnnouncedEvenWhenUnchanged) {
  configure([](TextInput& t, orv_gui::Context<TextInput>& tc) { t.compose({0, 0}, "ni", std::nullopt, tc); });
  // Without an open composition the checks below that it has ended would pass for nothing.
  ASSERT_TRUE(read().marked_range().has_value());
  events.clear();
  set_value("Ada");
  EXPECT_EQ(read().text(), "Ada");
  EXPECT_FALSE(read().marked_range().has_value());
  EXPECT_FALSE(read().composition_snapshot().has_value());
  EXPECT_EQ(changes(), 1u);
  // Taken after the first value, so the comparison below speaks only of setting the same text
  // again.
  const auto undo_depth = read().undo_stack().size();
  set_value("Ada");
  EXPECT_EQ(changes(), 2u) << "the same text is announced again";
  EXPECT_EQ(read().undo_stack().size(), undo_depth) << "no undo step is recorded";
}

TEST_F(TextFields, AHintChangesNothingButTheHint) {
  set_value("Grace");
  // A selection away from the end would show it if the hint moved the caret as a set value does.
  configure([](TextInput& t, orv_gui::Context<TextInput>& tc) { t.select_range({1, 3}, tc); });
  events.clear();
  set_text_input_hint(field(), "Ada Lovelace", cx.app());
  cx.drain_until_idle();
  EXPECT_EQ(read().placeholder, "Ada Lovelace");
  EXPECT_EQ(read().text(), "Grace");
  EXPECT_EQ(read().selected_range(), (orv_tavu_component::forms::text::ByteRange{1, 3}));
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace orv_ui::test
