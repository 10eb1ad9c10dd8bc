/*
 * Keeps the list of running exports and words what their strips show. Each entry shares its
 * Progress with the background writer, so a cancel can signal the writer and drop the entry at
 * once while the writer still holds a live object. Ids count up from next_id, so a late find or
 * finish for a dropped export misses instead of hitting a newer one.
 */
#include <orv_zivu/export/running.hpp>

#include <orv_zivu/output/progress.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <fmt/core.h>

#include <algorithm>

namespace orv_zivu::exporting {

RunningExport& RunningExports::start(std::string name) {
  list.push_back(RunningExport{next_id++, std::make_shared<orv::Progress>(), std::move(name), false});
  // The reference leads into the vector: a later start or finish can invalidate it, so keep the id
  // for later use.
  return list.back();
}

RunningExport* RunningExports::find(std::uint64_t id) {
  auto it = std::ranges::find(list, id, &RunningExport::id);
  return it == list.end() ? nullptr : &*it;
}

bool RunningExports::finish(std::uint64_t id) { return std::erase_if(list, [&](const RunningExport& e) { return e.id == id; }) > 0; }

bool RunningExports::cancel(std::uint64_t id) {
  RunningExport* e = find(id);
  if (!e) return false;
  e->progress->cancel();
  return finish(id);
}

std::string progress_element_id(std::uint64_t id) { return fmt::format("zivu-export-progress-{}", id); }

std::optional<float> shown_fraction(const orv::Progress::Seen& seen) {
  if (seen.total == 0) return std::nullopt;
  // With 3 of 4 steps done this gives 0.75; a done count past the total still gives 1.
  return std::clamp(static_cast<float>(seen.done) / static_cast<float>(seen.total), 0.0f, 1.0f);
}

std::string progress_line(const orv_gui::App& cx, const RunningExport& e) {
  const orv::Progress::Seen seen = e.progress->seen();
  using output::ExportStage;
  switch (static_cast<ExportStage>(seen.stage)) {
    case ExportStage::Drawing:
      // Before the first drawing is counted, the general running line is shown instead of a count
      // of 0.
      if (seen.done == 0) break;
      return *orv_ui::i18n::text(cx, "zivu.export.drawing", {{"name", e.name}, {"count", std::to_string(seen.done)}});
    case ExportStage::Pages: return *orv_ui::i18n::text(cx, "zivu.export.pages", {{"name", e.name}});
    case ExportStage::Writing: break;
  }
  return *orv_ui::i18n::text(cx, "zivu.export.running", {{"name", e.name}});
}

}  // namespace orv_zivu::exporting
