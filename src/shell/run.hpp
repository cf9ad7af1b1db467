#pragma once
// The path from the process entry to the running event loop.

namespace shell {

// Assembles the shell (plug-ins "updater" then "process", the setup step, the command dispatch),
// builds the application context on a thread of its own with an 8 MiB stack (joined at once),
// builds the application and runs the event loop on the main thread. Never returns: the process
// ends when the last window closes, or with a message on standard error when start-up fails.
[[noreturn]] void run();

}  // namespace shell

namespace tivoro_desktop {

// The program's own main function: calls `shell::run` and nothing else.
[[noreturn]] void main();

}  // namespace tivoro_desktop
