// Indicator slice: the built-in indicators on the chart and their native results.

import * as bridge from '../bridge/commands';
import type { IndicatorResult } from '../bridge/types';
import { replayCutoff, schemeColors } from './shared';
import type { GetState, IndicatorSlice, SetState } from './types';

/** Kinds the chart view computes itself from the visible bars. */
const VIEW_COMPUTED_KINDS = new Set(['VRVP', 'SVP']);

export function createIndicatorSlice(set: SetState, get: GetState): IndicatorSlice {
  let runCounter = 0;
  return {
    indicators: [],
    computedIndicators: {},
    showVolume: true,
    showEvents: true,
    editingIndicatorId: null,

    async recomputeIndicators() {
      const s = get();
      const run = ++runCounter;
      const requested = s.indicators.filter((ind) => ind.visible && !VIEW_COMPUTED_KINDS.has(ind.kind));
      if (s.candles.length === 0 || requested.length === 0) {
        if (Object.keys(s.computedIndicators).length > 0) set({ computedIndicators: {} });
        return;
      }
      const thscode = s.activeSymbol.thscode;
      const { timeframe, adjust } = s;
      const cutoff = replayCutoff(s);
      const { up, down } = schemeColors(s.colorScheme);
      let results: IndicatorResult[];
      try {
        results = await bridge.computeIndicators(thscode, timeframe, adjust, requested, up, down, cutoff);
      } catch {
        return;
      }
      const now = get();
      if (
        run !== runCounter ||
        now.activeSymbol.thscode !== thscode ||
        now.timeframe !== timeframe ||
        now.adjust !== adjust ||
        replayCutoff(now) !== cutoff
      ) {
        return;
      }
      const computedIndicators: Record<string, IndicatorResult> = {};
      for (const result of results) computedIndicators[result.id] = result;
      set({ computedIndicators });
    },

    toggleVolume() {
      set((s) => ({ showVolume: !s.showVolume }));
    },

    toggleIndicator(id: string) {
      set((s) => ({ indicators: s.indicators.map((ind) => (ind.id === id ? { ...ind, visible: !ind.visible } : ind)) }));
      void get().recomputeIndicators();
    },

    removeIndicator(id: string) {
      set((s) => {
        const computedIndicators = { ...s.computedIndicators };
        delete computedIndicators[id];
        return {
          indicators: s.indicators.filter((ind) => ind.id !== id),
          computedIndicators,
          editingIndicatorId: s.editingIndicatorId === id ? null : s.editingIndicatorId,
        };
      });
    },

    setEditingIndicatorId(id: string | null) {
      set({ editingIndicatorId: id });
    },
  };
}
