/*
 * Owns one bound TCP socket and gives up its port when the owner is destroyed.
 */
#include "harness/closed_port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace harness {

util::Result<ClosedPort> ClosedPort::reserve() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return util::make_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname below writes the chosen number back into `address`.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Copied before close, which may overwrite errno.
    const std::string cause = std::strerror(errno);
    ::close(fd);
    return util::make_error("cannot reserve a loopback port: " + cause);
  }
  return ClosedPort(fd, ntohs(address.sin_port));
}

ClosedPort::~ClosedPort() {
  // A moved-from object holds -1, so the descriptor is closed once.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace harness
