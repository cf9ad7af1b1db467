// The "updater" plug-in: the page's update check and download-and-install over the signed
// updater, configured by the application configuration. Network work runs on a thread of its own
// per call, so the event loop never waits for it.

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "shell/plugin.hpp"
#include "shell/process.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/updater.hpp"

namespace shell {
namespace {

using nlohmann::json;
using updater::DownloadEvent;

// Invalid UTF-8 is replaced instead of throwing. This runs on the detached threads below, where an
// uncaught exception would end the process.
std::string json_text(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string event_json(const DownloadEvent& e) {
  switch (e.kind) {
    case DownloadEvent::Kind::Started:
      // The length is sent as null when it is unknown, so the key is present either way.
      return json_text({{"event", "Started"},
                        {"data", {{"contentLength", e.content_length ? json(*e.content_length) : json(nullptr)}}}});
    case DownloadEvent::Kind::Progress:
      return json_text({{"event", "Progress"}, {"data", {{"chunkLength", e.chunk_length}}}});
    case DownloadEvent::Kind::Finished:
      break;
  }
  return R"({"event":"Finished"})";
}

// Keeps the offer of the last successful check on this side, and the install uses that copy. The
// page gets only the descriptive fields and cannot supply a URL or signature of its own.
class UpdaterPlugin : public ShellPlugin {
 public:
  std::string_view name() const override { return "updater"; }
  // An empty answer marks an unknown operation; the shell then rejects the call before it reaches
  // handle.
  std::string permission_for(std::string_view op) const override {
    if (op == "check") return "updater:allow-check";
    if (op == "download_and_install") return "updater:allow-download-and-install";
    return {};
  }

  void handle(PluginCall call, PluginHost& host) override {
    const AppConfig& c = host.config();
    updater::UpdaterOptions options;
    options.endpoints = c.updater.endpoints;
    options.public_key = c.updater.public_key;
    options.current_version = c.version;
    options.platform_key = updater::current_platform_key();
    options.install_path = executable_path();
    // The threads are detached, so they hold the state through their own shared pointer and do not
    // touch the plug-in object.
    auto state = state_;
    if (call.operation == "check") {
      std::thread([state, options = std::move(options), resolver = std::move(call.resolver)]() mutable {
        auto offer = updater::Updater(options).check();
        // A failed check returns before the state is touched, so an earlier offer stays
        // installable.
        if (!offer) return resolver.reject(offer.error());
        std::lock_guard lock(state->mutex);
        // Stores an empty result too, which withdraws the offer of an earlier check.
        state->offer = *offer;
        if (!*offer) return resolver.resolve("null");
        const auto& o = **offer;
        resolver.resolve(json_text({{"version", o.version},
                                    {"currentVersion", o.current_version},
                                    {"date", o.pub_date.empty() ? json(nullptr) : json(o.pub_date)},
                                    {"body", o.notes.empty() ? json(nullptr) : json(o.notes)}}));
      }).detach();
      return;
    }

    std::optional<updater::UpdateOffer> offer;
    {
      std::lock_guard lock(state->mutex);
      // Copied under the lock, so a check that runs during the download cannot change what is
      // being installed.
      offer = state->offer;
    }
    if (!offer) return call.resolver.reject("没有可安装的更新，请先检查更新");
    // Setting and testing in one atomic step lets just one of two simultaneous calls through. It
    // comes after the offer test, so a call without an offer does not leave the flag set.
    if (state->busy.exchange(true)) return call.resolver.reject("更新正在下载或安装中");
    // A missing or non-integer channel falls back to 0 and the install still goes ahead.
    auto channel_arg = call.args.find("channel");
    long long channel = channel_arg != call.args.end() && channel_arg->is_number_integer()
                            ? channel_arg->get<long long>()
                            : 0;
    std::string label = call.window_label;
    // The host is captured by reference and must outlive the download; the label, offer and
    // options are the thread's own.
    std::thread([state, &host, label, channel, offer = std::move(*offer), options = std::move(options),
                 resolver = std::move(call.resolver)]() mutable {
      auto sink = [&](const DownloadEvent& e) { host.send_to_channel(label, channel, event_json(e)); };
      auto st = updater::Updater(options).download_and_install(offer, sink);
      // Cleared before the answer goes out, so the page can start again as soon as it hears of a
      // failure.
      state->busy = false;
      if (st) {
        resolver.resolve("null");
      } else {
        resolver.reject(st.error());
      }
    }).detach();
  }

 private:
  struct State {
    std::mutex mutex;
    std::optional<updater::UpdateOffer> offer;  // the last check's offer
    // Atomic and separate from the mutex, so the lock need not be held while a download runs.
    std::atomic<bool> busy{false};
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

std::unique_ptr<ShellPlugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace shell
