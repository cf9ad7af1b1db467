#pragma once
// Replacing the program's executable with a verified package, atomically: the package is written
// beside the target (same file system), flushed, given the target's permission bits and renamed
// over it, so a crash leaves either the old or the new program, never a mix. Works without root
// whenever the user may write the target's directory; otherwise it fails before touching anything.

#include <filesystem>

#include "util/result.hpp"

namespace shell::updater {

// A fresh, unused path beside `target` for a download that will replace it.
std::filesystem::path staging_path_for(const std::filesystem::path& target);

// Fails with a clear text when the directory of `target` is not writable by this process.
util::Status check_installable(const std::filesystem::path& target);

// Moves `staged` (a file beside `target`, see `staging_path_for`) over `target`. On failure the
// target is unchanged and `staged` is removed.
util::Status install_staged(const std::filesystem::path& staged, const std::filesystem::path& target);

}  // namespace shell::updater
