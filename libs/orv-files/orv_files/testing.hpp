// Seams for tests: injected failures at the steps of an atomic write, a fixed source of
// temporary names and a fixed file system type. Program code never sets them; they are
// process-wide and not meant for concurrent use.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orv_files::testing {

// The steps of a replacement where a failure can be injected.
enum class Step { CreateTemp, Write, Flush, Chmod, Rename };

// Answers 0 to go on, or an errno value that the step then fails with. It may also end the
// process, which is how the crash tests stop a save part way.
using FaultHook = std::function<int(Step)>;
void set_fault_hook(FaultHook hook);
void clear_fault_hook();

// Draws the 6 characters after ".tmp"; unset means the system's randomness.
using NameSource = std::function<std::string()>;
void set_temp_name_source(NameSource source);

// The file system type that `folder_is_local` sees instead of statfs's answer.
void set_fs_type(std::optional<std::int64_t> type);

// Used by the library itself.
int fault_at(Step step);
std::optional<std::string> next_temp_name();
std::optional<std::int64_t> fs_type_override();

}  // namespace orv_files::testing
