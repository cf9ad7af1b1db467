// Tab slice: the workspace tabs of this window, their persistence in local storage and the
// one-shot handoff of a tab into a window of its own.

import * as bridge from '../bridge/commands';
import { contextKeyOf, readVisibleRange, setPendingVisibleRange } from '../bridge/visibleRange';
import { scriptRefsOf } from './chartSlice';
import { DEFAULT_SYMBOL, copyIndicators, copyPaneStates, copySymbol, resetReplay } from './shared';
import type { SliceContext } from './shared';
import {
  MAX_CLOSED_TABS,
  MAX_TABS,
  TABS_STORAGE_KEY,
  copyCompareRefs,
  copyPineRefs,
  insertIndex,
  loadSavedTabs,
  newHandoffKey,
  newTab,
  newTabId,
  purgeStaleHandoffs,
  readStorage,
  readTabRecord,
  removeStorage,
  writeStorage,
} from './tabRecords';
import type { GetState, SetState, TabsSlice, WorkspaceTab } from './types';

const SAVE_DELAY_MS = 200;
const DETACHED_MAX_WIDTH = 1360;
const DETACHED_MAX_HEIGHT = 860;

type TabChartFields = Pick<
  WorkspaceTab,
  | 'activeSymbol' | 'timeframe' | 'adjust' | 'chartStyle' | 'priceScaleMode' | 'autoScale' | 'invertScale'
  | 'lockPriceToBarRatio' | 'scalePriceOnly' | 'priceScalePosition' | 'showLastValueLabel' | 'showPriceLine'
  | 'showGridLines' | 'splitLayout' | 'activePaneIndex' | 'paneStates' | 'activeLayoutId' | 'activeLayoutName'
  | 'showVolume' | 'showEvents' | 'indicators'
>;

/** The chart fields a tab record carries, from `activeSymbol` to `indicators`, as copies. */
function chartFieldsOf(tab: TabChartFields): TabChartFields {
  return {
    activeSymbol: copySymbol(tab.activeSymbol),
    timeframe: tab.timeframe,
    adjust: tab.adjust,
    chartStyle: tab.chartStyle,
    priceScaleMode: tab.priceScaleMode,
    autoScale: tab.autoScale,
    invertScale: tab.invertScale,
    lockPriceToBarRatio: tab.lockPriceToBarRatio,
    scalePriceOnly: tab.scalePriceOnly,
    priceScalePosition: tab.priceScalePosition,
    showLastValueLabel: tab.showLastValueLabel,
    showPriceLine: tab.showPriceLine,
    showGridLines: tab.showGridLines,
    splitLayout: tab.splitLayout,
    activePaneIndex: tab.activePaneIndex,
    paneStates: copyPaneStates(tab.paneStates),
    activeLayoutId: tab.activeLayoutId,
    activeLayoutName: tab.activeLayoutName,
    showVolume: tab.showVolume,
    showEvents: tab.showEvents,
    indicators: copyIndicators(tab.indicators),
  };
}

const tabContextKey = (tab: WorkspaceTab) => contextKeyOf(tab.activeSymbol.thscode, tab.timeframe, tab.adjust);

export function detachedWindowTitle(tab: WorkspaceTab): string {
  const base = tab.customTitle || tab.activeSymbol.name || tab.activeSymbol.ticker || 'Solvane';
  return `${base} · Solvane`;
}

export function createTabsSlice(set: SetState, get: GetState, ctx: SliceContext): TabsSlice {
  const initialTab = newTab(DEFAULT_SYMBOL);
  let activationCounter = 0;
  let saveTimer: ReturnType<typeof setTimeout> | null = null;

  function saveTabs(tabs: WorkspaceTab[], activeTabId: string): void {
    if (ctx.isDetachedWindow) return;
    writeStorage(TABS_STORAGE_KEY, JSON.stringify({ version: 1, activeTabId, tabs: tabs.slice(0, MAX_TABS) }));
  }

  function cancelSave(): void {
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = null;
  }

  function scheduleSave(): void {
    cancelSave();
    saveTimer = setTimeout(() => {
      saveTimer = null;
      const { tabs, activeTabId } = get();
      if (tabs.length > 0 && activeTabId) saveTabs(tabs, activeTabId);
    }, SAVE_DELAY_MS);
  }

  /** The tab list with the active tab's record rebuilt from the store. */
  function snapshotTabs(includeViewport: boolean): WorkspaceTab[] {
    const s = get();
    return s.tabs.map((old): WorkspaceTab => {
      if (old.id !== s.activeTabId) return old;
      return {
        id: old.id,
        customTitle: old.customTitle,
        pinned: old.pinned,
        createdAt: old.createdAt,
        ...chartFieldsOf(s),
        mountedPineRefs: scriptRefsOf(s),
        compareRefs: s.compareSeries.map((c) => ({
          symbol: { thscode: c.thscode, ticker: c.ticker, name: c.name, exchange: '', asset_type: 'a-share', currency: 'CNY' },
          color: c.color,
          visible: c.visible,
        })),
        visibleLogicalRange: includeViewport ? readVisibleRange() : old.visibleLogicalRange,
      };
    });
  }

  async function activateTab(tab: WorkspaceTab, list: WorkspaceTab[], closed?: WorkspaceTab[]): Promise<void> {
    const generation = ++activationCounter;
    setPendingVisibleRange(tabContextKey(tab), tab.visibleLogicalRange);
    bridge.setChartContext(tab.activeSymbol.thscode, tab.timeframe, tab.adjust).catch(() => {});
    set((s) => ({
      tabs: list,
      activeTabId: tab.id,
      ...(closed ? { closedTabs: closed } : {}),
      ...chartFieldsOf(tab),
      mountedScripts: [],
      compareSeries: [],
      selectedDrawingId: null,
      editingTextId: null,
      textModalId: null,
      fibModalId: null,
      hoveredBar: null,
      rangeRequest: null,
      undoStack: [],
      redoStack: [],
      replay: resetReplay(s.replay),
    }));
    saveTabs(list, tab.id);
    const s = get();
    await Promise.all([s.refreshCandles(false), s.loadDrawings(), s.loadSymbolNote()]);
    if (activationCounter === generation) {
      await get().restoreTabRefs(tab.mountedPineRefs, tab.compareRefs, generation);
    }
  }

  /** Sets the lists and saves them at once, or activates `next` when the active tab left. */
  async function settle(list: WorkspaceTab[], closed: WorkspaceTab[], activeLeft: boolean, next: WorkspaceTab) {
    if (!activeLeft) {
      set({ tabs: list, closedTabs: closed });
      saveTabs(list, get().activeTabId);
      return;
    }
    await activateTab(next, list, closed);
  }

  function installRecord(tab: WorkspaceTab, tabs: WorkspaceTab[]): void {
    setPendingVisibleRange(tabContextKey(tab), tab.visibleLogicalRange);
    set({ tabs, activeTabId: tab.id, ...chartFieldsOf(tab) });
  }

  function readHandoff(key: string): WorkspaceTab | null {
    const text = readStorage(key);
    removeStorage(key);
    if (text === null) return null;
    try {
      const record = readTabRecord(JSON.parse(text));
      return record ? { ...record, pinned: false } : null;
    } catch {
      return null;
    }
  }

  const closedFront = (closing: WorkspaceTab[], closed: WorkspaceTab[]) =>
    [...closing.slice().reverse(), ...closed].slice(0, MAX_CLOSED_TABS);

  return {
    tabs: [initialTab],
    activeTabId: initialTab.id,
    closedTabs: [],

    hydrateTabsFromStorage(symbol) {
      if (!ctx.isDetachedWindow) purgeStaleHandoffs(Date.now());
      if (ctx.handoffKey) {
        const handed = readHandoff(ctx.handoffKey);
        if (handed) {
          installRecord(handed, [handed]);
          return { restored: true, pineRefs: handed.mountedPineRefs, compareRefs: handed.compareRefs };
        }
      }
      const saved = loadSavedTabs();
      if (!saved) {
        const tab = newTab(symbol);
        set({ tabs: [tab], activeTabId: tab.id, activeSymbol: copySymbol(symbol) });
        saveTabs([tab], tab.id);
        return { restored: false, pineRefs: [], compareRefs: [] };
      }
      const active = saved.tabs.find((t) => t.id === saved.activeTabId) as WorkspaceTab;
      installRecord(active, saved.tabs);
      return { restored: true, pineRefs: active.mountedPineRefs, compareRefs: active.compareRefs };
    },

    async restoreTabRefs(pineRefs, compareRefs, generation) {
      const stale = () => generation !== undefined && activationCounter !== generation;
      for (const ref of pineRefs) {
        if (stale()) return;
        try {
          const id = await get().mountPineScript(ref.name, ref.code, ref.scriptId ?? null, { ...(ref.inputs ?? {}) });
          if (stale()) return;
          if (ref.visible === false) get().togglePineScriptVisible(id);
        } catch {
          // This reference is skipped; the next one is tried.
        }
      }
      for (const ref of compareRefs) {
        if (stale()) return;
        try {
          await get().addCompareSymbol(ref.symbol);
          if (stale()) return;
          if (ref.visible === false) get().toggleCompareVisible(ref.symbol.thscode);
        } catch {
          // As above.
        }
      }
    },

    syncActiveTabSnapshot({ includeViewport = false, persist = true } = {}) {
      set({ tabs: snapshotTabs(includeViewport) });
      if (persist) scheduleSave();
    },

    persistTabsNow() {
      cancelSave();
      const tabs = snapshotTabs(true);
      set({ tabs });
      const { activeTabId } = get();
      if (tabs.length > 0 && activeTabId) saveTabs(tabs, activeTabId);
    },

    async createTab({ duplicateCurrent = true, symbol, timeframe, activate = true } = {}) {
      const list = snapshotTabs(true);
      const s = get();
      if (list.length >= MAX_TABS) return s.activeTabId;
      const activeRecord = list.find((t) => t.id === s.activeTabId);
      const fresh = { id: newTabId(), customTitle: null, pinned: false, createdAt: Date.now() };
      let tab: WorkspaceTab;
      if (symbol) {
        const base = activeRecord ?? newTab(symbol);
        tab = {
          ...base,
          ...fresh,
          activeSymbol: copySymbol(symbol),
          timeframe: timeframe ?? base.timeframe,
          splitLayout: '1',
          activePaneIndex: 0,
          paneStates: {},
          activeLayoutId: null,
          activeLayoutName: '未命名',
          indicators: copyIndicators(base.indicators),
          mountedPineRefs: copyPineRefs(base.mountedPineRefs),
          compareRefs: [],
          visibleLogicalRange: null,
        };
      } else if (duplicateCurrent && activeRecord) {
        tab = {
          ...activeRecord,
          ...fresh,
          timeframe: timeframe ?? activeRecord.timeframe,
          paneStates: copyPaneStates(activeRecord.paneStates),
          indicators: copyIndicators(activeRecord.indicators),
          mountedPineRefs: copyPineRefs(activeRecord.mountedPineRefs),
          compareRefs: copyCompareRefs(activeRecord.compareRefs),
          visibleLogicalRange: null,
        };
      } else {
        tab = newTab(s.activeSymbol, timeframe);
      }
      const next = list.slice();
      next.splice(insertIndex(list, s.activeTabId), 0, tab);
      if (!activate) {
        set({ tabs: next });
        saveTabs(next, s.activeTabId);
        return tab.id;
      }
      await activateTab(tab, next);
      return tab.id;
    },

    async duplicateTab(id) {
      const list = snapshotTabs(true);
      const at = list.findIndex((t) => t.id === id);
      if (list.length >= MAX_TABS || at < 0) return null;
      const source = list[at];
      const copy: WorkspaceTab = {
        ...source,
        id: newTabId(),
        customTitle: source.customTitle ? `${source.customTitle} 副本` : null,
        pinned: false,
        createdAt: Date.now(),
        paneStates: copyPaneStates(source.paneStates),
        indicators: copyIndicators(source.indicators),
        mountedPineRefs: copyPineRefs(source.mountedPineRefs),
        compareRefs: copyCompareRefs(source.compareRefs),
        visibleLogicalRange: source.visibleLogicalRange ? { ...source.visibleLogicalRange } : null,
      };
      const pinned = list.filter((t) => t.pinned).length;
      const next = list.slice();
      next.splice(Math.max(at + 1, pinned), 0, copy);
      await activateTab(copy, next);
      return copy.id;
    },

    async switchTab(id) {
      const s = get();
      if (id === s.activeTabId || !s.tabs.some((t) => t.id === id)) return;
      const list = snapshotTabs(true);
      await activateTab(list.find((t) => t.id === id) as WorkspaceTab, list);
    },

    async switchTabByOffset(delta) {
      const { tabs, activeTabId } = get();
      const at = tabs.findIndex((t) => t.id === activeTabId);
      if (tabs.length < 2 || at < 0) return;
      const count = tabs.length;
      await get().switchTab(tabs[(((at + delta) % count) + count) % count].id);
    },

    async switchTabByIndex(index) {
      const { tabs } = get();
      if (tabs.length === 0) return;
      await get().switchTab(tabs[Math.max(0, Math.min(tabs.length - 1, index))].id);
    },

    async closeTab(id) {
      const list = snapshotTabs(true);
      const at = list.findIndex((t) => t.id === id);
      if (list.length <= 1 || at < 0 || list[at].pinned) return;
      const closed = [list[at], ...get().closedTabs].slice(0, MAX_CLOSED_TABS);
      const next = list.filter((t) => t.id !== id);
      await settle(next, closed, id === get().activeTabId, next[Math.min(at, next.length - 1)]);
    },

    async closeOtherTabs(id) {
      const list = snapshotTabs(true);
      const keep = list.find((t) => t.id === id);
      const closing = list.filter((t) => t.id !== id && !t.pinned);
      if (!keep || closing.length === 0) return;
      const next = list.filter((t) => t.id === id || t.pinned);
      await settle(next, closedFront(closing, get().closedTabs), get().activeTabId !== id, keep);
    },

    async closeTabsToRight(id) {
      const list = snapshotTabs(true);
      const at = list.findIndex((t) => t.id === id);
      if (at < 0 || at === list.length - 1) return;
      const closing = list.slice(at + 1).filter((t) => !t.pinned);
      if (closing.length === 0) return;
      const next = list.filter((t) => !closing.includes(t));
      const activeLeft = closing.some((t) => t.id === get().activeTabId);
      await settle(next, closedFront(closing, get().closedTabs), activeLeft, list[at]);
    },

    async reopenClosedTab() {
      const { closedTabs, tabs } = get();
      if (closedTabs.length === 0 || tabs.length >= MAX_TABS) return;
      const list = snapshotTabs(true);
      const tab: WorkspaceTab = { ...closedTabs[0], id: newTabId(), pinned: false };
      await activateTab(tab, [...list, tab], closedTabs.slice(1));
    },

    renameTab(id, title) {
      const trimmed = title.trim();
      const tabs = snapshotTabs(true).map((t) => (t.id === id ? { ...t, customTitle: trimmed === '' ? null : trimmed } : t));
      set({ tabs });
      saveTabs(tabs, get().activeTabId);
    },

    togglePinTab(id) {
      const flipped = snapshotTabs(true).map((t) => (t.id === id ? { ...t, pinned: !t.pinned } : t));
      const tabs = [...flipped.filter((t) => t.pinned), ...flipped.filter((t) => !t.pinned)];
      set({ tabs });
      saveTabs(tabs, get().activeTabId);
    },

    reorderTabs(fromId, toId) {
      const list = snapshotTabs(true);
      const from = list.findIndex((t) => t.id === fromId);
      const to = list.findIndex((t) => t.id === toId);
      if (fromId === toId || from < 0 || to < 0 || list[from].pinned !== list[to].pinned) return;
      const tabs = list.slice();
      const [moved] = tabs.splice(from, 1);
      tabs.splice(to, 0, moved);
      set({ tabs });
      saveTabs(tabs, get().activeTabId);
    },

    async detachTabToNewWindow(id, position) {
      if (get().tabs.length <= 1 || !get().tabs.some((t) => t.id === id)) return false;
      const list = snapshotTabs(true);
      const at = list.findIndex((t) => t.id === id);
      const tab = list[at];
      const key = newHandoffKey();
      if (!writeStorage(key, JSON.stringify({ ...tab, pinned: false }))) return false;
      try {
        await bridge.openDetachedTabWindow({
          tabStorageKey: key,
          title: detachedWindowTitle(tab),
          x: position?.x ?? null,
          y: position?.y ?? null,
          width: Math.min(window.innerWidth, DETACHED_MAX_WIDTH),
          height: Math.min(window.innerHeight, DETACHED_MAX_HEIGHT),
        });
      } catch {
        removeStorage(key);
        return false;
      }
      const next = list.filter((t) => t.id !== id);
      await settle(next, get().closedTabs, id === get().activeTabId, next[Math.min(at, next.length - 1)]);
      return true;
    },
  };
}
