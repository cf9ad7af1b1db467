#pragma once
// One invocation of a command by the page, transport-neutral: the WebKitGTK shell and the loopback
// harness both build these and hand them to `commands::dispatch_invoke`.

#include <string>

#include "runtime/once_resolver.hpp"
#include "shell/app_handle.hpp"

namespace commands {

struct InvokeRequest {
  std::string command;           // the command name, such as "get_candles"
  std::string body;              // the arguments: a JSON object text, or raw bytes
  bool body_is_json = true;      // false when the page sent a bytes payload
  shell::AppHandlePtr app;       // the caller's application handle
  runtime::OnceResolver resolver;  // answers the page exactly once
};

// Answers one invocation: a synchronous command runs at once on the calling (main) thread, an
// asynchronous one is started on the async pool. Returns false when the name is not one of the
// program's own commands (the resolver is then left unanswered for the shell to answer).
bool dispatch_invoke(InvokeRequest& request);

}  // namespace commands
