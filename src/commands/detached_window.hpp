#pragma once
// The command `open_detached_tab_window`: opens a window of the same front end that receives one
// workspace tab through a local-storage handoff key carried in its address.
//
// Arguments, in order: `tabStorageKey` (text), `title` (text), `x`, `y`, `width`, `height`
// (numbers, each optional). Answers the new window's label as a JSON string, or
// "创建独立标签窗口失败: {}" with the shell's (or the key check's) text. Runs on an async-pool
// thread; uses the calling window's application handle, never the application state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/call.hpp"
#include "shell/app_handle.hpp"
#include "util/result.hpp"

namespace commands {

// The product title used when the given title is blank.
inline constexpr std::string_view kProductTitle = "Solvane · 行情分析终端";

struct DetachedWindowArgs {
  std::string tab_storage_key;
  std::string title;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> width;
  std::optional<double> height;
};

// True when `key` has the form the page writes: "fuyao_detached_tab_", the epoch milliseconds in
// base 36, "_" and five base-36 characters (lower-case letters and digits).
bool is_tab_storage_key(std::string_view key);

// Labels "tab-win-" + epoch milliseconds, made unique within the process: a label is never
// handed out twice, even for two windows opened in the same millisecond (the later one takes
// the next millisecond). Thread-safe.
std::string next_detached_window_label(std::int64_t now_ms);

// The window to create for `args` at `now_ms`: label, URL ("index.html?detachedTabKey=" and the
// percent-encoded key), title, inner size, minimum size 960 x 600 and optional position. Fails
// when the storage key is not of the page's form.
util::Result<shell::WindowSpec> plan_detached_window(const DetachedWindowArgs& args, std::int64_t now_ms);

// The command body (registered in the command table).
Reply open_detached_tab_window(Call& call);

}  // namespace commands
