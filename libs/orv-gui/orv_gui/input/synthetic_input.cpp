/*
 * Plays scripted input into a Window by building events and handing them to its dispatch
 * functions. Pointer calls first let settle draw an owed frame, then turn a PointerAt into a
 * window point through point_of, and click and drag are built from the single moves, presses and
 * releases. Input-method steps and a paste without an action instead edit the focused InputHandler
 * inside App::update and then refresh the window. The settle must come before the lookup, since
 * point_of and the hitbox search read the last frame as it stands.
 */
#include <orv_gui/input/synthetic_input.hpp>

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/window/window.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace orv_gui {

KeyEvent typed_key_event(const Keystroke& k) {
  // The text is chosen first and set once: assigning over the empty text trips a false
  // overlap warning of g++ 12 at -O2.
  std::string text;
  const Modifiers& m = k.modifiers;
  // Shift is left out of this test because it still types: "shift-a" gives "A", while "ctrl-a"
  // gives no text. Named keys other than "space", such as "enter", match no branch below and stay
  // without text too.
  if (!(m.control || m.alt || m.platform)) {
    if (k.key == "space") text = ' ';
    else if (k.key.size() == 1 && k.key[0] >= 'a' && k.key[0] <= 'z')
      text = m.shift ? static_cast<char>(k.key[0] - 'a' + 'A') : k.key[0];
    else if (key_is_shiftless_char(k.key)) text = k.key;
  }
  return KeyEvent{k, std::move(text)};
}

namespace {

// Adds the offending text to the parser's error, so key_down and key_up report it in the same form
// as key.
orv::Result<Keystroke> parse_one(std::string_view text) {
  auto k = Keystroke::parse(text);
  if (!k) return orv::fail(orv::Error(k.error()).context(fmt::format("bad keystroke {}", text)));
  return std::move(*k);
}

// The key that types one character: letters by their key (with shift when upper case), a space
// as "space", line breaks and tabs as their keys, anything else named by itself.
KeyEvent key_for_char(std::string_view ch) {
  Modifiers none;
  if (ch == " ") return KeyEvent{Keystroke::pressed("space", none), " "};
  // Line breaks and tabs carry no text, so what they do is left to whoever handles the key.
  if (ch == "\n" || ch == "\r") return KeyEvent{Keystroke::pressed("enter", none), ""};
  if (ch == "\t") return KeyEvent{Keystroke::pressed("tab", none), ""};
  if (ch.size() == 1 && ch[0] >= 'A' && ch[0] <= 'Z') {
    Modifiers shift;
    shift.shift = true;
    // "Q" becomes key "q" with shift held and text "Q", the same event typed_key_event makes for
    // "shift-q".
    return KeyEvent{Keystroke::pressed(std::string(1, static_cast<char>(ch[0] - 'A' + 'a')), shift), std::string(ch)};
  }
  return KeyEvent{Keystroke::pressed(std::string(ch), none), std::string(ch)};
}

// A stray continuation byte counts as length 1, not 0, because type_text advances by this value
// and would otherwise loop forever.
size_t utf8_char_len(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

orv::Error no_text_input() { return orv::Error(orv::ErrorKind::NotFound, "no focused text input"); }

}  // namespace

// The window is kept as a plain pointer and must outlive this object. A null clipboard is replaced
// by a new one, so clipboard_ is never null after construction.
SyntheticInput::SyntheticInput(Window& window, std::shared_ptr<MemoryClipboard> clipboard)
    : window_(&window), clipboard_(clipboard ? std::move(clipboard) : std::make_shared<MemoryClipboard>()) {}

void SyntheticInput::settle() const {
  if (window_->is_dirty()) window_->draw();
}

// Null means that no text input has the focus. The pointer is fetched anew for each operation,
// after the owed frame is drawn, and is not kept between calls.
InputHandler* SyntheticInput::handler() const {
  settle();
  return window_->input().input_handler();
}

// A given point wins and needs no lookup. Otherwise an offset counts from the element's top-left
// corner: bounds starting at (10, 20) with offset (3, 4) give (13, 24). This function draws
// nothing itself, so callers settle first.
orv::Result<Point> SyntheticInput::point_of(const PointerAt& at) const {
  if (at.point) return *at.point;
  const ElementRecord* r = window_->last_frame().find(at.id);
  if (!r) return orv::fail(orv::ErrorKind::NotFound, "no element with id {}", at.id);
  if (at.offset) return Point{r->bounds.origin.x + at.offset->x, r->bounds.origin.y + at.offset->y};
  return r->bounds.center();
}

// --- keys ---

orv::Result<void> SyntheticInput::key(std::string_view keystrokes) {
  auto seq = parse_keystrokes(keystrokes);
  if (!seq) return orv::fail(orv::Error(seq.error()).context(fmt::format("bad keystroke {}", keystrokes)));
  for (const Keystroke& k : *seq) {
    settle();
    KeyEvent e = typed_key_event(k);
    window_->dispatch_key_down(e);
    // The press may have made the window dirty, so the frame is brought up to date before the
    // release is dispatched.
    settle();
    window_->dispatch_key_up(e);
  }
  return {};
}

orv::Result<void> SyntheticInput::key_down(std::string_view keystroke) {
  // Parsing comes before settle, so a bad text returns without drawing or dispatching.
  auto k = ORV_TRY(parse_one(keystroke));
  settle();
  window_->dispatch_key_down(typed_key_event(k));
  return {};
}

orv::Result<void> SyntheticInput::key_up(std::string_view keystroke) {
  auto k = ORV_TRY(parse_one(keystroke));
  settle();
  window_->dispatch_key_up(typed_key_event(k));
  return {};
}

void SyntheticInput::type_text(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // A character cut off at the end of the text is limited to the bytes left: a first byte
    // announcing 3 with 2 remaining gives n = 2.
    size_t n = std::min(utf8_char_len(static_cast<unsigned char>(text[i])), text.size() - i);
    KeyEvent e = key_for_char(text.substr(i, n));
    settle();
    window_->dispatch_key_down(e);
    settle();
    window_->dispatch_key_up(e);
    i += n;
  }
}

// --- the input method ---

orv::Result<void> SyntheticInput::ime_mark(std::string_view text, std::optional<Utf16Range> selected) {
  InputHandler* h = handler();
  if (!h) return orv::fail(no_text_input());
  // The adapter changes the handler directly and no event is dispatched, so the refresh afterwards
  // asks for the changed text to be shown.
  window_->app().update([&](App&) { ImeAdapter::mark(*h, text, selected); });
  window_->refresh();
  return {};
}

orv::Result<void> SyntheticInput::ime_commit(std::string_view text) {
  InputHandler* h = handler();
  if (!h) return orv::fail(no_text_input());
  window_->app().update([&](App&) { ImeAdapter::commit(*h, text); });
  window_->refresh();
  return {};
}

orv::Result<void> SyntheticInput::ime_cancel() {
  InputHandler* h = handler();
  if (!h) return orv::fail(no_text_input());
  window_->app().update([&](App&) { ImeAdapter::cancel(*h); });
  window_->refresh();
  return {};
}

// --- the pointer ---

orv::Result<void> SyntheticInput::mouse_down(const PointerAt& at, PointerOptions o) {
  settle();
  Point p = ORV_TRY(point_of(at));
  MouseDownEvent e;
  e.button = o.button;
  e.position = p;
  e.modifiers = o.modifiers;
  // A click_count of 0 is sent as 1, but the rules below still test the original value, so 0
  // leaves the window's own rules in force.
  e.click_count = std::max(o.click_count, 1u);
  // The dispatcher counts clicks by its rules: for this press they say "afresh" or "continue".
  // The window's own rules (the desktop's, on a native window) are put back after the press.
  WindowInput& in = window_->input();
  const Duration interval = in.click_interval();
  const float distance = in.click_distance();
  // A limit of -1 lies below any distance between two presses, so none continues the last. An hour
  // and 1e9 are wide enough for the next press of a multiple click to continue it.
  if (o.click_count == 1) in.set_click_rules(interval, -1);
  else if (o.click_count > 1) in.set_click_rules(std::chrono::hours(1), 1e9f);
  window_->dispatch_mouse_down(e);
  // Nothing may return between changing the rules and this line, or the window would keep the
  // altered ones. A failed point lookup returns before they are touched.
  in.set_click_rules(interval, distance);
  return {};
}

orv::Result<void> SyntheticInput::mouse_up(const PointerAt& at, PointerOptions o) {
  settle();
  Point p = ORV_TRY(point_of(at));
  MouseUpEvent e;
  e.button = o.button;
  e.position = p;
  e.modifiers = o.modifiers;
  window_->dispatch_mouse_up(e);
  return {};
}

orv::Result<void> SyntheticInput::mouse_move(const PointerAt& at, Modifiers m, std::optional<MouseButton> pressed) {
  settle();
  Point p = ORV_TRY(point_of(at));
  window_->dispatch_mouse_move(MouseMoveEvent{p, m, pressed});
  return {};
}

orv::Result<void> SyntheticInput::click(const PointerAt& at, uint32_t count, PointerOptions o) {
  if (count == 0) return orv::fail(orv::ErrorKind::InvalidInput, "a click needs a count of at least 1");
  settle();
  // The point is found once and reused, so the presses land in the same place even if the first
  // one moves or removes the element.
  Point p = ORV_TRY(point_of(at));
  ORV_TRY(mouse_move(p, o.modifiers));
  for (uint32_t i = 1; i <= count; ++i) {
    PointerOptions press = o;
    // A count of 3 sends presses numbered 1, 2 and 3: the first starts afresh and the others
    // continue it.
    press.click_count = i;
    ORV_TRY(mouse_down(p, press));
    ORV_TRY(mouse_up(p, o));
  }
  return {};
}

orv::Result<void> SyntheticInput::hover(const PointerAt& at) { return mouse_move(at); }

orv::Result<void> SyntheticInput::scroll(const PointerAt& at, float dx, float dy, bool lines, Modifiers m) {
  settle();
  Point p = ORV_TRY(point_of(at));
  ScrollEvent e;
  e.position = p;
  e.modifiers = m;
  e.in_lines = lines;
  e.dx = dx;
  e.dy = dy;
  window_->dispatch_scroll(e);
  return {};
}

orv::Result<void> SyntheticInput::drag(const PointerAt& from, const PointerAt& to, uint32_t steps) {
  if (steps == 0) return orv::fail(orv::ErrorKind::InvalidInput, "a drag needs at least 1 step");
  settle();
  Point a = ORV_TRY(point_of(from));
  // Both ends are found before the press, so an unknown target fails with no button held, and
  // layout changes during the drag do not shift the path.
  Point b = ORV_TRY(point_of(to));
  ORV_TRY(mouse_move(a));
  ORV_TRY(mouse_down(a));
  for (uint32_t i = 1; i <= steps; ++i) {
    // With 8 steps from x = 0 to x = 80, the first move is at t = 0.125, x = 10, and the last at t
    // = 1 on the target.
    float t = static_cast<float>(i) / static_cast<float>(steps);
    ORV_TRY(mouse_move(Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}, {}, MouseButton::Left));
  }
  return mouse_up(b);
}

orv::Result<void> SyntheticInput::drop_files(const PointerAt& at, std::vector<std::string> paths) {
  settle();
  Point p = ORV_TRY(point_of(at));
  window_->dispatch_file_drop(FileDropEvent{p, std::move(paths)});
  return {};
}

// --- clipboard, actions, focus ---

orv::Result<void> SyntheticInput::paste(const ClipboardItem& item, std::optional<BoxedAction> paste_action) {
  ORV_TRY_CTX(clipboard_->write(item), "paste");
  // An optional that holds an empty action counts as no action and takes the text route below.
  if (paste_action && *paste_action) {
    settle();
    window_->dispatch_action(**paste_action);
    return {};
  }
  // The text is read back from the clipboard instead of taken from `item`, so a failing read is
  // reported as it would be for a real paste.
  ClipboardItem got = ORV_TRY_CTX(clipboard_->read(), "paste");
  if (!got.text) return orv::fail(orv::ErrorKind::NotFound, "paste: the clipboard holds no text");
  InputHandler* h = handler();
  if (!h) return orv::fail(no_text_input());
  window_->app().update([&](App&) { h->replace_text_in_range(std::nullopt, *got.text); });
  window_->refresh();
  return {};
}

bool SyntheticInput::dispatch_action(const Action& a) {
  settle();
  return window_->dispatch_action(a);
}

orv::Result<bool> SyntheticInput::dispatch_action(std::string_view name, std::string_view json) {
  settle();
  return window_->dispatch_action(name, json);
}

orv::Result<void> SyntheticInput::focus(std::string_view id) {
  settle();
  Point p = ORV_TRY(point_of(std::string(id)));
  // What a press there would focus: the topmost hitbox holding the point that no later blocking
  // hitbox outside its subtree covers, then the nearest node up from it that tracks a handle.
  const DispatchTree& t = window_->input().tree();
  const auto& hb = t.hitbox_nodes();
  NodeId top = kNoNode;
  // Later hitboxes replace earlier ones, so the last uncovered one wins. With a panel at 0 and its
  // blocking button at 1, both qualify and the button is chosen; an unrelated blocking overlay at
  // 2 covers both and is chosen instead.
  for (size_t i = 0; i < hb.size(); ++i) {
    if (!t.node(hb[i]).hitbox->bounds.contains(p)) continue;
    bool occluded = false;
    for (size_t j = i + 1; j < hb.size() && !occluded; ++j) {
      const auto& g = *t.node(hb[j]).hitbox;
      occluded = g.blocks && g.bounds.contains(p) && !t.contains(hb[i], hb[j]);
    }
    if (!occluded) top = hb[i];
  }
  NodeId f = top;
  while (f != kNoNode && !t.node(f).focus) f = t.node(f).parent;
  if (f == kNoNode) return orv::fail(orv::ErrorKind::NotFound, "element {} takes no focus", id);
  // The handle is copied out of the tree before the update, so the callback does not depend on the
  // node it came from.
  FocusHandle h = *t.node(f).focus;
  window_->app().update([&](App& c) {
    window_->input().focus(h);
    // Delivering inside the same update lets the focus change take effect before this call
    // returns.
    window_->input().deliver(c);
  });
  window_->refresh();
  return {};
}

}  // namespace orv_gui
