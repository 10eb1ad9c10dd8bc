/*
 * Plays a line-based script into one text field in an offscreen test window and returns what
 * happened as transcript lines. The entry point cuts the script into steps and hands each to a
 * driver, which offers it to groups of commands in turn until one claims it. The window and the
 * field are made by the first step that doesn't describe the field's making, so such steps have to
 * come first. Events, log lines and the answers of printing steps are appended to one shared
 * vector, which keeps them in the order they happened. Steps that change the field let the window
 * redraw and the queued work run dry before they return, so the next step sees the finished
 * result.
 */
#include <orv_tavu_component/forms/text/input_script.hpp>

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/forms/text/text_input_element.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/input/clipboard.hpp>
#include <orv_gui/input/ime.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/utf8_append.hpp>

#include <fmt/core.h>

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

namespace orv_tavu_component::forms::text {

namespace {

// Quotes the whole step, so the failing one can be found from the message alone; the errors of
// unescape() carry only the reason.
orv::Error bad(std::string_view line, std::string_view why) {
  return orv::Error(orv::ErrorKind::InvalidInput, fmt::format("step \"{}\": {}", line, why));
}

// Works byte by byte, which is fine for UTF-8 since no byte of a multi-byte character equals a
// backslash. An unknown escape is an error rather than being passed through.
orv::Result<std::string> unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out.push_back(s[i]);
      continue;
    }
    char e = s[++i];
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      // Needed where a step is read word by word: `ime-mark TEXT S E` takes TEXT as one word, so a
      // plain space would split it.
      case 's': out.push_back(' '); break;
      case '\\': out.push_back('\\'); break;
      case 'u': {
        size_t close = s.find('}', i);
        if (i + 1 >= s.size() || s[i + 1] != '{' || close == std::string_view::npos)
          return orv::fail(orv::ErrorKind::InvalidInput, "\\u needs {{hex}}");
        unsigned long v = std::strtoul(std::string(s.substr(i + 2, close - i - 2)).c_str(), nullptr, 16);
        orv::append_utf8(out, static_cast<char32_t>(v));
        // Leaves `i` on the closing brace; the loop's increment steps past it.
        i = close;
        break;
      }
      default: return orv::fail(orv::ErrorKind::InvalidInput, "unknown escape \\{}", e);
    }
  }
  return out;
}

// Keeps each transcript entry on one line. Backslashes are not doubled, so the result is for
// reading and doesn't go back through unescape() unchanged.
std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out.push_back(c);
  }
  return out;
}

// The words of a step: the command, then numbers or words; `rest` is what follows the first n.
struct Step {
  // The step without its leading blanks; trailing blanks stay, since they can belong to a TEXT.
  std::string line;
  std::vector<std::string> words;
  // Skips n words and then exactly one space, so further spaces belong to the text. For "type  a"
  // (two spaces) and n = 1 the search stops at offset 4, and the result is " a" with its space.
  std::string after(size_t n) const {
    size_t at = 0;
    for (size_t i = 0; i < n && at != std::string::npos; ++i) {
      at = line.find_first_not_of(' ', at);
      at = at == std::string::npos ? at : line.find(' ', at);
    }
    // The line ended before a space followed the nth word. Without this check npos + 1 would wrap
    // to 0 and the whole line would come back as the text.
    if (at == std::string::npos) return {};
    return line.substr(at + 1);
  }
  // Takes unsigned decimal digits only. The index counts the command as word 0, so the first
  // argument is number(1).
  orv::Result<std::uint64_t> number(size_t i) const {
    if (i >= words.size()) return orv::fail(bad(line, fmt::format("word {} is missing", i)));
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(words[i].data(), words[i].data() + words[i].size(), v);
    // The whole word has to be consumed: "12px" parses as 12 but stops early and is refused, as is
    // a number too large for 64 bits.
    if (ec != std::errc() || p != words[i].data() + words[i].size()) return orv::fail(bad(line, fmt::format("{} is no number", words[i])));
    return v;
  }
  // Unlike number(), accepts signs and fractions, so a pointer step can aim left of or above the
  // text area.
  orv::Result<float> real(size_t i) const {
    if (i >= words.size()) return orv::fail(bad(line, fmt::format("word {} is missing", i)));
    char* end = nullptr;
    float v = std::strtof(words[i].c_str(), &end);
    if (end != words[i].c_str() + words[i].size()) return orv::fail(bad(line, fmt::format("{} is no number", words[i])));
    return v;
  }
};

// The window's root view. It only forwards to `draw`, which lets ensure_field() build the elements
// from the driver's own members at each render.
struct Scene {
  std::function<orv_gui::AnyElement()> draw;
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<Scene>&) { return draw(); }
};

// What the field is made with, before it exists.
struct FieldSettings {
  // The minimum and maximum rows of a multi-line field; empty means a single line.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> multi;
  float width = 400;
};

// Holds the app, window, field and input of one script. The log sink, the event subscription and
// the scene all capture `this`, so a driver must stay at one address, and the vector it writes to
// must outlive it.
class Driver {
 public:
  Driver(const ScriptOptions& o, std::vector<std::string>& out) : options_(o), out_(out) {
    // The field shapes its text with the platform's text system; a driver has no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    orv::reset_logger_for_tests();
    // Text of the form "warn,orv_tavu_component::forms::text=info". The target named here has to
    // match the one the field logs under, or the level in the options would have no effect on its
    // lines.
    auto filter = orv::LogFilter::parse(fmt::format("warn,orv_tavu_component::forms::text={}", o.log_level));
    (void)orv::install_logger(filter, {orv::LogSink{-1, false, [this](std::string_view l) { log_line(l); }}});
    orv_gui::install_element_frames();
    theme::Theme::init(cx_.app());
    // The caret stays put: a blink would flip it between the steps of a script.
    theme::Theme::global_mut(cx_.app()).reduce_motion = true;
    actions::register_actions();
    keys::bind_focus_keys(cx_.app());
    keys::bind_input_keys(cx_.app());
    // The same object is given to the field here and to the synthetic input later, so `paste` can
    // put text where the field looks for it and `clipboard` can print the latest write.
    clipboard_ = std::make_shared<orv_gui::MemoryClipboard>();
    install_field_clipboard(cx_.app(), clipboard_);
  }
  ~Driver() {
    // Lets go of the field while the app context and the log sink still exist.
    field_ = {};
    // The sink calls log_line() on this object, so it has to be gone before the object is.
    orv::reset_logger_for_tests();
  }

  orv::Result<void> run(const Step& s);

 private:
  // Each group of steps: true when the step was one of its own.
  orv::Result<bool> configure(const Step& s);
  orv::Result<bool> set_property(const Step& s);
  orv::Result<bool> edit_text(const Step& s);
  orv::Result<bool> compose(const Step& s);
  orv::Result<bool> point_and_wait(const Step& s);
  orv::Result<bool> report(const Step& s);

  // Cuts a formatted log line down to level and message: "[t INFO x] hi\n" becomes "log: INFO hi".
  // The stamp is left out, as it would make transcripts differ from run to run.
  void log_line(std::string_view l) {
    // "[stamp LEVEL target] message\n"
    size_t sp = l.find(' '), close = l.find("] ");
    // A line without that shape is dropped silently.
    if (sp == std::string_view::npos || close == std::string_view::npos) return;
    std::string_view level = l.substr(sp + 1);
    level = level.substr(0, level.find(' '));
    std::string_view msg = l.substr(close + 2);
    while (!msg.empty() && msg.back() == '\n') msg.remove_suffix(1);
    out_.push_back(fmt::format("log: {} {}", level, msg));
  }
  orv::Result<void> ensure_field();
  // Needs window_, so it may run only once ensure_field() has found the window. The refresh comes
  // first so that the work it queues is run by the drain that follows.
  void settle() {
    window_->refresh();
    cx_.drain_until_idle();
  }
  // The path for changes made by the field's owner: `f` runs inside an entity update, so it gets
  // the context it needs to emit and notify, and the field is settled afterwards.
  template <typename F>
  void edit(F&& f) {
    field_.update(cx_.app(), std::forward<F>(f));
    settle();
  }
  // Reads without settling, because the steps that change the field have already settled it.
  const TextInput& field() { return field_.read(cx_.app()); }
  // Settles, then asks the window for its current handler. Callers fetch it again for each use,
  // even between typed characters, so no pointer is kept across a redraw. Without focus there is
  // none, and the step fails.
  orv::Result<orv_gui::InputHandler*> handler() {
    settle();
    orv_gui::InputHandler* h = window_->input().input_handler();
    if (!h) return orv::fail(orv::ErrorKind::Other, "the field is not focused");
    return h;
  }
  // Turns a script's point into a window point by adding the origin of the text area as last laid
  // out. If that area starts at (18, 16), `click 5 3` presses at (23, 19).
  orv::Result<orv_gui::Point> at(const Step& s, size_t first) {
    const auto& l = field().last_layout();
    if (!l) return orv::fail(bad(s.line, "the field was never drawn"));
    float x = ORV_TRY(s.real(first)), y = ORV_TRY(s.real(first + 1));
    return orv_gui::Point{l->bounds.origin.x + x, l->bounds.origin.y + y};
  }

  ScriptOptions options_;
  // The caller's transcript; run_input_script() declares it before the driver so that it is
  // destroyed after it.
  std::vector<std::string>& out_;
  // Declared ahead of the field, input and subscription below, so it is destroyed after them.
  orv_gui::TestAppContext cx_;
  FieldSettings settings_;
  std::shared_ptr<orv_gui::MemoryClipboard> clipboard_;
  // Not owned. Null until ensure_field() has opened the window, which is also how configure()
  // tells that the field already exists.
  orv_gui::Window* window_ = nullptr;
  orv_gui::Entity<TextInput> field_;
  // The focus of a second, empty box in the scene, which gives `blur` somewhere to send the focus.
  orv_gui::FocusHandle other_ = orv_gui::FocusHandle().tab_stop(true);
  std::unique_ptr<orv_gui::SyntheticInput> input_;
  orv_gui::Subscription events_;
};

// Opens the window with the collected settings on the first call and returns at once on later
// ones. The order matters: the callback makes the field, the synthetic input needs the open
// window, and the subscription needs the field. Focus is given last, so what follows from it
// reaches the transcript filter below.
orv::Result<void> Driver::ensure_field() {
  if (window_) return {};
  orv_gui::WindowOptions o;
  o.size = {settings_.width, 240};
  auto opened = orv_gui::open_window(cx_.app(), o, [this](orv_gui::Window& w, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
    field_ = app.new_entity<TextInput>([&](orv_gui::Context<TextInput>& c) {
      TextInput f(w, c);
      // Set before the entity is handed over, so the first draw already lays out the right kind of
      // field.
      f.multi_line = settings_.multi;
      return f;
    });
    return orv_gui::AnyView(app.new_entity<Scene>([this](orv_gui::Context<Scene>&) {
      // Runs at each render and reads field_ and other_ through `this`, so both must stay valid
      // while the window can draw.
      return Scene{[this] {
        return orv_gui::AnyElement(
            orv_gui::div()
                .id("scene")
                .with_style([](orv_gui::StyleRefinement& s) {
                  s.flex_direction = orv_gui::FlexDirection::Column;
                  s.width = orv_gui::full();
                  s.padding = {orv_gui::px(12), orv_gui::px(12), orv_gui::px(12), orv_gui::px(12)};
                  s.row_gap = orv_gui::px(8);
                  // Script points are in pixels, so the font, its size and the 20 px line height
                  // are fixed here instead of being left to defaults.
                  s.text.font_family = std::string("DejaVu Sans");
                  s.text.font_size = orv_gui::px(16);
                  s.text.line_height = orv_gui::LineHeight::of(orv_gui::px(20));
                  s.text.color = orv_gui::Hsla::black();
                })
                .child(orv_gui::div()
                           .id("field-box")
                           .with_style([](orv_gui::StyleRefinement& s) {
                             s.width = orv_gui::full();
                             s.padding = {orv_gui::px(4), orv_gui::px(6), orv_gui::px(4), orv_gui::px(6)};
                             s.overflow_x = orv_gui::Overflow::Hidden;
                           })
                           .child(orv_gui::AnyView(field_)))
                .child(orv_gui::div().id("other").track_focus(other_).with_style([](orv_gui::StyleRefinement& s) {
                  s.width = orv_gui::px(40);
                  s.height = orv_gui::px(20);
                })));
      }};
    }));
  });
  if (!opened) return orv::fail(std::move(opened).error());
  window_ = orv_gui::find_open_window(cx_.app(), opened->window_id());
  input_ = std::make_unique<orv_gui::SyntheticInput>(*window_, clipboard_);
  // Subscribed only now, so events from the making of the field are not recorded.
  events_ = cx_.app().subscribe<TextInputEvent>(field_, [this](orv_gui::Entity<TextInput>, const TextInputEvent& e, orv_gui::App&) {
    out_.push_back(fmt::format("event: {}", event_name(e)));
  });
  // The field starts focused; what it emits from here on is the script's, so the focus it was
  // given (delivered whenever the window gets to it) is dropped from the transcript.
  size_t mark = out_.size();
  settle();
  ORV_TRY(input_->focus("orv-text-input"));
  settle();
  std::erase_if(out_, [&, i = size_t(0)](const std::string& l) mutable { return i++ >= mark && l == "event: Focus"; });
  return {};
}

// Reads two words as UTF-16 offsets, not bytes as `select` does. Whether the range fits the text
// is left to the handler.
orv::Result<orv_gui::Utf16Range> range_at(const Step& s, size_t first) {
  auto a = ORV_TRY(s.number(first));
  auto b = ORV_TRY(s.number(first + 1));
  return orv_gui::Utf16Range{static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
}

// Demands exactly one argument, so `masked` alone or with extra words is refused.
orv::Result<bool> on_or_off(const Step& s) {
  if (s.words.size() == 2 && (s.words[1] == "on" || s.words[1] == "off")) return s.words[1] == "on";
  return orv::fail(bad(s.line, "on or off"));
}

// A step is the field's making until the field exists; then it sets, edits, composes, points or
// reports.
orv::Result<void> Driver::run(const Step& s) {
  // Has to come before ensure_field(): once the window is open, configure() refuses `field` and
  // `width`.
  if (ORV_TRY(configure(s))) return {};
  ORV_TRY(ensure_field());
  // A group answers false only when the command isn't its own and before it has done anything, so
  // trying the next one is harmless. The command names don't overlap, so the order of the groups
  // doesn't change the outcome.
  for (auto group : {&Driver::set_property, &Driver::edit_text, &Driver::compose, &Driver::point_and_wait, &Driver::report})
    if (ORV_TRY((this->*group)(s))) return {};
  return orv::fail(bad(s.line, "no such step"));
}

// What the field is made with: only before it exists.
orv::Result<bool> Driver::configure(const Step& s) {
  const std::string& cmd = s.words[0];
  if (cmd != "field" && cmd != "width") return false;
  // The settings are read once, when the window opens; a later change would be accepted and do
  // nothing.
  if (window_) return orv::fail(bad(s.line, "the field already exists"));
  if (cmd == "width") {
    settings_.width = ORV_TRY(s.real(1));
  } else if (s.words.size() == 2 && s.words[1] == "single") {
    // Undoes an earlier `field multi`, so the last `field` line wins.
    settings_.multi.reset();
  } else if (s.words.size() == 4 && s.words[1] == "multi") {
    std::uint64_t lo = ORV_TRY(s.number(2)), hi = ORV_TRY(s.number(3));
    // Equal bounds pass: `field multi 3 3` is valid.
    if (lo > hi) return orv::fail(bad(s.line, "the minimum rows exceed the maximum"));
    settings_.multi = std::pair{lo, hi};
  } else {
    return orv::fail(bad(s.line, "field single, or field multi MIN MAX"));
  }
  return true;
}

// The field's own settings, as its owner sets them.
orv::Result<bool> Driver::set_property(const Step& s) {
  using Cx = orv_gui::Context<TextInput>;
  const std::string& cmd = s.words[0];
  if (cmd == "max-length") {
    std::uint64_t n = ORV_TRY(s.number(1));
    // Neither the limit nor the filter touches the text already there; both are read at the next
    // edit, so no notify is needed.
    edit([n](TextInput& f, Cx&) { f.max_length = n; });
  } else if (cmd == "filter") {
    // Left empty for "none", which the field takes as accepting every character.
    CharFilter filter;
    if (s.words.size() == 2 && s.words[1] == "digits") filter = [](char32_t c) { return c >= U'0' && c <= U'9'; };
    else if (s.words.size() == 2 && s.words[1] == "ascii") filter = [](char32_t c) { return c < 0x80; };
    else if (!(s.words.size() == 2 && s.words[1] == "none")) return orv::fail(bad(s.line, "digits, ascii or none"));
    edit([&](TextInput& f, Cx&) { f.char_filter = filter; });
  } else if (cmd == "masked") {
    bool on = ORV_TRY(on_or_off(s));
    // This changes what is drawn without changing the text, hence the explicit notify; `disabled`
    // and `placeholder` do the same.
    edit([on](TextInput& f, Cx& c) { f.masked = on; c.notify(); });
  } else if (cmd == "disabled") {
    bool on = ORV_TRY(on_or_off(s));
    edit([on](TextInput& f, Cx& c) { f.disabled = on; c.notify(); });
  } else if (cmd == "placeholder") {
    std::string t = ORV_TRY(unescape(s.after(1)));
    edit([&](TextInput& f, Cx& c) { f.placeholder = t; c.notify(); });
  } else {
    return false;
  }
  return true;
}

// Text and selection: set by the owner, typed, keyed or pasted by the user.
orv::Result<bool> Driver::edit_text(const Step& s) {
  using Cx = orv_gui::Context<TextInput>;
  const std::string& cmd = s.words[0];
  // Goes through the owner's set_text(), which works on a disabled field and adds nothing to the
  // undo history, unlike `type`.
  if (cmd == "set") {
    std::string t = ORV_TRY(unescape(s.after(1)));
    edit([&](TextInput& f, Cx& c) { f.set_text(t, c); });
  } else if (cmd == "select") {
    // Byte offsets. A range that is out of bounds or splits a character doesn't fail the step:
    // select_range() logs it and keeps the old selection.
    std::uint64_t a = ORV_TRY(s.number(1)), b = ORV_TRY(s.number(2));
    edit([&](TextInput& f, Cx& c) { f.select_range({a, b}, c); });
  } else if (cmd == "type") {
    std::string t = ORV_TRY(unescape(s.after(1)));
    // One replacement per character, as the platform delivers typing.
    for (size_t i = 0; i < t.size();) {
      // The length of one UTF-8 character: the lead byte plus the continuation bytes (10xxxxxx)
      // after it, so C3 A9 goes in as one piece of 2 bytes. A cluster made of several code points
      // is typed as several pieces.
      size_t n = 1;
      while (i + n < t.size() && (static_cast<unsigned char>(t[i + n]) & 0xC0) == 0x80) ++n;
      orv_gui::InputHandler* h = ORV_TRY(handler());
      std::string one = t.substr(i, n);
      cx_.app().update([&](orv_gui::App&) { h->replace_text_in_range(std::nullopt, one); });
      settle();
      i += n;
    }
  } else if (cmd == "key") {
    // The rest of the line names keystrokes and is not unescaped.
    ORV_TRY(input_->key(s.after(1)));
    settle();
  } else if (cmd == "paste") {
    std::string t = ORV_TRY(unescape(s.after(1)));
    orv_gui::ClipboardItem item;
    item.text = t;
    // The text must be on the clipboard before the shortcut is pressed. Using the shortcut sends
    // the text through the field's own paste handling instead of inserting it from here.
    ORV_TRY(clipboard_->write(item));
    ORV_TRY(input_->key("secondary-v"));
    settle();
  } else {
    return false;
  }
  return true;
}

// The input method: through the platform's events, or straight at the handler's calls.
orv::Result<bool> Driver::compose(const Step& s) {
  const std::string& cmd = s.words[0];
  if (cmd == "ime-mark") {
    // The two trailing offsets are optional. `ime-mark ni 0 2` has four words ending in two
    // numbers, so it marks "ni" with 0..2 selected; `ime-mark ni hao` has three, so all of "ni
    // hao" is the text.
    std::optional<orv_gui::Utf16Range> sel;
    std::string t;
    if (s.words.size() >= 4) {
      // A failed parse is no error here; it only means that the last words belong to the text.
      auto a = s.number(s.words.size() - 2), b = s.number(s.words.size() - 1);
      if (a && b) {
        sel = orv_gui::Utf16Range{static_cast<uint32_t>(*a), static_cast<uint32_t>(*b)};
        // With offsets given, the text is the second word alone, so a space inside it is written
        // \s.
        t = ORV_TRY(unescape(s.words[1]));
      }
    }
    if (!sel) t = ORV_TRY(unescape(s.after(1)));
    orv_gui::ImeEvent e;
    e.preedit = std::move(t);
    e.preedit_selection = sel;
    // Enters at the window, as a platform event would, whereas `ime-replace` and `ime-compose`
    // below call the handler directly.
    ORV_TRY(input_->window().send_platform_ime(e));
  } else if (cmd == "ime-commit") {
    orv_gui::ImeEvent e;
    e.commit = ORV_TRY(unescape(s.after(1)));
    ORV_TRY(input_->window().send_platform_ime(e));
  } else if (cmd == "ime-cancel") {
    // The platform's cancel: an event with neither a preedit nor a commit.
    ORV_TRY(input_->window().send_platform_ime(orv_gui::ImeEvent{}));
  } else if (cmd == "ime-replace" || cmd == "ime-compose") {
    orv_gui::Utf16Range r = ORV_TRY(range_at(s, 1));
    // Skips the command and both offsets; what follows is the text, spaces included.
    std::string t = ORV_TRY(unescape(s.after(3)));
    orv_gui::InputHandler* h = ORV_TRY(handler());
    cx_.app().update([&](orv_gui::App&) {
      if (cmd == "ime-replace") h->replace_text_in_range(r, t);
      else h->replace_and_mark_text_in_range(r, t, std::nullopt);
    });
  } else {
    // Leaves before the settle below, so a step that belongs to another group causes no extra
    // redraw.
    return false;
  }
  settle();
  return true;
}

// The pointer, the clock and the focus.
orv::Result<bool> Driver::point_and_wait(const Step& s) {
  const std::string& cmd = s.words[0];
  if (cmd == "click" || cmd == "right-click") {
    orv_gui::Point p = ORV_TRY(at(s, 1));
    orv_gui::PointerOptions po;
    po.button = cmd == "click" ? orv_gui::MouseButton::Left : orv_gui::MouseButton::Right;
    po.click_count = 1;
    // The extra words may come in either order: "shift" sets the modifier, anything else has to be
    // a click count.
    for (size_t i = 3; i < s.words.size(); ++i) {
      if (s.words[i] == "shift") po.modifiers.shift = true;
      else po.click_count = static_cast<uint32_t>(ORV_TRY(s.number(i)));
    }
    if (po.click_count > 1) {
      // The presses before the last one count up to it, as a user's quick clicks do.
      uint32_t n = po.click_count;
      po.click_count = 0;
      ORV_TRY(input_->click(p, n, po));
    } else {
      // A single click is sent as a separate press and release, both carrying the same point,
      // button and modifiers.
      ORV_TRY(input_->mouse_down(p, po));
      ORV_TRY(input_->mouse_up(p, po));
    }
  } else if (cmd == "advance") {
    std::uint64_t ms = ORV_TRY(s.number(1));
    // Moves the virtual clock, so nothing really waits. Once coalesce_window has passed since the
    // last typed character, the next one starts a new undo step.
    cx_.advance_clock(std::chrono::milliseconds(ms));
  } else if (cmd == "focus" || cmd == "blur") {
    // Blurring is done by focusing the scene's other box, since focus is moved by element id.
    ORV_TRY(input_->focus(cmd == "focus" ? "orv-text-input" : "other"));
  } else {
    return false;
  }
  settle();
  return true;
}

// Lines of the transcript: what the field holds and shows, and what the handler answers.
orv::Result<bool> Driver::report(const Step& s) {
  const std::string& cmd = s.words[0];
  if (cmd == "text-for") {
    orv_gui::Utf16Range r = ORV_TRY(range_at(s, 1));
    orv_gui::InputHandler* h = ORV_TRY(handler());
    // Filled in by the handler with the range it reports, which may differ from the one asked for.
    // When no text is returned, an empty string is printed.
    orv_gui::Utf16Range adjusted;
    auto got = h->text_for_range(r, &adjusted);
    out_.push_back(fmt::format("text-for: \"{}\" at {}..{}", escaped(got.value_or("")), adjusted.start, adjusted.end));
  } else if (cmd == "show") {
    const TextInput& f = field();
    // The marks go in before escaping because the offsets count bytes of the raw text. With a,
    // line break, b and the caret at 2, escaping first would put the caret between the backslash
    // and the n.
    out_.push_back("text: " + escaped(marked_text(f.text(), f.selected_range().first, f.selected_range().second,
                                                  f.selection_reversed(), f.marked_range())));
  } else if (cmd == "state") {
    const TextInput& f = field();
    out_.push_back(fmt::format("state: undo {}, redo {}, edits {}", f.undo_stack().size(), f.redo_stack().size(), f.edit_count()));
  } else if (cmd == "display") {
    out_.push_back("display: " + escaped(field().display_text()));
  } else if (cmd == "utf16") {
    orv_gui::InputHandler* h = ORV_TRY(handler());
    auto sel = h->selected_text_range();
    auto m = h->marked_text_range();
    out_.push_back(fmt::format("utf16: selected {}..{}{} marked {}", sel->range.start, sel->range.end,
                               sel->reversed ? " reversed" : "",
                               m ? fmt::format("{}..{}", m->start, m->end) : std::string("none")));
  } else if (cmd == "clipboard") {
    // Shows only the latest write, and an item without text counts as none.
    out_.push_back(clipboard_->writes.empty() || !clipboard_->writes.back().text
                       ? std::string("clipboard: none")
                       : "clipboard: " + escaped(*clipboard_->writes.back().text));
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Each mark is keyed by offset and rank, so walking the map writes them left to right. For "abcd"
// with 1..3 selected, "[" sits at 1 and "|]" at 3, giving "a[bc|]d"; reversed, the head moves to
// the front as "a[|bc]d". The ranks settle ties: closing marks come before opening ones, and the
// braces nest inside the brackets, so "ni" both marked and selected reads "[{ni}|]".
std::string marked_text(std::string_view text, std::uint64_t start, std::uint64_t end, bool reversed,
                        std::optional<std::pair<std::uint64_t, std::uint64_t>> marked) {
  // Marks at one offset, in the order they are written there.
  std::multimap<std::pair<std::uint64_t, int>, std::string_view> marks;
  if (marked) {
    marks.emplace(std::pair{marked->second, 0}, "}");
    marks.emplace(std::pair{marked->first, 3}, "{");
  }
  if (start == end) {
    marks.emplace(std::pair{start, 1}, "|");
  } else {
    marks.emplace(std::pair{end, 1}, reversed ? "]" : "|]");
    marks.emplace(std::pair{start, 2}, reversed ? "[|" : "[");
  }
  std::string out;
  std::uint64_t at = 0;
  for (const auto& [key, mark] : marks) {
    // An offset past the end is drawn at the end instead of failing.
    std::uint64_t p = std::min<std::uint64_t>(key.first, text.size());
    if (p > at) out.append(text.substr(at, p - at));
    at = std::max(at, p);
    out.append(mark);
  }
  out.append(text.substr(std::min<std::uint64_t>(at, text.size())));
  return out;
}

// Stops at the first step that fails and returns only its error; the transcript gathered so far is
// discarded.
orv::Result<std::vector<std::string>> run_input_script(std::string_view script, const ScriptOptions& options) {
  std::vector<std::string> out;
  Driver d(options, out);
  std::istringstream lines{std::string(script)};
  std::string line;
  while (std::getline(lines, line)) {
    size_t first = line.find_first_not_of(" \t");
    // "#" starts a comment only as the first character that isn't a blank, so `type #` types one.
    if (first == std::string::npos || line[first] == '#') continue;
    Step s;
    s.line = line.substr(first);
    std::istringstream words(s.line);
    for (std::string w; words >> w;) s.words.push_back(w);
    // Echoed before the step runs, so its output and events follow it even if they arrive while it
    // is running.
    if (options.echo) out.push_back("> " + s.line);
    if (auto r = d.run(s); !r) return orv::fail(std::move(r).error());
  }
  return out;
}

}  // namespace orv_tavu_component::forms::text
