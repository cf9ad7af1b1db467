// Where the chart's view lands: range presets, and the view kept sensible across a rebuild of
// the series (older history paged in, new bars appended, another symbol or timeframe). Pure:
// the chart core applies the answers.

import type { LogicalRange } from '../bridge/visibleRange';
import { logicalToTime, timeToLogical, type ChartBar } from './timeAxis';

/** Fit the whole series, or show this logical range. */
export type ViewTarget = 'fit' | LogicalRange;

/** Bars shown by each preset of the bottom bar; "ALL" fits the whole series. */
export const RANGE_PRESET_BARS: Readonly<Record<string, number>> = Object.freeze({
  '1D': 10,
  '5D': 20,
  '1M': 22,
  '3M': 66,
  '6M': 130,
  YTD: 180,
  '1Y': 250,
  '5Y': 1250,
});

const DEFAULT_VIEW_BARS = 140;
const RIGHT_SPACE = 6;

export function presetRange(preset: string, count: number): ViewTarget {
  if (preset === 'ALL') return 'fit';
  const bars = Object.prototype.hasOwnProperty.call(RANGE_PRESET_BARS, preset)
    ? RANGE_PRESET_BARS[preset]
    : DEFAULT_VIEW_BARS;
  return { from: Math.max(0, count - bars), to: count + RIGHT_SPACE };
}

/** The last 140 bars and six empty ones, or the whole series when it is shorter. */
export function defaultView(count: number): ViewTarget {
  return count > DEFAULT_VIEW_BARS ? { from: count - DEFAULT_VIEW_BARS, to: count + RIGHT_SPACE } : 'fit';
}

/** What the previous build drew. */
export interface BuildMeta {
  key: string;
  firstTime: number;
  count: number;
  bars: readonly ChartBar[];
}

function indexOfTime(bars: readonly ChartBar[], time: number): number {
  let lo = 0;
  let hi = bars.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (bars[mid].ts === time) return mid;
    if (bars[mid].ts < time) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

/**
 * The view after a full rebuild. The same build key keeps the same bars on screen (shifting by
 * bars paged in at the left, or following new bars when the newest one was in view); another
 * key keeps the view's width and either its right margin or the time at its centre.
 */
export function restoredView(
  previous: BuildMeta | null,
  previousRange: LogicalRange | null,
  key: string,
  bars: readonly ChartBar[],
): ViewTarget {
  const m = bars.length;
  if (!previous || previous.count <= 0 || !previousRange) return defaultView(m);
  const { from, to } = previousRange;
  const prevCount = previous.count;

  if (previous.key === key) {
    let shift = 0;
    if (m > 0 && bars[0].ts < previous.firstTime) {
      const at = indexOfTime(bars, previous.firstTime);
      shift = at > 0 ? at : Math.max(0, m - prevCount);
    } else if (m > prevCount && to >= prevCount - 1.5) {
      shift = m - prevCount;
    }
    return { from: from + shift, to: to + shift };
  }

  const w = Math.max(10, to - from);
  if (to >= prevCount - 1.5) {
    if (m <= 12) return 'fit';
    const margin = Math.max(1, Math.min(to - (prevCount - 1), Math.max(12, w * 0.5)));
    const newTo = m - 1 + margin;
    return { from: Math.max(0, newTo - w), to: newTo };
  }
  if (previous.bars.length === 0 || m === 0) return defaultView(m);

  const atStart: LogicalRange = { from: 0, to: Math.min(m + RIGHT_SPACE, w) };
  const atEnd: LogicalRange = { from: Math.max(0, m + RIGHT_SPACE - w), to: m + RIGHT_SPACE };
  const centreTime = logicalToTime(previous.bars, (from + to) / 2);
  if (centreTime < bars[0].ts) return atStart;
  if (centreTime > bars[m - 1].ts) return atEnd;
  const c = timeToLogical(bars, centreTime);
  const range = { from: c - w / 2, to: c + w / 2 };
  if (range.to < 2) return atStart;
  if (range.from > m - 2) return atEnd;
  return range;
}
