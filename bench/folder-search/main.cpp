// Searches a made folder of Markdown files for a word, ignoring case, as the side pane's folder
// scope does (the folder listed, each file read, decoded and searched line by line), and times it
// against `grep -r -i -F -n` over the same folder, measured in the same run.
// Usage: bench-folder-search [files] (default 10000).
#include "bench_timing.hpp"

#include <orv_zivu/features/folder_search.hpp>
#include <orv_zivu/features/opened_folder.hpp>

#include <orv/process.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Notes of a few kilobytes each with headings, lists and some non-ASCII text; one in fifty holds
// the word, in varying letter case.
void make_folder(const stdfs::path& root, std::size_t files) {
  std::mt19937_64 rng(20261216);
  static const std::vector<std::string> words{"the", "note", "of", "lines", "text", "caf\xC3\xA9", "\xCE\xB1\xCE\xB2",
                                              "\xE4\xB8\xAD\xE6\x96\x87", "plan", "Meeting", "**bold**", "[link](x.md)", "`code`"};
  for (std::size_t i = 0; i < files; ++i) {
    stdfs::path file = root / fmt::format("d{:02}", i % 64) / fmt::format("note-{:05}.md", i);
    stdfs::create_directories(file.parent_path());
    std::string text = fmt::format("# Note {}\n\n", i);
    for (std::size_t line = 0, lines = 20 + rng() % 60; line < lines; ++line) {
      text += rng() % 5 == 0 ? "- " : "";
      for (std::size_t w = 3 + rng() % 12; w > 0; --w) text += words[rng() % words.size()] + " ";
      if (i % 50 == 7 && line == 3) text += i % 100 == 7 ? "Needle " : "NEEDLE ";
      text += '\n';
    }
    std::ofstream(file, std::ios::binary) << text;
  }
}

using orv_bench::millis;
using orv_bench::timed;

}  // namespace

int main(int argc, char** argv) {
  std::size_t files = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  if (files == 0) {
    fmt::print(stderr, "usage: bench-folder-search [files > 0]\n");
    return 2;
  }
  std::string tmpl = (stdfs::temp_directory_path() / "bench-folder-search-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    fmt::print(stderr, "bench-folder-search: no temporary folder\n");
    return 1;
  }
  const stdfs::path root = tmpl;
  make_folder(root, files);

  std::size_t ours = 0, theirs = 0;
  auto search_once = [&] {
    std::vector<orv_zivu::features::SearchFile> entries;
    auto names = orv_zivu::features::list_markdown_files(root);
    if (!names) {
      fmt::print(stderr, "bench-folder-search: {}\n", names.error().text());
      std::exit(1);
    }
    for (const std::string& name : *names) entries.push_back({std::nullopt, root / name});
    ours = orv_zivu::features::search_folder_task(entries, {}, "needle").hits.size();
  };
  bool grep_ok = true;
  auto grep_once = [&] {
    auto out = orv::Command("grep").args({"-r", "-i", "-F", "-n", "--include=*.md", "needle", root.string()}).env("LC_ALL", "C.UTF-8").output();
    grep_ok = out && out->status.success();
    theirs = grep_ok ? static_cast<std::size_t>(std::count(out->out.begin(), out->out.end(), '\n')) : 0;
  };
  // One untimed round reads the files into the page cache; then the two take turns, so that a
  // busy moment of the machine falls on both alike, and each keeps its best time.
  search_once(), grep_once();
  double ours_ms = 1e300, grep_ms = 1e300;
  for (int round = 0; round < 5; ++round) {
    ours_ms = std::min(ours_ms, timed(search_once));
    grep_ms = std::min(grep_ms, timed(grep_once));
  }
  stdfs::remove_all(root);

  if (!grep_ok) {
    fmt::print(stderr, "bench-folder-search: grep did not run\n");
    return 1;
  }
  // Below the 500-hit limit both must find the same lines: a wrong search is no result to time.
  if (theirs < orv_zivu::features::kSearchHitLimit && ours != theirs) {
    fmt::print(stderr, "bench-folder-search: {} hits against grep's {}\n", ours, theirs);
    return 1;
  }
  fmt::print("folder: {} Markdown files\n", files);
  fmt::print("folder search (listing, reading, decoding, searching): {:.1f} ms, {} hits\n", ours_ms, ours);
  fmt::print("grep -r -i -F -n: {:.1f} ms, {} lines\n", grep_ms, theirs);
  fmt::print("ratio folder search / grep: {:.2f}\n", ours_ms / grep_ms);
  return 0;
}
