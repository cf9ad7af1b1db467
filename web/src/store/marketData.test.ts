import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CandleResponse, LoadMoreCandlesResponse } from '../bridge/types';
import {
  bar,
  bars,
  candleResponse,
  deferred,
  flush,
  installFakeShell,
  removeFakeShell,
  sym,
  type Deferred,
  type FakeShell,
} from '../test/fakeShell';
import { createWorkspaceStore } from './index';

let shell: FakeShell;
let pendingCandles: Map<string, Deferred<CandleResponse>>;

beforeEach(() => {
  localStorage.clear();
  pendingCandles = new Map();
  shell = installFakeShell({
    get_candles: (args) => {
      const d = deferred<CandleResponse>();
      pendingCandles.set(`${args.thscode}|${args.timeframe}|${args.adjust}`, d);
      return d.promise;
    },
    get_chart_events: () => [],
    compute_indicators: () => [],
    get_drawings: () => [],
    get_symbol_note: () => null,
  });
});
afterEach(removeFakeShell);

const answer = (key: string, candles = bars(3), source = 'tencent') => {
  const [thscode, timeframe, adjust] = key.split('|');
  pendingCandles.get(key)!.resolve(candleResponse({ thscode, timeframe, adjust }, candles, source));
};

/** A store holding `count` bars of A.SZ|1d|forward. */
async function loadedStore(count = 3, source = 'tencent') {
  const store = createWorkspaceStore({ search: '' });
  store.setState({ activeSymbol: sym('A.SZ') });
  const refresh = store.getState().refreshCandles();
  answer('A.SZ|1d|forward', bars(count), source);
  await refresh;
  shell.calls.length = 0;
  return store;
}

describe('stale answers after a context change', () => {
  it('drops the first of two quick timeframe switches when it answers last', async () => {
    const store = createWorkspaceStore({ search: '' });
    store.setState({ activeSymbol: sym('A.SZ') });
    const first = store.getState().setTimeframe('5m');
    const second = store.getState().setTimeframe('15m');
    answer('A.SZ|15m|forward', bars(2));
    await second;
    expect(store.getState().loading).toBe(false);
    answer('A.SZ|5m|forward', bars(9));
    await first;
    expect(store.getState().candles).toHaveLength(2);
    expect(store.getState().candlesContextKey).toBe('A.SZ|15m|forward');
  });

  it('a failure for a context left meanwhile sets no error', async () => {
    const store = createWorkspaceStore({ search: '' });
    store.setState({ activeSymbol: sym('A.SZ') });
    const first = store.getState().refreshCandles();
    store.setState({ timeframe: '60m' });
    pendingCandles.get('A.SZ|1d|forward')!.reject('timeout: x');
    await first;
    expect(store.getState().error).toBeNull();
    expect(store.getState().loading).toBe(true);

    const current = store.getState().refreshCandles();
    pendingCandles.get('A.SZ|60m|forward')!.reject(new Error('网络请求失败'));
    await current;
    expect(store.getState()).toMatchObject({ error: '网络请求失败', loading: false });
  });

  it('sets demo answers as not pageable and empties the events until they arrive', async () => {
    const store = await loadedStore(3, 'demo');
    expect(store.getState()).toMatchObject({ dataSource: 'demo', hasMoreHistory: false, events: [] });
  });

  it('drops a chart-events answer for a symbol left meanwhile', async () => {
    const events = deferred<unknown[]>();
    shell.handlers.get_chart_events = () => events.promise;
    const store = await loadedStore();
    store.setState({ activeSymbol: sym('B.SZ') });
    events.resolve([{ time: 1, kind: 'dividend', title: '分红', detail: '' }]);
    await flush();
    expect(store.getState().events).toEqual([]);
  });

  it('a paging answer for a context left meanwhile is dropped but clears the paging flag', async () => {
    const page = deferred<LoadMoreCandlesResponse>();
    shell.handlers.load_more_candles = () => page.promise;
    const store = await loadedStore();
    const paging = store.getState().loadMoreHistory();
    expect(store.getState().loadingMoreHistory).toBe(true);
    store.setState({ timeframe: '5m' });
    page.resolve({ candles: bars(10), added_count: 7, has_more: true });
    await paging;
    expect(store.getState().candles).toHaveLength(3);
    expect(store.getState().loadingMoreHistory).toBe(false);
  });
});

describe('paging to older bars', () => {
  it('sends the first bar date_ms (or time x 1000) and takes the merged series', async () => {
    shell.handlers.load_more_candles = () => ({ candles: bars(8), added_count: 5, has_more: true });
    const store = await loadedStore();
    store.setState({ candles: [bar(1000, 1, { date_ms: 0 }), ...store.getState().candles.slice(1)] });
    await store.getState().loadMoreHistory();
    expect(shell.callsOf('load_more_candles')).toEqual([
      { thscode: 'A.SZ', timeframe: '1d', adjust: 'forward', beforeMs: 1_000_000 },
    ]);
    expect(store.getState()).toMatchObject({ loadingMoreHistory: false, hasMoreHistory: true });
    expect(store.getState().candles).toHaveLength(8);
  });

  it('an empty answer keeps the candles and takes has_more', async () => {
    shell.handlers.load_more_candles = () => ({ candles: [], added_count: 0, has_more: false });
    const store = await loadedStore();
    const before = store.getState().candles;
    await store.getState().loadMoreHistory();
    expect(store.getState().candles).toBe(before);
    expect(store.getState().hasMoreHistory).toBe(false);
  });

  it.each([
    { name: 'demo candles', patch: { dataSource: 'demo' } },
    { name: 'replay', patch: { replay: { selectingCutPoint: false, active: true, playing: false, speed: 2, cutoffIndex: 5 } } },
    { name: 'a running load', patch: { loading: true } },
    { name: 'a running page', patch: { loadingMoreHistory: true } },
    { name: 'no more history', patch: { hasMoreHistory: false } },
    { name: 'no candles', patch: { candles: [] } },
  ])('does nothing with $name', async ({ patch }) => {
    const store = await loadedStore();
    store.setState(patch);
    await store.getState().loadMoreHistory();
    expect(shell.callsOf('load_more_candles')).toEqual([]);
  });
});

describe('live bars', () => {
  const live = (candle = bar(0), over: object = {}) => ({
    thscode: 'A.SZ',
    timeframe: '1d',
    adjust: 'forward',
    candle,
    is_new_bar: false,
    ...over,
  });

  it.each([
    { name: 'a later bar is appended', mk: (last: number) => bar(last + 86_400, 50), length: 4, changed: true },
    { name: 'the same time with a new close replaces the last', mk: (last: number) => bar(last, 99), length: 3, changed: true },
    { name: 'an identical bar changes nothing', mk: (last: number) => bar(last, 12), length: 3, changed: false },
    { name: 'an older bar is never inserted', mk: (last: number) => bar(last - 86_400, 70), length: 3, changed: false },
  ])('$name', async ({ mk, length, changed }) => {
    const store = await loadedStore();
    const last = store.getState().candles[2].time;
    const before = store.getState().candles;
    store.getState().applyLiveBarEvent(live(mk(last), { is_new_bar: true }));
    expect(store.getState().candles).toHaveLength(length);
    expect(store.getState().candles !== before).toBe(changed);
    expect(store.getState().dataSourceLiveMerged).toBe(changed);
    const times = store.getState().candles.map((c) => c.time);
    expect([...times].sort((a, b) => a - b)).toEqual(times);
  });

  it('an identical bar triggers no recomputation', async () => {
    const store = await loadedStore();
    store.setState({ indicators: [{ id: 'i', kind: 'MA', name: 'MA', pane: 'main', visible: true, params: {} }] });
    const last = store.getState().candles[2];
    store.getState().applyLiveBarEvent(live({ ...last }));
    await flush();
    expect(shell.callsOf('compute_indicators')).toEqual([]);
    store.getState().applyLiveBarEvent(live({ ...last, close: last.close + 1 }));
    await flush();
    expect(shell.callsOf('compute_indicators')).toHaveLength(1);
  });

  it.each([
    { name: 'another symbol', over: { thscode: 'B.SZ' } },
    { name: 'another timeframe', over: { timeframe: '5m' } },
    { name: 'another adjustment', over: { adjust: 'none' } },
  ])('ignores a bar for $name', async ({ over }) => {
    const store = await loadedStore();
    const before = store.getState().candles;
    store.getState().applyLiveBarEvent(live(bar(before[2].time + 86_400), over));
    expect(store.getState().candles).toBe(before);
  });

  it('ignores a bar while the held candles still belong to the previous timeframe, and during replay', async () => {
    const store = await loadedStore();
    store.setState({ timeframe: '5m' });
    const before = store.getState().candles;
    store.getState().applyLiveBarEvent(live(bar(before[2].time + 300), { timeframe: '5m' }));
    expect(store.getState().candles).toBe(before);

    store.setState({ timeframe: '1d', replay: { selectingCutPoint: false, active: true, playing: true, speed: 2, cutoffIndex: 1 } });
    store.getState().applyLiveBarEvent(live(bar(before[2].time + 86_400)));
    store.getState().applyCandlesUpdatedEvent(candleResponse({ thscode: 'A.SZ', timeframe: '1d', adjust: 'forward' }, bars(9)));
    expect(store.getState().candles).toBe(before);
  });

  it('re-runs scripts after a live bar at most once per 4 s, deferring one silent run', async () => {
    vi.useFakeTimers();
    try {
      const runs: number[] = [];
      const store = createWorkspaceStore({
        search: '',
        runScript: () => {
          runs.push(Date.now());
          return Promise.resolve({});
        },
      });
      store.setState({ activeSymbol: sym('A.SZ') });
      const refresh = store.getState().refreshCandles();
      answer('A.SZ|1d|forward');
      await refresh;
      await store.getState().mountPineScript('s', 'plot(close)', null, {});
      expect(runs).toHaveLength(1);
      const t0 = store.getState().candles[2].time;
      const liveBar = (i: number) => store.getState().applyLiveBarEvent(live(bar(t0 + i * 86_400, 20 + i)));
      liveBar(1);
      await flush();
      expect(runs).toHaveLength(2);
      const throttledFrom = runs[1];
      liveBar(2);
      await vi.advanceTimersByTimeAsync(500);
      liveBar(3);
      await vi.advanceTimersByTimeAsync(500);
      expect(runs).toHaveLength(2);
      expect(store.getState().mountedScripts[0].running).toBe(false);
      await vi.advanceTimersByTimeAsync(2999);
      expect(runs).toHaveLength(2);
      await vi.advanceTimersByTimeAsync(1);
      expect(runs).toEqual([runs[0], throttledFrom, throttledFrom + 4000]);
      await vi.advanceTimersByTimeAsync(10_000);
      expect(runs).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('revalidated series, snapshots and view requests', () => {
  it('a revalidated series replaces the held one and keeps events and paging state', async () => {
    const store = await loadedStore();
    store.setState({ events: [{ time: 1, kind: 'k', title: 't', detail: '' }], hasMoreHistory: false });
    store.getState().applyCandlesUpdatedEvent({
      ...candleResponse({ thscode: 'A.SZ', timeframe: '1d', adjust: 'forward' }, bars(5), 'cache'),
      note: undefined,
      live_merged: true,
    });
    expect(store.getState()).toMatchObject({ dataSource: 'cache', dataSourceLiveMerged: true, dataNote: null, hasMoreHistory: false });
    expect(store.getState().candles).toHaveLength(5);
    expect(store.getState().events).toHaveLength(1);
  });

  it('snapshots replace their own entry only', async () => {
    const store = createWorkspaceStore({ search: '' });
    const snap = (thscode: string, last_price: number) => ({ thscode, last_price }) as never;
    store.getState().applySnapshotsEvent([snap('A.SZ', 1), snap('B.SZ', 2)]);
    store.getState().applySnapshotsEvent([snap('A.SZ', 3)]);
    const before = store.getState().snapshots;
    store.getState().applySnapshotsEvent([]);
    expect(store.getState().snapshots).toBe(before);
    expect(Object.fromEntries(Object.entries(before).map(([k, v]) => [k, v.last_price]))).toEqual({ 'A.SZ': 3, 'B.SZ': 2 });
  });

  it('two range requests with the same preset carry different nonces, also after a tab switch cleared one', () => {
    const store = createWorkspaceStore({ search: '' });
    store.getState().requestRange('1Y');
    store.getState().requestRange('1Y');
    expect(store.getState().rangeRequest).toEqual({ preset: '1Y', nonce: 2 });
    store.setState({ rangeRequest: null });
    store.getState().requestRange('1Y');
    expect(store.getState().rangeRequest!.nonce).toBe(3);
  });

  it('keeps the hovered bar when the pointer stays inside one bar', () => {
    const store = createWorkspaceStore({ search: '' });
    const hovered = { time: 1, open: 1, high: 3, low: 0, close: 2, volume: 9 };
    store.getState().setHoveredBar(hovered);
    store.getState().setHoveredBar({ ...hovered, open: 5 });
    expect(store.getState().hoveredBar).toBe(hovered);
    store.getState().setHoveredBar({ ...hovered, close: 2.5 });
    expect(store.getState().hoveredBar).not.toBe(hovered);
    store.getState().setHoveredBar(null);
    expect(store.getState().hoveredBar).toBeNull();
  });
});
