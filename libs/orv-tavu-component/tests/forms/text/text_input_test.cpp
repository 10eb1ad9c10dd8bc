// The text field in a test window on the virtual clock: the caret's blink, focus events, what
// readers are told, the caret's size, scrolling and growing, the transform hook, the highlighter's
// colours and the word rules.
#include "field_fixture.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace orv_tavu_component::forms::text {
namespace {

using field_test::Cx;
using field_test::Field;
using namespace std::chrono_literals;


// Each look at the caret falls on one side of a 530 ms edge on the virtual clock, so the timing is
// exact and no real waiting is involved. Painted quads are read only after settle(), while
// is_blinking() and caret_visible() ask the field directly.
TEST_F(Field, CaretBlinksEvery530msWhileFocused) {
  open([](TextInput& t, Cx& c) { t.set_text("abc", c); });
  EXPECT_FALSE(f().is_blinking()) << "no timer before the focus";
  focus();
  ASSERT_TRUE(f().is_blinking());
  EXPECT_TRUE(f().caret_visible());
  // 529 ms and then 1 ms add up to one period. The caret has to survive the first step and vanish
  // on the second, so a period shorter or longer by a millisecond fails.
  cx.advance_clock(529ms);
  EXPECT_TRUE(f().caret_visible());
  cx.advance_clock(1ms);
  EXPECT_FALSE(f().caret_visible());
  settle();
  EXPECT_TRUE(quads_in(focus_colour()).empty()) << "a hidden caret is not painted";
  // Two more periods show the caret and hide it again. It is hidden when the key arrives below, so
  // finding it visible afterwards can only come from the edit.
  cx.advance_clock(530ms);
  EXPECT_TRUE(f().caret_visible());
  cx.advance_clock(530ms);
  EXPECT_FALSE(f().caret_visible());
  // An edit shows the caret and restarts the phase.
  ASSERT_TRUE(input->key("left"));
  settle();
  EXPECT_TRUE(f().caret_visible());
  // 500 ms and 30 ms make one full period counted from the key press, after which the caret that
  // the key brought back goes out again.
  cx.advance_clock(500ms);
  EXPECT_TRUE(f().caret_visible()) << "still visible 500 ms after the move";
  cx.advance_clock(30ms);
  EXPECT_FALSE(f().caret_visible());
  // The blur stops the timer; the caret keeps its phase.
  ASSERT_TRUE(input->focus("other"));
  settle();
  EXPECT_FALSE(f().is_blinking());
  // 2000 ms holds three flips, at 530, 1060 and 1590 ms. Starting from hidden, a timer still
  // running would leave the caret visible, so the check below also proves that nothing ticks after
  // the blur.
  cx.advance_clock(2000ms);
  EXPECT_FALSE(f().caret_visible());
}

TEST_F(Field, ReducedMotionNeverBlinks) {
  // The theme is changed before the field opens and takes the focus, so the choice not to start a
  // timer is already settled when focus() returns.
  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  open();
  focus();
  EXPECT_FALSE(f().is_blinking());
  // The caret is looked at after every single period. A blinking caret would be hidden after the
  // first and third steps but visible after the second and fourth, so one look at the end would
  // miss it.
  for (int i = 0; i < 4; ++i) {
    cx.advance_clock(530ms);
    EXPECT_TRUE(f().caret_visible());
  }
  EXPECT_EQ(quads_in(focus_colour()).size(), 1u) << "the caret is drawn";
}

TEST_F(Field, FocusAndBlurAreEventsAndSetTextLeavesNoUndoStep) {
  open();
  focus();
  ASSERT_TRUE(input->focus("other"));
  settle();
  edit([](TextInput& t, Cx& c) { t.set_text("new", c); });
  // The whole list is compared, so a repeated event or one out of order fails too. The Change
  // comes last and on a blurred field: set_text reports itself without needing the focus, yet
  // records nothing to undo.
  EXPECT_EQ(events, (std::vector<TextInputEvent>{TextInputEvent::Focus, TextInputEvent::Blur, TextInputEvent::Change}));
  EXPECT_TRUE(f().undo_stack().empty());
  EXPECT_FALSE(f().focused());
}

// An empty focused field: its placeholder in the subtle colour, the caret at the left edge, and
// the character palette asked of the window.
TEST_F(Field, EmptyFieldShowsItsPlaceholderAndTheCaretAtTheStart) {
  // Without blinking the caret is painted in every frame while the field has the focus, so the
  // count of quads below does not depend on the clock.
  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  open([](TextInput& t, Cx&) { t.placeholder = "Search"; });
  focus();
  // The loop does not stop at the first match, so this ends up as the last text line of the scene
  // and stays null when none was painted.
  const orv_gui::TextLinePrim* shown = nullptr;
  for (const auto& item : window->last_frame().scene.items())
    if (const auto* line = std::get_if<orv_gui::TextLinePrim>(&item.prim)) shown = line;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), "Search");
  const auto& subtle = theme::Theme::global(cx.app()).colors.palette.fg_subtle;
  // The theme and the drawing library each have their own Hsla type, so the expected colour is
  // rebuilt component by component.
  EXPECT_EQ(shown->color, (orv_gui::Hsla{subtle.h, subtle.s, subtle.l, subtle.a}));
  auto carets = quads_in(focus_colour());
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_FLOAT_EQ(carets[0]->bounds.origin.x, 20);
  EXPECT_TRUE(f().last_layout()->placeholder_shown);
  ASSERT_TRUE(input->dispatch_action(actions::input::ShowCharacterPalette{}));
  ASSERT_NE(window->recorded_ops(), nullptr);
  // Comparing the full call list shows that the palette was asked for once and that no other
  // window operation was recorded.
  EXPECT_EQ(window->recorded_ops()->calls, std::vector<std::string>{"character_palette"});
}

// Each edit shapes the new text; what no frame uses any more leaves the field's caches.
TEST_F(Field, TypingDoesNotPileUpShapedLines) {
  open();
  focus();
  // settle() inside the loop lets each of the 40 texts, from "x" up to forty of them, be laid out
  // in turn. Settling only once at the end would shape far fewer lines and prove little about the
  // cache. The bound of 8 leaves room for lines still in use but not for one per edit.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(input->key("x"));
    settle();
  }
  EXPECT_EQ(f().text(), std::string(40, 'x'));
  EXPECT_LT(field_text_layouts(cx.app())->cached_lines(), 8u);
}

// Tab belongs to the focus scope around the field: it moves focus on and never types a tab.
TEST_F(Field, TabMovesFocusOnAndLeavesTheText) {
  keys::bind_focus_keys(cx.app());
  // The scope and the key bindings are in place before open(), so the first tab press already
  // finds both.
  scope = orv_gui::FocusHandle();
  open([](TextInput& t, Cx& c) { t.set_text("abc", c); });
  focus();
  ASSERT_TRUE(input->key("tab"));
  settle();
  EXPECT_EQ(f().text(), "abc");
  EXPECT_FALSE(f().focused());
  EXPECT_TRUE(window->input().is_focused(other));
  // Going back checks the other direction: shift-tab returns from the neighbouring handle to the
  // field, and the text is compared again because neither key may insert anything.
  ASSERT_TRUE(input->key("shift-tab"));
  settle();
  EXPECT_TRUE(f().focused());
  EXPECT_EQ(f().text(), "abc");
}

TEST_F(Field, ReadersGetNameAndValueButNoMaskedValue) {
  // Both modes run through the same body, so the only difference between them is the masked flag,
  // and the expectations that depend on it are written in terms of it.
  for (bool masked : {false, true}) {
    SCOPED_TRACE(masked);
    open([masked](TextInput& t, Cx& c) {
      t.placeholder = "Password";
      t.masked = masked;
      t.set_text("hunter2", c);
    });
    const orv_gui::DispatchTree& tree = window->input().tree();
    const orv_gui::A11yInfo* info = nullptr;
    // Every node of the dispatch tree is visited and the last one with accessibility data is kept;
    // the assertion below catches a tree without any.
    for (size_t i = 0; i < tree.size(); ++i)
      if (tree.node(static_cast<orv_gui::NodeId>(i)).a11y) info = &*tree.node(static_cast<orv_gui::NodeId>(i)).a11y;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->role, orv_gui::A11yRole::TextField);
    EXPECT_EQ(info->name, "Password") << "the placeholder names a field without a label";
    EXPECT_EQ(info->exposed_value(), masked ? std::nullopt : std::optional<std::string>("hunter2"));
    // One comparison covers both modes: the unmasked text must turn up in the dump, and the masked
    // one must be absent from all of it, not just from the value given to readers.
    EXPECT_EQ(window->dump_json().find("hunter2") == std::string::npos, masked);
    // The window is closed at the end of each round, so the second open() does not run beside the
    // first round's window.
    window->remove();
  }
}

TEST_F(Field, CaretIsAtLeastOneDevicePixelAndSnapped) {
  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  open([](TextInput& t, Cx& c) { t.set_text("ab", c); });
  window->set_rem_size(4);  // 0.09375 rem is then 0.375 px, below one device pixel
  window->simulate_scale(2);
  focus();
  settle();
  auto carets = quads_in(focus_colour());
  ASSERT_EQ(carets.size(), 1u);
  // At scale 2 a device pixel is 0.5 logical px. The computed 0.375 px would be three quarters of
  // a device pixel, so the width is raised to 0.5.
  EXPECT_FLOAT_EQ(carets[0]->bounds.size.width, 0.5f);
  // Multiplying by the scale turns the logical position into device pixels, where a snapped edge
  // is a whole number.
  float device_x = carets[0]->bounds.origin.x * 2;
  EXPECT_FLOAT_EQ(device_x, std::round(device_x));
  // A range hides the caret.
  ASSERT_TRUE(input->key("shift-left"));
  settle();
  EXPECT_TRUE(quads_in(focus_colour()).empty());
}

TEST_F(Field, SingleLineScrollsToTheCaretAndBackOnBlur) {
  // 80 px is too narrow for the pasted sentence, which is what forces the horizontal scroll.
  box_width = 80;
  open();
  focus();
  ASSERT_TRUE(input->paste(orv_gui::ClipboardItem{std::string("a rather long line of text"), {}, {}}));
  settle();
  EXPECT_GT(f().scroll_offset().x, 0) << "typing at the end keeps the caret in view";
  // caret_bounds() and the layout's bounds share one coordinate space with the scroll already
  // applied, so they can be compared directly. The optional is checked before it is read.
  auto caret = f().caret_bounds(f().head());
  ASSERT_TRUE(caret.has_value());
  const orv_gui::Bounds& box = f().last_layout()->bounds;
  EXPECT_LE(caret->origin.x, box.right());
  EXPECT_GE(caret->origin.x, box.left());
  ASSERT_TRUE(input->focus("other"));
  settle();
  EXPECT_EQ(f().scroll_offset().x, 0) << "an unfocused field is drawn from the start";
}

TEST_F(Field, MultiLineGrowsBetweenItsRowLimitsThenScrolls) {
  box_width = 120;
  open([](TextInput& t, Cx&) {
    // The pair is the least and the greatest number of rows. A row is 20 px high here, so the
    // height may run from 60 to 120 px.
    t.multi_line = std::pair<std::uint64_t, std::uint64_t>{3, 6};
    t.placeholder = "Notes";
  });
  // The layout is fetched anew on each call, because every edit below leads to a new one.
  auto height = [&] { return f().last_layout()->bounds.size.height; };
  EXPECT_FLOAT_EQ(height(), 60) << "three rows when empty";
  focus();
  edit([](TextInput& t, Cx& c) { t.set_text("one\ntwo\nthree\nfour", c); });
  EXPECT_FLOAT_EQ(height(), 80);
  EXPECT_EQ(f().scroll_offset().y, 0);
  // Eight rows need 160 px but the box stops at six, 120 px. set_text leaves the caret in the
  // eighth row, so the content moves up by the remaining 40 px.
  edit([](TextInput& t, Cx& c) { t.set_text("1\n2\n3\n4\n5\n6\n7\n8", c); });
  EXPECT_FLOAT_EQ(height(), 120) << "at most six rows";
  EXPECT_FLOAT_EQ(f().scroll_offset().y, 40) << "scrolled so that the caret's row is the last shown";
}

// A field of thousands of lines paints the rows its box shows, wherever it is scrolled, and
// keeps every row in its layout.
TEST_F(Field, ALongTextPaintsTheRowsItsBoxShows) {
  box_width = 300;
  std::string text;
  // Each line ends with a line break, the last one included, so 3000 lines give 3001 rows, the
  // final one empty.
  for (int i = 0; i < 3000; ++i) text += fmt::format("Line {} here\n", i);
  open([&](TextInput& t, Cx& c) {
    t.multi_line = std::pair<std::uint64_t, std::uint64_t>{1, 10};
    t.set_text(text, c);
  });
  focus();
  // The three offsets are the start, the middle and the very end of the text. Placing the caret
  // there is what scrolls the box, so painting is checked at both ends as well as in between.
  for (std::uint64_t at : {std::uint64_t{0}, text.find("Line 1500 "), text.size()}) {
    SCOPED_TRACE(at);
    edit([&](TextInput& t, Cx& c) { t.select_range({at, at}, c); });
    const orv_gui::Bounds box = f().last_layout()->bounds;
    size_t shown = 0;
    for (const auto& item : window->last_frame().scene.items())
      if (const auto* line = std::get_if<orv_gui::TextLinePrim>(&item.prim); line && line->color.a > 0) {
        ++shown;
        // Up to two rows beyond either edge are tolerated, which leaves room for partly visible
        // rows but still fails if the whole text is painted.
        EXPECT_GT(line->origin.y + line->line_height, box.top() - 2 * line->line_height) << line->text();
        EXPECT_LT(line->origin.y, box.bottom() + 2 * line->line_height) << line->text();
      }
    EXPECT_GE(shown, 10u) << "the rows in the box are painted";
    size_t rows = 0;
    // line_count() counts the visual rows of one logical line. The box is wide enough that nothing
    // wraps, so the sum equals the number of logical lines.
    for (const InputRow& r : *f().last_layout()->rows) rows += r.line->line_count();
    EXPECT_EQ(rows, 3001u);
  }
}

TEST_F(Field, HomeGoesToTheLogicalLineOfAWrappedLine) {
  box_width = 60;
  open([](TextInput& t, Cx& c) {
    t.multi_line = std::pair<std::uint64_t, std::uint64_t>{1, 10};
    t.set_text("ab\nwrapped words go on and on", c);
  });
  focus();
  // One entry of rows stands for one logical line, whatever its number of visual rows. The wrap is
  // asserted first because on an unwrapped line Home would reach the same offset and the test
  // would prove nothing.
  ASSERT_GT(f().last_layout()->rows->at(1).line->line_count(), 2u) << "the second line wraps over three rows";
  ASSERT_TRUE(input->key("home"));
  settle();
  // "ab" and the line break take bytes 0 to 2, so the second logical line starts at 3. The caret
  // was at the end of the text, several visual rows lower, and Home passes over the starts of all
  // of those.
  EXPECT_EQ(f().selected_range(), (ByteRange{3, 3}));
}

TEST_F(Field, TransformComputesTheResultFromTheCompositionStart) {
  open([](TextInput& t, Cx& c) {
    // The hook receives the old text, the replaced range from s up to but not including e, and the
    // inserted text. It returns the complete new text and the caret offset in it. It is set before
    // set_text so that the first text goes through it too.
    t.transform = [](std::string_view base, std::uint64_t s, std::uint64_t e, std::string_view ins) {
      std::string up(ins);
      // toupper is undefined for negative values other than EOF, hence the detour through unsigned
      // char for bytes above 127.
      for (char& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      std::string out = std::string(base.substr(0, s)) + up + std::string(base.substr(e));
      return Transformed{out, s + up.size()};
    };
    t.set_text("ab", c);
  });
  focus();
  EXPECT_EQ(f().text(), "AB") << "set_text passes through the transform";
  orv_gui::ImeEvent mark;
  mark.preedit = "xy";
  ime(mark);
  EXPECT_EQ(f().text(), "ABxy") << "marked text is not transformed";
  orv_gui::ImeEvent commit;
  // The hook is called as if "xy" had never been there: base "AB", s and e both 2, inserted "z".
  // That gives "ABZ" with the caret at 2 + 1 = 3.
  commit.commit = "z";
  ime(commit);
  EXPECT_EQ(f().text(), "ABZ") << "the commit's base is the text before the composition";
  EXPECT_EQ(f().selected_range(), (ByteRange{3, 3}));
}

TEST_F(Field, SetTextLeavesTheCaretAtTheNewEnd) {
  struct Case {
    const char* name;
    bool hook_puts_caret_first;
  };
  for (const Case c : {Case{"plain", false}, Case{"a hook that puts its caret first", true}}) {
    open([&](TextInput& t, Cx& tc) {
      if (c.hook_puts_caret_first)
        t.transform = [](std::string_view, std::uint64_t, std::uint64_t, std::string_view ins) {
          return Transformed{std::string(ins), 0};
        };
      t.set_text("hello world", tc);
    });
    focus();
    // A selection made backwards from the end, so the caret stands at its start.
    for (const char* k : {"end", "shift-left", "shift-left", "shift-left"}) {
      ASSERT_TRUE(input->key(k));
      settle();
    }
    ASSERT_TRUE(f().selection_reversed()) << c.name;
    // The selection covers bytes 8 to 11 of "hello world" with its head at 8. The new text is 8
    // bytes long, so the range must collapse to its end and the reversed flag must be cleared with
    // it.
    edit([](TextInput& t, Cx& tc) { t.set_text("new text", tc); });
    EXPECT_EQ(f().selected_range(), (ByteRange{8, 8})) << c.name;
    EXPECT_EQ(f().head(), 8u) << c.name;
    EXPECT_FALSE(f().selection_reversed()) << c.name;
  }
}

TEST_F(Field, MarkdownHighlightsColourTheDrawnText) {
  open([](TextInput& t, Cx& c) {
    // The builder consumes a field and returns it, so the existing one is moved through it and
    // assigned back. The text is set afterwards, on the field that has the highlighter.
    t = std::move(t).with_markdown_highlights();
    t.set_text("**bold** text", c);
  });
  size_t coloured = 0;
  for (const auto& item : window->last_frame().scene.items())
    if (const auto* line = std::get_if<orv_gui::TextLinePrim>(&item.prim)) coloured += line->spans.size();
  EXPECT_GT(coloured, 1u) << "the strong span and its markers are coloured over the base";
  // Writing the member does not redraw anything by itself; notify() is what asks for a new frame.
  edit([](TextInput& t, Cx& c) { t.masked = true; c.notify(); });
  for (const auto& item : window->last_frame().scene.items()) {
    if (const auto* line = std::get_if<orv_gui::TextLinePrim>(&item.prim)) {
      EXPECT_TRUE(line->spans.empty()) << "bullets take no colouring";
    }
  }
}

// The prims of the last frame: the field's text line, and the lines it paints only decorations with.
struct Painted {
  // Both members point into the window's last frame and do not own anything, so a Painted must be
  // taken again after each edit.
  const orv_gui::TextLinePrim* text = nullptr;
  std::vector<const orv_gui::TextLinePrim*> decorations;
};
Painted painted_lines(const orv_gui::Window& w) {
  Painted out;
  for (const auto& item : w.last_frame().scene.items())
    if (const auto* line = std::get_if<orv_gui::TextLinePrim>(&item.prim)) {
      // Alpha decides the kind: a decoration line is shaped like text but drawn transparent, so
      // only its strike or underline shows. With several visible lines the last one wins, which
      // suits the single-line fields used here.
      if (line->color.a > 0) out.text = line;
      else out.decorations.push_back(line);
    }
  return out;
}

// The face that shaped the glyph of byte `at`.
std::optional<uint32_t> face_at(const orv_gui::ShapedLine& line, uint32_t at) {
  // Glyphs are looked up by the byte offset they carry, and the first match decides. A byte
  // without a glyph of its own gives nullopt, so callers check the result before reading it.
  for (const auto& run : line.runs)
    for (const auto& g : run.glyphs)
      if (g.byte == at) return run.face;
  return std::nullopt;
}

TEST_F(Field, MarkdownHighlightsDrawWeightsSlantsAndStrikes) {
  const std::string text = "**bold** *it* ~~gone~~ plain";
  open([&](TextInput& t, Cx& c) {
    t = std::move(t).with_markdown_highlights();
    t.set_text(text, c);
  });
  Painted p = painted_lines(*window);
  ASSERT_NE(p.text, nullptr);
  const orv_gui::ShapedLine& line = *p.text->line;
  // The markers stay in the text and count as bytes: "**" puts the b of bold at 2, and the i of it
  // comes at 10, after "**bold** *". Face numbers are not fixed, so they are only compared with
  // one another.
  auto bold = face_at(line, 2), it = face_at(line, 10), plain = face_at(line, static_cast<uint32_t>(text.find("plain")));
  ASSERT_TRUE(bold && it && plain);
  EXPECT_NE(*bold, *plain) << "strong text is shaped in the bold face";
  EXPECT_NE(*it, *plain) << "emphasis in the slanted face";
  EXPECT_NE(*bold, *it);
  ASSERT_EQ(p.decorations.size(), 1u);
  const orv_gui::TextLinePrim& strike = *p.decorations[0];
  EXPECT_EQ(strike.text(), "gone") << "the strike runs over the struck text, not its tildes";
  ASSERT_TRUE(strike.strikethrough.has_value());
  EXPECT_FALSE(strike.underline.has_value());
  const auto& muted = theme::Theme::global(cx.app()).colors.palette.fg_muted;
  EXPECT_EQ(strike.strikethrough->color, (orv_gui::Hsla{muted.h, muted.s, muted.l, muted.a})) << "in the struck text's colour";
}

// The spans are kept for the text, but a change of the theme's colours colours them anew.
TEST_F(Field, MarkdownHighlightsFollowTheThemesColours) {
  open([](TextInput& t, Cx& c) {
    t = std::move(t).with_markdown_highlights();
    t.set_text("[a](b)", c);
  });
  // The colours are copied out because the frame they are read from is replaced by the next one,
  // and the list from before the change has to outlive it.
  auto colours = [&] {
    std::vector<orv_gui::Hsla> out;
    Painted p = painted_lines(*window);
    if (p.text)
      for (const auto& s : p.text->spans) out.push_back(s.color);
    return out;
  };
  const theme::Hsla link{0.9f, 0.8f, 0.4f, 1};
  const orv_gui::Hsla drawn{link.h, link.s, link.l, link.a};
  const std::vector<orv_gui::Hsla> before = colours();
  ASSERT_FALSE(before.empty());
  // The new colour must not occur beforehand, otherwise finding it later would prove nothing.
  EXPECT_EQ(std::count(before.begin(), before.end(), drawn), 0);
  theme::Theme::global_mut(cx.app()).colors.palette.link = link;
  // The text is left alone and only a redraw is requested, so spans kept for this text would still
  // be valid by content; only the theme's colours differ.
  edit([](TextInput&, Cx& c) { c.notify(); });
  const std::vector<orv_gui::Hsla> after = colours();
  EXPECT_EQ(std::count(after.begin(), after.end(), drawn), 1) << "the link's text takes the new colour";
}

// Later spans win where they overlap, and a span that splits a character takes all of it.
TEST_F(Field, HighlightSpansLayerWithoutSplittingCharacters) {
  const orv_gui::Hsla red{0, 1, 0.5f, 1}, blue{0.66f, 1, 0.5f, 1};
  open([&](TextInput& t, Cx& c) {
    t.highlighter = [=](std::string_view, orv_gui::App&) {
      // The offsets count bytes of "abcdefé gh", 11 in all, since é takes bytes 6 and 7. The first
      // two spans overlap in 2 to 4, and the third covers just the g.
      std::vector<HighlightSpan> out(3);
      out[0] = {0, 4, {}};
      out[0].style.color = red;
      out[0].style.font_weight = 700;
      out[1] = {2, 6, {}};
      out[1].style.color = blue;
      out[1].style.underline = orv_gui::Underline{};
      out[2] = {9, 10, {}};
      out[2].style.strikethrough = orv_gui::Strikethrough{};
      return out;
    };
    t.set_text("abcdefé gh", c);
  });
  Painted p = painted_lines(*window);
  ASSERT_NE(p.text, nullptr);
  std::vector<std::tuple<uint32_t, uint32_t, orv_gui::Hsla>> spans;
  for (const auto& s : p.text->spans) spans.emplace_back(s.start, s.end, s.color);
  const orv_gui::Hsla ink = p.text->color;
  // The text is cut at each span border, even where the colour stays the same: 0, 2, 4, 6, 9, 10
  // and 11. In 2 to 4 the later blue replaces red, and stretches without a colour of their own
  // take the line's ink.
  EXPECT_EQ(spans, (std::vector<std::tuple<uint32_t, uint32_t, orv_gui::Hsla>>{
                       {0, 2, red}, {2, 4, blue}, {4, 6, blue}, {6, 9, ink}, {9, 10, ink}, {10, 11, ink}}));
  // Byte 3 lies in both spans and byte 4 in the second alone. The second sets no weight, so the
  // 700 of the first still holds under it: layering goes property by property.
  EXPECT_NE(face_at(*p.text->line, 3), face_at(*p.text->line, 4)) << "the weight ends with the first span";
  // The underline from 2 to 6 is drawn in two pieces, "cd" and "ef", because the cut at 4 divides
  // it; the strike under g is the third.
  ASSERT_EQ(p.decorations.size(), 3u);
  EXPECT_EQ(p.decorations[0]->text(), "cd");
  EXPECT_EQ(p.decorations[1]->text(), "ef");
  EXPECT_EQ(p.decorations[2]->text(), "g");
  EXPECT_TRUE(p.decorations[2]->strikethrough.has_value());
  for (const auto* d : {p.decorations[0], p.decorations[1]}) {
    ASSERT_TRUE(d->underline.has_value());
    EXPECT_EQ(d->underline->color, blue) << "an underline without a colour takes the text's";
  }
  // The text stays the same here while the highlighter is swapped, so the spans of the old one
  // must not be reused.
  edit([](TextInput& t, Cx& c) {
    t.highlighter = [](std::string_view, orv_gui::App&) {
      std::vector<HighlightSpan> out(1);
      // 7 to 8 is only the second byte of é, so the span is widened to 6 to 8.
      out[0] = {7, 8, {}};
      out[0].style.strikethrough = orv_gui::Strikethrough{};
      return out;
    };
    c.notify();
  });
  p = painted_lines(*window);
  ASSERT_EQ(p.decorations.size(), 1u);
  EXPECT_EQ(p.decorations[0]->text(), "é") << "a span inside the two bytes of é strikes the whole letter";
}

TEST(FieldRules, SanitizeFiltersThenCuts) {
  orv_gui::TestAppContext cx;
  orv_gui::install_element_frames();
  orv_gui::WindowOptions o;
  // The window shows no view. It exists because the field's constructor needs one, and the field
  // is never laid out, which the checks at the end rely on.
  auto h = orv_gui::open_window(cx.app(), o, [](orv_gui::Window&, orv_gui::App&) -> std::optional<orv_gui::AnyView> { return std::nullopt; });
  ASSERT_TRUE(h.has_value());
  orv_gui::Window* w = orv_gui::find_open_window(cx.app(), h->window_id());
  auto field = cx.app().new_entity<TextInput>([&](Cx& c) {
    TextInput t(*w, c);
    t.max_length = 4;
    t.char_filter = [](char32_t ch) { return ch != U'-'; };
    return t;
  });
  const TextInput& t = field.read(cx.app());
  // Filtering comes first: "a-b-c-d-e" becomes "abcde" and is then cut to 4. Cutting first would
  // keep "a-b-" and leave only "ab". The second argument is the length already taken: 3 leaves
  // room for one character, and 9, beyond the limit, leaves none.
  EXPECT_EQ(t.sanitize_inserted_text("a-b-c-d-e", 0), "abcd");
  EXPECT_EQ(t.sanitize_inserted_text("a-b-c", 3), "a");
  EXPECT_EQ(t.sanitize_inserted_text("abc", 9), "");
  // Never painted: no index for a point, no bounds.
  auto handler = field.update(cx.app(), [&](TextInput& f, Cx& c) { return f.input_handler(c, c.weak_entity()); });
  EXPECT_FALSE(handler->character_index_for_point({5, 5}).has_value());
  EXPECT_FALSE(handler->bounds_for_range({0, 0}).has_value());
  EXPECT_EQ(t.index_for_position({5, 5}), 0u);
}

TEST(FieldRules, WordBoundaries) {
  struct Case {
    std::string_view text;
    std::uint64_t head, previous, next;
  };
  // A caret already on a word's border moves on to the next word: from 4 in "foo bar" back to 0,
  // from 3 forward to 7. With no word left the result is the end of the text, as for "  foo  " at
  // 7. In "a. b" the full stop is a stop of its own, at 1.
  for (const Case& c : std::vector<Case>{{"foo bar", 7, 4, 7}, {"foo bar", 4, 0, 7}, {"foo bar", 0, 0, 3}, {"foo bar", 3, 0, 7},
                                         {"  foo  ", 7, 2, 7}, {"  foo  ", 0, 0, 5}, {"", 0, 0, 0}, {"a. b", 2, 1, 4}, {"a.b", 3, 0, 3}}) {
    SCOPED_TRACE(::testing::Message() << "\"" << c.text << "\" at " << c.head);
    EXPECT_EQ(TextInput::previous_word_start(c.text, c.head), c.previous);
    EXPECT_EQ(TextInput::next_word_end(c.text, c.head), c.next);
  }
  // "a.b" is one word: letters on both sides of a full stop join.
  EXPECT_EQ(TextInput::word_at("ab  cd", 3), (ByteRange{2, 4})) << "white space is a segment too";
  EXPECT_EQ(TextInput::word_at("ab", 2), (ByteRange{2, 2})) << "the end gives an empty range";
  // The line break at byte 2 belongs to neither result: the second line starts after it, at 3, and
  // the first ends before it, at 2.
  EXPECT_EQ(TextInput::line_start_before("ab\ncd", 5), 3u);
  EXPECT_EQ(TextInput::line_end_after("ab\ncd", 1), 2u);
}

}  // namespace
}  // namespace orv_tavu_component::forms::text
