// The small notice of an installed update, above the bottom bar and beside the sidebar rail,
// while the update is ready and the user has not closed it.

import type { UpdateCheckHandle } from './useUpdateCheck';

export function UpdateReadyNotice({ update }: { update: UpdateCheckHandle }) {
  const { state } = update;
  if (state.status !== 'ready' || state.dismissed) return null;
  return (
    <div
      data-testid="update-ready-notice"
      className="fixed bottom-[36px] right-[56px] z-40 flex items-center gap-2 rounded-md border border-[var(--tv-border)] bg-[var(--tv-bg)] px-3 py-2 text-xs text-[var(--tv-text)] shadow-lg"
    >
      <span>
        新版本 <b className="font-mono text-[#2962ff]">v{state.version}</b> 已就绪，下次重启自动生效
      </span>
      <button
        type="button"
        className="rounded bg-[#2962ff] px-2 py-1 text-white hover:opacity-90"
        onClick={() => void update.relaunchNow()}
      >
        立即重启
      </button>
      <button
        type="button"
        title="稍后重启"
        className="rounded px-1.5 py-1 text-[var(--tv-text-muted)] hover:bg-[var(--tv-hover)]"
        onClick={update.dismiss}
      >
        ✕
      </button>
    </div>
  );
}
