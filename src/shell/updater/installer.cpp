/*
 * Puts a downloaded file in the place of an existing one by a rename within one directory. The
 * caller takes a path from `staging_path_for`, fills it, and passes it to `install_staged`. Mode
 * and data are settled before the rename, because the new program is live from then on.
 */
#include "shell/updater/installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace shell::updater {
namespace {

std::string errno_text() { return std::strerror(errno); }

bool fsync_path(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::filesystem::path staging_path_for(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  // The process id separates processes and the counter separates calls: `/opt/app/tool` may give
  // `/opt/app/.tool.update-4242-0`.
  std::string name = "." + target.filename().string() + ".update-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1));
  return target.parent_path() / name;
}

util::Status check_installable(const std::filesystem::path& target) {
  std::filesystem::path dir = target.parent_path();
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    return util::make_error("无法安装更新: 没有写入 " + dir.string() + " 的权限 (" + errno_text() + ")");
  }
  return util::ok_status();
}

util::Status install_staged(const std::filesystem::path& staged, const std::filesystem::path& target) {
  // The error text is built before this runs, so the removal cannot overwrite the `errno` it
  // reports.
  auto fail = [&](std::string text) {
    std::error_code ec;
    std::filesystem::remove(staged, ec);
    return util::Status(util::make_error(std::move(text)));
  };
  struct stat target_stat {};
  mode_t mode = 0755;
  // The mask drops the file-type bits, so 0100755 becomes 0755. A missing target gets the default.
  if (::stat(target.c_str(), &target_stat) == 0) mode = target_stat.st_mode & 07777;
  if (::chmod(staged.c_str(), mode) != 0) return fail("无法安装更新: " + errno_text());
  if (!fsync_path(staged, O_RDONLY)) return fail("无法安装更新: " + errno_text());
  if (::rename(staged.c_str(), target.c_str()) != 0) {
    return fail("无法安装更新: 替换 " + target.string() + " 失败 (" + errno_text() + ")");
  }
  // Makes the rename itself durable. The result is ignored because the target has already been
  // replaced.
  fsync_path(target.parent_path(), O_RDONLY | O_DIRECTORY);
  return util::ok_status();
}

}  // namespace shell::updater
