import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bars, candleResponse, flush, installFakeShell, removeFakeShell, sym, type FakeShell } from '../test/fakeShell';
import { createWorkspaceStore } from './index';
import {
  HANDOFF_PREFIX,
  TABS_STORAGE_KEY,
  loadSavedTabs,
  newTab,
  readTabRecord,
} from './tabRecords';
import type { WorkspaceTab } from './types';

let shell: FakeShell;

beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell({
    get_candles: (args) => candleResponse(args, bars(3)),
    get_drawings: () => [],
    get_symbol_note: () => null,
  });
});
afterEach(removeFakeShell);

function storeWithTabs(specs: { code: string; pinned?: boolean }[], activeIndex = 0, search = '') {
  const store = createWorkspaceStore({ search, runScript: () => Promise.resolve({}) });
  const tabs = specs.map(({ code, pinned }) => ({ ...newTab(sym(code)), pinned: !!pinned }));
  store.setState({ tabs, activeTabId: tabs[activeIndex].id, activeSymbol: { ...tabs[activeIndex].activeSymbol } });
  return store;
}
const codes = (tabs: WorkspaceTab[]) => tabs.map((t) => t.activeSymbol.thscode);
const manyTabs = (n: number) => Array.from({ length: n }, (_, i) => ({ code: `${i}.SZ` }));

describe('tab limits', () => {
  it('refuses creating, duplicating and reopening at 24 tabs', async () => {
    const store = storeWithTabs(manyTabs(25).slice(0, 24), 3);
    const activeId = store.getState().activeTabId;
    await expect(store.getState().createTab()).resolves.toBe(activeId);
    await expect(store.getState().duplicateTab(activeId)).resolves.toBeNull();
    expect(store.getState().tabs).toHaveLength(24);

    await store.getState().closeTab(store.getState().tabs[5].id);
    await store.getState().createTab({ activate: false });
    expect(store.getState().tabs).toHaveLength(24);
    expect(store.getState().closedTabs).toHaveLength(1);
    await store.getState().reopenClosedTab();
    expect(store.getState().tabs).toHaveLength(24);
    expect(store.getState().closedTabs).toHaveLength(1);
  });

  it('never closes the last tab or a pinned one', async () => {
    const single = storeWithTabs([{ code: 'A.SZ' }]);
    await single.getState().closeTab(single.getState().tabs[0].id);
    expect(single.getState().tabs).toHaveLength(1);

    const store = storeWithTabs([{ code: 'A.SZ', pinned: true }, { code: 'B.SZ' }], 1);
    await store.getState().closeTab(store.getState().tabs[0].id);
    expect(codes(store.getState().tabs)).toEqual(['A.SZ', 'B.SZ']);
  });
});

describe('new tab insertion', () => {
  it.each([
    { active: 2, expected: ['A.SZ', 'B.SZ', 'C.SZ', 'NEW.SZ', 'D.SZ'] },
    { active: 0, expected: ['A.SZ', 'B.SZ', 'NEW.SZ', 'C.SZ', 'D.SZ'] },
  ])('with pinned A, B and active index $active', async ({ active, expected }) => {
    const store = storeWithTabs(
      [{ code: 'A.SZ', pinned: true }, { code: 'B.SZ', pinned: true }, { code: 'C.SZ' }, { code: 'D.SZ' }],
      active,
    );
    const id = await store.getState().createTab({ symbol: sym('NEW.SZ') });
    expect(codes(store.getState().tabs)).toEqual(expected);
    expect(store.getState().activeTabId).toBe(id);
    expect(store.getState().activeSymbol.thscode).toBe('NEW.SZ');
  });
});

describe('closing and reopening', () => {
  it.each([
    { active: 2, activated: 'B.SZ' },
    { active: 1, activated: 'C.SZ' },
  ])('closing the active tab at $active activates $activated', async ({ active, activated }) => {
    const store = storeWithTabs([{ code: 'A.SZ' }, { code: 'B.SZ' }, { code: 'C.SZ' }], active);
    await store.getState().closeTab(store.getState().activeTabId);
    expect(store.getState().tabs).toHaveLength(2);
    expect(store.getState().activeSymbol.thscode).toBe(activated);
    expect(shell.callsOf('set_chart_context').at(-1)).toEqual({ thscode: activated, timeframe: '1d', adjust: 'forward' });
  });

  it('remembers the 10 most recent closed tabs and reopens the latest at the end, unpinned, with a new id', async () => {
    const store = storeWithTabs(manyTabs(12), 0);
    for (let i = 1; i <= 11; i += 1) {
      await store.getState().closeTab(store.getState().tabs.find((t) => t.activeSymbol.thscode === `${i}.SZ`)!.id);
    }
    const closed = store.getState().closedTabs;
    expect(codes(closed)).toEqual(['11.SZ', '10.SZ', '9.SZ', '8.SZ', '7.SZ', '6.SZ', '5.SZ', '4.SZ', '3.SZ', '2.SZ']);
    const closedId = closed[0].id;
    await store.getState().reopenClosedTab();
    const tabs = store.getState().tabs;
    expect(codes(tabs)).toEqual(['0.SZ', '11.SZ']);
    expect(tabs[1].id).not.toBe(closedId);
    expect(tabs[1].pinned).toBe(false);
    expect(store.getState().activeTabId).toBe(tabs[1].id);
    expect(store.getState().closedTabs).toHaveLength(9);
  });

  it('closing others or to the right keeps pinned tabs and reopens the rightmost first', async () => {
    const store = storeWithTabs([{ code: 'P.SZ', pinned: true }, { code: 'A.SZ' }, { code: 'B.SZ' }, { code: 'C.SZ' }], 1);
    await store.getState().closeOtherTabs(store.getState().tabs[1].id);
    expect(codes(store.getState().tabs)).toEqual(['P.SZ', 'A.SZ']);
    expect(codes(store.getState().closedTabs)).toEqual(['C.SZ', 'B.SZ']);

    const right = storeWithTabs([{ code: 'A.SZ' }, { code: 'B.SZ' }, { code: 'C.SZ' }], 2);
    await right.getState().closeTabsToRight(right.getState().tabs[0].id);
    expect(codes(right.getState().tabs)).toEqual(['A.SZ']);
    expect(right.getState().activeSymbol.thscode).toBe('A.SZ');
    expect(codes(right.getState().closedTabs)).toEqual(['C.SZ', 'B.SZ']);
  });
});

describe('pinning, ordering and titles', () => {
  it('pinning moves a tab to the end of the pinned group; unpinning to the start of the rest', () => {
    const store = storeWithTabs([{ code: 'A.SZ', pinned: true }, { code: 'B.SZ' }, { code: 'C.SZ' }]);
    store.getState().togglePinTab(store.getState().tabs[2].id);
    expect(codes(store.getState().tabs)).toEqual(['A.SZ', 'C.SZ', 'B.SZ']);
    store.getState().togglePinTab(store.getState().tabs[0].id);
    expect(codes(store.getState().tabs)).toEqual(['C.SZ', 'A.SZ', 'B.SZ']);
    expect(store.getState().tabs.map((t) => t.pinned)).toEqual([true, false, false]);
  });

  it('reorders only within the same group', () => {
    const store = storeWithTabs([{ code: 'A.SZ', pinned: true }, { code: 'B.SZ' }, { code: 'C.SZ' }, { code: 'D.SZ' }]);
    const [a, b, , d] = store.getState().tabs;
    store.getState().reorderTabs(a.id, b.id);
    expect(codes(store.getState().tabs)).toEqual(['A.SZ', 'B.SZ', 'C.SZ', 'D.SZ']);
    store.getState().reorderTabs(d.id, b.id);
    expect(codes(store.getState().tabs)).toEqual(['A.SZ', 'D.SZ', 'B.SZ', 'C.SZ']);
  });

  it('renaming to blanks clears the title; duplicates carry " 副本" only when titled', async () => {
    const store = storeWithTabs([{ code: 'A.SZ' }, { code: 'B.SZ' }]);
    const [a, b] = store.getState().tabs;
    store.getState().renameTab(a.id, '  主图  ');
    expect(store.getState().tabs[0].customTitle).toBe('主图');
    const dupId = await store.getState().duplicateTab(a.id);
    expect(store.getState().tabs.find((t) => t.id === dupId)!.customTitle).toBe('主图 副本');
    const untitled = await store.getState().duplicateTab(b.id);
    expect(store.getState().tabs.find((t) => t.id === untitled)!.customTitle).toBeNull();
    store.getState().renameTab(a.id, ' \u3000 ');
    expect(store.getState().tabs[0].customTitle).toBeNull();
  });
});

describe('reading stored tab records', () => {
  const good = { id: 't1', activeSymbol: sym('A.SZ') };
  it.each([
    { input: null, accepted: false },
    { input: [], accepted: false },
    { input: { ...good, id: '' }, accepted: false },
    { input: { id: 't1' }, accepted: false },
    { input: { id: 't1', activeSymbol: { thscode: '' } }, accepted: false },
    { input: good, accepted: true },
  ])('accepts $input: $accepted', ({ input, accepted }) => {
    expect(readTabRecord(input) !== null).toBe(accepted);
  });

  it.each([
    { field: { visibleLogicalRange: { from: 5, to: 5 } }, key: 'visibleLogicalRange', expected: null },
    { field: { visibleLogicalRange: { from: 1, to: 5 } }, key: 'visibleLogicalRange', expected: { from: 1, to: 5 } },
    { field: { customTitle: '  名  ' }, key: 'customTitle', expected: '名' },
    { field: { customTitle: '   ' }, key: 'customTitle', expected: null },
    { field: { priceScalePosition: 'LEFT' }, key: 'priceScalePosition', expected: 'right' },
    { field: { priceScalePosition: 'left' }, key: 'priceScalePosition', expected: 'left' },
    { field: { timeframe: null }, key: 'timeframe', expected: '1d' },
    { field: { autoScale: false }, key: 'autoScale', expected: false },
    { field: { activePaneIndex: '2' }, key: 'activePaneIndex', expected: 0 },
    { field: { activeLayoutName: 3 }, key: 'activeLayoutName', expected: '未命名' },
    { field: { pinned: 1 }, key: 'pinned', expected: true },
    { field: { indicators: 'x' }, key: 'indicators', expected: [] },
    {
      field: { paneStates: { 1: { symbol: sym('B.SZ'), timeframe: '5m', indicators: [] }, 2: { timeframe: '1d' } } },
      key: 'paneStates',
      expected: { 1: { symbol: sym('B.SZ'), timeframe: '5m', indicators: [] } },
    },
  ])('reads $key from $field', ({ field, key, expected }) => {
    const record = readTabRecord({ ...good, ...field }) as unknown as Record<string, unknown>;
    expect(record[key]).toEqual(expected);
  });

  it('loads at most 24 accepted records and falls back to the first as active', () => {
    const records = Array.from({ length: 30 }, (_, i) => ({ id: `t${i}`, activeSymbol: sym(`${i}.SZ`) }));
    records[0] = { id: 'bad', activeSymbol: { thscode: '' } } as never;
    localStorage.setItem(TABS_STORAGE_KEY, JSON.stringify({ version: 9, activeTabId: 'missing', tabs: records }));
    const saved = loadSavedTabs()!;
    expect(saved.tabs).toHaveLength(24);
    expect(saved.tabs[0].id).toBe('t1');
    expect(saved.activeTabId).toBe('t1');
  });

  it.each(['not json', '{}', '{"tabs":[]}', '{"tabs":[{"id":""}]}'])('treats %s as no saved list', (text) => {
    localStorage.setItem(TABS_STORAGE_KEY, text);
    expect(loadSavedTabs()).toBeNull();
  });
});

describe('hydration and detached windows', () => {
  it('without a saved list starts one tab for the given symbol and saves it', () => {
    const store = createWorkspaceStore({ search: '' });
    const result = store.getState().hydrateTabsFromStorage(sym('600000.SH'));
    expect(result).toEqual({ restored: false, pineRefs: [], compareRefs: [] });
    expect(store.getState().activeSymbol.thscode).toBe('600000.SH');
    expect(JSON.parse(localStorage.getItem(TABS_STORAGE_KEY)!).tabs).toHaveLength(1);
    expect(shell.calls).toEqual([]);
  });

  it('the main window purges hand-off entries older than a minute at start', () => {
    vi.useFakeTimers({ now: 1_800_000_000_000 });
    try {
      const now = Date.now();
      const stale = `${HANDOFF_PREFIX}${(now - 61_000).toString(36)}_aaaaa`;
      const fresh = `${HANDOFF_PREFIX}${(now - 5_000).toString(36)}_bbbbb`;
      localStorage.setItem(stale, '{}');
      localStorage.setItem(fresh, '{}');
      createWorkspaceStore({ search: '' }).getState().hydrateTabsFromStorage(sym('A.SZ'));
      expect(localStorage.getItem(stale)).toBeNull();
      expect(localStorage.getItem(fresh)).toBe('{}');
    } finally {
      vi.useRealTimers();
    }
  });

  it('a detached window takes its handed-off tab once and never writes the tab list', async () => {
    const key = `${HANDOFF_PREFIX}abc_12345`;
    const record = { ...newTab(sym('B.SZ')), pinned: true, timeframe: '5m' };
    localStorage.setItem(key, JSON.stringify(record));
    const store = createWorkspaceStore({ search: `?detachedTabKey=${key}` });
    const result = store.getState().hydrateTabsFromStorage(sym('A.SZ'));
    expect(result.restored).toBe(true);
    expect(localStorage.getItem(key)).toBeNull();
    expect(store.getState().tabs).toHaveLength(1);
    expect(store.getState().tabs[0].pinned).toBe(false);
    expect(store.getState().timeframe).toBe('5m');
    await store.getState().createTab();
    store.getState().persistTabsNow();
    expect(localStorage.getItem(TABS_STORAGE_KEY)).toBeNull();
  });

  it('detaching hands the tab over, opens a window and removes the tab here', async () => {
    shell.handlers.open_detached_tab_window = () => 'ok';
    const store = storeWithTabs([{ code: 'A.SZ' }, { code: 'B.SZ' }], 1);
    store.getState().renameTab(store.getState().tabs[1].id, '观察');
    await expect(store.getState().detachTabToNewWindow(store.getState().tabs[1].id, { x: 10, y: 20 })).resolves.toBe(true);
    const [args] = shell.callsOf('open_detached_tab_window');
    expect(args).toMatchObject({ title: '观察 · Solvane', x: 10, y: 20 });
    const handed = JSON.parse(localStorage.getItem(args.tabStorageKey as string)!);
    expect(handed.activeSymbol.thscode).toBe('B.SZ');
    expect(codes(store.getState().tabs)).toEqual(['A.SZ']);
    expect(store.getState().activeSymbol.thscode).toBe('A.SZ');
    expect(store.getState().closedTabs).toEqual([]);
  });

  it('refuses to detach the only tab and cleans up after a failed window opening', async () => {
    const single = storeWithTabs([{ code: 'A.SZ' }]);
    await expect(single.getState().detachTabToNewWindow(single.getState().tabs[0].id)).resolves.toBe(false);
    expect(shell.callsOf('open_detached_tab_window')).toEqual([]);

    shell.handlers.open_detached_tab_window = () => {
      throw '创建独立标签窗口失败: x';
    };
    const store = storeWithTabs([{ code: 'A.SZ' }, { code: 'B.SZ' }]);
    await expect(store.getState().detachTabToNewWindow(store.getState().tabs[1].id)).resolves.toBe(false);
    const key = shell.callsOf('open_detached_tab_window')[0].tabStorageKey as string;
    expect(localStorage.getItem(key)).toBeNull();
    expect(store.getState().tabs).toHaveLength(2);
  });

  it('an older activation stops restoring its references once a newer one started', async () => {
    const runs: string[] = [];
    const store = createWorkspaceStore({
      search: '',
      runScript: (job) => {
        runs.push(job.code);
        return Promise.resolve({});
      },
    });
    const ref = (code: string) => ({ scriptId: null, name: code, code, inputs: {}, visible: true });
    const a = { ...newTab(sym('A.SZ')), mountedPineRefs: [ref('a1'), ref('a2')] };
    const b = { ...newTab(sym('B.SZ')), mountedPineRefs: [ref('b1')] };
    const c = newTab(sym('C.SZ'));
    store.setState({ tabs: [c, a, b], activeTabId: c.id });
    const first = store.getState().switchTab(a.id);
    const second = store.getState().switchTab(b.id);
    await Promise.all([first, second]);
    await flush();
    expect(store.getState().mountedScripts.map((m) => m.code)).toEqual(['b1']);
    expect(runs).not.toContain('a2');
  });
});
