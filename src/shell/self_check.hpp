#pragma once
// Test builds only: a scripted check of the running desktop program, started by the hidden
// argument `--self-check=REPORT`. Once the main window's page has loaded it opens a second
// window, calls a program command and an unknown one through the page interface, reads the
// version, emits an event that both windows must receive, checks the main window's size and its
// minimum size, records every page error of every window (the page interface passes them on),
// waits for the main page's watchlist and drawn chart, closes the other windows, and writes what
// it saw as JSON to REPORT. The program keeps running afterwards with the main window alone (the
// smoke test takes a screenshot and then stops it).

#include <filesystem>
#include <memory>

#include "shell/webkit_shell.hpp"

namespace shell {

void install_self_check(ShellOptions& options, std::filesystem::path report);
void attach_self_check(const std::shared_ptr<WebKitShell>& shell);

}  // namespace shell
