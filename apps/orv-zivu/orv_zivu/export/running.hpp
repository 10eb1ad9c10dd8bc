// The exports that run in a window: each one's progress, shared with its background writer, and
// what the window draws of it once it has run past a second; and its cancel.
#pragma once

#include <orv/progress.hpp>

#include <orv_gui/runtime/app.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_zivu::exporting {

// Work that ends sooner shows nothing; longer work shows its progress and a cancel.
inline constexpr auto kShowProgressAfter = std::chrono::seconds(1);
// How often a shown export's progress is drawn again.
inline constexpr auto kProgressRedraw = std::chrono::milliseconds(250);

struct RunningExport {
  std::uint64_t id = 0;
  std::shared_ptr<orv::Progress> progress;
  std::string name;    // the destination's file name
  bool shown = false;  // it has run past kShowProgressAfter
};

struct RunningExports {
  std::uint64_t next_id = 1;
  std::vector<RunningExport> list;

  // A new export with a fresh progress; returns its entry.
  RunningExport& start(std::string name);
  RunningExport* find(std::uint64_t id);
  // Drops the entry; false when it was gone.
  bool finish(std::uint64_t id);
  // Cancels the export and drops its entry at once, so the window stops drawing it; false when
  // it was gone (it ended meanwhile).
  bool cancel(std::uint64_t id);
};

// The element id of a running export's strip: "zivu-export-progress-{id}".
std::string progress_element_id(std::uint64_t id);

// The fraction a bar shows, none while the steps are not counted ahead.
std::optional<float> shown_fraction(const orv::Progress::Seen& seen);

// The strip's line for the export's stage: drawing (with the count of what is drawn), setting
// out the pages, or writing the file.
std::string progress_line(const orv_gui::App& cx, const RunningExport& e);

}  // namespace orv_zivu::exporting
