// The main price series in each of the seven chart styles: its creation options, its points
// and the one-point update of a live tick.

import {
  AreaSeries,
  BarSeries,
  BaselineSeries,
  CandlestickSeries,
  LineSeries,
  type IChartApi,
  type ISeriesApi,
  type SeriesType,
  type Time,
} from 'lightweight-charts';
import type { Candle } from '../bridge/types';
import type { ChartStyle, MountedScript } from '../store/types';
import { heikinAshiBars, priceFormatFor } from './format';
import type { ChartBar } from './timeAxis';

export const LINE_COLOR = '#2962ff';

export type MainSeries = ISeriesApi<SeriesType>;

export interface MainSeriesSettings {
  style: ChartStyle;
  thscode: string;
  up: string;
  down: string;
  priceScalePosition: 'left' | 'right';
  showLastValueLabel: boolean;
  showPriceLine: boolean;
}

/** Bar colours of the visible mounted scripts by bar time; a later script wins. */
export function scriptBarColors(scripts: readonly MountedScript[]): Map<number, string> {
  const map = new Map<number, string>();
  for (const script of scripts) {
    if (!script.visible) continue;
    const entries = (script.result as { barcolors?: unknown } | null)?.barcolors;
    if (!Array.isArray(entries)) continue;
    for (const entry of entries as { time?: unknown; color?: unknown }[]) {
      if (typeof entry?.time !== 'number' || typeof entry.color !== 'string') continue;
      if (!entry.color || entry.color === 'na') continue;
      map.set(entry.time, entry.color);
    }
  }
  return map;
}

export interface ScriptMarker {
  time: number;
  position: string;
  shape: string;
  color: string;
  text: string;
}

/** Markers of the visible mounted scripts, sorted by time. */
export function scriptMarkers(scripts: readonly MountedScript[]): ScriptMarker[] {
  const out: ScriptMarker[] = [];
  for (const script of scripts) {
    if (!script.visible) continue;
    const markers = (script.result as { markers?: unknown } | null)?.markers;
    if (!Array.isArray(markers)) continue;
    for (const m of markers as Partial<ScriptMarker>[]) {
      if (typeof m?.time !== 'number') continue;
      out.push({
        time: m.time,
        position: m.position ?? 'aboveBar',
        shape: m.shape ?? 'circle',
        color: m.color ?? LINE_COLOR,
        text: m.text ?? '',
      });
    }
  }
  return out.sort((a, b) => a.time - b.time);
}

const isOhlcStyle = (style: ChartStyle) =>
  style === 'candles' || style === 'hollow' || style === 'heikin_ashi' || style === 'bars';

export function createMainSeries(chart: IChartApi, s: MainSeriesSettings, firstClose: number, lastClose: number): MainSeries {
  const common = {
    priceScaleId: s.priceScalePosition,
    lastValueVisible: s.showLastValueLabel,
    priceLineVisible: s.showPriceLine,
    priceFormat: priceFormatFor(lastClose, s.thscode),
  };
  switch (s.style) {
    case 'candles':
    case 'hollow':
    case 'heikin_ashi':
      return chart.addSeries(
        CandlestickSeries,
        {
          ...common,
          upColor: s.style === 'hollow' ? 'transparent' : s.up,
          downColor: s.down,
          borderUpColor: s.up,
          borderDownColor: s.down,
          wickUpColor: s.up,
          wickDownColor: s.down,
        },
        0,
      );
    case 'bars':
      return chart.addSeries(BarSeries, { ...common, upColor: s.up, downColor: s.down }, 0);
    case 'baseline':
      return chart.addSeries(
        BaselineSeries,
        {
          ...common,
          baseValue: { type: 'price', price: firstClose },
          topLineColor: s.up,
          topFillColor1: `${s.up}44`,
          topFillColor2: `${s.up}05`,
          bottomLineColor: s.down,
          bottomFillColor1: `${s.down}05`,
          bottomFillColor2: `${s.down}44`,
        },
        0,
      );
    case 'line':
      return chart.addSeries(LineSeries, { ...common, color: LINE_COLOR, lineWidth: 2 }, 0);
    default:
      return chart.addSeries(
        AreaSeries,
        {
          ...common,
          lineColor: LINE_COLOR,
          topColor: 'rgba(41, 98, 255, 0.28)',
          bottomColor: 'rgba(41, 98, 255, 0.01)',
          lineWidth: 2,
        },
        0,
      );
  }
}

interface OhlcSource {
  time: number;
  open: number;
  high: number;
  low: number;
  close: number;
}

/** One point of the style; OHLC styles carry the script bar colour of their time. */
function pointOf(style: ChartStyle, bar: OhlcSource, barColors: Map<number, string>) {
  const time = bar.time as Time;
  if (!isOhlcStyle(style)) return { time, value: bar.close };
  const point: Record<string, unknown> = { time, open: bar.open, high: bar.high, low: bar.low, close: bar.close };
  const color = barColors.get(bar.time);
  if (color) {
    point.color = color;
    if (style !== 'bars') {
      point.borderColor = color;
      point.wickColor = color;
    }
  }
  return point;
}

const barToSource = (b: ChartBar): OhlcSource => ({ time: b.ts, open: b.open, high: b.high, low: b.low, close: b.close });

/** Heikin-Ashi source bars: the core's transformed list when it matches the bars, else computed. */
function heikinSource(bars: readonly ChartBar[], transformed: readonly Candle[] | null): readonly OhlcSource[] {
  if (transformed && transformed.length === bars.length) return transformed;
  return heikinAshiBars(bars.map(barToSource));
}

export function mainSeriesData(
  style: ChartStyle,
  bars: readonly ChartBar[],
  transformed: readonly Candle[] | null,
  barColors: Map<number, string>,
) {
  const source = style === 'heikin_ashi' ? heikinSource(bars, transformed) : bars.map(barToSource);
  return source.map((bar) => pointOf(style, bar, barColors));
}

/**
 * The point that replaces or appends the last bar on a live tick, or null when the style
 * cannot be updated in place (Heikin-Ashi before the core's list matches the candles).
 */
export function lastMainPoint(
  style: ChartStyle,
  candles: readonly Candle[],
  transformed: readonly Candle[] | null,
  barColors: Map<number, string>,
) {
  if (candles.length === 0) return null;
  if (style === 'heikin_ashi') {
    if (!transformed || transformed.length !== candles.length) return null;
    return pointOf(style, transformed[transformed.length - 1], barColors);
  }
  return pointOf(style, candles[candles.length - 1], barColors);
}
