#pragma once
// A loopback port that refuses every connection: a socket bound to 127.0.0.1 that never listens.
// Holding it keeps the port from being taken by anything else while the harness runs, so the
// quote clients pointed at it fail at once instead of reaching a real service.

#include "util/result.hpp"

namespace harness {

class ClosedPort {
 public:
  static util::Result<ClosedPort> reserve();
  ClosedPort(ClosedPort&& other) noexcept : fd_(other.fd_), port_(other.port_) { other.fd_ = -1; }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  ClosedPort& operator=(ClosedPort&&) = delete;
  ~ClosedPort();

  int port() const { return port_; }

 private:
  ClosedPort(int fd, int port) : fd_(fd), port_(port) {}
  int fd_;
  int port_;
};

}  // namespace harness
