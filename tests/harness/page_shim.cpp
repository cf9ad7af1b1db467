/*
 * Builds the shim as text and splices a tag for it into HTML. In the page, the script opens one
 * EventSource as it loads and hands a frame's payload to the handlers registered under its event
 * name; a handler that throws is logged and the others still run. A failed fetch and an error
 * envelope both reject with a string. The tag only names kShimPath, so the server has to answer
 * that path with the text from page_shim_script().
 */
#include "harness/page_shim.hpp"

#include <algorithm>
#include <cctype>

#include "models/json_writer.hpp"

namespace harness {

namespace {

// The body of a function of one parameter, HARNESS_VERSION.
constexpr std::string_view kShimBody = R"JS(
  'use strict';
  var handlers = new Map();
  var source = null;
  var resolveReady;
  var eventsReady = new Promise(function (resolve) { resolveReady = resolve; });

  function openStream() {
    if (source) return;
    source = new EventSource('/events');
    source.onopen = function () { resolveReady(); };
    source.onmessage = function (message) {
      var frame;
      try { frame = JSON.parse(message.data); } catch (e) { return; }
      var set = handlers.get(frame.event);
      if (!set) return;
      Array.from(set).forEach(function (handler) {
        try { handler(frame.payload); } catch (e) { console.error(e); }
      });
    };
  }

  function invoke(name, args) {
    return fetch('/invoke/' + encodeURIComponent(name), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args === undefined ? {} : args),
    }).then(function (response) {
      return response.json();
    }, function (failure) {
      throw String(failure);
    }).then(function (envelope) {
      if (envelope && envelope.ok === true) return envelope.value;
      throw envelope && typeof envelope.error === 'string' ? envelope.error : String(envelope);
    });
  }

  function listen(event, handler) {
    openStream();
    var set = handlers.get(event);
    if (!set) { set = new Set(); handlers.set(event, set); }
    set.add(handler);
    return function () { set.delete(handler); };
  }

  openStream();
  window.__TIVORO_HARNESS__ = { eventsReady: eventsReady };
  window.__TIVORO_SHELL__ = {
    invoke: invoke,
    listen: listen,
    closeWindow: function () { window.close(); return Promise.resolve(); },
    isFullscreen: function () { return Promise.resolve(!!document.fullscreenElement); },
    startDragging: function () { return Promise.resolve(); },
    appVersion: function () { return Promise.resolve(HARNESS_VERSION); },
    checkUpdate: function () { return Promise.resolve(null); },
    downloadAndInstallUpdate: function () { return Promise.resolve(); },
    restart: function () { window.location.reload(); return Promise.resolve(); },
  };
)JS";

}  // namespace

std::string page_shim_script(std::string_view version) {
  // The version arrives as a call argument instead of being pasted into the body: 0.1.0 ends the
  // script as })("0.1.0"); with the JSON writer supplying the quotes and escapes.
  std::string script = "(function (HARNESS_VERSION) {";
  script.append(kShimBody);
  script.append("})(");
  models::append_json_string(script, version);
  script.append(");\n");
  return script;
}

std::string inject_shim_tag(std::string_view html) {
  std::string tag = "<script src=\"";
  tag.append(kShimPath).append("\"></script>");
  // Lowercased only for searching. The copy has the same length byte for byte, so an offset found
  // in it also holds in `html`, whose own case is kept in the output.
  std::string lower(html);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t head = lower.find("<head");
  // "<head" counts only when '>' or whitespace follows. In "<header>" the character at head + 5 is
  // 'e', so the search moves on; text that ends right after "<head" stops the loop too.
  while (head != std::string::npos && head + 5 < lower.size() && lower[head + 5] != '>' &&
         !std::isspace(static_cast<unsigned char>(lower[head + 5]))) {
    head = lower.find("<head", head + 5);  // "<header" is not the head
  }
  // Stays 0 both without a head tag and when the head tag has no closing '>', which puts the
  // script tag in front of everything.
  std::size_t at = 0;
  if (head != std::string::npos) {
    const std::size_t close = lower.find('>', head);
    if (close != std::string::npos) at = close + 1;
  }
  std::string out(html.substr(0, at));
  out.append(tag);
  out.append(html.substr(at));
  return out;
}

}  // namespace harness
