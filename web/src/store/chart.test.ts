import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { WatchlistItem } from '../bridge/types';
import { bars, candleResponse, deferred, flush, installFakeShell, removeFakeShell, sym, type FakeShell } from '../test/fakeShell';
import { createWorkspaceStore } from './index';
import { TABS_STORAGE_KEY, newTab } from './tabRecords';

let shell: FakeShell;

beforeEach(() => {
  localStorage.clear();
  document.documentElement.classList.remove('dark');
  shell = installFakeShell({
    get_candles: (args) => candleResponse(args, bars(100)),
    get_chart_events: () => [],
    compute_indicators: () => [],
    get_drawings: () => [],
    get_symbol_note: () => null,
    get_watchlist: () => [],
    get_config: () => ({ ...baseConfig }),
    poll_snapshots_now: () => [],
    get_pine_scripts: () => [],
    get_alerts: () => [],
    get_positions: () => [],
    get_layouts: () => [],
  });
});
afterEach(removeFakeShell);

const baseConfig = {
  has_api_key: false,
  api_key_preview: '',
  theme: 'light',
  default_symbol: '300750.SZ',
  color_scheme: 'intl',
  favorite_tools: [] as string[],
  alert_webhook_url: '',
  data_source_policy: 'auto',
};
const row = (thscode: string): WatchlistItem => ({ thscode, ticker: thscode.slice(0, 6), name: thscode, exchange: 'SSE', asset_type: 'stock' });
const newStore = () => createWorkspaceStore({ search: '', runScript: () => Promise.resolve({}) });

describe('initApp', () => {
  it.each([
    { name: 'the configured default in the watchlist', list: ['600000.SH', '000001.SZ'], def: '000001.SZ', start: '000001.SZ' },
    { name: 'the first row when the default is not listed', list: ['600000.SH', '000001.SZ'], def: '300750.SZ', start: '600000.SH' },
    { name: 'the built-in symbol with an empty watchlist', list: [], def: '600000.SH', start: '300750.SZ' },
  ])('starts on $name', async ({ list, def, start }) => {
    shell.handlers.get_watchlist = () => list.map(row);
    shell.handlers.get_config = () => ({ ...baseConfig, default_symbol: def });
    const store = newStore();
    await store.getState().initApp();
    expect(store.getState().activeSymbol.thscode).toBe(start);
    if (list.length > 0) expect(store.getState().activeSymbol.currency).toBe('CNY');
    expect(shell.callsOf('set_chart_context')).toEqual([{ thscode: start, timeframe: '1d', adjust: 'forward' }]);
    expect(store.getState().candles).toHaveLength(100);
  });

  it.each([
    { scheme: 'cn', theme: 'dark', colorScheme: 'cn', dark: true },
    { scheme: 'CN', theme: 'Dark', colorScheme: 'intl', dark: false },
  ])('reads scheme $scheme and theme $theme exactly', async ({ scheme, theme, colorScheme, dark }) => {
    shell.handlers.get_config = () => ({ ...baseConfig, color_scheme: scheme, theme, favorite_tools: ['ray'] });
    const store = newStore();
    await store.getState().initApp();
    expect(store.getState().colorScheme).toBe(colorScheme);
    expect(document.documentElement.classList.contains('dark')).toBe(dark);
    expect(store.getState().favoriteTools).toEqual(['ray']);
  });

  it('a restored tab wins over the start symbol', async () => {
    const tab = { ...newTab(sym('601318.SH')), timeframe: '1w' };
    localStorage.setItem(TABS_STORAGE_KEY, JSON.stringify({ version: 1, activeTabId: tab.id, tabs: [tab] }));
    shell.handlers.get_watchlist = () => [row('600000.SH')];
    const store = newStore();
    await store.getState().initApp();
    expect(store.getState().activeSymbol.thscode).toBe('601318.SH');
    expect(store.getState().timeframe).toBe('1w');
  });

  it('a start-up failure becomes the error text', async () => {
    shell.handlers.get_watchlist = () => {
      throw '数据库不可用';
    };
    const store = newStore();
    await store.getState().initApp();
    expect(store.getState().error).toBe('数据库不可用');
  });
});

describe('replay clamps', () => {
  async function withBars(count: number) {
    shell.handlers.get_candles = (args) => candleResponse(args, bars(count));
    const store = newStore();
    await store.getState().refreshCandles();
    return store;
  }

  it.each([
    { count: 100, index: 2, cutoff: 5 },
    { count: 100, index: 50, cutoff: 50 },
    { count: 100, index: 500, cutoff: 99 },
    { count: 3, index: 1, cutoff: 5 },
  ])('entering at $index on $count bars cuts at $cutoff', async ({ count, index, cutoff }) => {
    const store = await withBars(count);
    store.getState().enterReplayAtIndex(index);
    expect(store.getState().replay).toMatchObject({ active: true, playing: false, selectingCutPoint: false, cutoffIndex: cutoff });
  });

  it.each([
    { count: 100, index: 0, cutoff: 1 },
    { count: 100, index: 120, cutoff: 99 },
    { count: 1, index: 7, cutoff: 1 },
  ])('setting the cut-off to $index on $count bars gives $cutoff', async ({ count, index, cutoff }) => {
    const store = await withBars(count);
    store.getState().enterReplayAtIndex(10);
    store.getState().setReplayCutoffIndex(index);
    expect(store.getState().replay.cutoffIndex).toBe(cutoff);
  });

  it('stepping at the last bar stops playing without moving', async () => {
    const store = await withBars(10);
    store.getState().enterReplayAtIndex(8);
    store.getState().toggleReplayPlay();
    store.getState().stepReplay();
    expect(store.getState().replay).toMatchObject({ cutoffIndex: 9, playing: true });
    store.getState().stepReplay();
    expect(store.getState().replay).toMatchObject({ cutoffIndex: 9, playing: false });
  });

  it('computes indicators on the cut series and again in full after exit', async () => {
    const store = await withBars(100);
    store.setState({ indicators: [{ id: 'i', kind: 'MA', name: 'MA', pane: 'main', visible: true, params: {} }] });
    store.getState().enterReplayAtIndex(40);
    store.getState().exitReplay();
    await flush();
    expect(shell.callsOf('compute_indicators').map((a) => a.cutoffIndex)).toEqual([40, null]);
    expect(store.getState().replay).toEqual({ selectingCutPoint: false, active: false, playing: false, speed: 2, cutoffIndex: null });
  });

  it('starting a selection picks the crosshair, and a symbol change ends replay keeping the speed', async () => {
    const store = await withBars(100);
    store.setState({ activeTool: 'trend_line' });
    store.getState().setReplaySpeed(10);
    store.getState().startReplaySelect();
    expect(store.getState().activeTool).toBe('crosshair');
    expect(store.getState().replay.selectingCutPoint).toBe(true);
    store.getState().enterReplayAtIndex(20);
    await store.getState().setSymbol(sym('B.SZ'));
    expect(store.getState().replay).toEqual({ selectingCutPoint: false, active: false, playing: false, speed: 10, cutoffIndex: null });
  });
});

describe('price scale and panels', () => {
  it('auto-scale and the ratio lock switch each other off', () => {
    const store = newStore();
    store.getState().toggleLockPriceToBarRatio();
    expect(store.getState()).toMatchObject({ lockPriceToBarRatio: true, autoScale: false });
    store.getState().toggleAutoScale();
    expect(store.getState()).toMatchObject({ lockPriceToBarRatio: false, autoScale: true });
  });

  it('the script drawer and the strategy tester never show together', () => {
    const store = newStore();
    store.getState().setShowPineDrawer(true);
    store.getState().setShowStrategyTester(true);
    expect(store.getState()).toMatchObject({ showPineDrawer: false, showStrategyTester: true });
    store.getState().setRightPanel('alerts');
    store.getState().setRightPanel('alerts');
    expect(store.getState().rightPanel).toBeNull();
  });
});

describe('compare series', () => {
  it('takes colours in turn, switches to percent, and returns to normal only from percent', async () => {
    const store = newStore();
    for (let i = 1; i <= 6; i += 1) await store.getState().addCompareSymbol(sym(`00000${i}.SZ`));
    expect(store.getState().compareSeries.map((c) => c.color)).toEqual([
      '#f59e0b', '#a855f7', '#06b6d4', '#ec4899', '#22c55e', '#f59e0b',
    ]);
    expect(store.getState().priceScaleMode).toBe('percent');
    for (const c of store.getState().compareSeries) store.getState().removeCompareSymbol(c.thscode);
    expect(store.getState().priceScaleMode).toBe('normal');

    await store.getState().addCompareSymbol(sym('000001.SZ'));
    store.getState().setPriceScaleMode('log');
    store.getState().removeCompareSymbol('000001.SZ');
    expect(store.getState().priceScaleMode).toBe('log');
  });

  it('is checked again after its fetch: two quick adds give one series, the active symbol none', async () => {
    const answers = [deferred<unknown>(), deferred<unknown>(), deferred<unknown>()];
    let n = 0;
    shell.handlers.get_candles = () => answers[n++].promise;
    const store = newStore();
    const first = store.getState().addCompareSymbol(sym('000001.SZ'));
    const second = store.getState().addCompareSymbol(sym('000001.SZ'));
    const third = store.getState().addCompareSymbol(sym('000002.SZ'));
    store.setState({ activeSymbol: sym('000002.SZ') });
    for (const d of answers) d.resolve(candleResponse({ thscode: 'x', timeframe: '1d', adjust: 'forward' }, bars(2)));
    await Promise.all([first, second, third]);
    expect(store.getState().compareSeries.map((c) => c.thscode)).toEqual(['000001.SZ']);
  });

  it('a failed fetch adds nothing and reports nothing', async () => {
    shell.handlers.get_candles = () => {
      throw 'timeout: x';
    };
    const store = newStore();
    await expect(store.getState().addCompareSymbol(sym('000001.SZ'))).resolves.toBeUndefined();
    expect(store.getState().compareSeries).toEqual([]);
  });
});

describe('watchlist', () => {
  it('serialises saves so two quick adds keep both rows', async () => {
    const saves: WatchlistItem[][] = [];
    const gates = [deferred<void>(), deferred<void>()];
    shell.handlers.save_watchlist = async (args) => {
      const items = args.items as WatchlistItem[];
      saves.push(items);
      await gates[saves.length - 1].promise;
      return items;
    };
    const store = newStore();
    store.setState({ watchlist: [row('600000.SH')] });
    const a = store.getState().addToWatchlist(sym('000001.SZ'));
    const b = store.getState().addToWatchlist(sym('000002.SZ'));
    await flush();
    expect(saves).toHaveLength(1);
    gates[0].resolve();
    gates[1].resolve();
    await Promise.all([a, b]);
    expect(store.getState().watchlist.map((r) => r.thscode)).toEqual(['600000.SH', '000001.SZ', '000002.SZ']);
    expect(saves[1].map((r) => r.thscode)).toEqual(['600000.SH', '000001.SZ', '000002.SZ']);
  });

  it('a batch skips letter-case duplicates and answers 0 without a call when nothing is new', async () => {
    shell.handlers.save_watchlist = (args) => args.items;
    const store = newStore();
    store.setState({ watchlist: [row('BTCUSDT.CRYPTO')] });
    await expect(store.getState().addManyToWatchlist([sym('btcusdt.crypto')])).resolves.toBe(0);
    expect(shell.callsOf('save_watchlist')).toEqual([]);
    await expect(
      store.getState().addManyToWatchlist([sym('A.SZ'), sym('a.sz'), sym('B.SZ')]),
    ).resolves.toBe(2);
    expect(store.getState().watchlist.map((r) => r.thscode)).toEqual(['BTCUSDT.CRYPTO', 'A.SZ', 'B.SZ']);
  });

  it('a failed save reaches the caller, keeps the list and does not block the next one', async () => {
    shell.handlers.save_watchlist = () => {
      throw '保存失败';
    };
    const store = newStore();
    await expect(store.getState().addToWatchlist(sym('A.SZ'))).rejects.toBe('保存失败');
    expect(store.getState().watchlist).toEqual([]);
    shell.handlers.save_watchlist = (args) => args.items;
    await store.getState().addToWatchlist(sym('B.SZ'));
    expect(store.getState().watchlist.map((r) => r.thscode)).toEqual(['B.SZ']);
  });
});

describe('saved layouts and panes', () => {
  it('names an unnamed new layout after the count, and saves over the active one in place', async () => {
    const store = newStore();
    store.setState({ layouts: [1, 2, 3].map((i) => ({ id: `l${i}`, name: `n${i}`, config: {}, updated_at: 0 })) });
    const saved = await store.getState().saveCurrentLayout('   ');
    expect(saved.name).toBe('布局 4');
    expect(saved.id).toMatch(/^lay_\d+_[0-9a-z]{4}$/);
    expect(store.getState().layouts[0].id).toBe(saved.id);
    const again = await store.getState().saveCurrentLayout('');
    expect(again).toMatchObject({ id: saved.id, name: '布局 4' });
    expect(store.getState().layouts).toHaveLength(4);
    await store.getState().deleteSavedLayout(saved.id);
    expect(store.getState()).toMatchObject({ activeLayoutId: null, activeLayoutName: '未命名' });
  });

  it('selecting a pane stores the live chart and reloads the drawings and note of the pane symbol', async () => {
    const store = newStore();
    store.getState().setSplitLayout('2h');
    await store.getState().selectPane(1, sym('600000.SH'));
    expect(store.getState().paneStates[0].symbol.thscode).toBe('300750.SZ');
    expect(store.getState().activeSymbol.thscode).toBe('600000.SH');
    expect(shell.callsOf('get_drawings')).toEqual([{ symbol: '600000.SH' }]);
    expect(shell.callsOf('get_symbol_note')).toEqual([{ symbol: '600000.SH' }]);
    await store.getState().selectPane(0);
    expect(store.getState().activeSymbol.thscode).toBe('300750.SZ');
    expect(store.getState().paneStates[1].timeframe).toBe('1d');
  });
});

describe('theme and settings saves', () => {
  it('switches the root class at once and lets a failed save reach the caller', async () => {
    shell.handlers.save_theme = () => {
      throw '保存主题失败';
    };
    const store = newStore();
    await expect(store.getState().setTheme('dark')).rejects.toBe('保存主题失败');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(store.getState().theme).toBe('dark');
  });

  it('saving the key takes the answered settings view and reloads with a forced refresh', async () => {
    shell.handlers.save_api_key = () => ({ ...baseConfig, has_api_key: true, api_key_preview: 'ab****yz' });
    const store = newStore();
    await store.getState().saveApiKeyAndReload('abcdxyz');
    expect(store.getState().config.has_api_key).toBe(true);
    expect(shell.callsOf('get_candles').at(-1)).toMatchObject({ forceRefresh: true });
    expect(shell.callsOf('poll_snapshots_now')).toHaveLength(1);
  });
});
