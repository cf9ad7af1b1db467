// Hands a saved chart viewport to the chart view across an asynchronous candle load: a tab
// activation leaves the range here under its context key, and the chart view takes it once it
// has drawn the candles of that same key.

export interface LogicalRange {
  from: number;
  to: number;
}

type RangeGetter = () => LogicalRange | null | undefined;

let getter: RangeGetter | null = null;
let pending: { contextKey: string; range: LogicalRange } | null = null;

function isValidRange(range: LogicalRange | null | undefined): range is LogicalRange {
  return (
    !!range &&
    typeof range.from === 'number' &&
    typeof range.to === 'number' &&
    Number.isFinite(range.from) &&
    Number.isFinite(range.to) &&
    range.to > range.from
  );
}

export function registerVisibleRangeGetter(next: RangeGetter | null): void {
  getter = next;
}

/** The chart's current visible logical range, or null; never throws. */
export function readVisibleRange(): LogicalRange | null {
  if (!getter) return null;
  try {
    const range = getter();
    return isValidRange(range) ? { from: range.from, to: range.to } : null;
  } catch {
    return null;
  }
}

/** Stores a copy of a valid range for the key; an invalid or absent one clears the entry. */
export function setPendingVisibleRange(contextKey: string, range: LogicalRange | null | undefined): void {
  pending = isValidRange(range) ? { contextKey, range: { from: range.from, to: range.to } } : null;
}

/** Returns and clears the entry when it belongs to `contextKey`; otherwise leaves it. */
export function takePendingVisibleRange(contextKey: string): LogicalRange | null {
  if (!pending || pending.contextKey !== contextKey) return null;
  const { range } = pending;
  pending = null;
  return range;
}

export function contextKeyOf(thscode: string, timeframe: string, adjust: string): string {
  return `${thscode}|${timeframe}|${adjust}`;
}
