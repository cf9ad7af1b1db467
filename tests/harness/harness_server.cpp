/*
 * Serves the core to browsers over HTTP. A command request is posted to the main loop while its
 * worker thread waits on a future for the answer; an event stream holds its worker and drains one
 * hub subscription; other GET requests read files from the web directory. Call bind before listen,
 * which blocks until stop is called from another thread.
 */
#include "harness/harness_server.hpp"

#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <utility>

#include "commands/invoke.hpp"
#include "harness/page_shim.hpp"
#include "models/json_writer.hpp"

namespace harness {

namespace {

// Event streams hold a worker each for as long as a page is open, so the pool is generous.
constexpr std::size_t kWorkerThreads = 64;
// The longest an idle stream waits before it writes something, and so how soon a write can find
// that the page has gone.
constexpr auto kKeepAlive = std::chrono::seconds(5);

// On success `payload` must already be JSON, since it is inserted as is; an error is plain text
// and gets quoted and escaped. The fixed parts take 20 characters for a success and 23 for an
// error with its quotes, so 24 spare ones cover both unless escaping adds more.
std::string envelope(bool ok, const std::string& payload) {
  std::string text;
  text.reserve(payload.size() + 24);
  if (ok) {
    text.append("{\"ok\":true,\"value\":").append(payload).append("}");
  } else {
    text.append("{\"ok\":false,\"error\":");
    models::append_json_string(text, payload);
    text.append("}");
  }
  return text;
}

// The match is exact and case-sensitive, so "page.HTML" is sent as application/octet-stream.
std::string content_type_of(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json" || ext == ".map") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".wasm") return "application/wasm";
  return "application/octet-stream";
}

// The file under `root` that `url_path` names, or none when it leaves the root or is missing.
std::optional<std::filesystem::path> resolve_under(const std::filesystem::path& root,
                                                   std::string url_path) {
  while (!url_path.empty() && url_path.front() == '/') url_path.erase(url_path.begin());
  // The leading slashes had to go first: joining an absolute path to `root` would discard `root`.
  std::filesystem::path relative(url_path);
  // Any ".." component is refused, even in "a/../b", which would stay under the root; a name such
  // as "..a" passes.
  for (const auto& part : relative) {
    if (part == "..") return std::nullopt;
  }
  std::filesystem::path file = root / relative;
  std::error_code error;
  // For "/" the relative path is empty, so this tests the root itself and picks its index.html.
  // The error_code overloads make a missing path a plain false instead of an exception.
  if (std::filesystem::is_directory(file, error)) file /= "index.html";
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  return file;
}

}  // namespace

// shim_ is built from options_, not from the moved-from parameter, which relies on options_ being
// declared before it in the class.
HarnessServer::HarnessServer(MainLoop& main, EventHub& events, shell::AppHandlePtr app,
                             ServerOptions options)
    : main_(main),
      events_(events),
      app_(std::move(app)),
      options_(std::move(options)),
      shim_(page_shim_script(options_.version)) {
  server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  install_routes();
}

util::Result<int> HarnessServer::bind(int port) {
  if (port == 0) {
    const int bound = server_.bind_to_any_port("127.0.0.1");
    if (bound <= 0) return util::make_error("cannot bind 127.0.0.1 to a free port");
    return bound;
  }
  if (!server_.bind_to_port("127.0.0.1", port)) {
    return util::make_error("cannot bind 127.0.0.1:" + std::to_string(port));
  }
  return port;
}

void HarnessServer::listen() { server_.listen_after_bind(); }

void HarnessServer::stop() {
  // Must come before the server stops: stream workers may be waiting in next(), and closing the
  // hub wakes them at once instead of after the keep-alive interval.
  events_.close();
  server_.stop();
}

// httplib tries handlers in the order of registration, so the catch-all GET has to stay last or it
// would take /events and the shim path.
void HarnessServer::install_routes() {
  server_.Post(R"(/invoke/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
    serve_invoke(request, response);
  });
  server_.Get("/events", [this](const httplib::Request&, httplib::Response& response) {
    serve_events(response);
  });
  server_.Post(R"(/__harness/emit/(.+))",
               [this](const httplib::Request& request, httplib::Response& response) {
                 // An empty body becomes null so that the event frame remains valid JSON.
                 const std::string payload = request.body.empty() ? "null" : request.body;
                 app_->emit(request.matches[1].str(), payload);
                 response.set_content("{\"ok\":true,\"value\":null}", "application/json");
               });
  server_.Get(std::string(kShimPath), [this](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(shim_, "text/javascript; charset=utf-8");
  });
  server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    serve_file(request, response);
  });
}

void HarnessServer::serve_invoke(const httplib::Request& request, httplib::Response& response) {
  using Answer = std::pair<bool, std::string>;
  // The promise is shared with the resolver's callback. The worker waits for that callback, not
  // for the posted task to finish, so a command may answer after its task has returned.
  auto answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answered = answer->get_future();

  auto invoke = std::make_shared<commands::InvokeRequest>();
  invoke->command = request.matches[1].str();
  invoke->body = request.body;
  // Only this exact header value marks bytes; a missing or different content type counts as JSON.
  invoke->body_is_json = request.get_header_value("Content-Type") != "application/octet-stream";
  invoke->app = app_;
  invoke->resolver = runtime::OnceResolver([answer](bool ok, std::string payload) {
    answer->set_value({ok, std::move(payload)});
  });
  // A task dropped by a loop that has quit drops its resolver, which still answers.
  main_.post([invoke] { commands::invoke_or_refuse(*invoke); });

  const Answer result = answered.get();
  response.set_header("Cache-Control", "no-store");
  response.set_content(envelope(result.first, result.second), "application/json");
}

void HarnessServer::serve_events(httplib::Response& response) {
  // Subscribed before the reply's headers go out, so a page that saw the stream open receives
  // every event emitted after that.
  auto subscription = events_.subscribe();
  response.set_header("Cache-Control", "no-store");
  response.set_chunked_content_provider(
      "text/event-stream",
      [subscription, opened = false](std::size_t, httplib::DataSink& sink) mutable {
        if (!opened) {
          opened = true;
          // A line starting with a colon is a comment in server-sent events, which browsers
          // ignore. Sending one on the first call gets bytes to the page without waiting for an
          // event.
          const std::string_view hello = ": open\n\n";
          return sink.write(hello.data(), hello.size());
        }
        std::optional<std::string> message = subscription->next(
            std::chrono::duration_cast<std::chrono::milliseconds>(kKeepAlive));
        // An empty result means either a time-out or a closed hub, so the flag decides: closed
        // ends the stream, while a time-out sends a keep-alive comment.
        if (subscription->closed()) return false;
        const std::string frame = message ? std::move(*message) : std::string(": keep-alive\n\n");
        return sink.write(frame.data(), frame.size());
      },
      [this, subscription](bool) { events_.unsubscribe(subscription); });
}

void HarnessServer::serve_file(const httplib::Request& request, httplib::Response& response) {
  if (!options_.web_dir) {
    response.status = 404;
    return;
  }
  const auto file = resolve_under(*options_.web_dir, request.path);
  if (!file) {
    response.status = 404;
    return;
  }
  std::ifstream in(*file, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string type = content_type_of(*file);
  // Done before the content is set, so the response length includes the added tag.
  if (file->extension() == ".html") content = inject_shim_tag(content);
  response.set_header("Cache-Control", "no-store");
  response.set_content(std::move(content), type);
}

}  // namespace harness
