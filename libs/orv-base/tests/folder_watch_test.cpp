/*
 * Watches a real temporary folder and checks which events its callback receives. The callback
 * stores events in Heard under a mutex and signals, while the test makes one change at a time and
 * waits for the matching event. The watch is then stopped, and later changes must leave the list
 * as it was. A second test covers a folder that does not exist.
 */
#include <orv/folder_watch.hpp>
#include <orv/testing/hang_waits.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Heard {
  std::mutex m;
  std::condition_variable cv;
  std::vector<orv::FolderEvent> events;

  // Waits until an event of `kind` names `name`, or gives up after a generous while of hang time.
  bool wait_for(orv::FolderEvent::Kind kind, const std::string& name) {
    std::unique_lock lock(m);
    // The predicate scans the whole list, so an event that arrived before the call still counts
    // and no wake-up can be missed.
    return orv::testing::wait_within(cv, lock, std::chrono::seconds(30), [&] {
      for (const auto& e : events)
        if (e.kind == kind && !e.paths.empty() && e.paths[0].filename() == name) return true;
      return false;
    });
  }
};

TEST(FolderWatch, TellsCloseAfterWritingFromOtherChangesAndStops) {
  char tmpl[] = "/tmp/orv-watch-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  fs::path dir = tmpl;
  fs::create_directories(dir / "sub");
  // Declared before the watch, so it is destroyed after it: the callback holds a reference to it.
  Heard heard;
  auto watch = orv::FolderWatch::start(dir, [&](const orv::Result<orv::FolderEvent>& e) {
    ASSERT_TRUE(e.has_value()) << e.error().text();
    std::lock_guard lock(heard.m);
    heard.events.push_back(*e);
    heard.cv.notify_all();
  });
  ASSERT_TRUE(watch.has_value()) << watch.error().text();

  FILE* f = std::fopen((dir / ".tmpabc").c_str(), "w");
  std::fputs("{}", f);
  std::fclose(f);
  EXPECT_TRUE(heard.wait_for(orv::FolderEvent::Kind::CloseWrite, ".tmpabc"));
  fs::rename(dir / ".tmpabc", dir / "settings.json");
  // The rename names the new file with the watched folder in front.
  EXPECT_TRUE(heard.wait_for(orv::FolderEvent::Kind::Other, "settings.json"));
  {
    std::lock_guard lock(heard.m);
    bool whole = false;
    for (const auto& e : heard.events) whole = whole || e.paths[0] == dir / "settings.json";
    EXPECT_TRUE(whole);
  }

  // Changes inside a subfolder are not followed; once stopped nothing more is heard.
  std::fclose(std::fopen((dir / "sub" / "inner").c_str(), "w"));
  watch->reset();
  // Read without the lock, which relies on reset() having ended the callbacks.
  size_t seen = heard.events.size();
  std::fclose(std::fopen((dir / "after").c_str(), "w"));
  for (const auto& e : heard.events) EXPECT_NE(e.paths[0].filename(), "inner");
  EXPECT_EQ(heard.events.size(), seen);
  fs::remove_all(dir);
}

TEST(FolderWatch, AMissingFolderCannotBeWatched) {
  auto watch = orv::FolderWatch::start("/tmp/orv-no-such-folder-here", [](const orv::Result<orv::FolderEvent>&) {});
  ASSERT_FALSE(watch.has_value());
  EXPECT_EQ(watch.error().text(), "cannot watch /tmp/orv-no-such-folder-here: no such file or directory");
}

}  // namespace
