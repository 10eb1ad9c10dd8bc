/*
 * Checks the relay in two steps: first the two functions that sort a line, then the whole relay
 * over a pipe with a capturing log sink. The relay runs on the test's own thread, so the input is
 * written and the pipe closed before it starts. The captured lines have the same shape as the
 * child's, so the parser under test also reads them back for comparison.
 */
#include <orv_ipc/relay.hpp>

#include <gtest/gtest.h>

#include <mutex>
#include <unistd.h>

namespace {

using orv::Level;

TEST(Relay, ParsesWorkerLogLines) {
  struct Case {
    std::string line;
    bool parsed;
    Level level;
    std::string target, message;
  };
  // The level is matched in any letter case and blanks may be Unicode ones. Further words after
  // the target are dropped, and the first closing bracket ends the head, so a bracket in the
  // message stays. The blank behind the head is required even when the message is empty.
  std::vector<Case> cases = {
      {"[2026-01-31T09:15:02Z WARN  orv_pdf_worker] pdf-worker: request 3 failed (Other)", true, Level::Warn,
       "orv_pdf_worker", "pdf-worker: request 3 failed (Other)"},
      {"[t warn orv_pdf_worker] m", true, Level::Warn, "orv_pdf_worker", "m"},
      {"[t Warn orv_pdf_worker extra words] m", true, Level::Warn, "orv_pdf_worker", "m"},
      {"[\u3000t\u00a0ERROR  x::y ] [nested] text", true, Level::Error, "x::y", "[nested] text"},
      {"[t INFO orv_pdf_worker::output] ", true, Level::Info, "orv_pdf_worker::output", ""},
      {"[t OFF orv_pdf_worker] m", false, {}, "", ""},
      {"[t NOTE orv_pdf_worker] m", false, {}, "", ""},
      {"[t WARN] two words", false, {}, "", ""},
      {"[t WARN orv_pdf_worker]no blank", false, {}, "", ""},
      {" [t WARN orv_pdf_worker] leading blank", false, {}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto p = orv_ipc::parse_worker_log_line(c.line);
    ASSERT_EQ(p.has_value(), c.parsed);
    // A refused line has nothing more to compare; the other fields of its row are fillers.
    if (!p) continue;
    EXPECT_EQ(p->level, c.level);
    EXPECT_EQ(p->target, c.target);
    EXPECT_EQ(p->message, c.message);
  }
}

TEST(Relay, RecognisesTraceLines) {
  struct Case {
    std::string line;
    bool trace;
  };
  // The index may have blanks and a plus sign before it and ends at 4294967295, the largest 32-bit
  // value; one more is refused. The address needs its 0x, so a bare 0 does not count.
  std::vector<Case> cases = {
      {"12 libmupdf.so 0x7f00aa", true},
      {"  +12   libc.so.6   0x1 main", true},
      {"4294967295 m 0x1", true},
      {"4294967296 m 0x1", false},
      {"12: libmupdf.so 0x7f00aa", false},
      {"-1 m 0x1", false},
      {"+ m 0x1", false},
      {"12 m 0", false},
      {"12 m x0", false},
      {"12 m", false},
  };
  for (const auto& c : cases) EXPECT_EQ(orv_ipc::is_trace_line(c.line), c.trace) << c.line;
}

struct Captured {
  std::mutex lock;
  std::vector<std::string> lines;
};

TEST(Relay, RelaysLinesAtTheirLevelsAndCountsNativeOutput) {
  // Static, so the callback can use it without a capture and it outlives the installed sink.
  static Captured captured;
  orv::reset_logger_for_tests();
  // Debug level is needed, as the counts of withheld lines are logged there.
  ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("debug"),
                                  {orv::LogSink{.callback = [](std::string_view line) {
                                    std::lock_guard<std::mutex> g(captured.lock);
                                    captured.lines.emplace_back(line);
                                  }}}));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Mixes the three sorts of line with a carriage return, a byte that is not UTF-8 and a last line
  // without a line end.
  std::string input =
      "[t WARN orv_pdf_worker] careful\r\n"
      "[t ERROR orv_pdf_worker] first failure\n"
      "[t ERROR orv_pdf_worker] second failure\n"
      "[t WARN orv_pdf_worker] later warning\n"
      "native one\n"
      "native \xff two\n"
      "12 libfoo.so 0xdeadbeef\n"
      "native three\n"
      "[t INFO orv_pdf_worker::output] last line without end";
  // Nobody reads yet, so the input must fit the pipe's own buffer or this write would block.
  ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // The relay returns only when the pipe ends, so the writing end has to be closed first.
  close(fds[1]);
  auto last_error = std::make_shared<orv_ipc::RelayLastError>();
  orv_ipc::relay_worker_log(fds[0], "pdf-worker", last_error);
  orv::reset_logger_for_tests();

  // The parsed lines are slices of the captured strings, which must stay unchanged while the
  // records are used.
  std::vector<std::pair<orv_ipc::WorkerLogLine, std::string>> records;
  for (const auto& line : captured.lines) {
    auto trimmed = std::string_view(line);
    while (trimmed.ends_with('\n')) trimmed.remove_suffix(1);
    auto p = orv_ipc::parse_worker_log_line(trimmed);
    ASSERT_TRUE(p) << line;
    records.push_back({*p, std::string(p->target) + "|" + std::string(p->message)});
  }
  // The count of withheld lines is a running total: the trace line between the second and third
  // native line does not reset it. That trace line is logged as an error under the relay's name,
  // yet does not replace the last error text.
  std::vector<std::pair<Level, std::string>> expected = {
      {Level::Warn, "orv_pdf_worker|careful"},
      {Level::Error, "orv_pdf_worker|first failure"},
      {Level::Error, "orv_pdf_worker|second failure"},
      {Level::Warn, "orv_pdf_worker|later warning"},
      {Level::Debug, "pdf-worker|native output withheld (1 lines)"},
      {Level::Debug, "pdf-worker|native output withheld (2 lines)"},
      {Level::Error, "pdf-worker|12 libfoo.so 0xdeadbeef"},
      {Level::Debug, "pdf-worker|native output withheld (3 lines)"},
      {Level::Info, "orv_pdf_worker::output|last line without end"},
  };
  // Stops on a different count, which keeps the index below within records.
  ASSERT_EQ(records.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(records[i].first.level, expected[i].first) << i;
    EXPECT_EQ(records[i].second, expected[i].second);
  }
  // The latest error line wins; a later warning leaves it.
  EXPECT_EQ(last_error->text, "second failure");
}

}  // namespace
