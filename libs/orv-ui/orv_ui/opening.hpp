// Every file the running application is asked to open — from its own command line, from the
// desktop's open requests and from later starts through the door — goes through one queue whose
// only consumer is the handler the editor window registers with `on_open`.
#pragma once

#include <orv_platform/instance/door.hpp>

#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <orv/result.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_ui::opening {

// How long a door caller waits for the foreground to take its files.
inline constexpr std::chrono::seconds hand_over_wait{5};

// One later start's files on their way to the foreground, with the answer its door thread waits
// for: an empty answer means taken, a dropped sender means refused.
struct HandOver {
  std::vector<std::string> paths;
  orv_gui::OneshotSender<std::monostate> answer;
};

// The receiving end of the open queue until `on_open` takes it.
struct Asked {
  std::shared_ptr<orv_gui::Receiver<std::string>> queue;
};

// The ends `open_handover_door` hands to the start-up.
struct DoorEnds {
  orv_gui::Receiver<HandOver> handovers;
  orv_gui::Sender<std::string> open_tx;
  orv_gui::Receiver<std::string> open_rx;
};

// `arg` made absolute against `cwd` without touching the file system.
orv::Result<std::string> make_absolute(std::string_view arg, std::string_view cwd);
// The arguments after the program name, each made absolute against the current folder.
orv::Result<std::vector<std::string>> launch_arguments(int argc, const char* const* argv);
orv::Result<std::vector<std::string>> launch_arguments_in(const std::vector<std::string>& args, std::string_view cwd);

// The path of a "file://" URL, or nothing.
std::optional<std::string> file_url_path(std::string_view url);

// Makes the open queue with the launch files in it, starts the door's accept thread and
// registers the handler of the desktop's open requests.
orv::Result<DoorEnds> open_handover_door(orv_gui::App& cx, const std::vector<std::string>& launch_files,
                                         orv_platform::instance::door::Door door);
// The same without a door (tests): the queue, the hand-over channel and the desktop handler.
DoorEnds open_queues(orv_gui::App& cx, const std::vector<std::string>& launch_files,
                     std::shared_ptr<orv_platform::instance::door::Handler>* door_handler = nullptr);

// The door's handler: hands the paths to the foreground and waits at most `wait` for the answer.
bool hand_over_files(const orv_gui::Sender<HandOver>& handovers, std::vector<std::string> paths,
                     std::chrono::nanoseconds wait = hand_over_wait);

// The desktop's open requests, one URL at a time, into the open queue.
void accept_system_urls(const std::vector<std::string>& urls, const orv_gui::Sender<std::string>& open_tx);

// Puts the receiving end of the open queue into the Asked slot.
void install_asked(orv_gui::App& cx, orv_gui::Receiver<std::string> open_rx);
// The paths waiting in the queue now, in order, without waiting.
std::vector<std::string> launch_files(orv_gui::App& cx);
// Takes the queue and calls `handler` with each path, in arrival order, inside an update.
void on_open(orv_gui::App& cx, std::function<void(const std::string& path, orv_gui::App&)> handler);

// Serves later starts' hand-overs for the life of the main window.
void listen_for_handovers(orv_gui::Receiver<HandOver> handovers, orv_gui::Sender<std::string> open_tx,
                          orv_gui::AnyWindowHandle main_window, orv_gui::App& cx);

}  // namespace orv_ui::opening
