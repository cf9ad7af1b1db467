/**
 * The shell's page interface.
 *
 * Every window of the desktop shell (WebKitGTK), and every page served by the loopback test
 * harness, gets one global object before any page script runs:
 *
 *   window.__TIVORO_SHELL__ = {
 *     invoke(name: string, args: object): Promise<unknown>
 *         Runs the named core command with the JSON-compatible argument object (camelCase keys).
 *         Resolves with the command's parsed JSON result; rejects with the core's error text
 *         (a plain string). Transports carry the envelope {"ok":true,"value":...} or
 *         {"ok":false,"error":"..."}; the global unwraps it.
 *     listen(event: string, handler: (payload: unknown) => void): () => void
 *         Subscribes to a core event ("snapshots-updated", "live-bar-updated",
 *         "candles-updated", "alerts-triggered"); the payload is parsed JSON. Returns the
 *         function that unsubscribes.
 *     closeWindow(): Promise<void>              closes the window this page runs in
 *     isFullscreen(): Promise<boolean>          the window's full-screen state
 *     startDragging(): Promise<void>            starts moving the window (drag regions)
 *     appVersion(): Promise<string>             the application's version text
 *     checkUpdate(): Promise<UpdateInfo | null> the signed-update check (null: up to date)
 *     downloadAndInstallUpdate(onEvent: (e: UpdateProgressEvent) => void): Promise<void>
 *         downloads and installs the checked update; events "Started" {contentLength?},
 *         "Progress" {chunkLength}, "Finished"
 *     restart(): Promise<void>                  restarts the process
 *   }
 *
 * Outside the shell (an ordinary browser) the global is absent and the bridge answers from
 * its defaults. Presence is tested on every call, never cached.
 */

export const SHELL_GLOBAL_NAME = '__TIVORO_SHELL__';

export interface UpdateInfo {
  version: string;
  currentVersion?: string;
  date?: string | null;
  body?: string | null;
}

export type UpdateProgressEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface ShellInterface {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  closeWindow(): Promise<void>;
  isFullscreen(): Promise<boolean>;
  startDragging(): Promise<void>;
  appVersion(): Promise<string>;
  checkUpdate(): Promise<UpdateInfo | null>;
  downloadAndInstallUpdate(onEvent: (e: UpdateProgressEvent) => void): Promise<void>;
  restart(): Promise<void>;
}

declare global {
  interface Window {
    __TIVORO_SHELL__?: ShellInterface;
  }
}

/** The injected interface, or null when the page runs outside the shell. */
export function shellInterface(): ShellInterface | null {
  if (typeof window === 'undefined') return null;
  const shell = window.__TIVORO_SHELL__;
  return shell && typeof shell.invoke === 'function' ? shell : null;
}

export function isInShell(): boolean {
  return shellInterface() !== null;
}

const NO_SHELL_ERROR = '当前不在桌面端运行，无法调用本地命令';

/**
 * Invokes a command unconditionally: outside the shell it rejects with a plain text, so the
 * caller sees the same kind of rejection value as a core error.
 */
export function invokeCommand<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const shell = shellInterface();
  if (!shell) return Promise.reject(NO_SHELL_ERROR);
  return shell.invoke(name, args) as Promise<T>;
}

/** Subscribes to a core event; outside the shell nothing ever arrives. */
export function listenEvent<T>(event: string, handler: (payload: T) => void): () => void {
  const shell = shellInterface();
  if (!shell) return () => {};
  return shell.listen(event, handler as (payload: unknown) => void);
}
