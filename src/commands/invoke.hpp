#pragma once
// One invocation of a command by the page, transport-neutral: the WebKitGTK shell and the loopback
// harness both build these and hand them to `commands::dispatch_invoke`.

#include <string>
#include <string_view>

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

// Answers one invocation of one of the program's 49 commands. A synchronous command runs to its
// answer at once, on the calling thread (the main thread); an asynchronous one is moved, request
// and resolver, into a task of the async pool and this returns at once (the task answers from a
// pool thread). Returns true when the name is one of the 49 (the request has been answered or
// handed to a task); false when it is not, leaving the request untouched and unanswered for the
// shell, which refuses it with `command_not_found_text`. Never throws.
bool dispatch_invoke(InvokeRequest& request);

// The shell's refusal of an unknown name: "Command {name} not found", the name exactly as sent.
std::string command_not_found_text(std::string_view name);

// dispatch_invoke, answering an unknown name with command_not_found_text, as both transports do.
void invoke_or_refuse(InvokeRequest& request);

}  // namespace commands
