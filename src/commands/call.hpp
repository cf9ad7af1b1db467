#pragma once
// What a command body sees of its call, and what it answers. A body reads its arguments in the
// order its table row gives (the first failing read is answered as it is), runs, and answers a
// JSON text or an error text; the dispatch sends that answer through the call's resolver.
//
//   commands::Reply get_drawings(commands::Call& call) {
//     auto symbol = call.args.text("symbol");
//     if (!symbol) return commands::error_of(symbol);
//     return commands::json_or_error(call.state->storage->get_drawings(*symbol));
//   }

#include <memory>
#include <string>
#include <string_view>

#include "commands/args.hpp"
#include "models/json_forms.hpp"
#include "shell/app_handle.hpp"
#include "util/result.hpp"

namespace app {
struct AppState;
}

namespace commands {

// A JSON text result, or the error text answered to the page.
using Reply = util::Result<std::string>;

struct Call {
  std::string_view command;                // the command's name
  const Args& args;                        // its arguments
  std::shared_ptr<app::AppState> state;    // the managed state (null only for commands that
                                           // take the application handle instead)
  const shell::AppHandlePtr& app;          // the calling window's application handle
};

// A command body. Runs on the main thread for synchronous commands and on an async-pool thread
// for asynchronous ones; must not throw.
using Body = Reply (*)(Call& call);

// The answer of a command that only acts.
inline Reply null_reply() { return std::string("null"); }

// The JSON form of a value (a record, a list of records, ...).
template <typename T>
Reply json_reply(const T& value) {
  return models::to_json(value);
}

// The error side of a failed Result, as a Reply (keeps the error text unchanged).
template <typename T>
util::Error error_of(const util::Result<T>& failed) {
  return util::make_error(failed.error());
}

// The JSON form of a successful read, or its error text.
template <typename T>
Reply json_or_error(const util::Result<T>& read) {
  if (!read) return error_of(read);
  return json_reply(*read);
}

// null for a successful write, or its error text.
inline Reply null_or_error(const util::Status& written) {
  if (!written) return error_of(written);
  return null_reply();
}

}  // namespace commands
