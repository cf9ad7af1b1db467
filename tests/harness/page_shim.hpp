#pragma once
// The script the harness puts in front of every page it serves: it defines the same page global
// as the desktop shell (window.__TIVORO_SHELL__), carrying invoke over fetch
// (POST /invoke/<name>, the reply envelope unwrapped) and events over server-sent events
// (GET /events). It also defines window.__TIVORO_HARNESS__.eventsReady, a promise that settles
// once the event stream is open, so a test can wait for it before it triggers an event.

#include <string>
#include <string_view>

namespace harness {

inline constexpr std::string_view kShimPath = "/__harness/shim.js";

// The shim's text; `version` is what appVersion() answers.
std::string page_shim_script(std::string_view version);

// `html` with the shim's script tag as the first element of its head (or in front of the whole
// text when it has no head tag).
std::string inject_shim_tag(std::string_view html);

}  // namespace harness
