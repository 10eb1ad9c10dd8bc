// The Git locator's step beside a candidate program: a Git bundled in the folder around it.
#pragma once

#include <filesystem>
#include <optional>

namespace orv_platform {

// The first of folder/git/bin/git and folder/../Resources/git/bin/git that is a regular file
// once links are followed; the joined path itself, nothing resolved.
std::optional<std::filesystem::path> git_beside(std::filesystem::path folder);
// git_beside of the candidate's parent folder; nothing for the root or the empty path.
std::optional<std::filesystem::path> git_beside_program(std::filesystem::path candidate);

}  // namespace orv_platform
