// The progress of the export that runs on this thread, so that the writers deep inside it count
// their drawing steps into it and stop drawing once the export was cancelled.
#pragma once

#include <orv/progress.hpp>
#include <orv/result.hpp>

#include <cstdint>

namespace orv_zivu::output {

// The stages an export reports, in the order they run.
enum class ExportStage : std::uint8_t { Drawing = 0, Pages = 1, Writing = 2 };

// Makes `progress` this thread's export progress for the scope's life; null sets none.
class ExportProgressScope {
 public:
  explicit ExportProgressScope(orv::Progress* progress);
  ~ExportProgressScope();
  ExportProgressScope(const ExportProgressScope&) = delete;
  ExportProgressScope& operator=(const ExportProgressScope&) = delete;

 private:
  orv::Progress* outer_;
};

// This thread's export progress, or null.
orv::Progress* export_progress();
void begin_export_stage(ExportStage stage);
// Counts one formula or diagram; false once the export was cancelled.
bool export_step();
// The failure of a cancelled export, when it was cancelled.
orv::Result<void> unless_cancelled();

}  // namespace orv_zivu::output
