#pragma once
// The loopback HTTP transport of the harness, bound to 127.0.0.1 only:
//   POST /invoke/<command>  body: the JSON arguments (a body sent as application/octet-stream is
//                           a bytes payload); answers {"ok":true,"value":...} or
//                           {"ok":false,"error":"..."} with status 200
//   GET  /events            server-sent events, one message per core event:
//                           data: {"event":"<name>","payload":<JSON>}
//   POST /__harness/emit/<event>  body: a JSON payload; emits it as a core event would be emitted
//                           (lets browser tests drive the page's event handling)
//   GET  /__harness/shim.js the page shim; every HTML page served gets it as its first script
//   GET  /<path>            the files of the web directory (index.html for "/"), when one is given
// Synchronous commands run on the harness's main loop, one at a time, as in the desktop shell.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <httplib.h>

#include "harness/event_hub.hpp"
#include "harness/main_loop.hpp"
#include "shell/app_handle.hpp"
#include "util/result.hpp"

namespace harness {

struct ServerOptions {
  std::optional<std::filesystem::path> web_dir;  // none: no page is served
  std::string version = "0.1.0";
};

class HarnessServer {
 public:
  HarnessServer(MainLoop& main, EventHub& events, shell::AppHandlePtr app, ServerOptions options);

  // Binds 127.0.0.1:`port` (0 picks a free port) and gives the bound port, or an error text.
  util::Result<int> bind(int port);
  // Serves until stop(); blocks the calling thread.
  void listen();
  // Ends the event streams and stops serving. Any thread.
  void stop();

 private:
  void install_routes();
  void serve_invoke(const httplib::Request& request, httplib::Response& response);
  void serve_events(httplib::Response& response);
  void serve_file(const httplib::Request& request, httplib::Response& response);

  MainLoop& main_;
  EventHub& events_;
  shell::AppHandlePtr app_;
  ServerOptions options_;
  std::string shim_;
  httplib::Server server_;
};

}  // namespace harness
