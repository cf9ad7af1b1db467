// The shell's page interface, injected into the top frame of every page of our own scheme before
// any page script runs. Everything crosses the native boundary as text: a request is the command
// name as a JSON string, a line break, then "J" and the arguments' JSON text (or "B" and the
// Base64 of a binary body); it goes to the script message handler "tivoro", whose reply is the
// envelope {"ok":true,"value":...} or {"ok":false,"error":"..."} as JSON text.
// The native side pushes events and per-call channel messages through __TIVORO_NATIVE__.
(() => {
  'use strict';
  if (window.__TIVORO_SHELL__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tivoro;
  if (!handler) return;

  const send = (text) =>
    handler.postMessage(text).then((text) => {
      const envelope = JSON.parse(text);
      if (envelope.ok) return envelope.value;
      throw envelope.error;
    });
  const post = (name, args) => send(JSON.stringify(name) + '\nJ' + JSON.stringify(args === undefined ? {} : args));

  const toBase64 = (view) => {
    let binary = '';
    for (let i = 0; i < view.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, view.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  };

  const invoke = (name, args) => {
    const bytes = (view) => send(JSON.stringify(name) + '\nB' + toBase64(view));
    if (args instanceof ArrayBuffer) return bytes(new Uint8Array(args));
    if (ArrayBuffer.isView(args)) return bytes(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
    return post(name, args);
  };

  const listeners = new Map();
  const channels = new Map();
  let nextChannel = 1;

  const native = Object.freeze({
    event(name, payloadText) {
      const set = listeners.get(name);
      if (!set) return;
      let payload = null;
      try {
        payload = JSON.parse(payloadText);
      } catch (_) {
        return;
      }
      for (const fn of Array.from(set)) {
        try {
          fn(payload);
        } catch (err) {
          setTimeout(() => {
            throw err;
          });
        }
      }
    },
    channel(id, messageText) {
      const fn = channels.get(id);
      if (fn) fn(JSON.parse(messageText));
    },
  });

  const shell = Object.freeze({
    invoke,
    listen(event, fn) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = (payload) => fn(payload);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
    closeWindow: () => post('plugin:window|close'),
    isFullscreen: () => post('plugin:window|is_fullscreen'),
    startDragging: () => post('plugin:window|start_dragging'),
    toggleMaximize: () => post('plugin:window|toggle_maximize'),
    appVersion: () => post('plugin:app|version'),
    checkUpdate: () => post('plugin:updater|check'),
    downloadAndInstallUpdate(onEvent) {
      const id = nextChannel++;
      channels.set(id, (message) => {
        if (typeof onEvent === 'function') onEvent(message);
      });
      return post('plugin:updater|download_and_install', { channel: id }).finally(() => {
        channels.delete(id);
      });
    },
    restart: () => post('plugin:process|restart'),
  });

  // Drag regions: a left press on an element marked `data-tivoro-drag-region` moves the window,
  // a double click there toggles maximize. Presses on controls inside the region are left alone.
  const inRegion = (event) =>
    event.target instanceof Element &&
    event.target.hasAttribute('data-tivoro-drag-region');
  window.addEventListener('mousedown', (event) => {
    if (event.button === 0 && event.detail === 1 && inRegion(event)) {
      event.preventDefault();
      shell.startDragging().catch(() => {});
    }
  });
  window.addEventListener('dblclick', (event) => {
    if (event.button === 0 && inRegion(event)) shell.toggleMaximize().catch(() => {});
  });

  // Test builds that run the self-check register its message handler; the page's errors are
  // passed to it as they happen, from before the first page script on.
  const selfCheck = window.webkit.messageHandlers.tivoroSelfCheck;
  if (selfCheck) {
    const note = (kind, text) => {
      try {
        selfCheck.postMessage(JSON.stringify({ stage: 'pageError', kind, text: String(text) }));
      } catch (_) {}
    };
    const described = (value) => (value && value.stack ? value + '\n' + value.stack : value);
    window.addEventListener('error', (event) =>
      note('error', (described(event.error) || event.message) + ' @ ' + event.filename + ':' + event.lineno));
    window.addEventListener('unhandledrejection', (event) => note('unhandledrejection', described(event.reason)));
    document.addEventListener('securitypolicyviolation', (event) =>
      note('csp', event.violatedDirective + ' blocked ' + event.blockedURI));
    const consoleError = console.error;
    console.error = function (...args) {
      note('console', args.map((a) => String(described(a))).join(' '));
      return consoleError.apply(this, args);
    };
  }

  Object.defineProperty(window, '__TIVORO_NATIVE__', { value: native });
  Object.defineProperty(window, '__TIVORO_SHELL__', { value: shell, enumerable: true });
})();
