/*
 * Drives a scripted run of the desktop program and gathers what it sees in one JSON object. The
 * shell's page-loaded and message callbacks lead to a single static object. The main page's load
 * opens a second window, the ready reports of both pages release one event, and its arrival in
 * both starts the size check, whose timer leads on to writing the report. Flags and label sets
 * keep these stages from running twice. Waits are timers rather than blocking loops, so the pages
 * can go on working meanwhile. No lock guards the state, so the callbacks must come on the thread
 * that runs the GLib main loop.
 */
#include "shell/self_check.hpp"

#include <glib.h>

#include <fstream>
#include <set>

namespace shell {
namespace {

using nlohmann::json;

constexpr const char* kPeer = "self-check-peer";
// The page script holds this name as a literal too. Change both together, or the pages would miss
// the event and the size check would not start.
constexpr const char* kEvent = "self-check-ping";

// Runs in each window's page: subscribes to the event, exercises the page interface (main
// window only) and reports back through the self-check message handler.
constexpr const char* kPageScript = R"JS(
(async () => {
  const report = (m) => window.webkit.messageHandlers.tivoroSelfCheck.postMessage(JSON.stringify(m));
  const shell = window.__TIVORO_SHELL__;
  if (!shell) return report({ stage: 'ready', error: 'the page interface is missing' });
  shell.listen('self-check-ping', (payload) => report({ stage: 'event', payload }));
  const out = { stage: 'ready', language: navigator.language };
  if (window.__selfCheckMain) {
    try { out.config = await shell.invoke('get_config', {}); } catch (e) { out.configError = String(e); }
    try { await shell.invoke('no_such_command', { a: 1 }); out.unknown = 'resolved'; } catch (e) { out.unknownError = e; }
    try { out.version = await shell.appVersion(); } catch (e) { out.versionError = String(e); }
    try { out.fullscreen = await shell.isFullscreen(); } catch (e) { out.fullscreenError = String(e); }
    try { await shell.invoke('plugin:nothing|here', {}); } catch (e) { out.unknownPluginError = e; }
    try {
      localStorage.setItem('tivoro_self_check', 'kept');
      out.localStorage = localStorage.getItem('tivoro_self_check');
    } catch (e) { out.localStorageError = String(e); }
    try {
      out.detached = await shell.invoke('open_detached_tab_window', { tabStorageKey: 'fuyao_detached_tab_m3x9k2ab_q7z0c', title: ' ', width: 500, height: 300 });
    } catch (e) { out.detachedError = String(e); }
    try {
      await shell.invoke('open_detached_tab_window', { tabStorageKey: 'x&detachedTabKey=y', title: 'T' });
    } catch (e) { out.badKeyError = e; }
    if (window.__selfCheckProbe) out.probe = await window.__selfCheckProbe;
    out.blocked = (() => { try { return window.open('https://example.com/') === null; } catch (_) { return true; } })();
    // Leaving our own pages is refused: the page stays (the front-end probe reports later from it).
    try { location.assign('about:blank'); location.href = 'https://example.com/'; } catch (_) {}
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    out.location = location.href;
  } else {
    // The other windows raise one page error of each kind, which must reach the report.
    setTimeout(() => { throw new Error('self-check-canary'); });
    Promise.reject(new Error('self-check-canary'));
    console.error('self-check-canary', 1);
  }
  requestAnimationFrame(() => requestAnimationFrame(() => report(out)));
})();
)JS";

// Runs in the main window's page: waits (up to 20 s) for the watchlist rows and for bars drawn
// on a chart canvas, then watches a further 3 s for late page errors and reports what it saw.
// "Coloured" pixels are strongly saturated ones: the candles, never the white or grey background,
// grid or scale text.
constexpr const char* kFrontEndProbe = R"JS(
(() => {
  const report = (m) => window.webkit.messageHandlers.tivoroSelfCheck.postMessage(JSON.stringify(m));
  const started = performance.now();
  const chart = () => {
    const container = document.querySelector('[data-testid="chart-container"]');
    const canvases = container ? Array.from(container.querySelectorAll('canvas')) : [];
    const out = { canvases: canvases.length, width: 0, height: 0, coloured: 0 };
    for (const canvas of canvases) {
      if (canvas.width < 200 || canvas.height < 200) continue;
      let data;
      try {
        data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      } catch (e) {
        out.readError = String(e);
        continue;
      }
      let coloured = 0;
      for (let i = 0; i < data.length; i += 4) {
        const hi = Math.max(data[i], data[i + 1], data[i + 2]);
        const lo = Math.min(data[i], data[i + 1], data[i + 2]);
        if (data[i + 3] > 128 && hi - lo > 80) coloured++;
      }
      if (coloured > out.coloured) Object.assign(out, { width: canvas.width, height: canvas.height, coloured });
    }
    if (container) {
      const r = container.getBoundingClientRect();
      out.rect = [r.left, r.top, r.width, r.height].map((v) => Math.round(v * window.devicePixelRatio));
    }
    return out;
  };
  const rows = () => Array.from(document.querySelectorAll('[data-watchlist-row]'), (row) => ({
    code: row.getAttribute('data-watchlist-row'),
    text: row.innerText,
  }));
  const state = () => ({
    stage: 'frontEnd',
    title: document.title,
    placeholder: document.body.innerText.includes('前端尚未构建'),
    root: !!document.getElementById('root'),
    rows: rows(),
    chart: chart(),
    legend: (document.querySelector('[data-testid="chart-view"]') || document.body).innerText.slice(0, 300),
    elapsedMs: Math.round(performance.now() - started),
  });
  const poll = () => {
    const now = state();
    const drawn = now.rows.length >= 8 && now.chart.coloured > 200;
    if (drawn || now.placeholder || now.elapsedMs > 20000) {
      setTimeout(() => report(Object.assign(state(), { drawnAtMs: now.elapsedMs, drawn })), drawn ? 3000 : 0);
    } else {
      setTimeout(poll, 100);
    }
  };
  poll();
})();
)JS";

struct SelfCheck {
  std::filesystem::path report_path;
  // Weak, so the check does not keep the shell alive. Each use locks it first, and a null result
  // ends or skips the step.
  std::weak_ptr<WebKitShell> shell;
  bool started = false;
  // Labels whose page load was handled. It also serves as the list of windows to close at the end.
  std::set<std::string> loaded;
  std::set<std::string> ready;
  std::set<std::string> received;
  bool emitted = false;
  bool size_checked = false;
  json report = json::object();
  // The size, report and closing waits count separately, so a long wait in one does not use up the
  // tries of another.
  int size_polls = 0;
  int write_polls = 0;
  int close_polls = 0;
  bool closing = false;

  std::shared_ptr<WebKitShell> lock() const { return shell.lock(); }

  void page_loaded(const std::string& label) {
    auto s = lock();
    // The shell is tested before the insert, so a load that comes before the shell is attached
    // does not mark the label as handled. A reload of a known label stops here and does not run
    // the scripts twice.
    if (!s || !loaded.insert(label).second) return;
    if (label == "main" && !started) {
      started = true;
      auto size = s->inner_size("main");
      if (size) report["initialSize"] = {size->first, size->second};
      WindowSpec peer;
      peer.label = kPeer;
      peer.url = "index.html";
      peer.title = "self-check";
      peer.width = 1280;
      peer.height = 820;
      peer.min_width = 960;
      peer.min_height = 600;
      peer.focus = false;
      auto created = s->create_window(peer);
      report["peerCreated"] = created.ok();
      if (!created) report["peerError"] = created.error();
      // Asks for the same label again on purpose: the refusal text is what gets recorded, and an
      // empty string means the second window was accepted.
      auto duplicate = s->create_window(peer);
      report["duplicateLabelError"] = duplicate.ok() ? "" : duplicate.error();
    }
    if (label.rfind("tab-win-", 0) == 0) {
      // Taken at page load, because the closing stage later removes this window and its size could
      // no longer be read.
      auto size = s->inner_size(label);
      if (size) report["detachedWindows"][label] = {size->first, size->second};
    }
    // The flag goes in front of the script in the same string, so it is set before the script
    // tests it and picks the main window's branch.
    s->run_script(label, std::string(label == "main" ? "window.__selfCheckMain = true;" : "") + kPageScript);
    if (label == "main") s->run_script(label, kFrontEndProbe);
  }

  void message(const std::string& label, const std::string& text) {
    auto s = lock();
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object and is dropped by the next test.
    json m = json::parse(text, nullptr, false);
    if (!s || !m.is_object()) return;
    std::string stage = m.value("stage", "");
    if (stage == "ready") {
      report["pages"][label] = m;
      ready.insert(label);
      // A page subscribes before it reports ready, so emitting only after both reports keeps
      // either page from missing the event. The flag holds it to one emission if a page reports
      // again.
      if (ready.count("main") && ready.count(kPeer) && !emitted) {
        emitted = true;
        s->emit(kEvent, R"({"n":1,"text":"事件"})");
      }
    } else if (stage == "pageError") {
      // The stage only routes the message, so it is replaced by the window's label. The first
      // error turns the null `pageErrors` entry into an array.
      m.erase("stage");
      m["window"] = label;
      report["pageErrors"].push_back(std::move(m));
    } else if (stage == "frontEnd" && label == "main") {
      m.erase("stage");
      report["frontEnd"] = std::move(m);
    } else if (stage == "event") {
      report["events"][label] = m["payload"];
      received.insert(label);
      // The size check leads to the report being written, so it starts once, and only when both
      // windows have shown that the event reached them.
      if (received.count("main") && received.count(kPeer) && !size_checked) {
        size_checked = true;
        check_minimum_size();
      }
    }
  }

  // Asks for a size below the minimum and records what the window became, then restores it.
  void check_minimum_size() {
    auto s = lock();
    if (!s) return;
    s->request_inner_size("main", 800, 500);
    // The timers get a raw pointer, which stays valid because the object is a static. Their
    // lambdas capture nothing, as a C callback requires.
    g_timeout_add(50, [](gpointer data) -> gboolean {
      auto* self = static_cast<SelfCheck*>(data);
      auto s = self->lock();
      if (!s) return G_SOURCE_REMOVE;
      auto size = s->inner_size("main");
      // The main window is taken to start at 1440 by 900, so any other size counts as the answer
      // to the request.
      bool changed = size && size != std::make_pair(1440, 900);
      // Gives up on the 40th unchanged poll, about 2 s at 50 ms each. The size recorded is then
      // still 1440 by 900, which shows that the request had no effect.
      if (!changed && ++self->size_polls < 40) return G_SOURCE_CONTINUE;
      if (size) self->report["shrunkSize"] = {size->first, size->second};
      s->request_inner_size("main", 1440, 900);
      // Resizing takes effect later, so the report waits 300 ms to let `finalSize` show the
      // restored window.
      g_timeout_add(300, [](gpointer data) -> gboolean {
        static_cast<SelfCheck*>(data)->write();
        return G_SOURCE_REMOVE;
      }, self);
      return G_SOURCE_REMOVE;
    }, this);
  }

  // The report waits (a few tries) for a detached window the page opened to finish loading.
  bool detached_pending() const {
    // `detached` holds what the open command answered, taken as the new window's label. If the
    // command failed the key is absent and there is nothing to wait for.
    const json& page = report.contains("pages") ? report["pages"].value("main", json::object()) : json::object();
    return page.contains("detached") && page["detached"].is_string() &&
           !loaded.count(page["detached"].get<std::string>());
  }

  void write_later() {
    // Each timer fires once. `write` asks for another when it still has to wait, so at most one is
    // pending in this chain.
    g_timeout_add(100, [](gpointer data) -> gboolean {
      static_cast<SelfCheck*>(data)->write();
      return G_SOURCE_REMOVE;
    }, this);
  }

  // Whether a window other than the main one is still open.
  bool others_open(const WebKitShell& s) const {
    for (const std::string& label : loaded) {
      // A window counts as open for as long as the shell can still give its size.
      if (label != "main" && s.inner_size(label)) return true;
    }
    return false;
  }

  // The report also waits (up to 30 s) for the main page's front-end probe, then closes the other
  // windows so that the screen shows the main window alone, and is written once they are gone.
  void write() {
    ++write_polls;
    // Both waits share one counter at 100 ms a step: the detached window gets until the 50th call,
    // about 5 s, and the probe until the 300th. The probe gives up polling after 20 s and reports
    // at most about 3 s later, so its answer normally fits.
    if ((detached_pending() && write_polls < 50) || (!report.contains("frontEnd") && write_polls < 300)) {
      return write_later();
    }
    auto s = lock();
    // `write` runs again while the windows close, so the flag keeps the close requests from being
    // sent on each pass.
    if (s && !closing) {
      closing = true;
      for (const std::string& label : loaded) {
        if (label != "main") (void)s->close_window(label);
      }
    }
    // After about 5 s the report is written even if a window has not gone. With no shell left, the
    // closing wait and the last readings are skipped and the file is still written.
    if (s && others_open(*s) && ++close_polls < 50) return write_later();
    if (s) {
      auto size = s->inner_size("main");
      if (size) report["finalSize"] = {size->first, size->second};
      auto dir = s->app_data_dir();
      if (dir) report["dataDir"] = dir->string();
    }
    auto tmp = report_path;
    // Appends to the name itself, so `out.json` becomes `out.json.tmp` in the same directory,
    // where the rename can replace the report in one step.
    tmp += ".tmp";
    // The unnamed stream is closed at the end of this statement, so the text is flushed before the
    // rename and a waiting reader does not find half a report. Invalid UTF-8 from a page is
    // replaced, where the default handler would throw.
    std::ofstream(tmp) << report.dump(2, ' ', false, json::error_handler_t::replace);
    std::filesystem::rename(tmp, report_path);
  }
};

// One object for the whole process, made on first use. The shell callbacks reach it without
// captures, and the timers rely on it outliving them.
SelfCheck& self_check() {
  static SelfCheck check;
  return check;
}

}  // namespace

// Fills in the options only, so it must run before the shell is built from them. The callbacks do
// nothing useful until `attach_self_check` has supplied the shell.
void install_self_check(ShellOptions& options, std::filesystem::path report) {
  self_check().report_path = std::move(report);
  options.page_loaded = [](const std::string& label) { self_check().page_loaded(label); };
  options.self_check_message = [](const std::string& label, const std::string& text) {
    self_check().message(label, text);
  };
}

// Must come before the first page load, since `page_loaded` ignores loads while there is no shell.
void attach_self_check(const std::shared_ptr<WebKitShell>& shell) { self_check().shell = shell; }

}  // namespace shell
