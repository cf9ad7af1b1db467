// The texts of the chart legend: the data-source badge, the bar shown, and the parameter
// summaries of indicator and script rows. Pure.

import type { Candle } from '../bridge/types';
import type { HoveredBar, IndicatorInstance, MountedScript } from '../store/types';

const SOURCE_LABELS: Readonly<Record<string, readonly [string, string]>> = Object.freeze({
  demo: ['演示行情 · 网络异常', '演示行情 · 网络异常'],
  tickflow: ['TickFlow 历史', 'TickFlow · 含实时'],
  tencent: ['腾讯日K', '腾讯行情 · 含实时'],
  yahoo: ['Yahoo 行情', 'Yahoo · 含实时'],
  fuyao: ['扶摇行情', '扶摇同源 · 含实时'],
  binance: ['Binance/OKX 实时', 'Binance/OKX 实时'],
  sina_global: ['新浪国际实时', '新浪国际实时'],
  sina: ['新浪分钟线', '新浪分钟线'],
  cache: ['本地缓存', '缓存 · 含实时'],
});

/** The badge text of a candle response's source; an unknown source shows its own id. */
export function dataSourceLabel(source: string, liveMerged: boolean): string {
  const labels = Object.prototype.hasOwnProperty.call(SOURCE_LABELS, source) ? SOURCE_LABELS[source] : null;
  if (!labels) return source;
  return labels[liveMerged ? 1 : 0];
}

/** The hovered bar, else the last candle with its change against the one before. */
export function shownBar(hovered: HoveredBar | null, candles: readonly Candle[]): HoveredBar | null {
  if (hovered) return hovered;
  if (candles.length === 0) return null;
  const last = candles[candles.length - 1];
  const reference = candles.length > 1 ? candles[candles.length - 2].close : last.open;
  const change = last.close - reference;
  return {
    time: last.time,
    open: last.open,
    high: last.high,
    low: last.low,
    close: last.close,
    volume: last.volume,
    change,
    changePct: reference > 0 ? (change / reference) * 100 : 0,
  };
}

/** Helpers of the indicator catalogue that the legend borrows once they are registered. */
export interface IndicatorTextHelpers {
  /** The line summary of a moving-average-family indicator, or null for other kinds. */
  maLinesSummary(indicator: IndicatorInstance): string | null;
  /** The indicator written as script source, or null when it has none. */
  toPineSource(indicator: IndicatorInstance): string | null;
  /** True for the featured scripts, which offer no source button. */
  isFeaturedScript(script: MountedScript): boolean;
}

let helpers: IndicatorTextHelpers = {
  maLinesSummary: () => null,
  toPineSource: () => null,
  isFeaturedScript: () => false,
};

export function registerIndicatorTextHelpers(next: Partial<IndicatorTextHelpers>): void {
  helpers = { ...helpers, ...next };
}

export const indicatorTextHelpers = (): IndicatorTextHelpers => helpers;

export const isProfileKind = (kind: string) => kind === 'VRVP' || kind === 'SVP';

function paramText(value: unknown): string {
  if (Array.isArray(value)) return value.map(paramText).join(' ');
  if (value === null || value === undefined) return '';
  return String(value);
}

/** The parameter summary of an indicator row. */
export function indicatorParamSummary(indicator: IndicatorInstance): string {
  const params = indicator.params ?? {};
  if (isProfileKind(indicator.kind)) {
    return `${paramText(params.rowSize ?? 24)}行 VA ${paramText(params.vaPercent ?? 70)}%`;
  }
  const ma = helpers.maLinesSummary(indicator);
  if (ma !== null) return ma;
  return Object.values(params).map(paramText).filter((t) => t !== '').join(' ');
}

interface DeclaredInput {
  id?: string;
  name?: string;
  title?: string;
  type?: string;
  defval?: unknown;
}

/** The values of a script's first 12 declared inputs, booleans left out. */
export function scriptInputSummary(script: MountedScript): string {
  const declared = (script.result as { inputs?: unknown } | null)?.inputs;
  if (!Array.isArray(declared)) return '';
  const values: string[] = [];
  for (const input of (declared as DeclaredInput[]).slice(0, 12)) {
    const key = input?.id ?? input?.name ?? input?.title ?? '';
    const chosen = key && Object.prototype.hasOwnProperty.call(script.inputs, key) ? script.inputs[key] : undefined;
    const value = chosen !== undefined ? chosen : input?.defval;
    if (input?.type === 'bool' || typeof value === 'boolean') continue;
    values.push(paramText(value));
  }
  return values.join(' ');
}

/** True for a script drawn over the price series (its run says so). */
export const isOverlayScript = (script: MountedScript) =>
  (script.result as { overlay?: unknown } | null)?.overlay === true;
