// The workspace store of this window: seven slices composed in a fixed order, plus the one
// subscription that keeps the active tab's record in step with the chart state.

import { createStore, type StoreApi } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { runPineJob } from '../scripts/pineRunner';
import { createAlertsSlice } from './alertsSlice';
import { createChartSlice } from './chartSlice';
import { createDrawingSlice } from './drawingSlice';
import { createIndicatorSlice } from './indicatorSlice';
import { createMarketDataSlice } from './marketDataSlice';
import { createScriptSlice } from './scriptSlice';
import type { SliceContext } from './shared';
import { handoffKeyFrom } from './tabRecords';
import { createTabsSlice } from './tabsSlice';
import type { GetState, SetState, WorkspaceState } from './types';

export type { WorkspaceState } from './types';

/** Chart fields whose change is written back into the active tab's record. */
export const TAB_WATCHED_FIELDS = [
  'activeSymbol',
  'timeframe',
  'adjust',
  'chartStyle',
  'priceScaleMode',
  'autoScale',
  'invertScale',
  'lockPriceToBarRatio',
  'scalePriceOnly',
  'priceScalePosition',
  'showLastValueLabel',
  'showPriceLine',
  'showGridLines',
  'splitLayout',
  'activePaneIndex',
  'paneStates',
  'activeLayoutId',
  'activeLayoutName',
  'showVolume',
  'showEvents',
  'indicators',
  'mountedScripts',
  'compareSeries',
] as const satisfies readonly (keyof WorkspaceState)[];

export interface StoreOptions {
  /** The page address's query text; decides whether this is a detached tab window. */
  search?: string;
  /** Runs one script job; the script worker by default. */
  runScript?: SliceContext['runScript'];
  /** Plays the alert chime; the audio chime by default. */
  chime?: () => void;
}

export function createWorkspaceStore(options: StoreOptions = {}): StoreApi<WorkspaceState> {
  const search = options.search ?? (typeof window !== 'undefined' ? window.location.search : '');
  const handoffKey = handoffKeyFrom(search);
  const ctx: SliceContext = {
    isDetachedWindow: handoffKey !== null,
    handoffKey,
    runScript: options.runScript ?? runPineJob,
  };
  const store = createStore<WorkspaceState>()((rawSet, rawGet) => {
    const set = rawSet as SetState;
    const get = rawGet as GetState;
    return {
      ...createChartSlice(set, get),
      ...createMarketDataSlice(set, get),
      ...createIndicatorSlice(set, get),
      ...createScriptSlice(set, get, ctx),
      ...createDrawingSlice(set, get),
      ...(options.chime ? createAlertsSlice(set, get, options.chime) : createAlertsSlice(set, get)),
      ...createTabsSlice(set, get, ctx),
    };
  });

  let writingBack = false;
  store.subscribe((state, previous) => {
    if (writingBack || state.activeTabId !== previous.activeTabId) return;
    if (!TAB_WATCHED_FIELDS.some((field) => state[field] !== previous[field])) return;
    writingBack = true;
    try {
      state.syncActiveTabSnapshot({ includeViewport: false, persist: true });
    } finally {
      writingBack = false;
    }
  });
  return store;
}

/** This page's store, created once when the page loads. */
export const workspaceStore = createWorkspaceStore();

/** True when this page is a detached tab window (fixed at load). */
export const isDetachedWindow: boolean = handoffKeyFrom(
  typeof window !== 'undefined' ? window.location.search : '',
) !== null;

/**
 * Selects from this page's store; a selection that returns an object is compared field by
 * field, so a change elsewhere in the state does not re-render the view.
 */
export function useWorkspace<T>(selector: (state: WorkspaceState) => T): T {
  return useStore(workspaceStore, useShallow(selector));
}
