// Market-data slice: the held candles of the chart context and what derives from them, paging
// to older bars, live quotes, and the one-shot view requests of the toolbar.

import * as bridge from '../bridge/commands';
import type { CandleResponse, LiveBarPayload, Snapshot } from '../bridge/types';
import { contextKeyOf } from '../bridge/visibleRange';
import { errorText, replayCutoff, runCandleFanOut } from './shared';
import type { GetState, HoveredBar, MarketDataSlice, SetState, WorkspaceState } from './types';

const LIVE_SCRIPT_THROTTLE_MS = 4000;

const sameContext = (s: WorkspaceState, thscode: string, timeframe: string, adjust: string) =>
  s.activeSymbol.thscode === thscode && s.timeframe === timeframe && s.adjust === adjust;

export function createMarketDataSlice(set: SetState, get: GetState): MarketDataSlice {
  // Range nonces never repeat within a page, even after a tab switch clears the request, so the
  // chart view (which acts on each new nonce) never misses one.
  let rangeNonce = 0;
  return {
    candles: [],
    candlesContextKey: '',
    transformedCandles: null,
    events: [],
    dataSource: 'demo',
    dataSourceLiveMerged: false,
    dataNote: null,
    loading: false,
    loadingMoreHistory: false,
    hasMoreHistory: true,
    error: null,
    hoveredBar: null,
    rangeRequest: null,
    screenshotNonce: 0,
    resetViewNonce: 0,
    snapshots: {},

    async refreshCandles(force = false) {
      const { activeSymbol, timeframe, adjust } = get();
      const thscode = activeSymbol.thscode;
      const key = contextKeyOf(thscode, timeframe, adjust);
      set({ loading: true, error: null });
      let response: CandleResponse;
      try {
        response = await bridge.getCandles(thscode, timeframe, adjust, force);
      } catch (err) {
        if (sameContext(get(), thscode, timeframe, adjust)) set({ loading: false, error: errorText(err) });
        return;
      }
      if (!sameContext(get(), thscode, timeframe, adjust)) return;
      set({
        candles: response.candles,
        candlesContextKey: key,
        dataSource: response.source,
        dataSourceLiveMerged: response.live_merged,
        dataNote: response.note ?? null,
        events: [],
        loading: false,
        loadingMoreHistory: false,
        hasMoreHistory: response.source !== 'demo',
      });
      runCandleFanOut(get);
      bridge.getChartEvents(thscode).then(
        (events) => {
          if (get().activeSymbol.thscode === thscode) set({ events });
        },
        () => {},
      );
    },

    async loadMoreHistory() {
      const s = get();
      if (s.loading || s.loadingMoreHistory || !s.hasMoreHistory || s.dataSource === 'demo') return;
      if (s.replay.active || s.candles.length === 0) return;
      const first = s.candles[0];
      const beforeMs = first.date_ms ? first.date_ms : first.time * 1000;
      const thscode = s.activeSymbol.thscode;
      const { timeframe, adjust } = s;
      set({ loadingMoreHistory: true });
      try {
        const answer = await bridge.loadMoreCandles(thscode, timeframe, adjust, beforeMs);
        if (!sameContext(get(), thscode, timeframe, adjust)) {
          // The answer belongs to a context left meanwhile; the flag must not stay raised.
          set({ loadingMoreHistory: false });
          return;
        }
        if (answer.added_count > 0 && answer.candles.length > 0) {
          set({ candles: answer.candles, loadingMoreHistory: false, hasMoreHistory: answer.has_more });
          runCandleFanOut(get);
        } else {
          set({ loadingMoreHistory: false, hasMoreHistory: answer.has_more });
        }
      } catch {
        set({ loadingMoreHistory: false });
      }
    },

    async refreshSnapshots() {
      try {
        const list = await bridge.pollSnapshotsNow();
        if (list.length > 0) get().applySnapshotsEvent(list);
      } catch {
        // Snapshots come again with the monitor's next poll.
      }
    },

    applySnapshotsEvent(list: Snapshot[]) {
      if (!list || list.length === 0) return;
      set((s) => {
        const snapshots = { ...s.snapshots };
        for (const snap of list) snapshots[snap.thscode] = snap;
        return { snapshots };
      });
    },

    applyLiveBarEvent(payload: LiveBarPayload) {
      const s = get();
      if (s.replay.active) return;
      if (!sameContext(s, payload.thscode, payload.timeframe, payload.adjust)) return;
      if (s.candlesContextKey !== contextKeyOf(payload.thscode, payload.timeframe, payload.adjust)) return;
      if (s.candles.length === 0) return;
      const last = s.candles[s.candles.length - 1];
      const bar = payload.candle;
      let candles;
      if (bar.time > last.time) {
        candles = [...s.candles, bar];
      } else if (
        bar.time === last.time &&
        (bar.open !== last.open ||
          bar.high !== last.high ||
          bar.low !== last.low ||
          bar.close !== last.close ||
          bar.volume !== last.volume)
      ) {
        candles = [...s.candles.slice(0, -1), bar];
      } else {
        return;
      }
      set({ candles, dataSourceLiveMerged: true });
      runCandleFanOut(get, { silent: true, throttleMs: LIVE_SCRIPT_THROTTLE_MS });
    },

    applyCandlesUpdatedEvent(payload: CandleResponse) {
      const s = get();
      if (s.replay.active) return;
      if (!sameContext(s, payload.thscode, payload.timeframe, payload.adjust)) return;
      if (!payload.candles || payload.candles.length === 0) return;
      set({
        candles: payload.candles,
        candlesContextKey: contextKeyOf(payload.thscode, payload.timeframe, payload.adjust),
        dataSource: payload.source,
        dataSourceLiveMerged: payload.live_merged,
        dataNote: payload.note ?? null,
      });
      runCandleFanOut(get);
    },

    async recomputeTransformedCandles() {
      const s = get();
      if (s.chartStyle !== 'heikin_ashi' || s.candles.length === 0) {
        if (s.transformedCandles !== null) set({ transformedCandles: null });
        return;
      }
      const thscode = s.activeSymbol.thscode;
      const style = s.chartStyle;
      try {
        const list = await bridge.transformCandles(thscode, s.timeframe, s.adjust, style, replayCutoff(s));
        const now = get();
        if (now.activeSymbol.thscode === thscode && now.chartStyle === style) set({ transformedCandles: list });
      } catch {
        // The chart keeps its previous series.
      }
    },

    setHoveredBar(bar: HoveredBar | null) {
      const old = get().hoveredBar;
      if (old === bar) return;
      if (
        old &&
        bar &&
        old.time === bar.time &&
        old.close === bar.close &&
        old.volume === bar.volume &&
        old.high === bar.high &&
        old.low === bar.low
      ) {
        return;
      }
      set({ hoveredBar: bar });
    },

    requestRange(preset: string) {
      rangeNonce = Math.max(rangeNonce, get().rangeRequest?.nonce ?? 0) + 1;
      set({ rangeRequest: { preset, nonce: rangeNonce } });
    },
    triggerScreenshot() {
      set((s) => ({ screenshotNonce: s.screenshotNonce + 1 }));
    },
    triggerResetView() {
      set((s) => ({ resetViewNonce: s.resetViewNonce + 1 }));
    },
  };
}
