/*
 * Keeps the start-up arguments and executable path in function-local statics, which
 * remember_process fills and the accessors and restart_process read. Until it has run, they are
 * empty.
 */
#include "shell/process.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace shell {
namespace {

std::vector<std::string>& stored_args() {
  static std::vector<std::string> args;
  return args;
}
std::filesystem::path& stored_exe() {
  static std::filesystem::path exe;
  return exe;
}
std::string& stored_argv0() {
  static std::string argv0;
  return argv0;
}

}  // namespace

void remember_process(int argc, char** argv) {
  stored_argv0() = argc > 0 ? argv[0] : "tivoro-desktop";
  // Skips argv[0] when there is one: {"app", "--x"} stores just "--x".
  stored_args().assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc link, the path is argv[0] made absolute against the current
  // directory.
  stored_exe() = ec ? std::filesystem::absolute(stored_argv0()) : exe;
}

const std::vector<std::string>& process_arguments() { return stored_args(); }

const std::filesystem::path& executable_path() { return stored_exe(); }

util::Status restart_process() {
  // The pointers refer to the stored strings, and execv needs the closing null.
  std::vector<char*> argv;
  argv.push_back(stored_argv0().data());
  for (std::string& a : stored_args()) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A successful execv discards unflushed stdio buffers along with the old image.
  std::fflush(stdout);
  std::fflush(stderr);
  ::execv(stored_exe().c_str(), argv.data());
  return util::make_error(std::string("failed to restart: ") + std::strerror(errno));
}

void exit_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Background loops run for the life of the process; ending here skips static destructors that
  // they might still use.
  ::_exit(code);
}

}  // namespace shell
