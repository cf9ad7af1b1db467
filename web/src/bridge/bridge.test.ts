import { afterEach, describe, expect, it, vi } from 'vitest';
import * as bridge from './index';
import type { ShellInterface } from './shell';

type Call = { name: string; args: Record<string, unknown> };

function installShell(answer: (name: string) => unknown = () => 'core-answer') {
  const calls: Call[] = [];
  const shell = {
    invoke: vi.fn((name: string, args: Record<string, unknown>) => {
      calls.push({ name, args });
      return Promise.resolve(answer(name));
    }),
    listen: vi.fn(() => () => {}),
  } as unknown as ShellInterface;
  window.__TIVORO_SHELL__ = shell;
  return calls;
}

afterEach(() => {
  delete window.__TIVORO_SHELL__;
});

const defaults = bridge.defaultSettingsView();
const drawing = { id: 'd1' } as never;
const ind = (id: string, visible: boolean) => ({ id, kind: 'MA', pane: 'main', visible, params: { n: 5 }, name: 'MA' });

// Every operation: how it is called, what reaches the core, and what it answers without the shell.
// `outside` is 'fails' for operations that reject outside the shell.
const table: { op: () => Promise<unknown>; name: string; args: Record<string, unknown>; outside: unknown }[] = [
  { op: () => bridge.getConfig(), name: 'get_config', args: {}, outside: defaults },
  { op: () => bridge.saveApiKey('k'), name: 'save_api_key', args: { apiKey: 'k' }, outside: 'fails' },
  { op: () => bridge.saveAlertWebhook('u'), name: 'save_alert_webhook', args: { webhookUrl: 'u' }, outside: 'fails' },
  { op: () => bridge.testAlertWebhook(), name: 'test_alert_webhook', args: { webhookUrl: null }, outside: 'fails' },
  { op: () => bridge.testFuyaoConnection(), name: 'test_fuyao_connection', args: { apiKey: null }, outside: 'fails' },
  { op: () => bridge.saveTheme('dark'), name: 'save_theme', args: { theme: 'dark' }, outside: undefined },
  { op: () => bridge.saveColorScheme('cn'), name: 'save_color_scheme', args: { colorScheme: 'cn' }, outside: undefined },
  { op: () => bridge.saveFavoriteTools(['a']), name: 'save_favorite_tools', args: { tools: ['a'] }, outside: undefined },
  {
    op: () => bridge.saveDataSourcePolicy('fuyao_first'),
    name: 'save_data_source_policy',
    args: { policy: 'fuyao_first' },
    outside: { ...defaults, data_source_policy: 'fuyao_first' },
  },
  { op: () => bridge.getProviderHealth(), name: 'get_provider_health', args: {}, outside: [] },
  { op: () => bridge.resetProviderHealth(), name: 'reset_provider_health', args: { provider: null }, outside: [] },
  {
    op: () => bridge.getCandles('A.SZ', '1d', 'forward'),
    name: 'get_candles',
    args: { thscode: 'A.SZ', timeframe: '1d', adjust: 'forward', forceRefresh: false },
    outside: 'fails',
  },
  {
    op: () => bridge.loadMoreCandles('A.SZ', '1d', 'none', 1000),
    name: 'load_more_candles',
    args: { thscode: 'A.SZ', timeframe: '1d', adjust: 'none', beforeMs: 1000 },
    outside: { candles: [], added_count: 0, has_more: false },
  },
  { op: () => bridge.pollSnapshotsNow(), name: 'poll_snapshots_now', args: { extraCodes: null }, outside: [] },
  {
    op: () => bridge.setChartContext('A.SZ', '5m', 'none'),
    name: 'set_chart_context',
    args: { thscode: 'A.SZ', timeframe: '5m', adjust: 'none' },
    outside: undefined,
  },
  { op: () => bridge.getChartEvents('A.SZ'), name: 'get_chart_events', args: { thscode: 'A.SZ' }, outside: 'fails' },
  { op: () => bridge.searchTickers('宁德'), name: 'search_tickers', args: { query: '宁德' }, outside: 'fails' },
  {
    op: () => bridge.getFundamentalOverview('A.SZ'),
    name: 'get_fundamental_overview',
    args: { thscode: 'A.SZ' },
    outside: {
      thscode: 'A.SZ',
      reportPeriod: null,
      valuation: null,
      indicatorGroups: [],
      incomeRows: [],
      balanceRows: [],
      cashflowRows: [],
      note: '请在桌面端配置扶摇 API Key 后查看财务与估值数据',
    },
  },
  { op: () => bridge.getWatchlist(), name: 'get_watchlist', args: {}, outside: 'fails' },
  { op: () => bridge.saveWatchlist([]), name: 'save_watchlist', args: { items: [] }, outside: 'fails' },
  { op: () => bridge.getDrawings('A.SZ'), name: 'get_drawings', args: { symbol: 'A.SZ' }, outside: [] },
  { op: () => bridge.upsertDrawing(drawing), name: 'upsert_drawing', args: { drawing }, outside: undefined },
  { op: () => bridge.deleteDrawing('d1'), name: 'delete_drawing', args: { id: 'd1' }, outside: undefined },
  { op: () => bridge.clearDrawings('A.SZ'), name: 'clear_drawings', args: { symbol: 'A.SZ' }, outside: undefined },
  {
    op: () => bridge.replaceDrawings('A.SZ', [drawing]),
    name: 'replace_drawings',
    args: { symbol: 'A.SZ', drawings: [drawing] },
    outside: undefined,
  },
  { op: () => bridge.getPineScripts(), name: 'get_pine_scripts', args: {}, outside: [] },
  { op: () => bridge.upsertPineScript(drawing), name: 'upsert_pine_script', args: { script: drawing }, outside: undefined },
  { op: () => bridge.deletePineScript('s'), name: 'delete_pine_script', args: { id: 's' }, outside: undefined },
  { op: () => bridge.getAlerts(), name: 'get_alerts', args: {}, outside: [] },
  { op: () => bridge.upsertAlert(drawing), name: 'upsert_alert', args: { alert: drawing }, outside: undefined },
  { op: () => bridge.deleteAlert('a'), name: 'delete_alert', args: { id: 'a' }, outside: undefined },
  { op: () => bridge.getSymbolNote('A.SZ'), name: 'get_symbol_note', args: { symbol: 'A.SZ' }, outside: null },
  {
    op: () => bridge.saveSymbolNote({ symbol: 'A.SZ', content: ' x ', updated_at: 1 }),
    name: 'save_symbol_note',
    args: { note: { symbol: 'A.SZ', content: ' x ', updated_at: 1 } },
    outside: undefined,
  },
  { op: () => bridge.getLayouts(), name: 'get_layouts', args: {}, outside: [] },
  { op: () => bridge.upsertLayout(drawing), name: 'upsert_layout', args: { layout: drawing }, outside: undefined },
  { op: () => bridge.deleteLayout('l'), name: 'delete_layout', args: { id: 'l' }, outside: undefined },
  { op: () => bridge.getPositions(), name: 'get_positions', args: {}, outside: [] },
  { op: () => bridge.upsertPosition(drawing), name: 'upsert_position', args: { position: drawing }, outside: undefined },
  { op: () => bridge.deletePosition('A.SZ'), name: 'delete_position', args: { symbol: 'A.SZ' }, outside: undefined },
  {
    op: () => bridge.computeIndicators('A.SZ', '1d', 'forward', [ind('i1', true), ind('i2', false)], '#1', '#2'),
    name: 'compute_indicators',
    args: {
      thscode: 'A.SZ',
      timeframe: '1d',
      adjust: 'forward',
      requests: [{ id: 'i1', kind: 'MA', pane: 'main', params: { n: 5 } }],
      upColor: '#1',
      downColor: '#2',
      cutoffIndex: null,
    },
    outside: [],
  },
  {
    op: () => bridge.computeDrawingAnalytics('A.SZ', '1d', 'forward', [{ id: 'd', kind: 'frvp', t1: 1 }], 7),
    name: 'compute_drawing_analytics',
    args: { thscode: 'A.SZ', timeframe: '1d', adjust: 'forward', requests: [{ id: 'd', kind: 'frvp', t1: 1 }], cutoffIndex: 7 },
    outside: [],
  },
  {
    op: () => bridge.transformCandles('A.SZ', '1d', 'forward', 'heikin_ashi'),
    name: 'transform_candles',
    args: { thscode: 'A.SZ', timeframe: '1d', adjust: 'forward', style: 'heikin_ashi', cutoffIndex: null },
    outside: [],
  },
  {
    op: () => bridge.openDetachedTabWindow({ tabStorageKey: 'fuyao_detached_tab_x', title: 'T', x: 5 }),
    name: 'open_detached_tab_window',
    args: { tabStorageKey: 'fuyao_detached_tab_x', title: 'T', x: 5, y: null, width: null, height: null },
    outside: 'web-detached',
  },
];

describe('bridge operations', () => {
  it('covers the 43 commands the page uses, each once', () => {
    expect(new Set(table.map((row) => row.name)).size).toBe(43);
  });

  it.each(table)('$name sends its fixed arguments inside the shell', async ({ op, name, args }) => {
    const calls = installShell();
    await expect(op()).resolves.toBe('core-answer');
    expect(calls).toEqual([{ name, args }]);
  });

  it.each(table)('$name outside the shell', async ({ op, outside }) => {
    vi.spyOn(window, 'open').mockImplementation(() => null);
    if (outside === 'fails') {
      await expect(op()).rejects.toEqual(expect.any(String));
    } else {
      await expect(op()).resolves.toEqual(outside);
    }
  });

  it('reset_provider_health sends provider null whatever the caller passes', async () => {
    const calls = installShell();
    await (bridge.resetProviderHealth as (p?: string) => Promise<unknown>)('tencent');
    expect(calls[0].args).toEqual({ provider: null });
  });

  it('hands the core error text back as the rejection', async () => {
    window.__TIVORO_SHELL__ = {
      invoke: () => Promise.reject('数据库错误'),
      listen: () => () => {},
    } as unknown as ShellInterface;
    await expect(bridge.getWatchlist()).rejects.toBe('数据库错误');
  });

  it('answers empty lists without a call when nothing is to be computed', async () => {
    const calls = installShell();
    await expect(bridge.computeIndicators('A', '1d', 'forward', [ind('h', false)], '#1', '#2')).resolves.toEqual([]);
    await expect(bridge.computeIndicators('A', '1d', 'forward', [], '#1', '#2')).resolves.toEqual([]);
    await expect(bridge.computeDrawingAnalytics('A', '1d', 'forward', [])).resolves.toEqual([]);
    expect(calls).toEqual([]);
  });

  it('outside the shell a detached tab opens a browser window on this page', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await bridge.openDetachedTabWindow({ tabStorageKey: 'fuyao_detached_tab_a b', title: 'T' });
    const { origin, pathname } = window.location;
    expect(open).toHaveBeenCalledWith(
      `${origin}${pathname}?detachedTabKey=fuyao_detached_tab_a%20b`,
      '_blank',
      'width=1280,height=820',
    );
  });

  it('tests shell presence on every call', async () => {
    await expect(bridge.getDrawings('A')).resolves.toEqual([]);
    const calls = installShell(() => [{ id: 'x' }]);
    await expect(bridge.getDrawings('A')).resolves.toEqual([{ id: 'x' }]);
    expect(calls).toHaveLength(1);
  });
});

describe('pending visible range', () => {
  afterEach(() => {
    bridge.setPendingVisibleRange('', null);
    bridge.registerVisibleRangeGetter(null);
  });

  it('is taken once, only with its own key', () => {
    bridge.setPendingVisibleRange('A|1d|forward', { from: 1, to: 9 });
    expect(bridge.takePendingVisibleRange('B|1d|forward')).toBeNull();
    expect(bridge.takePendingVisibleRange('A|1d|forward')).toEqual({ from: 1, to: 9 });
    expect(bridge.takePendingVisibleRange('A|1d|forward')).toBeNull();
  });

  it.each([
    { range: { from: 3, to: 3 } },
    { range: { from: 3, to: 2 } },
    { range: { from: Number.NaN, to: 2 } },
    { range: { from: 0, to: Number.POSITIVE_INFINITY } },
    { range: null },
  ])('an invalid range $range clears an existing entry', ({ range }) => {
    bridge.setPendingVisibleRange('A|1d|forward', { from: 1, to: 9 });
    bridge.setPendingVisibleRange('A|1d|forward', range);
    expect(bridge.takePendingVisibleRange('A|1d|forward')).toBeNull();
  });

  it('stores a copy of the range', () => {
    const range = { from: 1, to: 9 };
    bridge.setPendingVisibleRange('K', range);
    range.to = 100;
    expect(bridge.takePendingVisibleRange('K')).toEqual({ from: 1, to: 9 });
  });

  it.each([
    { getter: null, expected: null },
    { getter: () => ({ from: 2, to: 8 }), expected: { from: 2, to: 8 } },
    { getter: () => ({ from: 8, to: 2 }), expected: null },
    { getter: () => undefined, expected: null },
    {
      getter: () => {
        throw new Error('disposed');
      },
      expected: null,
    },
  ])('readVisibleRange with getter #%# answers $expected', ({ getter, expected }) => {
    bridge.registerVisibleRangeGetter(getter);
    expect(bridge.readVisibleRange()).toEqual(expected);
  });
});
