#pragma once
// What the program's own pages are and what they may do: the address of our scheme, the content
// security policies served with them, and the navigation rule. Pure functions; any thread.

#include <string>
#include <string_view>

namespace shell {

// Our pages live at "tivoro://localhost/<path>".
inline constexpr std::string_view kAppScheme = "tivoro";
inline constexpr std::string_view kAppOrigin = "tivoro://localhost";

// The full address of an app-relative page such as "index.html?detachedTabKey=..." (a leading
// "/" is allowed).
std::string app_url(std::string_view relative);

// True only for an address of our own origin, such as "tivoro://localhost/index.html". The check
// is exact: "tivoro://localhost.evil/", "tivoro://other/" and every other scheme are foreign.
bool is_own_page(std::string_view uri);

// True for the script worker's own script (the one asset whose code compiles user scripts).
bool is_script_worker(std::string_view path);

// The Content-Security-Policy header served with `path`: the strict page policy for HTML; for
// scripts the strict script policy, which binds a script only when it is started as a worker;
// the same plus 'unsafe-eval' for the script worker alone; an empty text (no header) for other
// assets, whose policy is that of the page that loads them.
std::string_view content_security_policy_for(std::string_view path);

}  // namespace shell
