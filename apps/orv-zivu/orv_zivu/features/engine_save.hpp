// The save step through the engine: the editor's engine writes the document in the file's format
// into a scratch file "save.{format}" in the tab's work folder, and the bytes the save goes on
// with are read back from it. The scratch file stays; the next save in that format replaces it.
#pragma once

#include <orv_zivu/engine.hpp>

#include <orv/result.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace orv_zivu::features {

inline constexpr std::string_view kEngineSaveTarget = "orv_office::files";

// Runs inside the save flow's task, off the foreground thread; the engine takes the text lock for
// the write. A format the engine does not write fails with its own error, writing nothing.
orv::Result<std::string> save_through_engine(SharedText& shared, const std::filesystem::path& folder,
                                             std::string_view format);

}  // namespace orv_zivu::features
