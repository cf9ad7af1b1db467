// Feeds the core's four events into this window's store and, on focus, names this window's
// chart as the core's chart context. Outside the shell neither is wired.

import { useEffect } from 'react';
import { setChartContext } from '../bridge/commands';
import { isInShell, listenEvent } from '../bridge/shell';
import type { AlertsTriggeredPayload, CandleResponse, LiveBarPayload, SnapshotsPayload } from '../bridge/types';
import { isDetachedWindow, workspaceStore } from '../store';

export function useCoreEvents(): void {
  useEffect(() => {
    if (!isInShell()) return undefined;
    const s = () => workspaceStore.getState();
    const unlisten = [
      listenEvent<SnapshotsPayload>('snapshots-updated', (p) => s().applySnapshotsEvent(p?.snapshots ?? [])),
      listenEvent<LiveBarPayload>('live-bar-updated', (p) => s().applyLiveBarEvent(p)),
      listenEvent<CandleResponse>('candles-updated', (p) => s().applyCandlesUpdatedEvent(p)),
      listenEvent<AlertsTriggeredPayload>('alerts-triggered', (p) =>
        // Only the main window chimes and shows toasts; a detached one takes the alert list.
        s().applyAlertsTriggeredEvent({ triggered: isDetachedWindow ? [] : p?.triggered ?? [], alerts: p?.alerts ?? [] }),
      ),
    ];
    const onFocus = () => {
      const { activeSymbol, timeframe, adjust } = s();
      setChartContext(activeSymbol.thscode, timeframe, adjust).catch(() => {});
    };
    window.addEventListener('focus', onFocus);
    return () => {
      window.removeEventListener('focus', onFocus);
      unlisten.forEach((off) => off());
    };
  }, []);
}
