// Fuzz target over the page's command calls: the first byte picks one of the command names (its
// top bit sends the rest as a bytes payload instead of JSON text), the rest is the argument body.
// The real core answers it over a database in a scratch directory, with every service client and
// any other HTTP request (webhooks, through the proxy variables) sent to a loopback port that
// refuses connections, so no call leaves the machine. Every call must be answered exactly once,
// a success with JSON text.
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/test_app_handle.hpp"
#include "app/setup/setup_app.hpp"
#include "commands/command_table.hpp"
#include "commands/invoke.hpp"
#include "harness/closed_port.hpp"
#include "input.hpp"

namespace fuzz {

namespace {

struct Core {
  std::optional<harness::ClosedPort> closed;
  std::shared_ptr<app_test::TestAppHandle> handle;
};

std::filesystem::path scratch_dir() {
  // The replay test and scripts/fuzz.sh give a directory they clean up; otherwise a fresh one.
  if (const char* given = std::getenv("TIVORO_FUZZ_DATA_DIR"); given != nullptr && *given != '\0') {
    std::filesystem::create_directories(given);
    return given;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "tivoro-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

Core start_core() {
  Core core;
  auto reserved = harness::ClosedPort::reserve();
  if (!reserved.ok()) std::abort();
  core.closed.emplace(std::move(reserved).value());
  const std::string refused = "http://127.0.0.1:" + std::to_string(core.closed->port());
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"}) {
    ::setenv(name, refused.c_str(), 1);
  }
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");

  core.handle = std::make_shared<app_test::TestAppHandle>(scratch_dir());
  app::SetupOptions options = app::default_setup_options(app::ServiceEndpoints{refused});
  options.background_tasks.clear();  // no endless loops: each call is judged on its own answer
  if (!app::prepare_app(core.handle, options).ok()) std::abort();
  return core;
}

}  // namespace

void command_args(Input input) {
  static Core core = start_core();
  const Choice choice = split_choice(input);
  const auto table = commands::command_table();

  std::promise<std::pair<bool, std::string>> answered;
  auto answer = answered.get_future();
  commands::InvokeRequest request;
  request.command = std::string(table[(choice.pick & 0x7f) % table.size()].name);
  request.body = std::string(choice.text);
  request.body_is_json = (choice.pick & 0x80) == 0;
  request.app = core.handle;
  request.resolver = runtime::OnceResolver([&answered](bool ok, std::string payload) {
    answered.set_value({ok, std::move(payload)});  // a second answer would throw here
  });
  if (!commands::dispatch_invoke(request)) std::abort();
  const auto [ok, payload] = answer.get();
  if (ok && !nlohmann::json::accept(payload)) std::abort();
}

}  // namespace fuzz
