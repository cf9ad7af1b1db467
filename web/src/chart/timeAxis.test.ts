import { describe, expect, it } from 'vitest';
import { estimateBarInterval, intervalClass, logicalToTime, nearestBarIndex, timeToLogical, xToTime, type ChartBar } from './timeAxis';

/** Epoch seconds of a wall-clock time in UTC+8. */
const cn = (y: number, mo: number, d: number, h = 0, mi = 0) => Date.UTC(y, mo - 1, d, h, mi) / 1000 - 28_800;
const bar = (ts: number): ChartBar => ({ ts, open: 1, high: 2, low: 0.5, close: 1.5, volume: 10 });

// Daily bars Mon 2024-03-04 .. Fri 2024-03-08, then Mon 2024-03-11.
const DAILY = [4, 5, 6, 7, 8, 11].map((d) => bar(cn(2024, 3, d)));

// 5-minute bars of Fri 2024-03-08: 11:25, 11:30, then 13:05, 13:10, ..., 15:00.
const FIVE_MIN = [bar(cn(2024, 3, 8, 11, 25)), bar(cn(2024, 3, 8, 11, 30))];
for (let m = 13 * 60 + 5; m <= 15 * 60; m += 5) FIVE_MIN.push(bar(cn(2024, 3, 8, Math.floor(m / 60), m % 60)));
const LAST_5 = FIVE_MIN.length - 1;

describe('bar interval', () => {
  it('takes the upper median of the recent gaps and defaults to a day', () => {
    expect(estimateBarInterval([])).toBe(86_400);
    expect(estimateBarInterval([bar(100)])).toBe(86_400);
    expect(estimateBarInterval([bar(0), bar(60), bar(180), bar(480)])).toBe(120);
    expect(estimateBarInterval(FIVE_MIN)).toBe(300);
  });

  it.each([
    { s: 14_400, cls: 'intraday' },
    { s: 3 * 86_400, cls: '1d' },
    { s: 7 * 86_400, cls: '1w' },
    { s: 31 * 86_400, cls: '1M' },
    { s: 365 * 86_400, cls: '12M' },
  ])('$s s is class $cls', ({ s, cls }) => {
    expect(intervalClass(s)).toBe(cls);
  });
});

describe('time to logical and back', () => {
  it('maps one weekday after a single bar to logical 1', () => {
    const one = [bar(cn(2024, 3, 8))];
    expect(timeToLogical(one, cn(2024, 3, 11))).toBe(1);
    expect(logicalToTime(one, 1)).toBe(cn(2024, 3, 11));
  });

  it('on a daily chart counts weekdays past the last bar and interpolates weekends inside the data', () => {
    // Saturday after the last bar (Mon 11th) is the following Monday's index: 5 weekdays on.
    expect(timeToLogical(DAILY, cn(2024, 3, 16))).toBe(10);
    expect(timeToLogical(DAILY, cn(2024, 3, 9))).toBeCloseTo(4 + 1 / 3, 9);
    expect(timeToLogical(DAILY, cn(2024, 3, 6, 14, 0))).toBe(2);
    expect(timeToLogical(DAILY, cn(2024, 3, 1))).toBe(-1);
    expect(logicalToTime(DAILY, 7)).toBe(cn(2024, 3, 13));
    expect(logicalToTime(DAILY, -2)).toBe(cn(2024, 2, 29));
    expect(logicalToTime(DAILY, 2.5)).toBe(cn(2024, 3, 6, 12));
  });

  it('on a 5-minute chart handles the lunch break', () => {
    expect(timeToLogical(FIVE_MIN, cn(2024, 3, 8, 12, 0))).toBeCloseTo(1 + 30 / 95, 9);
    expect(timeToLogical(FIVE_MIN, cn(2024, 3, 8, 11, 40))).toBe(1);
    expect(timeToLogical(FIVE_MIN, cn(2024, 3, 8, 12, 50))).toBe(2);
    expect(timeToLogical(FIVE_MIN, cn(2024, 3, 8))).toBe(0);
  });

  it('right of the last 5-minute bar counts 48 bars per trading day', () => {
    expect(timeToLogical(FIVE_MIN, cn(2024, 3, 11, 15, 0))).toBe(LAST_5 + 48);
    expect(logicalToTime(FIVE_MIN, LAST_5 + 24)).toBe(cn(2024, 3, 11, 11, 30));
    expect(logicalToTime(FIVE_MIN, LAST_5 + 30)).toBe(cn(2024, 3, 11, 13, 30));
  });

  it('puts future monthly positions on the 15th and yearly ones on 1 July', () => {
    const monthly = [bar(cn(2023, 11, 1)), bar(cn(2023, 12, 1)), bar(cn(2024, 1, 1))];
    expect(logicalToTime(monthly, 3)).toBe(cn(2024, 2, 15));
    expect(timeToLogical(monthly, cn(2024, 3, 20))).toBe(4);
    expect(timeToLogical(monthly, cn(2023, 12, 20))).toBe(1);
    const yearly = [bar(cn(2021, 1, 1)), bar(cn(2022, 1, 1)), bar(cn(2023, 1, 1))];
    expect(logicalToTime(yearly, 4)).toBe(cn(2025, 7, 1));
    expect(logicalToTime(yearly, -1)).toBe(cn(2020, 7, 1));
  });

  it('answers the bars themselves at whole indices', () => {
    DAILY.forEach((b, i) => {
      expect(timeToLogical(DAILY, b.ts)).toBe(i);
      expect(logicalToTime(DAILY, i)).toBe(b.ts);
    });
    expect(timeToLogical([], 123)).toBe(0);
  });
});

describe('pointer mapping', () => {
  it('falls back from the kit time to logical positions, then to the last bar', () => {
    const scale = (time: unknown, logical: number | null) => ({
      coordinateToTime: () => time,
      coordinateToLogical: () => logical,
    });
    expect(xToTime(scale(777, 3), DAILY, 10)).toBe(777);
    expect(xToTime(scale(null, 7), DAILY, 10)).toBe(cn(2024, 3, 13));
    expect(xToTime(scale(null, null), DAILY, 10)).toBe(DAILY[5].ts);
  });

  it('picks the nearest bar, ties by the flag', () => {
    const bars = [bar(10), bar(20), bar(30)];
    expect(nearestBarIndex(bars, 24)).toBe(1);
    expect(nearestBarIndex(bars, 25)).toBe(2);
    expect(nearestBarIndex(bars, 25, true)).toBe(1);
    expect(nearestBarIndex(bars, -5)).toBe(0);
    expect(nearestBarIndex(bars, 99)).toBe(2);
    expect(nearestBarIndex([], 5)).toBe(-1);
  });
});
