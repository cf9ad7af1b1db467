// tivoro-harness: the real core over a given data directory, served to browsers on 127.0.0.1.
//
//   tivoro-harness --port P --data-dir DIR [--web DIST] [--services URL]
//
// Prints its base URL ("http://127.0.0.1:<port>") as the first line of standard output once it
// serves. --port 0 picks a free port. The database lives in DIR itself (DIR/tivoro.sqlite3).
// Without --services every quote client points at a loopback port that refuses connections, so
// data comes from the database or demo bars; with it, every client's base URL is URL. Runs until
// SIGINT or SIGTERM. Test-only: never installed.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/setup/setup_app.hpp"
#include "harness/closed_port.hpp"
#include "harness/event_hub.hpp"
#include "harness/harness_app_handle.hpp"
#include "harness/harness_server.hpp"
#include "harness/main_loop.hpp"

namespace {

constexpr const char* kUsage =
    "usage: tivoro-harness --port P --data-dir DIR [--web DIST] [--services URL]\n";
constexpr const char* kVersion = "0.1.0";

struct Options {
  int port = -1;
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> web_dir;
  std::optional<std::string> services;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || port < 0 || port > 65535) return std::nullopt;
      options.port = static_cast<int>(port);
    } else if (flag == "--data-dir") {
      options.data_dir = value;
    } else if (flag == "--web") {
      options.web_dir = std::filesystem::absolute(value);
    } else if (flag == "--services") {
      std::string url = value;
      while (!url.empty() && url.back() == '/') url.pop_back();
      options.services = url;
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || options.port < 0 || options.data_dir.empty()) return std::nullopt;
  return options;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "tivoro-harness: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // Every thread started from here on inherits the blocked signals; one thread waits for them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::error_code error;
  std::filesystem::create_directories(options->data_dir, error);
  if (error) return fail("cannot create " + options->data_dir.string() + ": " + error.message());

  std::optional<harness::ClosedPort> closed_port;
  app::ServiceEndpoints endpoints;
  if (options->services) {
    endpoints.base_url = options->services;
  } else {
    auto reserved = harness::ClosedPort::reserve();
    if (!reserved.ok()) return fail(reserved.error());
    closed_port.emplace(std::move(reserved).value());
    endpoints.base_url = "http://127.0.0.1:" + std::to_string(closed_port->port());
  }

  harness::EventHub events;
  harness::MainLoop main_loop;
  auto handle = std::make_shared<harness::HarnessAppHandle>(options->data_dir, kVersion, events);
  // The setup step runs on the main thread before any command is served, as in the shell.
  if (auto prepared = app::prepare_app(handle, app::default_setup_options(endpoints)); !prepared) {
    return fail(prepared.error());
  }

  harness::HarnessServer server(main_loop, events, handle,
                                harness::ServerOptions{options->web_dir, kVersion});
  auto port = server.bind(options->port);
  if (!port.ok()) return fail(port.error());
  std::printf("http://127.0.0.1:%d\n", *port);
  std::fflush(stdout);

  std::thread http([&server] { server.listen(); });
  std::thread signals([&stop_signals, &main_loop] {
    int received = 0;
    sigwait(&stop_signals, &received);
    main_loop.quit();
  });
  signals.detach();
  main_loop.run();

  server.stop();
  http.join();
  // The background loops never end; leave without waiting for them.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(0);
}
