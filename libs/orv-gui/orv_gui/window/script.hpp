// The script probe: ORV_GUI_SCRIPT=<path> runs a line script of synthetic input after the first
// frame of any program built on the layer. One command per line; blank lines and lines starting
// with "#" are skipped:
//   key <keystrokes>            a key press (and release) per keystroke: "key secondary-k secondary-s"
//   key-down <keystroke>, key-up <keystroke>   one press, or one release, alone
//   type <text>                 typed text, to the focused input handler
//   click <id> [count]          a click at the centre of the element with this own id
//   right-click <id>            a press and release of the secondary button there (a context menu)
//   hover <id>                  the pointer over the element's centre, no button held
//   drag <from-id> <to-id> [steps]
//   scroll <id> <dx> <dy> [lines|pixels]
//   scroll-to <id> <target-id>  the wheel turned over the element a line at a time, as a person
//                               turns it while looking, until the target lies wholly inside it
//   drop-files <id> <path>...   files dropped from outside on the element, in this order
//   drop-files-at <id> <dx> <dy> <path>...   the same at dx, dy px from the element's top-left corner
//   paste <text>                the text through the clipboard into the focused text input
//   clipboard-html <html>       the system clipboard holds this HTML and nothing else
//   ime-mark <text>             one composition step; ime-commit <text>; ime-cancel
//   action <name>               dispatch a registered action at the focused element
//   focus <id>
//   advance <ms>                move the virtual clock; on the real one, let the loop run that long
//   wait-parked [seconds]       run until nothing is left to do (at most 10 s of real time, or
//                               the seconds given)
//   wait-shown                  until the screen shows the window's last frame: painted, and
//                               carried out by the window system (what another program reads)
//   dump <path>, shot <path>    the window's inspection dump (Window::dump_json) and its PNG
//   wait-for <id>               until an element with this own id is in the last frame
//   wait-gone <id>              until no element with this own id is in the last frame
//   wait-text <id> <text>       until an element with this own id holds the text (spaces kept)
//   close                       the desktop's close request, through the window's close route
//   quit
// Where an own id is not unique (the rows of two open menus, say), the pointer and wait commands
// take a chain "<id>><id>": the last id's elements that lie inside an element of the one before,
// as in "click menu-bar/panel-1>row:3".
#pragma once

#include <orv/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_gui {

struct ScriptCommand {
  enum class Kind : uint8_t {
    Key, Type, Click, Drag, Scroll, ImeMark, ImeCommit, ImeCancel, Action, Focus, Advance, WaitParked,
    Dump, Shot, Quit, KeyDown, KeyUp, Hover, DropFiles, Paste, WaitFor, WaitGone, WaitText, Close,
    RightClick, ScrollTo, ClipboardHtml, WaitShown, DropFilesAt,
  } kind;
  std::string arg;    // keystrokes, text, id, from-id, action name, path
  std::string arg2;   // to-id, the awaited text
  std::vector<std::string> paths;  // dropped files
  uint32_t count = 1; // click count, drag steps
  float dx = 0, dy = 0;  // scroll deltas; a drop's place in its element
  bool lines = true;
  uint32_t ms = 0;    // advance; the limit of wait-parked (0: its default)
  uint32_t line = 0;  // in the script, from 1
};

// Errors carry the line: "script line 3: unknown command jump".
orv::Result<std::vector<ScriptCommand>> parse_script(std::string_view text);

// What a program offers the probe: each call drives the framework's real dispatcher.
class ScriptTarget {
 public:
  virtual ~ScriptTarget() = default;
  virtual orv::Result<void> key(std::string_view keystroke) = 0;  // one keystroke, parsed
  virtual orv::Result<void> key_down(std::string_view keystroke) = 0;
  virtual orv::Result<void> key_up(std::string_view keystroke) = 0;
  virtual orv::Result<void> type_text(std::string_view text) = 0;
  virtual orv::Result<void> click(std::string_view id, uint32_t count) = 0;
  virtual orv::Result<void> hover(std::string_view id) = 0;
  virtual orv::Result<void> drag(std::string_view from_id, std::string_view to_id, uint32_t steps) = 0;
  virtual orv::Result<void> scroll(std::string_view id, float dx, float dy, bool lines) = 0;
  virtual orv::Result<void> drop_files(std::string_view id, const std::vector<std::string>& paths) = 0;
  virtual orv::Result<void> drop_files_at(std::string_view id, float dx, float dy, const std::vector<std::string>& paths) {
    (void)id, (void)dx, (void)dy, (void)paths;
    return orv::fail(orv::ErrorKind::Unsupported, "this target cannot look at its frame");
  }
  virtual orv::Result<void> paste(std::string_view text) = 0;
  virtual orv::Result<void> clipboard_html(std::string_view html) {
    (void)html;
    return orv::fail(orv::ErrorKind::Unsupported, "clipboard-html needs the system clipboard");
  }
  virtual orv::Result<void> ime_mark(std::string_view text) = 0;
  virtual orv::Result<void> ime_commit(std::string_view text) = 0;
  virtual orv::Result<void> ime_cancel() = 0;
  virtual orv::Result<void> action(std::string_view name) = 0;
  virtual orv::Result<void> focus(std::string_view id) = 0;
  virtual orv::Result<void> advance(uint32_t ms) = 0;
  virtual orv::Result<void> wait_parked() = 0;
  virtual orv::Result<void> dump(std::string_view path) = 0;
  virtual orv::Result<void> shot(std::string_view path) = 0;
  virtual orv::Result<void> quit() = 0;
  // Whether an element with this own id is in the last frame (holding `text` when it is not empty).
  // A target that cannot look refuses, and so do the wait commands on it.
  virtual orv::Result<bool> has_element(std::string_view id, std::string_view text) {
    (void)id;
    (void)text;
    return orv::fail(orv::ErrorKind::Unsupported, "this target cannot look at its frame");
  }
  virtual orv::Result<void> close() { return orv::fail(orv::ErrorKind::Unsupported, "this target has no window to close"); }
  virtual orv::Result<void> scroll_to(std::string_view id, std::string_view target_id) {
    (void)id;
    (void)target_id;
    return orv::fail(orv::ErrorKind::Unsupported, "this target cannot look at its frame");
  }
  virtual orv::Result<void> right_click(std::string_view id) {
    (void)id;
    return orv::fail(orv::ErrorKind::Unsupported, "this target has no secondary button");
  }
  virtual orv::Result<void> wait_shown() { return orv::fail(orv::ErrorKind::Unsupported, "this target has no screen"); }
};

// What a wait command that never came true reports: "no element with id send", "the element
// office-unsaved stays", "no element with id tab-0 holds notes.md".
orv::Error script_wait_failure(const ScriptCommand& command);

// Runs one command; a failure carries its line in the context.
orv::Result<void> run_command(const ScriptCommand& command, ScriptTarget& target);
// Runs the commands in order; the first failure ends the run, with its line in the context.
orv::Result<void> run_script(const std::vector<ScriptCommand>& commands, ScriptTarget& target);

// The script named by ORV_GUI_SCRIPT, read and parsed; none when the variable is unset or empty.
orv::Result<std::optional<std::vector<ScriptCommand>>> script_from_env();

}  // namespace orv_gui
