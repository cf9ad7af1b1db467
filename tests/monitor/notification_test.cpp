#include "monitor/notification.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace monitor_test {
namespace {

struct Shown {
  std::string app_name;
  std::string title;
  std::string body;
  std::string sound;
};

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

// A private session bus (dbus-daemon) with an in-process notification service on its own thread.
class NotificationBus {
 public:
  NotificationBus() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    address_ = g_test_dbus_get_bus_address(bus_);
  }
  ~NotificationBus() {
    if (loop_) {
      g_main_loop_quit(loop_);
      thread_.join();
    }
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  const std::string& address() const { return address_; }

  // Starts serving org.freedesktop.Notifications; returns once the name is owned.
  void serve() {
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    thread_ = std::thread([&] {
      GMainContext* context = g_main_context_new();
      g_main_context_push_thread_default(context);
      loop_ = g_main_loop_new(context, FALSE);
      GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
          address_.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
      static const GDBusInterfaceVTable vtable = {&NotificationBus::on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                        this, nullptr, nullptr);
      GVariant* owned = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (owned) g_variant_unref(owned);
      {
        std::lock_guard lock(m);
        ready = true;
      }
      cv.notify_one();
      g_main_loop_run(loop_);
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
      g_dbus_node_info_unref(node);
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return ready; });
  }

  std::vector<Shown> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* bus = static_cast<NotificationBus*>(self);
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    GVariant* actions = nullptr;
    GVariant* hints = nullptr;
    gint32 expire = 0;
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                  &expire);
    const gchar* sound = "";
    g_variant_lookup(hints, "sound-name", "&s", &sound);
    {
      std::lock_guard lock(bus->mutex_);
      bus->shown_.push_back({app, summary, body, sound});
    }
    g_variant_unref(actions);
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
    (void)method;
  }

  GTestDBus* bus_ = nullptr;
  std::string address_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Shown> shown_;
};

bool have_dbus_daemon() {
  gchar* path = g_find_program_in_path("dbus-daemon");
  const bool found = path != nullptr;
  g_free(path);
  return found;
}

TEST(DesktopNotifier, PostsTitleAndBodyUnchanged) {
  if (!have_dbus_daemon()) GTEST_SKIP() << "no dbus-daemon on this machine";
  NotificationBus bus;
  bus.serve();
  auto notifier = monitor::make_desktop_notifier({.bus_address = bus.address()});
  // Quotes, backslashes, line breaks and shell characters reach the service as plain text.
  const std::string title = "Solvane 警报 · 茅台 (600519.SH)";
  const std::string body = "现价 18.46 突破 ≥ 18 · 备注 \"引号\" \\ $(rm -rf ~); `x`\n第二行";
  notifier->show(title, body);
  notifier->show("t2", std::string("bad \xff byte"));
  auto shown = bus.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].app_name, "Solvane");
  EXPECT_EQ(shown[0].title, title);
  EXPECT_EQ(shown[0].body, body);
  EXPECT_EQ(shown[0].sound, "message-new-instant");
  EXPECT_EQ(shown[1].body, "bad \xEF\xBF\xBD byte");
}

TEST(DesktopNotifier, NoServiceOrNoBusIsSilent) {
  if (!have_dbus_daemon()) GTEST_SKIP() << "no dbus-daemon on this machine";
  NotificationBus bus;  // nobody owns the notification name
  testing::internal::CaptureStderr();
  monitor::make_desktop_notifier({.bus_address = bus.address()})->show("t", "b");
  monitor::make_desktop_notifier({.bus_address = "unix:path=/nonexistent/tivoro-bus"})->show("t", "b");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

class RecordingNotifier final : public monitor::Notifier {
 public:
  void show(const std::string& title, const std::string& body) override {
    std::lock_guard lock(mutex_);
    shown_.emplace_back(title, body);
    cv_.notify_all();
  }
  std::vector<std::pair<std::string, std::string>> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return shown_.size() >= count; });
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> shown_;
};

TEST(NativeNotification, EachCallIsAJobOnTheBlockingPool) {
  auto notifier = std::make_shared<RecordingNotifier>();
  for (int i = 0; i < 10; ++i) monitor::send_native_notification(notifier, "title" + std::to_string(i), "body");
  auto shown = notifier->wait_for(10);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown.front().first, "title0");
  EXPECT_EQ(shown.back().first, "title9");
}

}  // namespace
}  // namespace monitor_test
