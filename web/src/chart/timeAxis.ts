// Maps any time to the chart kit's logical (fractional bar index) positions and back, so that
// anchors may sit between bars, across the A-share lunch break and weekends, before the first
// bar and in the empty space right of the last one. All calendar arithmetic is in UTC+8. Pure.

export interface ChartBar {
  /** The candle's time in epoch seconds. */
  ts: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
}

export type IntervalClass = 'intraday' | '1d' | '1w' | '1M' | '12M';

const DAY = 86_400;
const WEEK = 604_800;
const CHINA_OFFSET_S = 28_800;

/** Typical bar spacing in seconds: the median (upper middle) of the last 25 positive gaps. */
export function estimateBarInterval(bars: readonly ChartBar[]): number {
  if (bars.length < 2) return DAY;
  const gaps: number[] = [];
  for (let i = Math.max(1, bars.length - 25); i < bars.length; i += 1) {
    const gap = bars[i].ts - bars[i - 1].ts;
    if (gap > 0) gaps.push(gap);
  }
  if (gaps.length === 0) return DAY;
  gaps.sort((a, b) => a - b);
  return gaps[Math.floor(gaps.length / 2)];
}

export function intervalClass(interval: number): IntervalClass {
  if (interval <= 14_400) return 'intraday';
  if (interval <= 3 * DAY) return '1d';
  if (interval <= 14 * DAY) return '1w';
  if (interval <= 60 * DAY) return '1M';
  return '12M';
}

const chinaDay = (t: number) => Math.floor((t + CHINA_OFFSET_S) / DAY);
const chinaDate = (t: number) => new Date((t + CHINA_OFFSET_S) * 1000);
const chinaMinutes = (t: number) => {
  const d = chinaDate(t);
  return d.getUTCHours() * 60 + d.getUTCMinutes();
};
const chinaYear = (t: number) => chinaDate(t).getUTCFullYear();
const monthIndex = (t: number) => {
  const d = chinaDate(t);
  return 12 * d.getUTCFullYear() + d.getUTCMonth();
};
/** 0 = Monday ... 6 = Sunday. */
const chinaWeekday = (day: number) => (((day + 3) % 7) + 7) % 7;

/** Monday-to-Friday day count; Saturday and Sunday take the following Monday's index. */
function weekdayIndex(t: number): number {
  const d = chinaDay(t) + 3;
  const w = Math.floor(d / 7);
  return 5 * w + Math.min(d - 7 * w, 5);
}

function dayOfWeekdayIndex(k: number): number {
  const w = Math.floor(k / 5);
  return 7 * w + (k - 5 * w) - 3;
}

/** The morning session fills 0 ... 0.5 of a trading day, the afternoon 0.5 ... 1. */
function sessionFraction(t: number): number {
  if (chinaWeekday(chinaDay(t)) >= 5) return 0;
  const m = chinaMinutes(t);
  if (m <= 570) return 0;
  if (m <= 690) return (m - 570) / 240;
  if (m < 780) return 0.5;
  if (m <= 900) return 0.5 + (m - 780) / 240;
  return 1;
}

const sessionPosition = (t: number) => weekdayIndex(t) + sessionFraction(t);

function timeOfSessionPosition(p: number): number {
  const k = Math.floor(p);
  const f = p - k;
  const minutes = f <= 0.5 ? Math.round(570 + 240 * f) : Math.round(780 + 240 * (f - 0.5));
  return dayOfWeekdayIndex(k) * DAY - CHINA_OFFSET_S + 60 * minutes;
}

function isoWeekKey(t: number): number {
  const d = chinaDay(t);
  const thursday = d + 3 - chinaWeekday(d);
  const year = new Date(thursday * DAY * 1000).getUTCFullYear();
  const jan1 = Date.UTC(year, 0, 1) / 1000 / DAY;
  return 100 * year + Math.floor((thursday - jan1) / 7) + 1;
}

const barsPerTradingDay = (interval: number) => Math.max(1, Math.round(14_400 / Math.max(60, interval)));

/** First index whose key is >= the key of t (keys grow with ts). */
function lowerBound(bars: readonly ChartBar[], key: (t: number) => number, target: number): number {
  let lo = 0;
  let hi = bars.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (key(bars[mid].ts) < target) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

function findByKey(bars: readonly ChartBar[], key: (t: number) => number, t: number): number {
  const target = key(t);
  const i = lowerBound(bars, key, target);
  return i < bars.length && key(bars[i].ts) === target ? i : -1;
}

const identity = (t: number) => t;

const PERIOD_KEYS: Partial<Record<IntervalClass, (t: number) => number>> = {
  '1d': chinaDay,
  '1w': isoWeekKey,
  '1M': monthIndex,
  '12M': chinaYear,
};

/** Bars from the reference time `from` to t, in the interval class's own units. */
function barsBetween(from: number, t: number, cls: IntervalClass, q: number): number {
  switch (cls) {
    case 'intraday':
      return (sessionPosition(t) - sessionPosition(from)) * q;
    case '1d':
      return weekdayIndex(t) - weekdayIndex(from);
    case '1w':
      return (t - from) / WEEK;
    case '1M':
      return monthIndex(t) - monthIndex(from);
    default:
      return chinaYear(t) - chinaYear(from);
  }
}

/** The time `offset` bars away from the reference time. */
function timeAfter(from: number, offset: number, cls: IntervalClass, q: number): number {
  switch (cls) {
    case 'intraday':
      return Math.round(timeOfSessionPosition(sessionPosition(from) + offset / q));
    case '1d':
      return dayOfWeekdayIndex(weekdayIndex(from) + Math.round(offset)) * DAY - CHINA_OFFSET_S;
    case '1w':
      return Math.round(from + WEEK * offset);
    case '1M': {
      const m = monthIndex(from) + Math.round(offset);
      const year = Math.floor(m / 12);
      return Date.UTC(year, m - 12 * year, 15) / 1000 - CHINA_OFFSET_S;
    }
    default:
      return Date.UTC(chinaYear(from) + Math.round(offset), 6, 1) / 1000 - CHINA_OFFSET_S;
  }
}

/** Fractional bar index of a time; may be negative or beyond the last index. */
export function timeToLogical(bars: readonly ChartBar[], t: number): number {
  if (bars.length === 0) return 0;
  const interval = estimateBarInterval(bars);
  const cls = intervalClass(interval);
  const q = barsPerTradingDay(interval);

  const exact = findByKey(bars, identity, t);
  if (exact >= 0) return exact;
  const periodKey = PERIOD_KEYS[cls];
  if (periodKey) {
    const same = findByKey(bars, periodKey, t);
    if (same >= 0) return same;
  } else if ((t + CHINA_OFFSET_S) % DAY === 0) {
    const sameDay = findByKey(bars, chinaDay, t);
    if (sameDay >= 0) return sameDay;
  }

  const last = bars.length - 1;
  if (t < bars[0].ts) return barsBetween(bars[0].ts, t, cls, q);
  if (t > bars[last].ts) return last + barsBetween(bars[last].ts, t, cls, q);

  const j = lowerBound(bars, identity, t);
  const h = bars[j - 1].ts;
  const g = bars[j].ts;
  if (cls === 'intraday') {
    const dh = chinaDay(h);
    const dg = chinaDay(g);
    const dt = chinaDay(t);
    if (dh !== dg) {
      if (dt === dg) return j;
      if (dt === dh) return j - 1;
    } else if (g - h > 1.5 * interval) {
      const m = chinaMinutes(t);
      if (m <= 705) return j - 1;
      if (m >= 765) return j;
    }
  }
  return j - 1 + (t - h) / Math.max(1, g - h);
}

/** Time in epoch seconds (an integer) of a fractional bar index. */
export function logicalToTime(bars: readonly ChartBar[], logical: number): number {
  if (bars.length === 0) return Math.floor(Date.now() / 1000);
  const interval = estimateBarInterval(bars);
  const cls = intervalClass(interval);
  const q = barsPerTradingDay(interval);
  const last = bars.length - 1;
  if (logical <= 0) {
    return logical === 0 ? bars[0].ts : timeAfter(bars[0].ts, logical, cls, q);
  }
  if (logical >= last) {
    return logical === last ? bars[last].ts : timeAfter(bars[last].ts, logical - last, cls, q);
  }
  const u = Math.floor(logical);
  const v = Math.min(last, u + 1);
  const f = logical - u;
  if (Math.abs(f) < 0.0001) return bars[u].ts;
  if (Math.abs(f - 1) < 0.0001) return bars[v].ts;
  return Math.round(bars[u].ts + (bars[v].ts - bars[u].ts) * f);
}

/** The chart kit's time-scale calls that the pointer mapping needs. */
export interface TimeScaleLike {
  coordinateToTime(x: number): unknown;
  coordinateToLogical(x: number): number | null;
}

/** Time under an x coordinate of the plot, reaching past the bars through logical positions. */
export function xToTime(timeScale: TimeScaleLike, bars: readonly ChartBar[], x: number): number {
  const time = timeScale.coordinateToTime(x);
  if (typeof time === 'number') return time;
  if (bars.length === 0) return Math.floor(Date.now() / 1000);
  const logical = timeScale.coordinateToLogical(x);
  return logical === null ? bars[bars.length - 1].ts : logicalToTime(bars, logical);
}

/**
 * Index of the bar nearest to t, -1 for no bars. An exact tie goes to the later bar, or to the
 * earlier one with `tieToEarlier`.
 */
export function nearestBarIndex(bars: readonly ChartBar[], t: number, tieToEarlier = false): number {
  if (bars.length === 0) return -1;
  const j = Math.min(lowerBound(bars, identity, t), bars.length - 1);
  if (j === 0) return 0;
  const before = Math.abs(t - bars[j - 1].ts);
  const after = Math.abs(bars[j].ts - t);
  return before < after || (tieToEarlier && before === after) ? j - 1 : j;
}
