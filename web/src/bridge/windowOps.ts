// The shell operations the page uses besides commands: its window, the application version,
// the signed-update facility and process restart. Outside the shell each has the browser's
// nearest behaviour or none.

import { shellInterface, type UpdateInfo, type UpdateProgressEvent } from './shell';

const NO_UPDATER = '更新功能仅在桌面端可用';

export function closeCurrentWindow(): Promise<void> {
  const shell = shellInterface();
  if (shell) return shell.closeWindow();
  window.close();
  return Promise.resolve();
}

export function isWindowFullscreen(): Promise<boolean> {
  const shell = shellInterface();
  if (shell) return shell.isFullscreen();
  return Promise.resolve(typeof document !== 'undefined' && document.fullscreenElement != null);
}

/** Starts moving the window from a drag region; nothing outside the shell. */
export function startWindowDragging(): Promise<void> {
  const shell = shellInterface();
  return shell ? shell.startDragging() : Promise.resolve();
}

/** The application's version, or null outside the shell. */
export function appVersion(): Promise<string | null> {
  const shell = shellInterface();
  return shell ? shell.appVersion() : Promise.resolve(null);
}

/** The offered update, or null when up to date; rejects outside the shell. */
export function checkForUpdate(): Promise<UpdateInfo | null> {
  const shell = shellInterface();
  return shell ? shell.checkUpdate() : Promise.reject(NO_UPDATER);
}

export function downloadAndInstallUpdate(onEvent: (e: UpdateProgressEvent) => void): Promise<void> {
  const shell = shellInterface();
  return shell ? shell.downloadAndInstallUpdate(onEvent) : Promise.reject(NO_UPDATER);
}

/** Restarts the program; outside the shell reloads the page. */
export function restartApp(): Promise<void> {
  const shell = shellInterface();
  if (shell) return shell.restart();
  window.location.reload();
  return Promise.resolve();
}
