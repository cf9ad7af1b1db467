// Chart and configuration slice: settings view, chart context and display options, theme,
// split panes, saved layouts, replay, compare series, watchlist, panels and dialogs. It never
// fetches the chart's candles itself: context changes send the chart context and ask the
// market-data slice to refresh.

import * as bridge from '../bridge/commands';
import { DEFAULT_FAVORITE_TOOLS, defaultSettingsView } from '../bridge/commands';
import type { LayoutRecord, WatchlistItem } from '../bridge/types';
import {
  DEFAULT_LAYOUT_NAME,
  DEFAULT_SYMBOL,
  copyIndicators,
  copySymbol,
  errorText,
  makeId,
  resetReplay,
  runCandleFanOut,
  watchlistRowToSymbol,
} from './shared';
import type {
  ChartSlice,
  ChartStyle,
  ChartSymbol,
  GetState,
  IndicatorInstance,
  PaneState,
  PineScriptRef,
  PriceScaleMode,
  SetState,
  SplitLayout,
  WorkspaceState,
} from './types';

export const COMPARE_COLORS = ['#f59e0b', '#a855f7', '#06b6d4', '#ec4899', '#22c55e'];

export function applyThemeClass(theme: string): void {
  if (typeof document === 'undefined') return;
  document.documentElement.classList.toggle('dark', theme === 'dark');
}

const ignore = () => {};

function sendChartContext(thscode: string, timeframe: string, adjust: string): Promise<void> {
  return bridge.setChartContext(thscode, timeframe, adjust).catch(ignore);
}

function livePaneState(s: WorkspaceState): PaneState {
  return { symbol: copySymbol(s.activeSymbol), timeframe: s.timeframe, indicators: copyIndicators(s.indicators) };
}

export function scriptRefsOf(s: WorkspaceState): PineScriptRef[] {
  return s.mountedScripts.map((m) => ({
    scriptId: m.scriptId,
    name: m.name,
    code: m.code,
    inputs: { ...m.inputs },
    visible: m.visible,
  }));
}

interface LayoutConfig {
  activeSymbol?: ChartSymbol;
  timeframe?: string;
  adjust?: string;
  chartStyle?: ChartStyle;
  priceScaleMode?: PriceScaleMode;
  autoScale?: boolean;
  splitLayout?: SplitLayout;
  showVolume?: boolean;
  showEvents?: boolean;
  indicators?: unknown;
  mountedPineRefs?: unknown;
}

const toWatchlistRow = (s: ChartSymbol | WatchlistItem): WatchlistItem => ({
  thscode: s.thscode,
  ticker: s.ticker,
  name: s.name,
  exchange: s.exchange,
  asset_type: s.asset_type,
});

export function createChartSlice(set: SetState, get: GetState): ChartSlice {
  // Watchlist saves run one after another, each from the list the previous one answered, so two
  // quick additions never overwrite each other's row.
  let watchlistQueue: Promise<unknown> = Promise.resolve();
  function serialiseWatchlist<T>(mutation: () => Promise<T>): Promise<T> {
    const run = watchlistQueue.then(mutation, mutation);
    watchlistQueue = run.catch(ignore);
    return run;
  }

  async function refreshAfterSymbolChange(): Promise<void> {
    const s = get();
    await Promise.all([s.refreshCandles(false), s.refreshSnapshots(), s.loadDrawings(), s.loadSymbolNote()]);
  }

  return {
    config: defaultSettingsView(),
    activeSymbol: copySymbol(DEFAULT_SYMBOL),
    timeframe: '1d',
    adjust: 'forward',
    chartStyle: 'candles',
    priceScaleMode: 'normal',
    autoScale: true,
    invertScale: false,
    lockPriceToBarRatio: false,
    scalePriceOnly: false,
    priceScalePosition: 'right',
    showLastValueLabel: true,
    showPriceLine: true,
    showGridLines: true,
    theme: 'light',
    colorScheme: 'intl',
    splitLayout: '1',
    activePaneIndex: 0,
    paneStates: {},
    layouts: [],
    activeLayoutId: null,
    activeLayoutName: DEFAULT_LAYOUT_NAME,
    replay: { selectingCutPoint: false, active: false, playing: false, speed: 2, cutoffIndex: null },
    compareSeries: [],
    showCompareModal: false,
    watchlist: [],
    rightPanel: 'watchlist',
    showPineDrawer: false,
    showStrategyTester: false,
    showSearchModal: false,
    searchInitialQuery: '',
    showSettingsModal: false,
    showIndicatorsModal: false,

    async initApp() {
      try {
        const [config, watchlist] = await Promise.all([bridge.getConfig(), bridge.getWatchlist()]);
        applyThemeClass(config.theme);
        const configured = watchlist.find((row) => row.thscode === config.default_symbol);
        const startRow = configured ?? watchlist[0];
        const startSymbol = startRow ? watchlistRowToSymbol(startRow) : copySymbol(DEFAULT_SYMBOL);
        set({
          config,
          theme: config.theme === 'dark' ? 'dark' : 'light',
          colorScheme: config.color_scheme === 'cn' ? 'cn' : 'intl',
          favoriteTools:
            Array.isArray(config.favorite_tools) && config.favorite_tools.length > 0
              ? [...config.favorite_tools]
              : [...DEFAULT_FAVORITE_TOOLS],
          watchlist,
        });
        const hydrated = get().hydrateTabsFromStorage(startSymbol);
        const s = get();
        await sendChartContext(s.activeSymbol.thscode, s.timeframe, s.adjust);
        await Promise.all([
          s.refreshCandles(false),
          s.refreshSnapshots(),
          s.loadDrawings(),
          s.loadPineScripts(),
          s.loadAlerts(),
          s.loadPositions(),
          s.loadSymbolNote(),
          s.loadLayouts(),
        ]);
        if (hydrated.restored) await get().restoreTabRefs(hydrated.pineRefs, hydrated.compareRefs);
      } catch (err) {
        set({ error: errorText(err) });
      }
    },

    async setSymbol(symbol) {
      set((s) => ({
        activeSymbol: copySymbol(symbol),
        hoveredBar: null,
        selectedDrawingId: null,
        undoStack: [],
        redoStack: [],
        replay: resetReplay(s.replay),
      }));
      const s = get();
      await sendChartContext(symbol.thscode, s.timeframe, s.adjust);
      await refreshAfterSymbolChange();
    },

    async setTimeframe(timeframe) {
      void sendChartContext(get().activeSymbol.thscode, timeframe, get().adjust);
      set({ timeframe, hoveredBar: null });
      await get().refreshCandles(false);
    },

    async setAdjust(adjust) {
      void sendChartContext(get().activeSymbol.thscode, get().timeframe, adjust);
      set({ adjust, hoveredBar: null });
      await get().refreshCandles(false);
    },

    setChartStyle(style) {
      set({ chartStyle: style });
      void get().recomputeTransformedCandles();
    },

    setPriceScaleMode(mode) {
      set({ priceScaleMode: mode });
    },
    toggleAutoScale() {
      set((s) => (s.autoScale ? { autoScale: false } : { autoScale: true, lockPriceToBarRatio: false }));
    },
    toggleLockPriceToBarRatio() {
      set((s) =>
        s.lockPriceToBarRatio ? { lockPriceToBarRatio: false } : { lockPriceToBarRatio: true, autoScale: false },
      );
    },
    toggleInvertScale() {
      set((s) => ({ invertScale: !s.invertScale }));
    },
    toggleScalePriceOnly() {
      set((s) => ({ scalePriceOnly: !s.scalePriceOnly }));
    },
    togglePriceScalePosition() {
      set((s) => ({ priceScalePosition: s.priceScalePosition === 'right' ? 'left' : 'right' }));
    },
    toggleLastValueLabel() {
      set((s) => ({ showLastValueLabel: !s.showLastValueLabel }));
    },
    togglePriceLine() {
      set((s) => ({ showPriceLine: !s.showPriceLine }));
    },
    toggleGridLines() {
      set((s) => ({ showGridLines: !s.showGridLines }));
    },

    async setTheme(theme) {
      applyThemeClass(theme);
      set({ theme });
      await bridge.saveTheme(theme);
    },

    setColorScheme(scheme) {
      set({ colorScheme: scheme });
      bridge.saveColorScheme(scheme).catch(ignore);
      void get().recomputeIndicators();
    },

    setSplitLayout(layout) {
      if (layout === '1') {
        set({ splitLayout: '1', activePaneIndex: 0 });
        return;
      }
      set((s) => ({ paneStates: { ...s.paneStates, [s.activePaneIndex]: livePaneState(s) }, splitLayout: layout }));
    },

    async selectPane(index, fallbackSymbol) {
      const s = get();
      if (index === s.activePaneIndex) return;
      const paneStates = { ...s.paneStates, [s.activePaneIndex]: livePaneState(s) };
      const target = paneStates[index];
      const symbol = copySymbol(target?.symbol ?? fallbackSymbol ?? s.activeSymbol);
      const timeframe = target?.timeframe ?? '1d';
      const indicators: IndicatorInstance[] = target ? copyIndicators(target.indicators) : [];
      set({
        activePaneIndex: index,
        paneStates,
        activeSymbol: symbol,
        timeframe,
        indicators,
        selectedDrawingId: null,
        hoveredBar: null,
        compareSeries: [],
      });
      void sendChartContext(symbol.thscode, timeframe, s.adjust);
      // The pane may show another symbol: its drawings and note come with it, so an edit never
      // lands on the previous pane's symbol.
      await Promise.all([get().refreshCandles(false), get().loadDrawings(), get().loadSymbolNote()]);
    },

    async loadLayouts() {
      try {
        set({ layouts: await bridge.getLayouts() });
      } catch {
        // Keep the held layouts.
      }
    },

    async saveCurrentLayout(name = '', asNew = false) {
      const s = get();
      const overActive = !asNew && s.activeLayoutId !== null;
      const id = overActive ? (s.activeLayoutId as string) : makeId('lay_', 10, 4);
      const trimmed = name.trim();
      const layoutName = trimmed || (overActive ? s.activeLayoutName : `布局 ${s.layouts.length + 1}`);
      const record: LayoutRecord = {
        id,
        name: layoutName,
        updated_at: Date.now(),
        config: {
          activeSymbol: copySymbol(s.activeSymbol),
          timeframe: s.timeframe,
          adjust: s.adjust,
          chartStyle: s.chartStyle,
          priceScaleMode: s.priceScaleMode,
          autoScale: s.autoScale,
          splitLayout: s.splitLayout,
          showVolume: s.showVolume,
          showEvents: s.showEvents,
          indicators: copyIndicators(s.indicators),
          mountedPineRefs: scriptRefsOf(s),
        },
      };
      // The layout becomes active here whatever the core answered; a failed store still rejects,
      // so that callers confirm a save only when the core kept it.
      const stored = await bridge.upsertLayout(record).then(
        () => null,
        (error: unknown) => ({ error }),
      );
      set((now) => {
        const at = now.layouts.findIndex((l) => l.id === id);
        const layouts = at >= 0 ? now.layouts.map((l, i) => (i === at ? record : l)) : [record, ...now.layouts];
        return { activeLayoutId: id, activeLayoutName: layoutName, layouts };
      });
      if (stored) throw stored.error;
      return record;
    },

    async applySavedLayout(id) {
      const s = get();
      const layout = s.layouts.find((l) => l.id === id);
      if (!layout) return;
      const config = (layout.config && typeof layout.config === 'object' ? layout.config : {}) as LayoutConfig;
      const symbol = copySymbol(config.activeSymbol?.thscode ? config.activeSymbol : s.activeSymbol);
      const timeframe = config.timeframe ?? '1d';
      const adjust = config.adjust ?? 'forward';
      void sendChartContext(symbol.thscode, timeframe, adjust);
      set({
        activeLayoutId: layout.id,
        activeLayoutName: layout.name,
        activeSymbol: symbol,
        timeframe,
        adjust,
        chartStyle: config.chartStyle ?? 'candles',
        priceScaleMode: config.priceScaleMode ?? 'normal',
        autoScale: config.autoScale ?? true,
        splitLayout: config.splitLayout ?? '1',
        showVolume: config.showVolume ?? true,
        showEvents: config.showEvents ?? true,
        indicators: Array.isArray(config.indicators) ? copyIndicators(config.indicators as IndicatorInstance[]) : [],
        mountedScripts: [],
        selectedDrawingId: null,
        undoStack: [],
        redoStack: [],
      });
      await refreshAfterSymbolChange();
      if (!Array.isArray(config.mountedPineRefs)) return;
      for (const ref of config.mountedPineRefs as PineScriptRef[]) {
        const mountedId = await get().mountPineScript(ref.name, ref.code, ref.scriptId ?? null, ref.inputs ?? {});
        if (ref.visible === false) get().togglePineScriptVisible(mountedId);
      }
    },

    async deleteSavedLayout(id) {
      await bridge.deleteLayout(id).catch(ignore);
      set((s) => ({
        layouts: s.layouts.filter((l) => l.id !== id),
        ...(s.activeLayoutId === id ? { activeLayoutId: null, activeLayoutName: DEFAULT_LAYOUT_NAME } : {}),
      }));
    },

    startReplaySelect() {
      set((s) => ({
        activeTool: 'crosshair',
        replay: { ...s.replay, selectingCutPoint: !s.replay.selectingCutPoint, active: false, playing: false, cutoffIndex: null },
      }));
    },

    enterReplayAtIndex(index) {
      set((s) => ({
        replay: {
          ...s.replay,
          selectingCutPoint: false,
          active: true,
          playing: false,
          cutoffIndex: Math.max(5, Math.min(s.candles.length - 1, index)),
        },
      }));
      runCandleFanOut(get);
    },

    toggleReplayPlay() {
      set((s) => ({ replay: { ...s.replay, playing: !s.replay.playing } }));
    },

    stepReplay() {
      const { replay, candles } = get();
      if (!replay.active || replay.cutoffIndex === null) return;
      if (replay.cutoffIndex >= candles.length - 1) {
        set({ replay: { ...replay, playing: false } });
        return;
      }
      set({ replay: { ...replay, cutoffIndex: replay.cutoffIndex + 1 } });
      runCandleFanOut(get);
    },

    setReplaySpeed(speed) {
      set((s) => ({ replay: { ...s.replay, speed } }));
    },

    setReplayCutoffIndex(index) {
      set((s) => ({
        replay: { ...s.replay, cutoffIndex: Math.max(1, Math.min(Math.max(1, s.candles.length - 1), index)) },
      }));
      runCandleFanOut(get);
    },

    exitReplay() {
      const wasActive = get().replay.active;
      set((s) => ({ replay: resetReplay(s.replay) }));
      if (wasActive) runCandleFanOut(get);
    },

    setShowCompareModal(open) {
      set({ showCompareModal: open });
    },

    async addCompareSymbol(symbol) {
      const isTaken = (s: WorkspaceState) =>
        s.activeSymbol.thscode === symbol.thscode || s.compareSeries.some((c) => c.thscode === symbol.thscode);
      const s = get();
      if (isTaken(s)) return;
      const { timeframe, adjust } = s;
      let candles;
      try {
        candles = (await bridge.getCandles(symbol.thscode, timeframe, adjust, false)).candles;
      } catch {
        return;
      }
      // Checked again: another add of the same symbol, a symbol change or a new timeframe may
      // have happened while the fetch ran.
      const now = get();
      if (isTaken(now) || now.timeframe !== timeframe || now.adjust !== adjust) return;
      set({
        compareSeries: [
          ...now.compareSeries,
          {
            thscode: symbol.thscode,
            ticker: symbol.ticker,
            name: symbol.name,
            color: COMPARE_COLORS[now.compareSeries.length % COMPARE_COLORS.length],
            visible: true,
            candles,
          },
        ],
        priceScaleMode: 'percent',
      });
    },

    removeCompareSymbol(thscode) {
      set((s) => {
        const compareSeries = s.compareSeries.filter((c) => c.thscode !== thscode);
        const priceScaleMode = compareSeries.length === 0 && s.priceScaleMode === 'percent' ? 'normal' : s.priceScaleMode;
        return { compareSeries, priceScaleMode };
      });
    },

    toggleCompareVisible(thscode) {
      set((s) => ({ compareSeries: s.compareSeries.map((c) => (c.thscode === thscode ? { ...c, visible: !c.visible } : c)) }));
    },

    addToWatchlist(symbol) {
      return serialiseWatchlist(async () => {
        const list = get().watchlist;
        if (list.some((row) => row.thscode === symbol.thscode)) return;
        set({ watchlist: await bridge.saveWatchlist([...list, toWatchlistRow(symbol)]) });
        void get().refreshSnapshots();
      });
    },

    addManyToWatchlist(symbols) {
      return serialiseWatchlist(async () => {
        const list = get().watchlist;
        const seen = new Set(list.map((row) => row.thscode.toUpperCase()));
        const added: WatchlistItem[] = [];
        for (const symbol of symbols) {
          const key = symbol.thscode.toUpperCase();
          if (seen.has(key)) continue;
          seen.add(key);
          added.push(toWatchlistRow(symbol));
        }
        if (added.length === 0) return 0;
        set({ watchlist: await bridge.saveWatchlist([...list, ...added]) });
        void get().refreshSnapshots();
        return added.length;
      });
    },

    removeFromWatchlist(thscode) {
      return serialiseWatchlist(async () => {
        const list = get().watchlist.filter((row) => row.thscode !== thscode);
        set({ watchlist: await bridge.saveWatchlist(list) });
      });
    },

    async saveApiKeyAndReload(key) {
      set({ config: await bridge.saveApiKey(key) });
      await Promise.all([get().refreshCandles(true), get().refreshSnapshots()]);
    },

    async saveDataSourcePolicyAndReload(policy) {
      set({ config: await bridge.saveDataSourcePolicy(policy) });
      await Promise.all([get().refreshCandles(true), get().refreshSnapshots()]);
    },

    setRightPanel(panel) {
      set((s) => ({ rightPanel: s.rightPanel === panel ? null : panel }));
    },
    openRightPanel(panel) {
      set({ rightPanel: panel });
    },
    setShowPineDrawer(open) {
      set(open ? { showPineDrawer: true, showStrategyTester: false } : { showPineDrawer: false });
    },
    setShowStrategyTester(open) {
      set(open ? { showStrategyTester: true, showPineDrawer: false } : { showStrategyTester: false });
    },
    setShowSearchModal(open, initialQuery = '') {
      set({ showSearchModal: open, searchInitialQuery: open ? initialQuery : '' });
    },
    setShowSettingsModal(open) {
      set({ showSettingsModal: open });
    },
    setShowIndicatorsModal(open) {
      set({ showIndicatorsModal: open });
    },
  };
}
