// Whether a file about to be opened or saved over holds macros. Only an application whose
// formats name macro extensions has its files looked into; a Markdown file is never read.
#pragma once

#include <orv_office/files.hpp>

#include <orv/result.hpp>

#include <filesystem>
#include <string_view>

namespace orv_office::files {

struct Inspection {
  bool macros = false;
};

// Reads the whole file only when `formats` names macro extensions and the path's is not one of
// them. A damaged zip directory and unreadable XML fail as invalid data.
orv::Result<Inspection> inspect_file(const AppFormats& formats, const std::filesystem::path& path);

// The look into a file's bytes: zip package, compound file, flat XML, or anything else.
orv::Result<Inspection> inspect_bytes(std::string_view bytes);

}  // namespace orv_office::files
