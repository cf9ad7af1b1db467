// The update check: asks the shell's signed-update facility for a newer version, downloads and
// installs one at once with progress, then offers a restart. One check at a time; "ready" is
// final until the restart. The shell checks the signature; the page only drives the steps.

import { shellInterface } from '../../bridge/shell';
import type { UpdateInfo, UpdateProgressEvent } from '../../bridge/shell';

export type UpdateStatus = 'idle' | 'checking' | 'downloading' | 'ready' | 'error' | 'up_to_date';

export interface UpdateState {
  status: UpdateStatus;
  currentVersion: string;
  version: string | null;
  progress: number | null;
  errorText: string | null;
  dismissed: boolean;
}

/** The shell operations the check uses; `inShell` is tested on every call. */
export interface UpdateShell {
  inShell(): boolean;
  appVersion(): Promise<string>;
  checkUpdate(): Promise<UpdateInfo | null>;
  downloadAndInstall(onEvent: (e: UpdateProgressEvent) => void): Promise<void>;
  restart(): Promise<void>;
}

export const INITIAL_VERSION = '0.2.2';
export const AUTO_CHECK_DELAY_MS = 3000;
export const BROWSER_PREVIEW_TEXT = '当前为浏览器预览模式，仅桌面端支持检查更新';
export const CHECK_FAILED_TEXT = '检查更新失败，请检查网络后重试';

export const initialUpdateState = (): UpdateState => ({
  status: 'idle',
  currentVersion: INITIAL_VERSION,
  version: null,
  progress: null,
  errorText: null,
  dismissed: false,
});

/** The page global's update operations; outside the shell each call rejects. */
export function pageUpdateShell(): UpdateShell {
  const need = () => {
    const shell = shellInterface();
    if (!shell) throw new Error(BROWSER_PREVIEW_TEXT);
    return shell;
  };
  return {
    inShell: () => shellInterface() !== null,
    appVersion: async () => need().appVersion(),
    checkUpdate: async () => need().checkUpdate(),
    downloadAndInstall: async (onEvent) => need().downloadAndInstallUpdate(onEvent),
    restart: async () => need().restart(),
  };
}

function failureText(err: unknown): string {
  return err instanceof Error && err.message ? err.message : CHECK_FAILED_TEXT;
}

export class UpdateChecker {
  private state: UpdateState = initialUpdateState();
  private readonly listeners = new Set<(s: UpdateState) => void>();

  constructor(private readonly shell: UpdateShell) {}

  getState(): UpdateState {
    return this.state;
  }

  subscribe(listener: (s: UpdateState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Replaces the state as a whole. */
  private update(patch: Partial<UpdateState>): void {
    this.state = { ...this.state, ...patch };
    this.listeners.forEach((l) => l(this.state));
  }

  /**
   * Takes the shell's version when it is not empty (and `stillWanted` says so when it arrives);
   * a failure keeps the current one.
   */
  async readVersion(stillWanted: () => boolean = () => true): Promise<void> {
    try {
      const version = await this.shell.appVersion();
      if (typeof version === 'string' && version !== '' && stillWanted()) this.update({ currentVersion: version });
    } catch {
      // The version shown stays as it was.
    }
  }

  checkNow = (): Promise<void> => this.check(true);
  checkAutomatically = (): Promise<void> => this.check(false);

  relaunchNow = async (): Promise<void> => {
    try {
      await this.shell.restart();
    } catch {
      // A failed restart leaves the update ready.
    }
  };

  dismiss = (): void => {
    this.update({ dismissed: true });
  };

  private async check(manual: boolean): Promise<void> {
    if (!this.shell.inShell()) {
      if (manual) this.update({ status: 'error', errorText: BROWSER_PREVIEW_TEXT });
      return;
    }
    const { status } = this.state;
    if (status === 'checking' || status === 'downloading' || status === 'ready') return;
    this.update({ status: 'checking', errorText: null });
    await this.readVersion();
    try {
      const update = await this.shell.checkUpdate();
      if (!update) {
        this.update({ status: manual ? 'up_to_date' : 'idle', errorText: null });
        return;
      }
      this.update({ status: 'downloading', version: update.version, progress: 0, errorText: null, dismissed: false });
      let total = 0;
      let received = 0;
      await this.shell.downloadAndInstall((e) => {
        if (e.event === 'Started') {
          total = e.data?.contentLength ?? 0;
        } else if (e.event === 'Progress') {
          received += e.data?.chunkLength ?? 0;
          if (total > 0) this.update({ progress: Math.min(100, Math.round((received / total) * 100)) });
        } else if (e.event === 'Finished') {
          this.update({ progress: 100 });
        }
      });
      this.update({ status: 'ready', progress: 100, errorText: null });
    } catch (err) {
      if (manual) this.update({ status: 'error', errorText: failureText(err) });
      else this.update({ status: 'idle', errorText: null });
    }
  }
}
