/*
 * Talks to the desktop's print portal over the session bus and prepares the file it prints.
 * open_portal_connection starts a bus thread and connects on it; portal_request then carries one
 * call from subscription through reply to Response, and both portal_prepare_print and portal_print
 * are built on it. Jobs touch the connection only by queueing work with run, and the bus thread
 * answers through one-shot channels. PreparePrint has to come first, because its result supplies
 * the token that Print sends along with the file descriptor.
 */
#include <orv_platform/print/portal.hpp>

#include <orv_platform/print/page_setup.hpp>

#include <orv/log.hpp>

#include <sdbus-c++/sdbus-c++.h>

#include <fmt/core.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace orv_platform::print {

namespace {

using orv::ErrorKind;
using Options = std::map<std::string, sdbus::Variant>;

constexpr const char* kDesktopName = "org.freedesktop.portal.Desktop";
constexpr const char* kDesktopPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPrint = "org.freedesktop.portal.Print";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kTitle = "Orv Office";

// Shared by all connections of the process and atomic, so requests started at the same time still
// get different tokens and thereby different paths.
std::atomic<std::uint32_t> request_counter{0};

orv::Error client_error(const sdbus::Error& e) {
  if (e.getMessage().empty()) return orv::Error(ErrorKind::Other, e.getName());
  return orv::Error(ErrorKind::Other, fmt::format("{}: {}", e.getName(), e.getMessage()));
}

orv::Error closed_request() { return orv::Error(ErrorKind::Other, "the portal closed the request"); }

// Unwraps variants nested to any depth. A value that is neither a string nor a double keeps only
// its type signature, which lets the plan's getters refuse it by type if they need that entry.
PortalValue portal_value(const sdbus::Variant& v) {
  if (v.containsValueOfType<sdbus::Variant>()) return portal_value(v.get<sdbus::Variant>());
  if (v.containsValueOfType<std::string>()) return v.get<std::string>();
  if (v.containsValueOfType<double>()) return v.get<double>();
  return OtherValue{v.peekValueType()};
}

// Bus errors are caught here and become this entry's result, so one unreadable dictionary does not
// discard the other entries of the response.
orv::Result<PortalDict> read_dict(const sdbus::Variant& v) {
  try {
    auto entries = v.get<std::map<std::string, sdbus::Variant>>();
    if (!v.containsValueOfType<std::map<std::string, sdbus::Variant>>()) {
      return orv::fail(ErrorKind::InvalidData, "a value of type {} where a{{sv}} belongs", v.peekValueType());
    }
    PortalDict dict;
    for (const auto& [key, value] : entries) dict.emplace(key, portal_value(value));
    return dict;
  } catch (const sdbus::Error& e) {
    return orv::fail(client_error(e));
  }
}

// Takes the number either directly or wrapped in one further variant.
orv::Result<std::uint32_t> read_token(const sdbus::Variant& v) {
  try {
    if (v.containsValueOfType<sdbus::Variant>()) {
      auto inner = v.get<sdbus::Variant>();
      if (inner.containsValueOfType<std::uint32_t>()) return inner.get<std::uint32_t>();
    }
    return v.get<std::uint32_t>();
  } catch (const sdbus::Error& e) {
    return orv::fail(client_error(e));
  }
}

// An absent key leaves its field unset, and a present but unreadable one stores its error there.
// Judging them is left to the caller: portal_prepare_print needs all three, while portal_print
// looks at none.
PortalResults read_results(const Options& results) {
  PortalResults out;
  if (auto it = results.find("token"); it != results.end()) out.token = read_token(it->second);
  if (auto it = results.find("settings"); it != results.end()) out.settings = read_dict(it->second);
  if (auto it = results.find("page-setup"); it != results.end()) out.page_setup = read_dict(it->second);
  return out;
}

// What a request's subscription delivers: the Response, or the error of reading its body.
struct Response {
  std::uint32_t code = 0;
  PortalResults results;
};
using ResponseOutcome = orv::Result<Response>;

}  // namespace

// The bus connection and everything on it live on the connection's own thread, since sd-bus
// connections are not thread-safe; the job hands that thread work and awaits one-shot answers.
class PortalConnection {
 public:
  using Work = std::move_only_function<void()>;

  // If the eventfd cannot be made, no thread starts and running() stays false, which
  // open_portal_connection checks before queueing anything.
  PortalConnection() {
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) return;
    // Started in the constructor's body and not in the initialiser list, because the loop uses
    // members declared after thread_, and these must be constructed first.
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "orv-print-bus");
      loop();
    });
  }
  // The order matters: set the flag, wake the poll so it is noticed, join, and only then close the
  // descriptor the thread was polling. As this joins the bus thread, it must not run on that
  // thread.
  ~PortalConnection() {
    {
      std::lock_guard lock(m_);
      stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    if (wake_fd_ >= 0) ::close(wake_fd_);
  }
  PortalConnection(const PortalConnection&) = delete;
  PortalConnection& operator=(const PortalConnection&) = delete;

  bool running() const { return thread_.joinable(); }

  // Runs `work` on the bus thread; work not run before the connection closes is dropped.
  void run(Work work) {
    {
      // The work is queued before the wake, so the loop finds it when it comes round. The lock is
      // released first, so the woken thread need not wait for it.
      std::lock_guard lock(m_);
      queue_.push_back(std::move(work));
    }
    wake();
  }

  // --- on the bus thread ---
  orv::Result<> connect() {
    try {
      conn_ = sdbus::createSessionBusConnection();
    } catch (const sdbus::Error& e) {
      return orv::fail(client_error(e).context("no session bus for the print portal"));
    }
    try {
      unique_name_ = conn_->getUniqueName();
    } catch (const sdbus::Error&) {
      // The failure is not reported here; portal_request refuses an empty name, since it could not
      // work out a request path from it.
      unique_name_.clear();
    }
    try {
      print_ = sdbus::createProxy(*conn_, kDesktopName, kDesktopPath);
      print_->finishRegistration();
      // A portal that leaves the bus never answers the requests it holds.
      bus_ = sdbus::createProxy(*conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
      bus_->uponSignal("NameOwnerChanged").onInterface("org.freedesktop.DBus").call(
          [this](const std::string& name, const std::string& old_owner, const std::string&) {
            // An empty old owner means the portal has just appeared on the bus, perhaps started by
            // our own call, and nothing is lost. A non-empty one means the owner that held our
            // requests is gone.
            if (name == kDesktopName && !old_owner.empty()) end_requests();
          });
      bus_->finishRegistration();
    } catch (const sdbus::Error& e) {
      return orv::fail(client_error(e));
    }
    return {};
  }

  const std::string& unique_name() const { return unique_name_; }

  // Starts listening for the Response at a request path and returns the id for unsubscribe. The
  // answer sender is used at most once: by the Response, or by end_requests if the portal or the
  // bus goes first.
  orv::Result<std::uint64_t> subscribe(const std::string& path, OneshotSender<ResponseOutcome> answer) {
    if (closed_) return orv::fail(closed_request());
    std::uint64_t id = ++last_id_;
    // The entry exists before its proxy, because the signal handler finds the sender through the
    // map. The handler captures the id and not a reference, so it finds nothing once the entry is
    // erased.
    Subscription& sub = subscriptions_.emplace(id, Subscription{nullptr, std::move(answer)}).first->second;
    try {
      sub.proxy = sdbus::createProxy(*conn_, kDesktopName, path);
      sub.proxy->registerSignalHandler(kRequest, "Response", [this, id](sdbus::Signal& signal) {
        auto it = subscriptions_.find(id);
        if (it == subscriptions_.end() || !it->second.answer) return;
        ResponseOutcome outcome;
        try {
          Response r;
          Options results;
          // The body is read in the order it was sent: the code first, then the dictionary of
          // results.
          signal >> r.code >> results;
          r.results = read_results(results);
          outcome = std::move(r);
        } catch (const sdbus::Error& e) {
          outcome = orv::fail(client_error(e));
        }
        // The stored sender is emptied as it is taken, so a second Response for the same request
        // stops at the check above.
        std::move(*std::exchange(it->second.answer, std::nullopt)).send(std::move(outcome));
      });
      // The match is in place at the bus before this returns, so before the call goes out.
      sub.proxy->finishRegistration();
    } catch (const sdbus::Error& e) {
      subscriptions_.erase(id);
      return orv::fail(client_error(e));
    }
    return id;
  }

  void unsubscribe(std::uint64_t id) { subscriptions_.erase(id); }

  // Sends PreparePrint or Print, chosen by the kind of body, and answers with the request's object
  // path. That only says the request exists; the user's decision comes later through the
  // subscription.
  void call(const std::string& method, RequestBody body, const std::string& token, OneshotSender<orv::Result<std::string>> answer) {
    // The reply callback and the catch below each hold a copy of reply_with, but there is only one
    // sender. Sharing it in an optional lets the first of them use it and turns later calls into
    // no-ops.
    auto shared = std::make_shared<std::optional<OneshotSender<orv::Result<std::string>>>>(std::move(answer));
    auto reply_with = [shared](orv::Result<std::string> r) {
      if (*shared) std::move(*std::exchange(*shared, std::nullopt)).send(std::move(r));
    };
    if (closed_) return reply_with(orv::fail(closed_request()));
    try {
      auto msg = print_->createMethodCall(kPrint, method);
      // Both methods begin with these two strings. The rest has to follow the method's own
      // signature in order: three dictionaries for PreparePrint, a descriptor and one dictionary
      // for Print.
      msg << std::string() << std::string(kTitle);
      if (auto* prepare = std::get_if<PrepareBody>(&body)) {
        Options page_setup;
        for (const auto& [key, value] : page_setup_for_portal(prepare->sheet_width, prepare->sheet_height)) {
          if (auto* text = std::get_if<std::string>(&value)) page_setup[key] = sdbus::Variant(*text);
          else if (auto* number = std::get_if<double>(&value)) page_setup[key] = sdbus::Variant(*number);
        }
        Options options;
        // The portal builds the request path from this token, which is how portal_request can know
        // the path before it calls.
        options["handle_token"] = sdbus::Variant(token);
        options["supported_output_file_formats"] = sdbus::Variant(std::vector<std::string>{"pdf"});
        msg << Options{} << page_setup << options;
      } else {
        const auto& print = std::get<PrintBody>(body);
        Options options;
        options["handle_token"] = sdbus::Variant(token);
        options["token"] = sdbus::Variant(print.token);
        // UnixFd duplicates the descriptor, so the message has its own and the caller's stays open
        // and remains the caller's to close.
        msg << sdbus::UnixFd(print.fd) << options;
      }
      // The dialog may stay open for as long as the user likes: no time limit.
      print_->callMethod(
          msg,
          [reply_with](sdbus::MethodReply& reply, const sdbus::Error* error) {
            // Without a time limit, no reply means the portal or the bus went away mid-call.
            if (error && error->getName() == "org.freedesktop.DBus.Error.NoReply") return reply_with(orv::fail(closed_request()));
            if (error) return reply_with(orv::fail(client_error(*error)));
            try {
              sdbus::ObjectPath handle;
              reply >> handle;
              reply_with(std::string(handle));
            } catch (const sdbus::Error& e) {
              reply_with(orv::fail(client_error(e)));
            }
          },
          UINT64_MAX);
    } catch (const sdbus::Error& e) {
      reply_with(orv::fail(client_error(e)));
    }
  }

 private:
  struct Subscription {
    std::unique_ptr<sdbus::IProxy> proxy;
    std::optional<OneshotSender<ResponseOutcome>> answer;
  };

  // Writes add up in the eventfd, so several wakes before the loop reads it cost one round only.
  void wake() {
    std::uint64_t one = 1;
    if (wake_fd_ >= 0) (void)!::write(wake_fd_, &one, sizeof one);
  }

  // Answers every request still waiting but leaves the entries in place; each is erased later by
  // its own unsubscribe. It can run inside a signal handler, while the proxies are in use.
  void end_requests() {
    for (auto& [id, sub] : subscriptions_) {
      if (sub.answer) std::move(*std::exchange(sub.answer, std::nullopt)).send(orv::fail(closed_request()));
    }
  }

  // After this the loop goes on running queued work without the bus, and subscribe and call answer
  // with an error at once, so later requests fail and do not hang.
  void close_bus() {
    closed_ = true;
    end_requests();
  }

  // Each round runs the queued work, processes what the bus has delivered, then sleeps in poll
  // until the eventfd, the bus descriptor or a bus timeout ends the wait.
  void loop() {
    for (;;) {
      std::deque<Work> work;
      {
        std::lock_guard lock(m_);
        // Checked before the queue is taken, so once the destructor has set the flag no further
        // batch of work starts.
        if (stopping_) break;
        work.swap(queue_);
      }
      // Runs without the lock, so other threads can queue more work in the meantime, and so can
      // the work itself.
      for (Work& w : work) w();
      pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {-1, 0, 0}};
      int timeout = -1;
      if (conn_ && !closed_) {
        try {
          // Messages already read into the connection's buffer no longer make the descriptor
          // readable, so they must be used up before poll or they could sit there unseen.
          while (conn_->processPendingRequest()) {
          }
          auto data = conn_->getEventLoopPollData();
          fds[1] = {data.fd, data.events, 0};
          if (auto rel = data.getRelativeTimeout()) {
            // Rounded up, since a remaining 400 microseconds cut down to 0 ms would make poll
            // return at once, over and over, until the time had passed.
            timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*rel).count());
          }
        } catch (const sdbus::Error& e) {
          orv::log_debug("orv_platform::print", "print: the bus connection ended: {}", client_error(e).text());
          close_bus();
        }
      }
      {
        std::lock_guard lock(m_);
        // Work that arrived while messages were processed is picked up straight away; on stopping,
        // the check at the top of the loop ends it.
        if (stopping_ || !queue_.empty()) continue;
      }
      int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout);
      if (n < 0 && errno != EINTR) break;
      if (fds[0].revents & POLLIN) {
        // Reading resets the eventfd to zero; without this every later poll would return
        // immediately.
        std::uint64_t count = 0;
        (void)!::read(wake_fd_, &count, sizeof count);
      }
      // While input is still readable the hang-up is left for a later round, so a Response sent
      // just before the connection ended is still delivered.
      if (fds[1].fd >= 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[1].revents & POLLIN)) close_bus();
    }
    // Work queued after the end is dropped: its senders go, and whoever waits learns of it.
    {
      std::lock_guard lock(m_);
      queue_.clear();
    }
    // Proxies go before the connection they were created on. Dropping the subscriptions also drops
    // the senders still unanswered in them.
    subscriptions_.clear();
    bus_.reset();
    print_.reset();
    conn_.reset();
  }

  // Guards queue_ and stopping_, the state that both the bus thread and other threads change.
  std::mutex m_;
  std::deque<Work> queue_;
  bool stopping_ = false;
  int wake_fd_ = -1;
  std::thread thread_;

  // Bus thread only.
  std::unique_ptr<sdbus::IConnection> conn_;
  std::unique_ptr<sdbus::IProxy> print_, bus_;
  std::string unique_name_;
  std::map<std::uint64_t, Subscription> subscriptions_;
  std::uint64_t last_id_ = 0;
  bool closed_ = false;
};

// Process 4321 with count 7 gives "orv4321_7".
std::string handle_token(std::uint32_t pid, std::uint32_t n) { return fmt::format("orv{}_{}", pid, n); }

std::string next_handle_token() {
  return handle_token(static_cast<std::uint32_t>(::getpid()), request_counter.fetch_add(1));
}

// Turns a unique bus name into the form used in request paths: ":1.42" becomes "1_42".
std::string sender_part(std::string_view unique_name) {
  while (unique_name.starts_with(':')) unique_name.remove_prefix(1);
  std::string part(unique_name);
  for (char& c : part)
    if (c == '.') c = '_';
  return part;
}

std::string request_path(std::string_view unique_name, std::string_view token) {
  return fmt::format("{}/request/{}/{}", kDesktopPath, sender_part(unique_name), token);
}

Job<orv::Result<PortalLink>> open_portal_connection() {
  auto link = std::make_shared<PortalConnection>();
  if (!link->running()) co_return orv::fail(orv::Error::from_errno(errno).context("no session bus for the print portal"));
  auto [tx, rx] = oneshot<orv::Result<>>();
  // Captures a plain pointer, which stays valid because the destructor joins the thread before the
  // object goes. A shared pointer held by the work could be the last one, and the bus thread would
  // then have to join itself.
  link->run([link = link.get(), tx = std::move(tx)]() mutable { std::move(tx).send(link->connect()); });
  std::optional<orv::Result<>> connected = co_await rx;
  // No value means the sender was dropped unused, because the bus thread ended before it got to
  // the work.
  if (!connected) co_return orv::fail(ErrorKind::Other, "no session bus for the print portal");
  if (!*connected) co_return orv::fail(std::move(*connected).error());
  co_return link;
}

// Runs one portal request to its end. An empty optional means the user cancelled, results mean
// success, and everything else is an error, including a connection that goes away while waiting.
Job<orv::Result<std::optional<PortalResults>>> portal_request(PortalLink link, std::string method, RequestBody body) {
  std::string token = next_handle_token();
  // The name is read once, when the connection is made, and never changes afterwards.
  std::string unique;
  {
    auto [tx, rx] = oneshot<std::string>();
    link->run([c = link.get(), tx = std::move(tx)]() mutable { std::move(tx).send(c->unique_name()); });
    std::optional<std::string> name = co_await rx;
    if (!name) co_return orv::fail(closed_request());
    unique = std::move(*name);
  }
  if (unique.empty()) co_return orv::fail(ErrorKind::Other, "the bus gave no name");
  std::string path = request_path(unique, token);

  auto [response_tx, response_rx] = oneshot<ResponseOutcome>();
  auto [subscribed_tx, subscribed_rx] = oneshot<orv::Result<std::uint64_t>>();
  // Listening has to be set up before the call is queued: the portal could send the Response
  // before its reply has been dealt with, and a signal nobody listens for is lost.
  link->run([c = link.get(), path, response_tx = std::move(response_tx), subscribed_tx = std::move(subscribed_tx)]() mutable {
    std::move(subscribed_tx).send(c->subscribe(path, std::move(response_tx)));
  });
  std::optional<orv::Result<std::uint64_t>> subscribed = co_await subscribed_rx;
  if (!subscribed) co_return orv::fail(closed_request());
  if (!*subscribed) co_return orv::fail(std::move(*subscribed).error());
  // The request proxy goes with this request, however it ends.
  struct Unsubscribe {
    // Holding the link keeps the connection alive until the destructor has queued the clean-up.
    PortalLink link;
    std::uint64_t id;
    ~Unsubscribe() {
      link->run([c = link.get(), id = id] { c->unsubscribe(id); });
    }
  } unsubscribe{link, **subscribed};

  auto [reply_tx, reply_rx] = oneshot<orv::Result<std::string>>();
  link->run([c = link.get(), method, body, token, reply_tx = std::move(reply_tx)]() mutable {
    c->call(method, body, token, std::move(reply_tx));
  });
  std::optional<orv::Result<std::string>> handle = co_await reply_rx;
  if (!handle) co_return orv::fail(closed_request());
  if (!*handle) co_return orv::fail(std::move(*handle).error());
  // The subscription listens at the predicted path only. Were the request to live elsewhere, its
  // Response would not arrive here and the wait below would not end.
  if (**handle != path) co_return orv::fail(ErrorKind::InvalidData, "the portal answers at {}, not {}", **handle, path);

  std::optional<ResponseOutcome> response = co_await response_rx;
  if (!response) co_return orv::fail(closed_request());
  if (!*response) co_return orv::fail(std::move(*response).error());
  std::uint32_t code = (*response)->code;
  if (code == 1) co_return std::optional<PortalResults>{};
  if (code != 0) co_return orv::fail(ErrorKind::Other, "the portal ended {} ({})", method, code);
  co_return std::optional<PortalResults>(std::move((*response)->results));
}

// Opens the dialog with the proposed sheet size and reads the answer in full. The result is an
// error, an empty optional if the user cancelled, or the token for portal_print together with the
// plan.
Job<orv::Result<std::optional<Prepared>>> portal_prepare_print(PortalLink link, double sheet_width, double sheet_height) {
  auto request = portal_request(std::move(link), "PreparePrint", PrepareBody{sheet_width, sheet_height});
  orv::Result<std::optional<PortalResults>> answer = co_await std::move(request);
  if (!answer) co_return orv::fail(std::move(answer).error());
  if (!*answer) co_return std::optional<Prepared>{};
  PortalResults& results = **answer;
  if (!results.token) co_return orv::fail(ErrorKind::InvalidData, "the portal gave no print token");
  if (!*results.token) co_return orv::fail(std::move(*results.token).error());
  // Two layers are checked for each dictionary: the optional says whether the portal sent it, the
  // result inside whether it could be read. Only after both may it be dereferenced for the plan.
  std::optional<orv::Result<PortalDict>>* dicts[] = {&results.settings, &results.page_setup};
  const char* names[] = {"settings", "page-setup"};
  for (int i = 0; i < 2; ++i) {
    if (!*dicts[i]) co_return orv::fail(ErrorKind::InvalidData, "the portal gave no {}", names[i]);
    if (!**dicts[i]) co_return orv::fail(std::move(**dicts[i]).error());
  }
  orv::Result<PrintPlan> plan = read_portal_print_settings(**results.settings, **results.page_setup);
  if (!plan) co_return orv::fail(std::move(plan).error());
  co_return std::optional<Prepared>(Prepared{**results.token, std::move(*plan)});
}

// Gives true when the portal took the job and false when the user cancelled. The descriptor is
// passed as a plain number and duplicated only on the bus thread, so the caller must keep it open
// until this job finishes.
Job<orv::Result<bool>> portal_print(PortalLink link, std::uint32_t token, int fd) {
  auto request = portal_request(std::move(link), "Print", PrintBody{token, fd});
  orv::Result<std::optional<PortalResults>> answer = co_await std::move(request);
  if (!answer) co_return orv::fail(std::move(answer).error());
  co_return answer->has_value();
}

PrintFile::~PrintFile() {
  if (fd_ >= 0) ::close(fd_);
}

orv::Result<PrintFile> write_print_file(std::string_view bytes) {
  int fd = ::memfd_create("orv-print", MFD_CLOEXEC);
  if (fd < 0) return orv::fail(ErrorKind::Other, "no file for the print job: {}", orv::errno_text(errno));
  // Takes ownership straight away, so each early return below closes the descriptor.
  PrintFile file(fd);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return orv::fail_errno(errno);
    // A write that makes no progress would repeat forever, so it counts as an input/output error.
    // Short writes are normal and simply continue from where they stopped.
    if (n == 0) return orv::fail_errno(EIO);
    done += static_cast<size_t>(n);
  }
  // The offset stands at the end after writing, and duplicates of a descriptor share it, so
  // without the rewind a reader starting at the current position would find nothing.
  if (::lseek(fd, 0, SEEK_SET) < 0) return orv::fail_errno(errno);
  return file;
}

}  // namespace orv_platform::print
