// Reading a file that outside input names (a picture of a document): only a regular file is
// opened, and only up to a cap, so a device, a FIFO or an endless file can neither hold the reader
// nor fill its memory.
#pragma once

#include <orv/result.hpp>

#include <cstddef>
#include <filesystem>
#include <string>

namespace orv {

// The file's bytes. A path that is no regular file (after links) is refused before it is opened,
// with the kind Unsupported and "not a regular file"; one holding more than `cap` bytes is refused
// with the kind InvalidData and "larger than {cap}" ("larger than 64 MiB"). Other errors are the
// system's, without the path: callers name it as they need.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t cap);

}  // namespace orv
