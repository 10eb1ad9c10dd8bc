/*
 * Gathers the files the application is asked to open, from the command line, system file URLs and
 * hand-overs, into one queue of paths. open_queues fills and wires the channels; a door thread
 * passes its requests through hand_over_files to hand_over_task, which forwards the paths to that
 * queue and answers. install_asked must store the queue's receiver first, then launch_files may
 * drain what is waiting, and on_open takes the receiver for good and feeds each later path to the
 * handler.
 */
#include <orv_ui/opening.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <cerrno>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace orv_ui::opening {

namespace {

constexpr std::string_view kTarget = "orv_ui::opening";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

orv::Result<std::string> current_folder() {
  std::string buf(256, '\0');
  for (;;) {
    // getcwd reports ERANGE while the buffer is too small, so it grows 256, 512, 1024 and so on
    // until the folder fits; other errors end the loop.
    if (::getcwd(buf.data(), buf.size())) {
      // Cuts off the unused zero bytes, which would otherwise end up in the middle of joined
      // paths.
      buf.resize(std::char_traits<char>::length(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE) return orv::fail_errno(errno);
    buf.resize(buf.size() * 2);
  }
}

// Activates the window, queues the paths and only then answers, so a positive answer means the
// files are queued, not yet opened.
orv_gui::Task<void> hand_over_task(orv_gui::Receiver<HandOver> handovers, orv_gui::Sender<std::string> open_tx,
                          orv_gui::AnyWindowHandle main_window, orv_gui::AsyncApp cx) {
  for (;;) {
    auto next = handovers.recv();
    std::optional<HandOver> request = co_await next;
    if (!request) co_return;
    // The framework has no application activation on Linux; the window's own activation follows.
    auto activated = main_window.update(cx, [](orv_gui::Window& w, orv_gui::App&) { w.activate(); });
    if (!activated) {
      orv::log_warn(kTarget, "run: the main window is gone, so a hand-over is refused: {}", activated.error().text());
      continue;  // the answer sender drops unanswered: the caller sees a refusal
    }
    for (auto& path : request->paths) (void)open_tx.send(std::move(path));
    (void)std::move(request->answer).send(std::monostate{});
  }
}

orv_gui::Task<void> open_task(std::shared_ptr<orv_gui::Receiver<std::string>> queue,
                     std::function<void(const std::string&, orv_gui::App&)> handler, orv_gui::AsyncApp cx) {
  for (;;) {
    auto next = queue->recv();
    std::optional<std::string> path = co_await next;
    if (!path) co_return;
    auto done = cx.update([&](orv_gui::App& app) { handler(*path, app); });
    // The application can no longer be updated, so the paths still waiting have nowhere to go and
    // the task ends.
    if (!done) co_return;
  }
}

}  // namespace

// Works on the text alone, without touching the disk: "./a//b/" in "/home" becomes "/home/a/b/". A
// ".." part is kept, because dropping it together with the folder before it could name another
// file when that folder is a symbolic link.
orv::Result<std::string> make_absolute(std::string_view arg, std::string_view cwd) {
  if (arg.empty()) return orv::fail(orv::ErrorKind::InvalidInput, "cannot make an empty path absolute");
  std::string whole;
  if (arg.front() == '/') {
    whole = arg;
  } else {
    whole = cwd;
    whole += '/';
    whole += arg;
  }
  // POSIX leaves the meaning of exactly two leading slashes to the system: keep them.
  std::string out = (whole.size() >= 2 && whole[1] == '/' && (whole.size() == 2 || whole[2] != '/')) ? "//" : "/";
  size_t i = 0;
  while (i < whole.size()) {
    while (i < whole.size() && whole[i] == '/') ++i;
    size_t end = whole.find('/', i);
    if (end == std::string::npos) end = whole.size();
    std::string_view part(whole.data() + i, end - i);
    if (!part.empty() && part != ".") {
      if (out.back() != '/') out += '/';
      out += part;
    }
    i = end;
  }
  if (whole.back() == '/' && out.back() != '/') out += '/';
  return out;
}

orv::Result<std::vector<std::string>> launch_arguments_in(const std::vector<std::string>& args, std::string_view cwd) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (const auto& a : args) {
    auto abs = make_absolute(a, cwd);
    // One bad argument, such as an empty one, fails the whole list.
    if (!abs) return orv::fail(std::move(abs).error());
    out.push_back(std::move(*abs));
  }
  return out;
}

orv::Result<std::vector<std::string>> launch_arguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  bool relative = false;
  // Empty arguments do not count as relative; make_absolute refuses them without needing the
  // folder.
  for (const auto& a : args) relative = relative || (!a.empty() && a.front() != '/');
  std::string cwd;
  // The current folder is read only when a relative argument needs it.
  if (relative) {
    auto here = current_folder();
    if (!here) return orv::fail(std::move(here).error());
    cwd = std::move(*here);
  }
  return launch_arguments_in(args, cwd);
}

std::optional<std::string> file_url_path(std::string_view url) {
  constexpr std::string_view scheme = "file://";
  if (!url.starts_with(scheme)) return std::nullopt;
  std::string_view rest = url.substr(scheme.size());
  if (rest.starts_with("localhost")) rest.remove_prefix(9);
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  std::string out;
  out.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      out += rest[i];
      continue;
    }
    // Both digits must be present: in "/a%2" the percent sign is at 2 and the size is 4, so 2 + 2
    // >= 4 refuses it.
    if (i + 2 >= rest.size()) return std::nullopt;
    int hi = hex_value(rest[i + 1]), lo = hex_value(rest[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    char byte = static_cast<char>(hi * 16 + lo);
    // A NUL would cut the path short at the file system, naming another file.
    if (byte == '\0') return std::nullopt;
    out += byte;
    // Steps over the two digits, so decoded bytes are not decoded again: "%2541" yields "%41".
    i += 2;
  }
  return out;
}

void accept_system_urls(const std::vector<std::string>& urls, const orv_gui::Sender<std::string>& open_tx) {
  for (const auto& url : urls) {
    auto path = file_url_path(url);
    if (!path) {
      orv::log_warn(kTarget, "run: not a file URL, ignored");
      continue;
    }
    orv::log_info(kTarget, "run: the system asks to open a file");
    (void)open_tx.send(std::move(*path));
  }
}

// Blocks the calling thread for up to wait. False covers a closed channel, an answer sender
// dropped unanswered and a timeout alike.
bool hand_over_files(const orv_gui::Sender<HandOver>& handovers, std::vector<std::string> paths,
                     std::chrono::nanoseconds wait) {
  auto [answer_tx, answer_rx] = orv_gui::oneshot<std::monostate>();
  if (!handovers.send(HandOver{std::move(paths), std::move(answer_tx)})) return false;
  return answer_rx.wait_for(wait).has_value();
}

DoorEnds open_queues(orv_gui::App& cx, const std::vector<std::string>& launch,
                     std::shared_ptr<orv_platform::instance::door::Handler>* door_handler) {
  auto [open_tx, open_rx] = orv_gui::channel<std::string>();
  // Launch paths enter the queue before the URL callback is registered, so they come out first.
  for (const auto& p : launch) (void)open_tx.send(p);
  auto [handover_tx, handover_rx] = orv_gui::channel<HandOver>();
  auto shared_tx = std::make_shared<orv_gui::Sender<HandOver>>(std::move(handover_tx));
  if (door_handler) {
    *door_handler = std::make_shared<orv_platform::instance::door::Handler>(
        [shared_tx](std::vector<std::string> paths) { return hand_over_files(*shared_tx, std::move(paths)); });
  }
  cx.on_open_urls([tx = open_tx](const std::vector<std::string>& urls, orv_gui::App&) {
      accept_system_urls(urls, tx);
    }).detach();
  return DoorEnds{std::move(handover_rx), open_tx, std::move(open_rx)};
}

orv::Result<DoorEnds> open_handover_door(orv_gui::App& cx, const std::vector<std::string>& launch,
                                         orv_platform::instance::door::Door door) {
  std::shared_ptr<orv_platform::instance::door::Handler> handler;
  DoorEnds ends = open_queues(cx, launch, &handler);
  try {
    std::thread t([door, handler]() mutable {
      // Linux allows 15 characters for a thread name; this one has 13.
      pthread_setname_np(pthread_self(), "instance door");
      orv_platform::instance::door::door_accept_loop(door, handler);
    });
    t.detach();
  } catch (const std::system_error& e) {
    // std::thread throws when no thread can be started; callers get that as an error result
    // instead.
    return orv::fail(orv::Error::from_errno(e.code().value()));
  }
  return ends;
}

void install_asked(orv_gui::App& cx, orv_gui::Receiver<std::string> open_rx) {
  cx.set_global(Asked{std::make_shared<orv_gui::Receiver<std::string>>(std::move(open_rx))});
}

std::vector<std::string> launch_files(orv_gui::App& cx) {
  const Asked* asked = cx.try_global<Asked>();
  if (!asked || !asked->queue) orv::stop("launch_files comes before on_open");
  // Takes only what is queued by now; later paths stay for the on_open handler.
  return asked->queue->drain();
}

void on_open(orv_gui::App& cx, std::function<void(const std::string& path, orv_gui::App&)> handler) {
  std::shared_ptr<orv_gui::Receiver<std::string>> queue;
  // Moving the pointer out leaves null in the global, which is how a second on_open, or a late
  // launch_files, is detected and stopped.
  if (cx.has_global<Asked>()) cx.update_global<Asked>([&](Asked& a, orv_gui::App&) { queue = std::move(a.queue); });
  if (!queue) orv::stop("on_open runs once per app");
  cx.spawn([queue, handler = std::move(handler)](orv_gui::AsyncApp a) { return open_task(queue, handler, a); })
      .detach();
}

void listen_for_handovers(orv_gui::Receiver<HandOver> handovers, orv_gui::Sender<std::string> open_tx,
                          orv_gui::AnyWindowHandle main_window, orv_gui::App& cx) {
  auto rx = std::make_shared<orv_gui::Receiver<HandOver>>(std::move(handovers));
  // The lambda gives its receiver and sender away when it starts, so it can be started only once.
  cx.spawn([rx, open_tx, main_window](orv_gui::AsyncApp a) mutable {
      return hand_over_task(std::move(*rx), std::move(open_tx), main_window, a);
    }).detach();
}

}  // namespace orv_ui::opening
