// The script probe over a window: the line script of script.hpp driving a window's synthetic
// input, and ORV_GUI_SCRIPT, which runs it against the first window of any program on the layer
// once that window's first frame is shown.
//
// A failing command (or a script that does not read) is logged as an error of target
// "orv_gui::script" with its line ("script line 3: no element with id send"), the application
// quits, and the process ends with status 1 once the program's main returns, so a probe run
// never reports success after a failure.
#pragma once

#include <orv_gui/window/script.hpp>
#include <orv_gui/input/synthetic_input.hpp>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace orv_gui {

class App;
class TestAppContext;
class Window;
struct ElementRecord;
struct Frame;

// The elements a script names, in frame order: those with the own id, or for a chain "a>b>c" the
// elements with own id c inside an element with own id b inside one with own id a.
std::vector<const ElementRecord*> find_scripted(const Frame& frame, std::string_view reference);

// The commands as calls of a window's synthetic input. `dump` writes the window's inspection
// dump, `shot` its PNG, `quit` quits the application. `advance` and `wait-parked` need a test
// context here (they move its virtual clock and drain it); run_window_script waits on the loop
// itself instead.
class WindowScriptTarget : public ScriptTarget {
 public:
  explicit WindowScriptTarget(Window& window, TestAppContext* test = nullptr);

  SyntheticInput& input() { return input_; }

  orv::Result<void> key(std::string_view keystroke) override;
  orv::Result<void> key_down(std::string_view keystroke) override;
  orv::Result<void> key_up(std::string_view keystroke) override;
  orv::Result<void> type_text(std::string_view text) override;
  orv::Result<void> click(std::string_view id, uint32_t count) override;
  orv::Result<void> hover(std::string_view id) override;
  orv::Result<void> drag(std::string_view from_id, std::string_view to_id, uint32_t steps) override;
  orv::Result<void> scroll(std::string_view id, float dx, float dy, bool lines) override;
  orv::Result<void> drop_files(std::string_view id, const std::vector<std::string>& paths) override;
  orv::Result<void> drop_files_at(std::string_view id, float dx, float dy, const std::vector<std::string>& paths) override;
  orv::Result<void> paste(std::string_view text) override;
  orv::Result<void> clipboard_html(std::string_view html) override;
  orv::Result<void> ime_mark(std::string_view text) override;
  orv::Result<void> ime_commit(std::string_view text) override;
  orv::Result<void> ime_cancel() override;
  orv::Result<void> action(std::string_view name) override;
  orv::Result<void> focus(std::string_view id) override;
  orv::Result<void> advance(uint32_t ms) override;
  orv::Result<void> wait_parked() override;
  orv::Result<void> dump(std::string_view path) override;
  orv::Result<void> shot(std::string_view path) override;
  orv::Result<void> quit() override;
  // Draws a frame the window owes first, so the answer is about what the user would see.
  orv::Result<bool> has_element(std::string_view id, std::string_view text) override;
  // The desktop's close request: the window's should-close hook decides.
  orv::Result<void> close() override;
  orv::Result<void> right_click(std::string_view id) override;
  orv::Result<void> wait_shown() override;
  // Fails when a turn moves the target no more, or after 400 turns.
  orv::Result<void> scroll_to(std::string_view id, std::string_view target_id) override;

 private:
  // Where the pointer goes for a reference: a plain id as the synthetic input finds it, a chain
  // at the centre of its first element.
  orv::Result<PointerAt> pointer_at(std::string_view reference);

  Window* window_;
  TestAppContext* test_;
  SyntheticInput input_;
};

// Runs the commands against the window on the application's loop, one command per turn of the
// queue, so the frames, timers and tasks a command set off run before the next one. `advance`
// waits that long (on a virtual clock: moves it, firing the timers due on the way, in order);
// `wait-parked` waits until no work is queued, no timer is due, no window owes a frame and no
// background job runs, and fails after 10 s of real time; `wait-for`, `wait-gone` and `wait-text`
// look at each new frame until it shows what they wait for, and fail after 30 s of real time;
// so does `wait-shown`, until the window's last frame is on the screen.
// `close` asks the window's close route; when the window goes, a script with commands left
// fails ("window not found") and one without ends well. `done` hears the end: the first
// failure, with its line, or success after the last command or at `quit`.
void run_window_script(Window& window, std::vector<ScriptCommand> commands,
                       std::function<void(orv::Result<void>, App&)> done);

namespace detail {
// Reads ORV_GUI_SCRIPT when the application's first window opens.
void install_script_probe(App& cx);
// Starts the script after the first frame of the first window.
void attach_script_probe(App& cx, Window& w);
}  // namespace detail

}  // namespace orv_gui
