// Helpers shared by the slices: ids, copies of nested records, the candle fan-out and the
// slice context (the module state that one page's store owns).

import type { Candle } from '../bridge/types';
import type { ChartSymbol, GetState, IndicatorInstance, PaneState, PineRunResult, ReplayState } from './types';

export const DEFAULT_SYMBOL: Readonly<ChartSymbol> = Object.freeze({
  thscode: '300750.SZ',
  ticker: '300750',
  name: '宁德时代',
  exchange: 'SZSE',
  asset_type: 'a-share',
  currency: 'CNY',
});

export const DEFAULT_LAYOUT_NAME = '未命名';
export const UP_COLOR_CN = '#f23645';
export const DOWN_COLOR_CN = '#089981';

/** Rising and falling colours of a colour scheme: "cn" is red-up, any other green-up. */
export function schemeColors(scheme: string): { up: string; down: string } {
  return scheme === 'cn' ? { up: UP_COLOR_CN, down: DOWN_COLOR_CN } : { up: DOWN_COLOR_CN, down: UP_COLOR_CN };
}

function randomBase36(count: number): string {
  let out = '';
  for (let i = 0; i < count; i += 1) out += Math.floor(Math.random() * 36).toString(36);
  return out;
}

/** prefix + epoch ms (base 36 or decimal) + "_" + random base-36 characters. */
export function makeId(prefix: string, radix: 10 | 36, randomCount: number): string {
  return `${prefix}${Date.now().toString(radix)}_${randomBase36(randomCount)}`;
}

export const copySymbol = (s: ChartSymbol): ChartSymbol => ({
  thscode: s.thscode,
  ticker: s.ticker,
  name: s.name,
  exchange: s.exchange,
  asset_type: s.asset_type,
  currency: s.currency,
});

export const copyIndicators = (list: readonly IndicatorInstance[]): IndicatorInstance[] =>
  list.map((ind) => ({ ...ind, params: { ...(ind.params ?? {}) } }));

/** Copies pane states, keeping only entries that carry a symbol. */
export function copyPaneStates(states: unknown): Record<number, PaneState> {
  const out: Record<number, PaneState> = {};
  if (!states || typeof states !== 'object') return out;
  for (const [key, value] of Object.entries(states as Record<string, PaneState | undefined>)) {
    if (!value || typeof value !== 'object' || !value.symbol || typeof value.symbol !== 'object') continue;
    out[Number(key)] = {
      symbol: copySymbol(value.symbol),
      timeframe: value.timeframe,
      indicators: Array.isArray(value.indicators) ? copyIndicators(value.indicators) : [],
    };
  }
  return out;
}

export function resetReplay(replay: ReplayState): ReplayState {
  return { selectingCutPoint: false, active: false, playing: false, speed: replay.speed, cutoffIndex: null };
}

export function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}

export function watchlistRowToSymbol(row: {
  thscode: string;
  ticker: string;
  name: string;
  exchange: string;
  asset_type: string;
}): ChartSymbol {
  return {
    thscode: row.thscode,
    ticker: row.ticker,
    name: row.name,
    exchange: row.exchange,
    asset_type: row.asset_type,
    currency: 'CNY',
  };
}

/** Runs one script over bars; the script worker's wrapper provides the real one. */
export interface ScriptJob {
  code: string;
  candles: Candle[];
  symbol: string;
  timeframe: string;
  adjust: string;
  inputs: Record<string, unknown>;
}
export type ScriptRunner = (job: ScriptJob) => Promise<PineRunResult>;

export interface SliceContext {
  /** True when this page was opened for a tab handed off from another window. */
  isDetachedWindow: boolean;
  /** The handoff key from the page address, or null. */
  handoffKey: string | null;
  runScript: ScriptRunner;
}

/** The held bars up to the replay cut-off (all of them outside replay). */
export function visibleCandles(state: { candles: Candle[]; replay: ReplayState }): Candle[] {
  const { candles, replay } = state;
  if (replay.active && replay.cutoffIndex !== null) return candles.slice(0, replay.cutoffIndex + 1);
  return candles;
}

export function replayCutoff(state: { replay: ReplayState }): number | null {
  return state.replay.active ? state.replay.cutoffIndex : null;
}

/**
 * After a change of the held candles or the replay cut-off: indicators, drawing analytics,
 * the transformed series and, with scripts mounted, the scripts. None is awaited.
 */
export function runCandleFanOut(get: GetState, scriptOptions?: { silent?: boolean; throttleMs?: number }): void {
  const state = get();
  void state.recomputeIndicators();
  void state.recomputeDrawingAnalytics();
  void state.recomputeTransformedCandles();
  if (get().mountedScripts.length > 0) void get().rerunMountedScripts(scriptOptions);
}
