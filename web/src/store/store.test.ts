import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bars, candleResponse, flush, installFakeShell, removeFakeShell, sym } from '../test/fakeShell';
import { createWorkspaceStore } from './index';
import { TABS_STORAGE_KEY, newTab } from './tabRecords';

beforeEach(() => {
  localStorage.clear();
  installFakeShell({ get_candles: (args) => candleResponse(args, bars(3)), get_drawings: () => [] });
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeShell();
});

function countingStore() {
  const store = createWorkspaceStore({ search: '' });
  store.getState().hydrateTabsFromStorage(sym('A.SZ'));
  const setItem = vi.spyOn(Storage.prototype, 'setItem');
  const tabWrites = () => setItem.mock.calls.filter(([key]) => key === TABS_STORAGE_KEY).length;
  return { store, tabWrites };
}

describe('active-tab write-back', () => {
  it('saves the tab list once, 200 ms after the last change of a burst', () => {
    const { store, tabWrites } = countingStore();
    for (const timeframe of ['5m', '15m', '60m', '1w']) {
      store.setState({ timeframe });
      vi.advanceTimersByTime(50);
    }
    expect(tabWrites()).toBe(0);
    vi.advanceTimersByTime(149);
    expect(tabWrites()).toBe(0);
    vi.advanceTimersByTime(1);
    expect(tabWrites()).toBe(1);
    const saved = JSON.parse(localStorage.getItem(TABS_STORAGE_KEY)!);
    expect(saved.tabs[0].timeframe).toBe('1w');
    vi.advanceTimersByTime(1000);
    expect(tabWrites()).toBe(1);
  });

  it.each([{ theme: 'dark' as const }, { candles: bars(2) }, { loading: true }])(
    'a change of %o alone does not touch the tab list',
    (partial) => {
      const { store, tabWrites } = countingStore();
      const before = store.getState().tabs;
      store.setState(partial);
      vi.advanceTimersByTime(1000);
      expect(store.getState().tabs).toBe(before);
      expect(tabWrites()).toBe(0);
    },
  );

  it('a tab switch writes nothing back for its own step', () => {
    const { store } = countingStore();
    const other = newTab(sym('B.SZ'));
    const first = store.getState().tabs[0];
    store.setState({ tabs: [first, other] });
    store.setState({ activeTabId: other.id, activeSymbol: sym('B.SZ') });
    // Had the listener written back, the new active tab would hold B and the old one would too.
    expect(store.getState().tabs.find((t) => t.id === other.id)!.activeSymbol.thscode).toBe('B.SZ');
    expect(store.getState().tabs.find((t) => t.id === first.id)!.activeSymbol.thscode).toBe('A.SZ');
    store.setState({ timeframe: '5m' });
    expect(store.getState().tabs.find((t) => t.id === other.id)!.timeframe).toBe('5m');
    expect(store.getState().tabs.find((t) => t.id === first.id)!.timeframe).toBe('1d');
  });

  it('a setter whose function returns the unchanged state notifies nobody', () => {
    const store = createWorkspaceStore({ search: '' });
    const listener = vi.fn();
    store.subscribe(listener);
    store.setState((s) => s);
    expect(listener).not.toHaveBeenCalled();
  });
});

describe('store composition', () => {
  it('starts with one tab for the built-in default symbol and the documented defaults', () => {
    const s = createWorkspaceStore({ search: '' }).getState();
    expect(s.tabs).toHaveLength(1);
    expect(s.tabs[0].activeSymbol).toEqual({
      thscode: '300750.SZ',
      ticker: '300750',
      name: '宁德时代',
      exchange: 'SZSE',
      asset_type: 'a-share',
      currency: 'CNY',
    });
    expect(s.activeTabId).toBe(s.tabs[0].id);
    expect(s.tabs[0].id).toMatch(/^tab_[0-9a-z]+_[0-9a-z]{5}$/);
    expect(s.replay).toEqual({ selectingCutPoint: false, active: false, playing: false, speed: 2, cutoffIndex: null });
    expect(s.activeTool).toBe('crosshair');
    expect(s.favoriteTools).toEqual(['rectangle', 'text_note', 'price_range', 'horizontal_line', 'fib_retracement', 'trend_line']);
    expect(s.dataSource).toBe('demo');
    expect(s.rightPanel).toBe('watchlist');
  });

  it('the detached-window flag follows only a handoff key with the right prefix', async () => {
    const detached = createWorkspaceStore({ search: '?detachedTabKey=fuyao_detached_tab_x' });
    const main = createWorkspaceStore({ search: '?detachedTabKey=other' });
    detached.getState().persistTabsNow();
    expect(localStorage.getItem(TABS_STORAGE_KEY)).toBeNull();
    main.getState().persistTabsNow();
    expect(localStorage.getItem(TABS_STORAGE_KEY)).not.toBeNull();
    await flush();
  });
});
