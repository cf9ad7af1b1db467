// Feeds the core's four events into this window's store.

import { useEffect } from 'react';
import { listenEvent } from '../bridge/shell';
import type { AlertsTriggeredPayload, CandleResponse, LiveBarPayload, SnapshotsPayload } from '../bridge/types';
import { isDetachedWindow, workspaceStore } from '../store';

export function useCoreEvents(): void {
  useEffect(() => {
    const s = () => workspaceStore.getState();
    const unlisten = [
      listenEvent<SnapshotsPayload>('snapshots-updated', (p) => s().applySnapshotsEvent(p?.snapshots ?? [])),
      listenEvent<LiveBarPayload>('live-bar-updated', (p) => s().applyLiveBarEvent(p)),
      listenEvent<CandleResponse>('candles-updated', (p) => s().applyCandlesUpdatedEvent(p)),
      listenEvent<AlertsTriggeredPayload>('alerts-triggered', (p) =>
        // Only the main window chimes and shows toasts.
        s().applyAlertsTriggeredEvent({ triggered: isDetachedWindow ? [] : p.triggered ?? [], alerts: p.alerts ?? [] }),
      ),
    ];
    return () => unlisten.forEach((off) => off());
  }, []);
}
