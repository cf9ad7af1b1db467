// Tab records: building, reading stored ones back, and the local-storage entries they live in.

import type { LogicalRange } from '../bridge/visibleRange';
import { DEFAULT_LAYOUT_NAME, copyIndicators, copyPaneStates, copySymbol, makeId } from './shared';
import type { ChartSymbol, CompareRef, PineScriptRef, WorkspaceTab } from './types';

export const TABS_STORAGE_KEY = 'fuyao_workspace_tabs_v1';
export const HANDOFF_PREFIX = 'fuyao_detached_tab_';
export const MAX_TABS = 24;
export const MAX_CLOSED_TABS = 10;
/** Handoff entries that no window picked up within this time are purged by the main window. */
export const HANDOFF_MAX_AGE_MS = 60_000;

export const newTabId = () => makeId('tab_', 36, 5);
export const newHandoffKey = () => makeId(HANDOFF_PREFIX, 36, 5);

export function newTab(symbol: ChartSymbol, timeframe = '1d'): WorkspaceTab {
  return {
    id: newTabId(),
    customTitle: null,
    pinned: false,
    createdAt: Date.now(),
    activeSymbol: copySymbol(symbol),
    timeframe,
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
    splitLayout: '1',
    activePaneIndex: 0,
    paneStates: {},
    activeLayoutId: null,
    activeLayoutName: DEFAULT_LAYOUT_NAME,
    showVolume: true,
    showEvents: true,
    indicators: [],
    mountedPineRefs: [],
    compareRefs: [],
    visibleLogicalRange: null,
  };
}

export const copyPineRefs = (refs: readonly PineScriptRef[]): PineScriptRef[] =>
  refs.map((r) => ({ ...r, inputs: { ...(r.inputs ?? {}) } }));
export const copyCompareRefs = (refs: readonly CompareRef[]): CompareRef[] =>
  refs.map((r) => ({ ...r, symbol: copySymbol(r.symbol) }));

function validRange(value: unknown): LogicalRange | null {
  const r = value as LogicalRange | null;
  if (!r || typeof r !== 'object') return null;
  if (typeof r.from !== 'number' || typeof r.to !== 'number') return null;
  if (!Number.isFinite(r.from) || !Number.isFinite(r.to) || !(r.to > r.from)) return null;
  return { from: r.from, to: r.to };
}

const present = <T>(value: unknown, fallback: T): T => (value === undefined || value === null ? fallback : (value as T));

/** Turns a stored value into a tab record, or null when it cannot be one. */
export function readTabRecord(value: unknown): WorkspaceTab | null {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.id !== 'string' || v.id === '') return null;
  const symbol = v.activeSymbol as ChartSymbol | undefined;
  if (!symbol || typeof symbol !== 'object' || typeof symbol.thscode !== 'string' || symbol.thscode === '') return null;
  const d = newTab(symbol);
  const title = typeof v.customTitle === 'string' ? v.customTitle.trim() : '';
  return {
    id: v.id,
    customTitle: title === '' ? null : title,
    pinned: !!v.pinned,
    createdAt: typeof v.createdAt === 'number' ? v.createdAt : Date.now(),
    activeSymbol: copySymbol(symbol),
    timeframe: present(v.timeframe, d.timeframe),
    adjust: present(v.adjust, d.adjust),
    chartStyle: present(v.chartStyle, d.chartStyle),
    priceScaleMode: present(v.priceScaleMode, d.priceScaleMode),
    autoScale: present(v.autoScale, d.autoScale),
    invertScale: present(v.invertScale, d.invertScale),
    lockPriceToBarRatio: present(v.lockPriceToBarRatio, d.lockPriceToBarRatio),
    scalePriceOnly: present(v.scalePriceOnly, d.scalePriceOnly),
    priceScalePosition: v.priceScalePosition === 'left' ? 'left' : 'right',
    showLastValueLabel: present(v.showLastValueLabel, d.showLastValueLabel),
    showPriceLine: present(v.showPriceLine, d.showPriceLine),
    showGridLines: present(v.showGridLines, d.showGridLines),
    splitLayout: present(v.splitLayout, d.splitLayout),
    activePaneIndex: typeof v.activePaneIndex === 'number' ? v.activePaneIndex : 0,
    paneStates: v.paneStates && typeof v.paneStates === 'object' ? copyPaneStates(v.paneStates) : {},
    activeLayoutId: typeof v.activeLayoutId === 'string' ? v.activeLayoutId : null,
    activeLayoutName: typeof v.activeLayoutName === 'string' ? v.activeLayoutName : DEFAULT_LAYOUT_NAME,
    showVolume: present(v.showVolume, d.showVolume),
    showEvents: present(v.showEvents, d.showEvents),
    indicators: Array.isArray(v.indicators) ? copyIndicators(v.indicators) : [],
    mountedPineRefs: Array.isArray(v.mountedPineRefs) ? (v.mountedPineRefs as PineScriptRef[]) : [],
    compareRefs: Array.isArray(v.compareRefs) ? (v.compareRefs as CompareRef[]) : [],
    visibleLogicalRange: validRange(v.visibleLogicalRange),
  };
}

function storage(): Storage | null {
  try {
    return typeof window !== 'undefined' ? window.localStorage : null;
  } catch {
    return null;
  }
}

export function readStorage(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes an entry; answers false when storage refused it. */
export function writeStorage(key: string, value: string): boolean {
  try {
    const s = storage();
    if (!s) return false;
    s.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeStorage(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // Ignored: a stale entry is harmless and purged later.
  }
}

/** The saved tab list and its active id, or null when there is none worth using. */
export function loadSavedTabs(): { tabs: WorkspaceTab[]; activeTabId: string } | null {
  const text = readStorage(TABS_STORAGE_KEY);
  if (text === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  const list = (parsed as { tabs?: unknown })?.tabs;
  if (!Array.isArray(list) || list.length === 0) return null;
  const tabs = list
    .map(readTabRecord)
    .filter((t): t is WorkspaceTab => t !== null)
    .slice(0, MAX_TABS);
  if (tabs.length === 0) return null;
  const stored = (parsed as { activeTabId?: unknown }).activeTabId;
  const activeTabId = tabs.some((t) => t.id === stored) ? (stored as string) : tabs[0].id;
  return { tabs, activeTabId };
}

/** Removes handoff entries written more than a minute ago that no window ever picked up. */
export function purgeStaleHandoffs(now: number): void {
  const s = storage();
  if (!s) return;
  try {
    const stale: string[] = [];
    for (let i = 0; i < s.length; i += 1) {
      const key = s.key(i);
      if (!key || !key.startsWith(HANDOFF_PREFIX)) continue;
      const stamp = parseInt(key.slice(HANDOFF_PREFIX.length).split('_')[0], 36);
      if (Number.isFinite(stamp) && now - stamp > HANDOFF_MAX_AGE_MS) stale.push(key);
    }
    stale.forEach(removeStorage);
  } catch {
    // Storage unavailable: nothing to purge.
  }
}

/** Where a new tab goes: after the active one, never inside the pinned group. */
export function insertIndex(tabs: readonly WorkspaceTab[], activeId: string): number {
  const active = tabs.findIndex((t) => t.id === activeId);
  if (active < 0) return tabs.length;
  const pinned = tabs.filter((t) => t.pinned).length;
  return Math.max(active + 1, pinned);
}

/** The handoff key in a page address, when it names a detached tab. */
export function handoffKeyFrom(search: string): string | null {
  const key = new URLSearchParams(search).get('detachedTabKey');
  return key && key.startsWith(HANDOFF_PREFIX) ? key : null;
}
