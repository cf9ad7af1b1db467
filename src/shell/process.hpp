#pragma once
// The running process as the shell sees it: its arguments and executable (remembered once at
// entry, before anything can replace the file), restart and exit.

#include <filesystem>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace shell {

// Remembers argv and resolves the executable's path. Call once from `main`, before any thread.
void remember_process(int argc, char** argv);

// The arguments given at start (without argv[0]).
const std::vector<std::string>& process_arguments();

// The executable's path as it was at start; an update replaces the file at this path.
const std::filesystem::path& executable_path();

// Replaces the process image with a fresh start of the executable (same path, same arguments).
// Returns only on failure, with the system's text.
util::Status restart_process();

// Ends the process at once with `code`, flushing standard output and error first.
[[noreturn]] void exit_process(int code);

}  // namespace shell
