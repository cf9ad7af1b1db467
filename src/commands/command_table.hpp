#pragma once
// The name table of the program's 49 commands: name, kind and body. Names are matched exactly
// (byte for byte, case-sensitive). A row whose body is not built into this program answers
// `command_not_built_text`; building a body is one change in command_table.cpp: put the body's
// function into its row.

#include <span>
#include <string>
#include <string_view>

#include "commands/call.hpp"

namespace commands {

enum class Kind {
  sync,          // runs inside the dispatch, on the main thread
  async,         // runs as a task on the async pool
  async_worker,  // an async task whose computation the body moves onto the blocking pool
};

struct CommandEntry {
  std::string_view name;
  Kind kind;
  Body body;                // null: not built into this program
  bool needs_state = true;  // false for the one command that takes the application handle only
};

// Every row, in table order. The span lives as long as the program.
std::span<const CommandEntry> command_table();

// The row named exactly `name`, or null.
const CommandEntry* find_command(std::string_view name);

// The answer of a known command whose body is not built into this program.
std::string command_not_built_text(std::string_view name);

}  // namespace commands
