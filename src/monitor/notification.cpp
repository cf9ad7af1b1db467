/*
 * Posts alert texts to the session's notification service from a pool thread, so the caller does
 * not wait for D-Bus. send_native_notification moves the notifier and both texts into a job, and
 * that job calls show. DesktopNotifier then resolves a bus address, opens a connection of its own,
 * makes one Notify call and closes the connection again. Nothing is kept between calls except the
 * options, which show reads without changing them, so parallel jobs do not disturb each other.
 */
#include "monitor/notification.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "runtime/thread_pool.hpp"

namespace monitor {

namespace {

constexpr const char* kServiceName = "org.freedesktop.Notifications";
constexpr const char* kServicePath = "/org/freedesktop/Notifications";
constexpr const char* kServiceInterface = "org.freedesktop.Notifications";
constexpr const char* kAppName = "Solvane";
// The freedesktop sound theme's name for an incoming message.
constexpr const char* kSoundName = "message-new-instant";

std::optional<std::string> session_bus_address() {
  // A variable that is set but empty counts as unset and falls through to the runtime directory.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return std::string(address);
  if (const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR"); runtime_dir && *runtime_dir) {
    std::filesystem::path socket = std::filesystem::path(runtime_dir) / "bus";
    std::error_code ec;
    // The error_code overload turns a missing path or a refused lookup into false instead of an
    // exception.
    if (std::filesystem::is_socket(socket, ec)) return "unix:path=" + socket.string();
  }
  return std::nullopt;
}

// Frees the GError on each way out of show, including the early return after a failed connect. GIO
// expects the pointer to be null on entry, so each call gets its own holder.
struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
};

class DesktopNotifier final : public Notifier {
 public:
  explicit DesktopNotifier(DesktopNotifierOptions options) : options_(std::move(options)) {}

  void show(const std::string& title, const std::string& body) override {
    std::optional<std::string> address = options_.bus_address ? options_.bus_address : session_bus_address();
    if (!address) return;
    ErrorHolder connect_error;
    // Opens a private connection instead of the process-wide shared one, so closing it below
    // affects no other user of the bus. The message-bus flag makes GIO send the initial Hello,
    // which a bus requires before it routes other messages.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &connect_error.error);
    if (!connection) return;

    // D-Bus strings must be valid UTF-8; a stray byte becomes U+FFFD instead of failing the call.
    gchar* summary = g_utf8_make_valid(title.c_str(), -1);
    gchar* text = g_utf8_make_valid(body.c_str(), -1);
    // In the format below, a null builder for "as" gives an empty actions array, "@a{sv}" takes
    // the finished hints as they are, and -1 leaves the expiry to the service.
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(kSoundName));
    // (app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    GVariant* arguments = g_variant_new("(susssas@a{sv}i)", kAppName, 0u, "", summary, text, nullptr,
                                        g_variant_builder_end(&hints), -1);
    // g_variant_new copied both strings into the tuple, so they can be freed before the call.
    g_free(summary);
    g_free(text);
    ErrorHolder call_error;
    // The call takes over the floating arguments tuple, so it is not released here. NO_AUTO_START
    // keeps the bus from launching a notification service that is not running.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, kServiceName, kServicePath, kServiceInterface, "Notify", arguments, G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<gint>(options_.timeout.count()), nullptr, &call_error.error);
    if (reply) g_variant_unref(reply);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }

 private:
  DesktopNotifierOptions options_;
};

}  // namespace

std::shared_ptr<Notifier> make_desktop_notifier(DesktopNotifierOptions options) {
  return std::make_shared<DesktopNotifier>(std::move(options));
}

std::shared_ptr<Notifier> default_notifier() {
  // Initialisation of a function-local static is thread-safe, so simultaneous first calls still
  // build one notifier.
  static const std::shared_ptr<Notifier> notifier = make_desktop_notifier();
  return notifier;
}

void send_native_notification(std::shared_ptr<Notifier> notifier, std::string title, std::string body) {
  if (!notifier) return;
  // The job owns the notifier and the texts, since the caller's copies may be gone when it runs.
  runtime::blocking_pool().post(
      [notifier = std::move(notifier), title = std::move(title), body = std::move(body)] { notifier->show(title, body); });
}

void send_native_notification(std::string title, std::string body) {
  send_native_notification(default_notifier(), std::move(title), std::move(body));
}

}  // namespace monitor
