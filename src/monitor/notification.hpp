#pragma once
// Native notifications of triggered alerts: one desktop notification per trigger, posted over
// D-Bus to the freedesktop notification service (org.freedesktop.Notifications.Notify) through
// GIO, with the trigger's title and message as given (passed as D-Bus string arguments, so no
// text is ever interpreted by a shell or a script). Fire and forget: nothing is reported back.
// When no notification service answers, the notification is dropped silently.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace monitor {

// Shows one notification and returns when the service answered or gave up. Implementations may
// be called from several threads at once.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void show(const std::string& title, const std::string& body) = 0;
};

struct DesktopNotifierOptions {
  // The bus to post on. None: the session bus of the environment (DBUS_SESSION_BUS_ADDRESS,
  // else $XDG_RUNTIME_DIR/bus when that socket exists); no bus means no notification. The bus is
  // never launched on demand.
  std::optional<std::string> bus_address;
  // How long one Notify call may wait for the service.
  std::chrono::milliseconds timeout{2000};
};

// The D-Bus notifier. `show` blocks for at most about the time-out; any failure (no bus, nobody
// owning the service name, a refused call) only means that no notification is shown.
std::shared_ptr<Notifier> make_desktop_notifier(DesktopNotifierOptions options = {});

// The notifier of production (the desktop notifier over the session bus), built once.
std::shared_ptr<Notifier> default_notifier();

// Runs `notifier->show(title, body)` as a detached job on the blocking pool and returns at once;
// several notifications of one poll may run in parallel. Any thread.
void send_native_notification(std::shared_ptr<Notifier> notifier, std::string title, std::string body);

// The same with the default notifier.
void send_native_notification(std::string title, std::string body);

}  // namespace monitor
