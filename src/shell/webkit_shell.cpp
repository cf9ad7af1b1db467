/*
 * Shows the program's pages in GTK windows with WebKit views and connects them to native code.
 * Pages load from a custom scheme backed by the asset table, and their messages go either to a
 * plug-in, after a permission check, or to the invoke handler. Answers, events and channel
 * messages travel back through tasks posted to the main loop, so they may start on another thread.
 * Methods that touch a window directly belong on the main thread. Window records live in one map
 * keyed by label, and the loop ends when that map becomes empty.
 */
#include "shell/webkit_shell.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <future>

#include "shell/page_policy.hpp"
#include "shell/process.hpp"

namespace shell {

// One record per open window, owned by the shell's map. Signal handlers get its raw address as
// their data, so it must stay at one place in memory until they are disconnected.
struct ShellWindow {
  WebKitShell* shell = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // The record owns a reference to this one, released in window_destroyed; the view belongs to the
  // window that contains it.
  WebKitUserContentManager* content = nullptr;
  // Both flags follow GTK's window-state events and are not set when a change is requested.
  bool fullscreen = false;
  bool maximized = false;
};

namespace {

using nlohmann::json;

// The signal names in create_window_on_main repeat these two strings as details, so a change here
// must be made there too.
constexpr const char* kInvokeHandler = "tivoro";
constexpr const char* kSelfCheckHandler = "tivoroSelfCheck";

// Produces a quoted, escaped literal that can be pasted into a script: quotes and line breaks in
// the text cannot end it early. Invalid UTF-8 is replaced instead of throwing.
std::string js_string(const std::string& s) { return json(s).dump(-1, ' ', false, json::error_handler_t::replace); }

// The value is inserted as it is and so must already be JSON text: "3" gives
// {"ok":true,"value":3}. Empty text becomes null, which keeps the envelope parseable.
std::string ok_envelope(const std::string& value_json) {
  return "{\"ok\":true,\"value\":" + (value_json.empty() ? std::string("null") : value_json) + "}";
}
// Unlike a value, an error is plain text and has to be quoted here.
std::string error_envelope(const std::string& error) { return "{\"ok\":false,\"error\":" + js_string(error) + "}"; }

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Makes the task run once; GLib then removes the source and calls delete_posted.
  return G_SOURCE_REMOVE;
}
void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// A reply owed to one page message; released on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  // Takes over references that the caller has already acquired, and adds none itself.
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c) : reply(r), context(c) {}
  // A copy would release the same two references a second time, so the object is shared through a
  // pointer instead.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

// A page message: the command name as a JSON string, a line break, then "J" and the argument
// object's JSON text, or "B" and the Base64 of a binary body.
struct PageMessage {
  std::string command;
  std::string body;
  bool body_is_json = true;
};

std::optional<PageMessage> parse_page_message(const std::string& text) {
  auto nl = text.find('\n');
  // At least the kind letter must follow the line break. A lone "J" is accepted and gives an empty
  // body.
  if (nl == std::string::npos || nl + 1 >= text.size()) return std::nullopt;
  // Parsing without exceptions yields a discarded value on bad input, which the string test below
  // refuses as well.
  json name = json::parse(text.substr(0, nl), nullptr, false);
  if (!name.is_string()) return std::nullopt;
  PageMessage m;
  m.command = name.get<std::string>();
  char kind = text[nl + 1];
  if (kind == 'J') {
    m.body = text.substr(nl + 2);
  } else if (kind == 'B') {
    gsize len = 0;
    guchar* raw = g_base64_decode(text.c_str() + nl + 2, &len);
    // The length is passed along because decoded bytes may contain zeros, where a C string would
    // stop.
    m.body.assign(reinterpret_cast<char*>(raw), len);
    g_free(raw);
    m.body_is_json = false;
  } else {
    return std::nullopt;
  }
  return m;
}

void set_default_icon(std::string_view png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // Closing the loader completes the decoding, so the image is fetched only afterwards. An image
  // that cannot be decoded leaves the default icon unchanged.
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
  }
  // The loader owns the image, and GTK holds its own reference to the icon by now.
  g_object_unref(loader);
}

}  // namespace

// GTK and WebKit signal handlers; friends of the shell.
struct ShellCallbacks {
  static void scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<WebKitShell*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A missing or empty path is looked up as "/".
    const AssetEntry* entry = shell->context_.assets.resolve(path && *path ? path : "/");
    // An unknown path and an asset that fails to decompress take the same way out: the request
    // ends with a not-found error and the text of the failure.
    auto content = entry ? AssetTable::decompress(*entry) : util::Result<std::string>(util::make_error("not found"));
    if (!content) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, content.error().c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    gsize size = content->size();
    // g_malloc returns null for a size of zero, so an empty asset still gets one byte and memcpy a
    // valid target.
    gpointer bytes = g_malloc(size ? size : 1);
    std::memcpy(bytes, content->data(), size);
    // The stream takes over the buffer and frees it with g_free, the counterpart of g_malloc.
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes, size, g_free);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    std::string type(content_type_for(entry->path));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // Headers set here replace the response's own, so the content type is repeated among them.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
    std::string policy(content_security_policy_for(entry->path));
    if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // The response takes ownership of the headers, so they are not released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

  static gboolean message_with_reply(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    // The answer may come long after this handler has returned, so both the reply and the script
    // context are kept alive by references of their own.
    std::shared_ptr<PendingReply> pending(
        new PendingReply(webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))));
    std::string text;
    // Any other kind of value leaves the text empty, which handle_page_message then rejects as
    // malformed.
    if (jsc_value_is_string(value)) {
      char* s = jsc_value_to_string(value);
      text = s;
      g_free(s);
    }
    window->shell->handle_page_message(*window, text, [pending](std::string envelope) {
      // The answer may be given on a worker thread, while JavaScript values and the reply belong
      // to the main thread.
      WebKitShell::post_to_main([pending, envelope = std::move(envelope)] {
        JSCValue* v = jsc_value_new_string(pending->context, envelope.c_str());
        webkit_script_message_reply_return_value(pending->reply, v);
        g_object_unref(v);
      });
    });
    // Tells WebKit that the reply will be given here, even though it usually has not been sent
    // yet.
    return TRUE;
  }

  static void self_check_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    char* s = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::string text = s ? s : "";
    g_free(s);
    const char* uri = webkit_web_view_get_uri(window->view);
    // The address is tested for each message, so text from a foreign page does not reach the
    // callback.
    if (uri && is_own_page(uri) && window->shell->options_.self_check_message) {
      window->shell->options_.self_check_message(window->label, text);
    }
  }

  // Only our own pages may be shown: every other navigation, and every new window, is refused.
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && is_own_page(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // Other decisions, such as those on responses, are left to WebKit's default handling.
    return FALSE;
  }

  // Returning no view refuses the window, in addition to the policy decision above.
  static GtkWidget* create_web_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // Drags from other applications (files, links) are refused; drags inside the page go on.
  static gboolean drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
    // The source widget is known only when the drag began in this application; FALSE then lets
    // WebKit handle it.
    if (gtk_drag_get_source_widget(context) != nullptr) return FALSE;
    // An action of 0 tells the source that nothing can be dropped here, and TRUE keeps WebKit's
    // own handler from running.
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
  }
  static gboolean drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (gtk_drag_get_source_widget(context) != nullptr) return FALSE;
    // Ends the drag as unsuccessful and without asking the source to delete its data.
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }

  static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    if (event == WEBKIT_LOAD_FINISHED && window->shell->options_.page_loaded) {
      window->shell->options_.page_loaded(window->label);
    }
  }

  static gboolean window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    window->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    window->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    // FALSE lets the remaining handlers see the event too.
    return FALSE;
  }

  static void destroyed(GtkWidget*, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    // The label passed on is a member of the record that the call is about to erase.
    window->shell->window_destroyed(window->label);
  }
};

std::shared_ptr<WebKitShell> WebKitShell::create(AppContext context, std::vector<std::unique_ptr<ShellPlugin>> plugins,
                                                 InvokeHandler invoke, SetupStep setup, ShellOptions options) {
  // Methods such as run and emit call shared_from_this, which needs a shared owner, so the shell
  // is put into one as soon as it is built.
  return std::shared_ptr<WebKitShell>(new WebKitShell(std::move(context), std::move(plugins), std::move(invoke),
                                                      std::move(setup), std::move(options)));
}

WebKitShell::WebKitShell(AppContext context, std::vector<std::unique_ptr<ShellPlugin>> plugins, InvokeHandler invoke,
                         SetupStep setup, ShellOptions options)
    : context_(std::move(context)),
      plugins_(std::move(plugins)),
      invoke_(std::move(invoke)),
      setup_(std::move(setup)),
      options_(std::move(options)) {
  // Added after the caller's plug-ins. Lookup takes the first match, so a plug-in supplied with
  // the same name takes precedence.
  plugins_.push_back(make_app_plugin());
  plugins_.push_back(make_window_plugin());

  const char* user_data = g_get_user_data_dir();
  // The directory stays empty when GLib names none, and app_data_dir then answers an error.
  if (user_data && *user_data) data_dir_ = std::filesystem::path(user_data) / context_.config.identifier;
  const char* user_cache = g_get_user_cache_dir();
  std::filesystem::path cache_dir = std::filesystem::path(user_cache ? user_cache : "/tmp") / context_.config.identifier;
  // Mode 0700 gives access to the owning user only.
  if (!data_dir_.empty()) g_mkdir_with_parents(data_dir_.c_str(), 0700);

  // One persistent data store for every window: local storage is shared and survives restarts.
  std::string data = (data_dir_ / "webview").string();
  std::string cache = (cache_dir / "webview").string();
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // Without a preferred language WebKit reports the C locale, which the chart kit cannot use.
  const gchar* languages[] = {"zh-CN", nullptr};
  webkit_web_context_set_preferred_languages(web_context_, languages);
  std::string scheme(kAppScheme);
  // The shell is passed as a raw pointer, so it must exist for as long as the context can serve
  // requests.
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), ShellCallbacks::scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // Marks the scheme as secure, so its pages do not count as insecure content, and the next call
  // lets it take part in cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  set_default_icon(context_.window_icon_png);
}

WebKitShell::~WebKitShell() {
  if (web_context_) g_object_unref(web_context_);
}

// Works from any thread and does not run the task inline, even when called on the main thread. The
// task is moved to the heap and freed by delete_posted. All tasks share one priority, so those
// from one thread run in the order they were posted.
void WebKitShell::post_to_main(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)), delete_posted);
}

void WebKitShell::run() {
  auto self = shared_from_this();
  // Queued before the loop starts, so the window and the setup step run as its first task. Setup
  // comes second and can rely on the main window being there.
  post_to_main([self] {
    if (auto st = self->create_window_on_main(self->context_.config.main_window); !st) {
      std::fprintf(stderr, "error while running the application: %s\n", st.error().c_str());
      exit_process(1);
    }
    if (self->setup_) self->setup_(self);
  });
  // Blocks until window_destroyed has removed the last window.
  gtk_main();
}

util::Status WebKitShell::create_window_on_main(const WindowSpec& spec) {
  // Tested before any GTK or WebKit object is created, so a refused label leaves nothing to clean
  // up.
  if (windows_.count(spec.label)) return util::make_error("a window with label `" + spec.label + "` already exists");
  auto record = std::make_unique<ShellWindow>();
  ShellWindow* w = record.get();
  w->shell = this;
  w->label = spec.label;

  w->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content, kInvokeHandler, nullptr);
  g_signal_connect(w->content, "script-message-with-reply-received::tivoro",
                   G_CALLBACK(ShellCallbacks::message_with_reply), w);
  // The handler is registered only when the option is set; otherwise pages have no such message
  // channel.
  if (options_.self_check_message) {
    webkit_user_content_manager_register_script_message_handler(w->content, kSelfCheckHandler);
    g_signal_connect(w->content, "script-message-received::tivoroSelfCheck",
                     G_CALLBACK(ShellCallbacks::self_check_message), w);
  }
  // The pattern limits the injected script to the program's own pages, and the flags below limit
  // it to the top frame. It runs at document start, so the interface exists before the page's own
  // scripts.
  std::string own_pages = std::string(kAppOrigin) + "/*";
  const gchar* allow[] = {own_pages.c_str(), nullptr};
  std::string source(context_.page_interface_script);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(w->content, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, options_.developer_tools);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.developer_tools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // The web context and the content manager can be set only at construction, hence g_object_new
  // with properties.
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                         w->content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(ShellCallbacks::decide_policy), w);
  g_signal_connect(w->view, "create", G_CALLBACK(ShellCallbacks::create_web_view), w);
  g_signal_connect(w->view, "drag-motion", G_CALLBACK(ShellCallbacks::drag_motion), w);
  g_signal_connect(w->view, "drag-drop", G_CALLBACK(ShellCallbacks::drag_drop), w);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(ShellCallbacks::load_changed), w);

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w->window), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->window), spec.width, spec.height);
  GdkGeometry hints{};
  hints.min_width = spec.min_width;
  hints.min_height = spec.min_height;
  // Sets a lower bound only, which also applies when the page asks for a smaller size through
  // request_inner_size.
  gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  // The position is applied only when both coordinates are given; otherwise the window manager
  // places the window.
  if (spec.x && spec.y) gtk_window_move(GTK_WINDOW(w->window), *spec.x, *spec.y);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  g_signal_connect(w->window, "window-state-event", G_CALLBACK(ShellCallbacks::window_state), w);
  g_signal_connect(w->window, "destroy", G_CALLBACK(ShellCallbacks::destroyed), w);

  // Stored before loading and showing, so signals raised by those steps find the window by its
  // label. Moving the owning pointer does not move the record, so w and the signal data stay
  // valid.
  windows_.emplace(spec.label, std::move(record));
  webkit_web_view_load_uri(w->view, app_url(spec.url).c_str());
  gtk_widget_show_all(w->window);
  if (spec.focus) gtk_window_present(GTK_WINDOW(w->window));
  return util::ok_status();
}

void WebKitShell::window_destroyed(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  ShellWindow* w = it->second.get();
  // The content manager may outlive the record, since the view holds a reference too. Its handlers
  // carry the record's address and must be gone before the erase.
  g_signal_handlers_disconnect_by_data(w->content, w);
  webkit_user_content_manager_unregister_script_message_handler(w->content, kInvokeHandler);
  g_object_unref(w->content);
  // Frees the record. The label argument may be a member of it and must not be read after this
  // line.
  windows_.erase(it);
  // Ends gtk_main, so closing the last window lets run return.
  if (windows_.empty()) gtk_main_quit();
}

ShellWindow* WebKitShell::find_window(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void WebKitShell::handle_page_message(ShellWindow& window, const std::string& text,
                                      std::function<void(std::string)> reply) {
  // Every outcome below goes through this resolver, so the page receives the same envelope form
  // for values and errors.
  runtime::OnceResolver resolver([reply = std::move(reply)](bool ok, std::string payload) {
    reply(ok ? ok_envelope(payload) : error_envelope(payload));
  });
  const char* uri = webkit_web_view_get_uri(window.view);
  // Checked for each message and before the text is parsed, because a view's address can change
  // during its life.
  if (!uri || !is_own_page(uri)) return resolver.reject("invoke is answered only for the program's own pages");
  auto message = parse_page_message(text);
  if (!message) return resolver.reject("malformed message from the page");
  if (message->command.rfind("plugin:", 0) == 0) {
    // A binary body, broken JSON or a value that is not an object becomes an empty object, so
    // plug-ins can look up keys without testing the type.
    json args = message->body_is_json ? json::parse(message->body, nullptr, false) : json::object();
    if (!args.is_object()) args = json::object();
    return handle_plugin_call(window, message->command, args, std::move(resolver));
  }
  commands::InvokeRequest request;
  request.command = message->command;
  request.body = std::move(message->body);
  request.body_is_json = message->body_is_json;
  request.app = shared_from_this();
  // The resolver moves into the request, so from here on only request.resolver may be used.
  request.resolver = std::move(resolver);
  bool handled = invoke_ && invoke_(request);
  // A handler may return true and answer later. The error is sent only if it declined and has not
  // answered, which avoids a second reply.
  if (!handled && !request.resolver.answered()) request.resolver.reject("Command " + request.command + " not found");
}

void WebKitShell::handle_plugin_call(ShellWindow& window, const std::string& command, const json& args,
                                     runtime::OnceResolver resolver) {
  auto bar = command.find('|');
  // The 7 is the length of "plugin:". For "plugin:updater|check" the bar is at 14, which gives the
  // name "updater" and the operation "check". Without a bar the operation is empty.
  std::string name = command.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
  std::string operation = bar == std::string::npos ? std::string() : command.substr(bar + 1);
  for (auto& plugin : plugins_) {
    if (plugin->name() != name) continue;
    std::string permission = plugin->permission_for(operation);
    // An operation the plug-in does not know ends in the same "not found" answer as an unknown
    // plug-in.
    if (permission.empty()) break;
    // Granted per window label and tested before the plug-in sees the call, so plug-ins need no
    // check of their own.
    if (!permits(context_.config.capability, window.label, permission)) {
      return resolver.reject(command + " not allowed: the permission " + permission + " is not granted to window `" +
                             window.label + "`");
    }
    return plugin->handle(PluginCall{operation, args, window.label, std::move(resolver)}, *this);
  }
  resolver.reject("Command " + command + " not found");
}

// The payload reaches the page as a string holding JSON text, not as an object. The leading test
// in the script makes it do nothing in a page without the interface. True means that the event was
// queued, not that a page received it.
bool WebKitShell::emit(const std::string& event, const std::string& payload_json) {
  std::string script = "window.__TIVORO_NATIVE__&&window.__TIVORO_NATIVE__.event(" + js_string(event) + "," +
                       js_string(payload_json) + ")";
  auto self = shared_from_this();
  post_to_main([self, script = std::move(script)] {
    // Goes over the windows open when the task runs, which may differ from those open at the call.
    for (auto& [label, w] : self->windows_) {
      webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
  });
  return true;
}

// For channel 3 and the message {"a":1} the script ends in channel(3,"{\"a\":1}"). It is built on
// the calling thread, and only the evaluation is posted.
void WebKitShell::send_to_channel(const std::string& label, long long channel, const std::string& message) {
  std::string script = "window.__TIVORO_NATIVE__&&window.__TIVORO_NATIVE__.channel(" + std::to_string(channel) + "," +
                       js_string(message) + ")";
  auto self = shared_from_this();
  post_to_main([self, label, script = std::move(script)] {
    // Looked up inside the task, because the window may have closed since the call; the message is
    // then dropped.
    if (ShellWindow* w = self->find_window(label)) {
      webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
  });
}

// Evaluates at once instead of posting, so it must be called on the main thread. An unknown label
// is ignored.
void WebKitShell::run_script(const std::string& label, const std::string& script) {
  if (ShellWindow* w = find_window(label)) {
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

util::Status WebKitShell::create_window(const WindowSpec& spec) {
  // On the main thread the window is made directly: waiting there for a posted task would block
  // the loop that has to run it.
  if (g_main_context_is_owner(g_main_context_default())) return create_window_on_main(spec);
  // Shared because std::function needs a copyable task and a promise cannot be copied.
  auto done = std::make_shared<std::promise<util::Status>>();
  auto answer = done->get_future();
  auto self = shared_from_this();
  post_to_main([self, spec, done] { done->set_value(self->create_window_on_main(spec)); });
  // Blocks the calling thread until the main loop has run the task, so the caller must not hold a
  // lock that the loop needs.
  return answer.get();
}

util::Result<std::filesystem::path> WebKitShell::app_data_dir() const {
  if (data_dir_.empty()) return util::make_error("no user data directory is known");
  return data_dir_;
}

std::string WebKitShell::version() const { return context_.config.version; }

void WebKitShell::restart() {
  auto st = restart_process();
  // The error is read without a test, which relies on restart_process returning only when it
  // failed.
  std::fprintf(stderr, "%s\n", st.error().c_str());
}

// Returns a copy made under the lock, so the caller's state stays alive even if manage replaces it
// meanwhile.
std::shared_ptr<app::AppState> WebKitShell::state() const {
  std::lock_guard lock(state_mutex_);
  return state_;
}

void WebKitShell::manage(std::shared_ptr<app::AppState> state) {
  std::lock_guard lock(state_mutex_);
  state_ = std::move(state);
}

util::Status WebKitShell::close_window(const std::string& label) {
  ShellWindow* w = find_window(label);
  if (!w) return util::make_error("window not found: " + label);
  // Asks for closing, as the title bar's button does. The record is removed later, when the
  // destroy signal arrives.
  gtk_window_close(GTK_WINDOW(w->window));
  return util::ok_status();
}

util::Result<bool> WebKitShell::is_fullscreen(const std::string& label) {
  ShellWindow* w = find_window(label);
  if (!w) return util::make_error("window not found: " + label);
  // Reports the last state event, so it can lag behind a change that has only been requested.
  return w->fullscreen;
}

util::Status WebKitShell::start_dragging(const std::string& label) {
  ShellWindow* w = find_window(label);
  if (!w) return util::make_error("window not found: " + label);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w->window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // Covers both a display without a seat and a seat without a pointer.
  if (!pointer) return util::make_error("no pointer to drag the window with");
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The page's message carries no GTK event, so the position is queried, button 1 is assumed and
  // the current time stands in for the event's.
  gtk_window_begin_move_drag(GTK_WINDOW(w->window), 1, x, y, GDK_CURRENT_TIME);
  return util::ok_status();
}

util::Status WebKitShell::toggle_maximize(const std::string& label) {
  ShellWindow* w = find_window(label);
  if (!w) return util::make_error("window not found: " + label);
  // The flag changes only with the state event, so a second call before it arrives repeats the
  // first request.
  if (w->maximized) {
    gtk_window_unmaximize(GTK_WINDOW(w->window));
  } else {
    gtk_window_maximize(GTK_WINDOW(w->window));
  }
  return util::ok_status();
}

std::optional<std::pair<int, int>> WebKitShell::inner_size(const std::string& label) const {
  ShellWindow* w = find_window(label);
  if (!w) return std::nullopt;
  gint width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
  return std::make_pair(width, height);
}

// Only a request: the new size shows in inner_size once GTK has applied it, and an unknown label
// is ignored.
void WebKitShell::request_inner_size(const std::string& label, int width, int height) {
  if (ShellWindow* w = find_window(label)) gtk_window_resize(GTK_WINDOW(w->window), width, height);
}

}  // namespace shell
