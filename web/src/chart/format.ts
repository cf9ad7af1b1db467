// The chart's one set of price, volume, time and colour texts, shared by the chart view, the
// drawing tools and the panels. Times are shown in UTC+8 whatever the machine's zone. Pure.

const CHINA_OFFSET_S = 28_800;

export const timeframeLabels: Readonly<Record<string, string>> = Object.freeze({
  '1m': '1分',
  '2m': '2分',
  '3m': '3分',
  '5m': '5分',
  '10m': '10分',
  '15m': '15分',
  '30m': '30分',
  '45m': '45分',
  '60m': '1小时',
  '2h': '2小时',
  '3h': '3小时',
  '4h': '4小时',
  '1d': '1天',
  '1w': '1周',
  '1M': '1月',
  '3M': '3月',
  '6M': '6月',
  '12M': '12月',
});

/** The display label of a timeframe; an unknown timeframe is shown unchanged. */
export function timeframeLabel(timeframe: string): string {
  return Object.prototype.hasOwnProperty.call(timeframeLabels, timeframe) ? timeframeLabels[timeframe] : timeframe;
}

const WEEKDAYS = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];

const INTRADAY = new Set(['1m', '2m', '3m', '5m', '10m', '15m', '30m', '45m', '60m', '2h', '3h', '4h']);

export function isIntradayTimeframe(timeframe: string): boolean {
  return INTRADAY.has(timeframe);
}

/** A calendar day as the chart kit hands it over ({year, month 1-12, day}). */
export interface CalendarDay {
  year: number;
  month: number;
  day: number;
}

function isCalendarDay(time: unknown): time is CalendarDay {
  if (!time || typeof time !== 'object') return false;
  const t = time as Record<string, unknown>;
  return typeof t.year === 'number' && typeof t.month === 'number' && typeof t.day === 'number';
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** Wall-clock fields in UTC+8 of an epoch-seconds instant. */
function chinaFields(seconds: number) {
  const d = new Date((seconds + CHINA_OFFSET_S) * 1000);
  return {
    year: d.getUTCFullYear(),
    month: d.getUTCMonth() + 1,
    day: d.getUTCDate(),
    weekday: d.getUTCDay(),
    hour: d.getUTCHours(),
    minute: d.getUTCMinutes(),
    second: d.getUTCSeconds(),
  };
}

const isoDate = (year: number, month: number, day: number) => `${year}-${pad2(month)}-${pad2(day)}`;

/** The crosshair's time label: weekday, date and, when asked, the time of day. */
export function formatChartTime(time: unknown, withTime: boolean): string {
  if (typeof time === 'number') {
    const f = chinaFields(time);
    const date = `${WEEKDAYS[f.weekday]} ${isoDate(f.year, f.month, f.day)}`;
    return withTime ? `${date} ${pad2(f.hour)}:${pad2(f.minute)}` : date;
  }
  if (isCalendarDay(time)) {
    const weekday = new Date(Date.UTC(time.year, time.month - 1, time.day)).getUTCDay();
    return `${WEEKDAYS[weekday]} ${isoDate(time.year, time.month, time.day)}`;
  }
  return time === null || time === undefined ? '' : String(time);
}

/**
 * The time axis's tick label. tickMarkType is the chart kit's tick kind: 0 year, 1 month,
 * 2 day of month, 3 time, 4 time with seconds.
 */
export function formatTickMark(time: unknown, tickMarkType: number, intraday: boolean): string {
  if (typeof time === 'number') {
    const f = chinaFields(time);
    switch (tickMarkType) {
      case 0:
        return String(f.year);
      case 1:
        return `${f.year}-${pad2(f.month)}`;
      case 2:
        return intraday ? `${pad2(f.month)}-${pad2(f.day)}` : `${pad2(f.day)}日`;
      case 3:
        return `${pad2(f.hour)}:${pad2(f.minute)}`;
      case 4:
        return `${pad2(f.hour)}:${pad2(f.minute)}:${pad2(f.second)}`;
      default:
        return intraday ? `${pad2(f.month)}-${pad2(f.day)} ${pad2(f.hour)}:${pad2(f.minute)}` : `${pad2(f.month)}-${pad2(f.day)}`;
    }
  }
  if (isCalendarDay(time)) {
    if (tickMarkType === 0) return String(time.year);
    if (tickMarkType === 1) return `${time.year}-${pad2(time.month)}`;
    return `${pad2(time.day)}日`;
  }
  return time === null || time === undefined ? '' : String(time);
}

/** Decimals of a price of the instrument; a missing price counts as not finite. */
export function pricePrecision(price: number | null | undefined, thscode: string): number {
  const code = (thscode ?? '').toUpperCase();
  const p = typeof price === 'number' ? Math.abs(price) : Number.NaN;
  if (code.endsWith('.FX')) {
    if (code.includes('JPY')) return 3;
    return p > 0 && p < 1 ? 5 : 4;
  }
  if (!Number.isFinite(p) || p === 0 || p >= 1) return 2;
  if (p >= 0.1) return 4;
  if (p >= 0.01) return 5;
  if (p >= 0.001) return 6;
  if (p >= 0.0001) return 7;
  return 8;
}

export interface ChartPriceFormat {
  type: 'price';
  precision: number;
  minMove: number;
}

/** The chart kit's price format for the instrument at this price level. */
export function priceFormatFor(price: number | null | undefined, thscode: string): ChartPriceFormat {
  const precision = pricePrecision(price, thscode);
  return { type: 'price', precision, minMove: Number((10 ** -precision).toFixed(precision)) };
}

export function formatPrice(price: number | null | undefined, thscode: string): string {
  if (typeof price !== 'number' || !Number.isFinite(price)) return '--';
  return price.toFixed(pricePrecision(price, thscode));
}

/** Rounded to the decimals, trailing zeros dropped. */
const trimmed = (v: number, decimals: number) => String(Number(v.toFixed(decimals)));

/** Volume text of the legend and the profile labels (亿 and 万 for large amounts). */
export function formatVolume(volume: number | null | undefined): string {
  const v = typeof volume === 'number' ? volume : Number.NaN;
  if (!Number.isFinite(v)) return '--';
  const a = Math.abs(v);
  if (a >= 100_000_000) return `${(v / 100_000_000).toFixed(2)}亿`;
  if (a >= 10_000) return `${(v / 10_000).toFixed(2)}万`;
  if (a > 0 && a < 1) return trimmed(v, 4);
  if (a > 0 && a < 100 && Math.abs(v - Math.round(v)) > 0.000001) return trimmed(v, 2);
  return v.toFixed(0);
}

/** Signed money text of the position line. */
export function formatSignedAmount(amount: number): string {
  const sign = amount >= 0 ? '+' : '-';
  const a = Math.abs(amount);
  if (a >= 100_000_000) return `${sign}${(a / 100_000_000).toFixed(2)}亿`;
  if (a >= 10_000) return `${sign}${(a / 10_000).toFixed(2)}万`;
  return `${sign}${a.toFixed(0)}`;
}

export interface OhlcBar {
  open: number;
  high: number;
  low: number;
  close: number;
}

/** Heikin-Ashi bars of a bar list, in order; every bar keeps its other fields. */
export function heikinAshiBars<T extends OhlcBar>(bars: readonly T[]): T[] {
  const out: T[] = [];
  let prev: OhlcBar | null = null;
  for (const bar of bars) {
    const close = (bar.open + bar.high + bar.low + bar.close) / 4;
    const open: number = prev ? (prev.open + prev.close) / 2 : (bar.open + bar.close) / 2;
    const next = {
      ...bar,
      open,
      close,
      high: Math.max(bar.high, open, close),
      low: Math.min(bar.low, open, close),
    };
    out.push(next);
    prev = next;
  }
  return out;
}

/** "rgba(r,g,b,alpha)" of a six-digit hexadecimal colour; any other text unchanged. */
export function hexToRgba(colour: string, alpha: number): string {
  const m = /^#?([0-9a-f]{6})$/i.exec(colour);
  if (!m) return colour;
  const n = parseInt(m[1], 16);
  return `rgba(${(n >> 16) & 255},${(n >> 8) & 255},${n & 255},${alpha})`;
}
