import { describe, expect, it } from 'vitest';
import type { ChartBar } from './timeAxis';
import { presetRange, restoredView, type BuildMeta } from './viewRange';

const DAY = 86_400;
const START = 1_700_006_400; // a Wednesday, midnight UTC+8

/** Weekday bars starting `offset` weekdays after START. */
function weekdayBars(count: number, offset = 0): ChartBar[] {
  const out: ChartBar[] = [];
  let t = START;
  let skipped = 0;
  while (out.length < count) {
    const weekday = new Date((t + 28_800) * 1000).getUTCDay();
    if (weekday !== 0 && weekday !== 6) {
      if (skipped >= offset) out.push({ ts: t, open: 1, high: 2, low: 0.5, close: 1.5, volume: 1 });
      else skipped += 1;
    }
    t += DAY;
  }
  return out;
}

const meta = (key: string, bars: ChartBar[]): BuildMeta => ({ key, firstTime: bars[0].ts, count: bars.length, bars });

describe('range presets', () => {
  it.each([
    { preset: '1M', n: 100, view: { from: 78, to: 106 } },
    { preset: '1D', n: 100, view: { from: 90, to: 106 } },
    { preset: '5Y', n: 100, view: { from: 0, to: 106 } },
    { preset: 'YTD', n: 500, view: { from: 320, to: 506 } },
    { preset: 'ALL', n: 100, view: 'fit' },
    { preset: 'bogus', n: 300, view: { from: 160, to: 306 } },
    { preset: 'constructor', n: 300, view: { from: 160, to: 306 } },
  ])('$preset over $n bars shows $view', ({ preset, n, view }) => {
    expect(presetRange(preset, n)).toEqual(view);
  });
});

describe('the view after a rebuild', () => {
  const key = 'A|1d|forward';
  const hundred = weekdayBars(100, 50);

  it('starts at the last 140 bars, or fits a short series', () => {
    expect(restoredView(null, null, key, weekdayBars(200))).toEqual({ from: 60, to: 206 });
    expect(restoredView(null, null, key, hundred)).toBe('fit');
    expect(restoredView(meta(key, hundred), null, key, hundred)).toBe('fit');
  });

  it('keeps the same bars on screen when older history is paged in', () => {
    const paged = weekdayBars(150);
    expect(restoredView(meta(key, hundred), { from: 10, to: 60 }, key, paged)).toEqual({ from: 60, to: 110 });
  });

  it('follows two appended bars while the newest bar is in view, and stays put otherwise', () => {
    const grown = weekdayBars(102, 50);
    expect(restoredView(meta(key, hundred), { from: 60, to: 105 }, key, grown)).toEqual({ from: 62, to: 107 });
    expect(restoredView(meta(key, hundred), { from: 20, to: 60 }, key, grown)).toEqual({ from: 20, to: 60 });
  });

  it('keeps the width and right margin on another symbol when the newest bar was in view', () => {
    const other = weekdayBars(300);
    expect(restoredView(meta(key, hundred), { from: 60, to: 106 }, 'B|1d|forward', other)).toEqual({ from: 260, to: 306 });
    expect(restoredView(meta(key, hundred), { from: 60, to: 106 }, 'B|1d|forward', weekdayBars(12))).toBe('fit');
  });

  it('keeps the centre time on another series when the view was in the past', () => {
    // The old view centred on old index 30, which is index 80 of the longer series.
    const longer = weekdayBars(300);
    expect(restoredView(meta(key, hundred), { from: 20, to: 40 }, 'A|1d|none', longer)).toEqual({ from: 70, to: 90 });
    // A centre before the new first bar shows the start; after the last bar the end.
    const later = weekdayBars(100, 200);
    expect(restoredView(meta(key, hundred), { from: 20, to: 40 }, 'B', later)).toEqual({ from: 0, to: 20 });
    const earlier = weekdayBars(20);
    expect(restoredView(meta(key, hundred), { from: 20, to: 40 }, 'B', earlier)).toEqual({ from: 6, to: 26 });
  });
});
