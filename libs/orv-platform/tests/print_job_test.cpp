// The print job: its worker threads, the request names, and whole jobs against a print portal of
// the test's own on a private session bus, whose handed sheets are read back with the PDF library.
#include "fake_print_portal.hpp"
#include "pdf_fixture.hpp"
#include "private_bus.hpp"
#include "test_support.hpp"

#include <orv_platform/print/job.hpp>
#include <orv_platform/print/portal.hpp>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <latch>

namespace {

using namespace orv_platform::print;
using namespace orv_platform_test;

// The thread that awaits jobs: closures posted from any thread run here, in order.
class Foreground {
 public:
  // The closure holds its own share of the state, so it may outlive the Foreground: what is posted
  // afterwards still lands in a live queue and is simply never run.
  Post post() {
    return [st = st_](std::function<void()> f) {
      std::lock_guard lock(st->m);
      st->queue.push_back(std::move(f));
      st->cv.notify_one();
    };
  }
  // Runs posted closures until `done()`, which may also turn true on another thread (it is asked
  // again every few milliseconds); gives up after a minute of hang time so that a lost wake-up fails.
  bool run_until(const std::function<bool()>& done) {
    const HangClock hang;
    // `done` is asked before each closure, so closures still queued when it turns true are left
    // unrun. A closure that blocks also holds up the time limit, which is only looked at between
    // closures.
    while (!done()) {
      if (hang.past(std::chrono::seconds(60))) return false;
      std::unique_lock lock(st_->m);
      // After five milliseconds with an empty queue the loop goes back to ask `done`, which is how
      // a change made on another thread without a post gets noticed.
      if (!st_->cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return !st_->queue.empty(); })) continue;
      auto f = std::move(st_->queue.front());
      st_->queue.pop_front();
      // The closure runs unlocked because it may post in turn, and post() takes this same
      // non-recursive mutex.
      lock.unlock();
      f();
    }
    return true;
  }

 private:
  struct State {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
  };
  std::shared_ptr<State> st_ = std::make_shared<State>();
};

// Runs the job on the calling thread until it answers. An empty optional means that no answer came
// in time; the failure is then recorded but the test goes on, so callers assert on the result
// before they look into it.
template <typename T>
std::optional<T> await_job(Job<T> job) {
  Foreground fg;
  std::optional<T> answer;
  // Capturing the local by reference works because closures posted to `fg` run only inside
  // run_until; one that arrives after the time limit stays in the queue and never touches
  // `answer`.
  job.start(fg.post(), [&](T v) { answer.emplace(std::move(v)); });
  EXPECT_TRUE(fg.run_until([&] { return answer.has_value(); })) << "the job never answered";
  return answer;
}

// For conditions that other threads bring about without posting here. `ready` is called over and
// over on the calling thread, so it must bear repeating, and no Foreground queue is served
// meanwhile.
bool eventually(const std::function<bool()>& ready) {
  const HangClock hang;
  while (!ready()) {
    if (hang.past(std::chrono::seconds(60))) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(PrintRequestNames, TokensAndRequestPaths) {
  EXPECT_EQ(handle_token(4242, 0), "orv4242_0");
  struct Case {
    std::string unique, token, path;
  };
  // The caller's bus name goes into the path with its leading colons dropped and its dots turned
  // into underscores: ":1.42" gives "1_42", and "::1.2.3" shows that more than one colon goes.
  const std::vector<Case> cases = {
      {":1.42", "orv4242_0", "/org/freedesktop/portal/desktop/request/1_42/orv4242_0"},
      {"::1.2.3", "orv1_7", "/org/freedesktop/portal/desktop/request/1_2_3/orv1_7"},
      {"x.y", "t", "/org/freedesktop/portal/desktop/request/x_y/t"},
  };
  for (const Case& c : cases) EXPECT_EQ(request_path(c.unique, c.token), c.path) << c.unique;

  // Every request of the process takes its own number, in order.
  std::string prefix = fmt::format("orv{}_", ::getpid());
  // Declarators are initialised from left to right, so `b` takes the later number.
  std::string a = next_handle_token(), b = next_handle_token();
  ASSERT_TRUE(a.starts_with(prefix) && b.starts_with(prefix)) << a << " " << b;
  // Only the distance is checked, since jobs run earlier in the same process may have used up
  // numbers.
  EXPECT_EQ(std::stoul(b.substr(prefix.size())), std::stoul(a.substr(prefix.size())) + 1);
}

TEST(PrintThread, AnswersWhatTheStepAnswers) {
  struct Case {
    std::string name;
    std::function<orv::Result<std::string>()> step;
    std::string outcome;
  };
  // The last step throws. An exception that left the thread would end the whole process, so it has
  // to be stopped there, and the caller gets a fixed error that does not carry the text "broken".
  const std::vector<Case> cases = {
      {"value", [] { return orv::Result<std::string>("sheets"); }, "sheets"},
      {"thread name",
       [] {
         // Linux limits a thread name to 16 bytes with its terminator, so this buffer holds the
         // longest one; "orv-print" needs ten.
         char name[16] = {};
         pthread_getname_np(pthread_self(), name, sizeof name);
         return orv::Result<std::string>(name);
       },
       "orv-print"},
      {"error", [] { return orv::Result<std::string>(orv::fail(orv::ErrorKind::InvalidData, "a page has no media box")); },
       "error: a page has no media box"},
      {"fault", []() -> orv::Result<std::string> { throw std::runtime_error("broken"); }, "error: the print thread ended without an answer"},
  };
  for (const Case& c : cases) {
    auto answer = await_job(run_print_job<std::string>(c.step));
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(*answer ? **answer : "error: " + answer->error().text(), c.outcome) << c.name;
  }
}

TEST(PrintThread, AJobDroppedWhileItsStepRunsLeavesOneWarning) {
  LogCapture log;
  // Keeps the step running until the job and the foreground are gone. The latch and the flag stand
  // outside the inner block because the print thread still uses them after that block has ended.
  std::latch go(1);
  std::atomic<bool> finished{false};
  {
    Foreground fg;
    auto job = run_print_job<int>([&]() -> orv::Result<int> {
      go.wait();
      finished = true;
      return 1;
    });
    job.start(fg.post(), [](orv::Result<int>) { ADD_FAILURE() << "a dropped job answered"; });
  }
  // The end of the block destroyed the job first and then the foreground, so the step now finishes
  // with nobody left to answer.
  go.count_down();
  std::vector<std::string> lines;
  ASSERT_TRUE(eventually([&] {
    for (auto& l : log.take()) lines.push_back(l);
    return !lines.empty();
  }));
  // The step sets the flag before it returns and the warning follows its end, so a captured line
  // implies a finished step.
  EXPECT_TRUE(finished);
  EXPECT_EQ(lines, std::vector<std::string>{"print: the job ended after its caller left"});
}

// A whole job against the fake portal on a bus of the test's own.
class PrintPortalJob : public ::testing::Test {
 protected:
  // Skipping here keeps the test body from running, so the bodies can count on a bus. The optional
  // lets the fixture be built before that is decided.
  void SetUp() override {
    if (!PrivateBus::available()) GTEST_SKIP() << "dbus-daemon was not found when the tree was configured";
    bus_.emplace();
  }

  std::string pdf(const std::vector<std::pair<double, double>>& sizes) {
    // The counter gives each call a file of its own, so a test that needs several copies does not
    // overwrite an earlier one.
    fs::path p = dir_ / fmt::format("copy{}.pdf", ++files_);
    write_text(p, coloured_pages(sizes, {"1 0 0", "0 0 1"}));
    return p.string();
  }

  static std::vector<std::pair<double, double>> sheet_sizes(const std::string& bytes) {
    QPDF doc;
    // The library reads from this buffer without copying it, so `bytes` must outlive `doc`.
    doc.processMemoryFile("sheets", bytes.data(), bytes.size());
    std::vector<std::pair<double, double>> sizes;
    for (auto page : doc.getAllPages()) {
      auto box = page.getKey("/MediaBox");
      // Entries 2 and 3 are the upper right corner, which equals width and height only for a box
      // that starts at 0 0. The box has to be in the page's own dictionary, as getKey does not
      // look up the page tree.
      sizes.emplace_back(box.getArrayItem(2).getNumericValue(), box.getArrayItem(3).getNumericValue());
    }
    return sizes;
  }


 public:
  // Numbers go in as text too, such as "2" for two copies, because the portal carries its print
  // settings as strings.
  static Options settings(std::map<std::string, std::string> values) {
    Options o;
    for (auto& [k, v] : values) o[k] = sdbus::Variant(v);
    return o;
  }
  // An answer in which the dialog was accepted: the token stands beside the settings, which form a
  // dictionary of their own inside the results. It is public because HeldDialog, which is no
  // fixture, calls it.
  static FakePrintPortal::Script dialog(std::map<std::string, std::string> values, std::uint32_t token = 9) {
    FakePrintPortal::Script s;
    s.results["token"] = sdbus::Variant(token);
    s.results["settings"] = sdbus::Variant(settings(std::move(values)));
    return s;
  }

 protected:
  // Members are destroyed in reverse order, so the bus goes before the directory that holds the
  // copies.
  TempDir dir_;
  int files_ = 0;
  std::optional<PrivateBus> bus_;
};

TEST_F(PrintPortalJob, TheSheetsHandedToThePortalAreThePlansPdf) {
  constexpr double a4w = 595, a4h = 842;
  struct Case {
    std::string name;
    std::vector<std::pair<double, double>> pages;
    std::map<std::string, std::string> settings;
    std::vector<std::pair<double, double>> sheets;
    std::string paper, plan;
  };
  // Three pages at two to a sheet need two sheets, and two copies make four. The scale 57 is kept
  // as 0.57, and 0.57 times 100 is 56.99999999999999 in doubles, which the log shows unrounded. In
  // the last case the range 1-1 leaves one page of three, and its sheet stays landscape.
  const std::vector<Case> cases = {
      {"letter", {{612, 792}, {612, 792}, {612, 792}}, {}, std::vector<std::pair<double, double>>(3, {612, 792}),
       "print: paper 612x792 points", "print: 1 copies, 100%, 1 up"},
      {"two up, two copies", {{a4w, a4h}, {a4w, a4h}, {a4w, a4h}}, {{"number-up", "2"}, {"n-copies", "2"}, {"scale", "57"}},
       std::vector<std::pair<double, double>>(4, {a4w, a4h}), "print: paper 595x842 points",
       "print: 2 copies, 56.99999999999999%, 2 up"},
      {"a range of a landscape document", {{792, 612}, {792, 612}, {792, 612}}, {{"print-pages", "ranges"}, {"page-ranges", "1-1"}},
       {{792, 612}}, "print: paper 792x612 points", "print: 1 copies, 100%, 1 up"},
  };
  for (const Case& c : cases) {
    // Each case has its own portal, so the call count and the indexes below belong to that case
    // alone.
    FakePrintPortal portal;
    portal.script("PreparePrint", dialog(c.settings));
    LogCapture log;
    auto answer = await_job(print_portal_job(pdf(c.pages)));
    // Three outcomes are told apart: no answer in time, an answer that is an error, and, in the
    // next check, a flag that is false when the user cancelled.
    ASSERT_TRUE(answer && *answer) << c.name << ": " << (answer ? answer->error().text() : "");
    EXPECT_TRUE(**answer) << c.name;
    auto calls = portal.calls();
    ASSERT_EQ(calls.size(), 2u) << c.name;
    // The second call is Print, and its recorded file holds the bytes of the sheets.
    auto sheets = sheet_sizes(calls[1].file);
    ASSERT_EQ(sheets.size(), c.sheets.size()) << c.name;
    for (size_t i = 0; i < sheets.size(); ++i) {
      // The dialog's millimetres come back as points within a rounding.
      EXPECT_NEAR(sheets[i].first, c.sheets[i].first, 1e-3) << c.name;
      EXPECT_NEAR(sheets[i].second, c.sheets[i].second, 1e-3) << c.name;
    }
    // The list is compared whole, so an extra, missing or reordered line fails too.
    EXPECT_EQ(log.take(), (std::vector<std::string>{c.paper, c.plan, "print: the portal took the job, printed true"})) << c.name;
  }
}

TEST_F(PrintPortalJob, BothRequestsSpeakThePortalsTerms) {
  FakePrintPortal portal;
  // The token differs from the helper's default of 9, so finding 4711 in the Print call shows that
  // it came out of this answer.
  portal.script("PreparePrint", dialog({}, 4711));
  auto answer = await_job(print_portal_job(pdf({{612, 792}})));
  ASSERT_TRUE(answer && *answer && **answer);
  auto calls = portal.calls();
  ASSERT_EQ(calls.size(), 2u);
  const auto& prepare = calls[0];
  const auto& print = calls[1];
  for (const auto& call : calls) {
    EXPECT_EQ(call.parent, "") << call.method;
    EXPECT_EQ(call.title, "Orv Office") << call.method;
  }
  EXPECT_EQ(prepare.method, "PreparePrint");
  EXPECT_EQ(prepare.settings, 0u);
  EXPECT_EQ(prepare.page_setup.at("Name").get<std::string>(), "na_letter");
  EXPECT_EQ(prepare.page_setup.at("Orientation").get<std::string>(), "portrait");
  std::vector<std::string> keys;
  for (const auto& [k, v] : prepare.options) keys.push_back(k);
  // Comparing the complete key list also catches an option sent in addition to these.
  EXPECT_EQ(keys, (std::vector<std::string>{"handle_token", "supported_output_file_formats"}));
  EXPECT_EQ(prepare.options.at("supported_output_file_formats").get<std::vector<std::string>>(), std::vector<std::string>{"pdf"});

  EXPECT_EQ(print.method, "Print");
  keys.clear();
  for (const auto& [k, v] : print.options) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"handle_token", "token"}));
  EXPECT_EQ(print.options.at("token").get<std::uint32_t>(), 4711u);
  std::string first = prepare.options.at("handle_token").get<std::string>(), second = print.options.at("handle_token").get<std::string>();
  std::string prefix = fmt::format("orv{}_", ::getpid());
  EXPECT_TRUE(first.starts_with(prefix)) << first;
  // Both requests draw on the counter of the process and nothing else asks for a number between
  // them, so the second token directly follows the first.
  EXPECT_EQ(std::stoul(second.substr(prefix.size())), std::stoul(first.substr(prefix.size())) + 1);
  // Read from its first byte, the file is exactly one whole PDF.
  EXPECT_TRUE(print.file.starts_with("%PDF-")) << print.file.substr(0, 16);
  // The marker and a line feed take six bytes; searching only the last eight means that it has to
  // stand at the very end.
  EXPECT_NE(print.file.find("%%EOF", print.file.size() - 8), std::string::npos);
}

TEST_F(PrintPortalJob, EveryWayARequestEnds) {
  using How = FakePrintPortal::How;
  // Starts from a complete answer and changes only the way it arrives and its code, so a failure
  // can be put down to those.
  auto scripted = [](How how, std::uint32_t code = 0) {
    FakePrintPortal::Script s = dialog({});
    s.how = how;
    s.code = code;
    return s;
  };
  // Takes the results as given, so that a single entry can be left out; `page_setup` does the same
  // for the page setup.
  auto results = [](Options results, bool page_setup = true) {
    FakePrintPortal::Script s;
    s.results = std::move(results);
    s.page_setup = page_setup;
    return s;
  };
  struct Case {
    std::string name;
    FakePrintPortal::Script prepare;
    How print_how;
    // The portal's response codes: 0 for success, 1 for cancelled by the user, 2 for ended in some
    // other way.
    std::uint32_t print_code;
    std::string outcome;  // "true", "false" or the error
    // One call means that the job stopped before Print, two that it got as far as asking for it.
    std::size_t calls;
    std::string said = "";  // the job's last log line, when it matters
  };
  // Code 1 is an ordinary answer of false at either request, while code 2 and a portal that leaves
  // are errors. Zero copies arrive with an accepted dialog and are refused when the plan is read,
  // so Print is not called.
  const std::vector<Case> cases = {
      {"answered before the reply", scripted(How::SignalFirst), How::SignalFirst, 0, "true", 2},
      {"dialog cancelled", scripted(How::ReplyFirst, 1), How::ReplyFirst, 0, "false", 1, "print: the dialog was cancelled"},
      {"cancelled at printing", scripted(How::ReplyFirst), How::ReplyFirst, 1, "false", 2, "print: the portal took the job, printed false"},
      {"dialog ended otherwise", scripted(How::ReplyFirst, 2), How::ReplyFirst, 0, "the portal ended PreparePrint (2)", 1},
      {"printing ended otherwise", scripted(How::ReplyFirst), How::ReplyFirst, 2, "the portal ended Print (2)", 2},
      {"portal left during the dialog", scripted(How::Vanish), How::ReplyFirst, 0, "the portal closed the request", 1},
      {"portal left while printing", scripted(How::ReplyFirst), How::Vanish, 0, "the portal closed the request", 2},
      {"error reply", scripted(How::ErrorReply), How::ReplyFirst, 0, "org.freedesktop.portal.Error.Failed: the printer caught fire", 1},
      {"token in a variant", results({{"token", sdbus::Variant(sdbus::Variant(std::uint32_t{7}))}, {"settings", sdbus::Variant(Options{})}}), How::ReplyFirst,
       0, "true", 2},
      {"no token", results({{"settings", sdbus::Variant(Options{})}}), How::ReplyFirst, 0, "the portal gave no print token", 1},
      {"no settings", results({{"token", sdbus::Variant(std::uint32_t{7})}}), How::ReplyFirst, 0, "the portal gave no settings", 1},
      {"no page setup", results({{"token", sdbus::Variant(std::uint32_t{7})}, {"settings", sdbus::Variant(Options{})}}, false),
       How::ReplyFirst, 0, "the portal gave no page-setup", 1},
      {"a plan that cannot be", results({{"token", sdbus::Variant(std::uint32_t{7})}, {"settings", sdbus::Variant(settings({{"n-copies", "0"}}))}}),
       How::ReplyFirst, 0, "the print setting n-copies is zero", 1},
  };
  for (const Case& c : cases) {
    FakePrintPortal portal;
    portal.script("PreparePrint", c.prepare);
    FakePrintPortal::Script print;
    print.how = c.print_how;
    print.code = c.print_code;
    // Set in every case, but reached only in those that expect two calls.
    portal.script("Print", print);
    LogCapture log;
    auto answer = await_job(print_portal_job(pdf({{612, 792}})));
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(*answer ? (**answer ? "true" : "false") : answer->error().text(), c.outcome) << c.name;
    EXPECT_EQ(portal.calls().size(), c.calls) << c.name;
    if (!c.said.empty()) {
      EXPECT_EQ(log.take().back(), c.said) << c.name;
    }
  }
}

TEST_F(PrintPortalJob, ResultsOfTheWrongTypeFailWithTheClientsError) {
  const std::vector<std::pair<std::string, sdbus::Variant>> wrong = {
      {"token", sdbus::Variant(std::string("7"))},
      {"settings", sdbus::Variant(std::string("all"))},
      {"page-setup", sdbus::Variant(std::uint32_t{3})},
  };
  for (const auto& [key, value] : wrong) {
    FakePrintPortal portal;
    FakePrintPortal::Script s = dialog({});
    // One entry of an otherwise complete answer is replaced, so the error can only come from its
    // type.
    s.results[key] = value;
    // The fake must not supply a page setup of its own where the wrong one is under test.
    s.page_setup = key != "page-setup";
    portal.script("PreparePrint", s);
    auto answer = await_job(print_portal_job(pdf({{612, 792}})));
    ASSERT_TRUE(answer && !*answer) << key;
    EXPECT_EQ(portal.calls().size(), 1u) << key;
    // The bus library's own refusal, not a missing entry.
    std::string text = answer->error().text();
    EXPECT_TRUE(text.find("Error") != std::string::npos && text.find("the portal gave") == std::string::npos) << key << ": " << text;
  }
}

TEST_F(PrintPortalJob, AHandleElsewhereIsNotFollowed) {
  FakePrintPortal portal;
  auto s = dialog({});
  s.how = FakePrintPortal::How::OtherHandle;
  portal.script("PreparePrint", s);
  auto answer = await_job(print_portal_job(pdf({{612, 792}})));
  ASSERT_TRUE(answer && !*answer);
  auto calls = portal.calls();
  ASSERT_EQ(calls.size(), 1u);
  // Worked out from the sender and the token the portal saw, this is the path the job must have
  // expected. The job reports the mismatch instead of listening at the other path.
  std::string predicted = request_path(calls[0].sender, calls[0].options.at("handle_token").get<std::string>());
  EXPECT_EQ(answer->error().text(),
            fmt::format("the portal answers at /org/freedesktop/portal/desktop/request/elsewhere/t1, not {}", predicted));
}

TEST_F(PrintPortalJob, FilesThatCannotPrintNeverReachThePortal) {
  FakePrintPortal portal;
  PdfFixture empty;
  // The catalog names the page tree, so its number is reserved first and its body set once the
  // tree has one. The result is a well-formed PDF with no pages.
  int catalog = empty.reserve();
  int tree = empty.add("<< /Type /Pages /Kids [] /Count 0 >>");
  empty.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", tree));
  fs::path no_pages = dir_ / "empty.pdf", not_pdf = dir_ / "notes.pdf";
  write_text(no_pages, empty.bytes(catalog));
  write_text(not_pdf, "# only Markdown\n");
  struct Case {
    // A predicate rather than a text, because part of the wording comes from the PDF library and
    // the system.
    std::string path;
    std::function<bool(const std::string&)> fits;
  };
  const std::vector<Case> cases = {
      {no_pages.string(), [&](const std::string& e) { return e == no_pages.string() + " has no pages"; }},
      {not_pdf.string(), [](const std::string& e) { return !e.empty() && e.find("portal") == std::string::npos; }},
      {(dir_ / "gone.pdf").string(), [](const std::string& e) { return e.find("no such file or directory") != std::string::npos; }},
  };
  for (const Case& c : cases) {
    auto answer = await_job(print_portal_job(c.path));
    ASSERT_TRUE(answer && !*answer) << c.path;
    EXPECT_TRUE(c.fits(answer->error().text())) << answer->error().text();
  }
  // The portal was there to be called all along, so an empty record shows that the file is checked
  // before any request.
  EXPECT_TRUE(portal.calls().empty());
}

// A job whose dialog stays open until the test lets the portal answer.
class HeldDialog {
 public:
  // The script is set before start(), so that the request meets a portal already told to hold its
  // answer.
  HeldDialog(FakePrintPortal& portal, const std::string& path) : job_(print_portal_job(path)) {
    auto s = PrintPortalJob::dialog({});
    s.how = FakePrintPortal::How::Hold;
    portal.script("PreparePrint", s);
    // The callback keeps `this`, so the object must stay at its address while the job lives.
    job_.start(fg.post(), [this](orv::Result<bool> r) { answer.emplace(std::move(r)); });
  }
  Foreground fg;
  // Filled by a closure that runs inside `fg.run_until`, hence on the test's own thread, so it can
  // be read without a lock.
  std::optional<orv::Result<bool>> answer;

 private:
  Job<orv::Result<bool>> job_;  // goes first, before the thread it answers on
};

TEST_F(PrintPortalJob, TheCallerRunsOnWhileTheDialogIsOpen) {
  FakePrintPortal portal;
  HeldDialog held(portal, pdf({{612, 792}}));
  // Start returned at once; the caller's own work still runs while the dialog is open.
  bool ran = false;
  held.fg.post()([&] { ran = true; });
  // Waiting for both conditions makes sure that the dialog is really open when the missing answer
  // is checked.
  ASSERT_TRUE(held.fg.run_until([&] { return ran && portal.holding(); }));
  EXPECT_FALSE(held.answer);
  FakePrintPortal::release();
  ASSERT_TRUE(held.fg.run_until([&] { return held.answer.has_value(); }));
  EXPECT_TRUE(*held.answer && **held.answer) << (*held.answer ? "" : held.answer->error().text());
}

TEST_F(PrintPortalJob, AJobDroppedDuringTheDialogLeavesTheBus) {
  FakePrintPortal portal;
  {
    HeldDialog held(portal, pdf({{612, 792}}));
    // Without this wait the job could be dropped before it had sent its request, and there would
    // be no sender to look up.
    ASSERT_TRUE(held.fg.run_until([&] { return portal.holding(); }));
  }
  std::string sender = portal.calls().at(0).sender;
  auto conn = sdbus::createSessionBusConnection();
  auto bus = sdbus::createProxy(*conn, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  // Polled, because the job's connection closes on its own thread some time after the drop.
  EXPECT_TRUE(eventually([&] {
    // A unique name has an owner only while its connection is open, so false means that the job
    // has left. Starting from true keeps an unset result from passing as success.
    bool has = true;
    bus->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(sender).storeResultsTo(has);
    return !has;
  })) << sender << " is still on the bus";
}

TEST_F(PrintPortalJob, ABusThatGoesAwayEndsTheRequest) {
  FakePrintPortal portal;
  HeldDialog held(portal, pdf({{612, 792}}));
  ASSERT_TRUE(held.fg.run_until([&] { return portal.holding(); }));
  // The daemon goes while the answer is held back, so the lost connection alone has to end the
  // wait.
  bus_->stop();
  ASSERT_TRUE(held.fg.run_until([&] { return held.answer.has_value(); }));
  ASSERT_FALSE(*held.answer);
  EXPECT_EQ(held.answer->error().text(), "the portal closed the request");
}

TEST_F(PrintPortalJob, NoPortalOrNoBus) {
  std::string copy = pdf({{612, 792}});
  // The bus runs but no fake portal was made, so the call fails with the bus's own error.
  auto answer = await_job(print_portal_job(copy));
  ASSERT_TRUE(answer && !*answer);
  EXPECT_TRUE(answer->error().text().starts_with("org.freedesktop.DBus.Error.")) << answer->error().text();

  // Now the address names a socket that does not exist. The same copy is printed again, so only
  // the connection differs from the first attempt.
  ScopedEnv nowhere{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "no-bus").string()}};
  answer = await_job(print_portal_job(copy));
  ASSERT_TRUE(answer && !*answer);
  EXPECT_TRUE(answer->error().text().starts_with("no session bus for the print portal: ")) << answer->error().text();
}

}  // namespace
