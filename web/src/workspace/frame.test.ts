import { describe, expect, it } from 'vitest';
import type { WatchlistItem } from '../bridge/types';
import { DEFAULT_SYMBOL } from '../store/shared';
import { chinaClockText } from './BottomBar';
import { paneCount, paneSymbols } from './paneSymbols';
import { parsePanelWidth } from './sidebarWidth';
import { stripLeftInset } from './tabDrag';

const row = (thscode: string): WatchlistItem => ({ thscode, ticker: thscode.slice(0, 6), name: thscode, exchange: 'SZSE', asset_type: 'a-share' });

describe('split panes', () => {
  it.each([
    { rows: ['300750.SZ', '600519.SH'], expected: ['300750.SZ', '600519.SH', '600519.SH', '600519.SH'] },
    { rows: ['600519.SH', '300750.SZ', '000001.SZ', '002594.SZ', '601318.SH'], expected: ['300750.SZ', '600519.SH', '000001.SZ', '002594.SZ'] },
    { rows: [], expected: ['300750.SZ', '300750.SZ', '300750.SZ', '300750.SZ'] },
  ])('watchlist $rows gives panes $expected', ({ rows, expected }) => {
    expect(paneSymbols(rows.map(row), DEFAULT_SYMBOL).map((s) => s.thscode)).toEqual(expected);
  });

  it('takes the active symbol itself when the watchlist lacks it, and counts panes by layout', () => {
    const [p0] = paneSymbols([row('600519.SH')], { ...DEFAULT_SYMBOL, currency: '' });
    expect(p0).toEqual({ ...DEFAULT_SYMBOL, currency: 'CNY' });
    expect(['1', '2h', '2v', '4', 'odd'].map(paneCount)).toEqual([1, 2, 2, 4, 4]);
  });
});

describe('small frame rules', () => {
  it.each([
    { stored: '1000', expected: 560 },
    { stored: '100', expected: 220 },
    { stored: '333.6', expected: 334 },
    { stored: 'wide', expected: 300 },
    { stored: '', expected: 300 },
    { stored: null, expected: 300 },
  ])('a stored panel width $stored loads as $expected', ({ stored, expected }) => {
    expect(parsePanelWidth(stored)).toBe(expected);
  });

  it('shows China time whatever the machine zone', () => {
    expect(chinaClockText(new Date(Date.UTC(2024, 0, 1, 23, 59, 59)))).toBe('07:59:59 UTC+8');
  });

  it.each([
    { shell: true, ua: 'Mozilla/5.0 (Macintosh; Intel Mac OS X)', platform: '', full: false, expected: 78 },
    { shell: true, ua: '', platform: 'MacIntel', full: false, expected: 78 },
    { shell: true, ua: 'Mozilla/5.0 (Macintosh)', platform: '', full: true, expected: 10 },
    { shell: false, ua: 'Mozilla/5.0 (Macintosh)', platform: '', full: false, expected: 10 },
    { shell: true, ua: 'Mozilla/5.0 (X11; Linux x86_64)', platform: 'MacIntel', full: false, expected: 10 },
  ])('the strip inset in shell $shell, "$ua"/"$platform", full screen $full is $expected', ({ shell, ua, platform, full, expected }) => {
    expect(stripLeftInset(shell, ua, platform, full)).toBe(expected);
  });
});
