#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "commands/args.hpp"
#include "commands/command_table.hpp"
#include "commands/invoke.hpp"
#include "runtime/thread_pool.hpp"

namespace commands {

namespace {

std::string state_not_managed_text(std::string_view command) {
  std::string text = "state not managed for field `state` on command `";
  text.append(command).append("`. You must call `.manage()` before using this command");
  return text;
}

// The steps every command follows once its row is known: state, arguments, body, answer.
Reply run_body(const CommandEntry& entry, InvokeRequest& request) {
  std::shared_ptr<app::AppState> state;
  if (entry.needs_state) {
    if (request.app) state = request.app->state();
    if (!state) return util::make_error(state_not_managed_text(entry.name));
  }
  if (entry.body == nullptr) return util::make_error(command_not_built_text(entry.name));
  const Args args = request.body_is_json ? Args::from_json_text(entry.name, request.body)
                                         : Args::from_bytes(entry.name);
  Call call{entry.name, args, std::move(state), request.app};
  return entry.body(call);
}

void run_command(const CommandEntry& entry, InvokeRequest& request) {
  Reply reply = util::make_error(std::string());
  try {
    reply = run_body(entry, request);
  } catch (const std::exception& failure) {
    // Bodies report failures as values; this keeps a fault in one from ending the event loop.
    reply = util::make_error("command " + std::string(entry.name) + " failed: " + failure.what());
  }
  if (reply) {
    request.resolver.resolve(std::move(reply).value());
  } else {
    request.resolver.reject(reply.error());
  }
}

}  // namespace

bool dispatch_invoke(InvokeRequest& request) {
  const CommandEntry* entry = find_command(request.command);
  if (entry == nullptr) return false;
  if (entry->kind == Kind::sync) {
    run_command(*entry, request);
    return true;
  }
  // The task owns the whole request; a task that never runs drops its resolver, which answers.
  auto owned = std::make_shared<InvokeRequest>(std::move(request));
  runtime::async_pool().post([entry, owned] { run_command(*entry, *owned); });
  return true;
}

std::string command_not_found_text(std::string_view name) {
  std::string text = "Command ";
  text.append(name).append(" not found");
  return text;
}

void invoke_or_refuse(InvokeRequest& request) {
  if (!dispatch_invoke(request)) request.resolver.reject(command_not_found_text(request.command));
}

}  // namespace commands
