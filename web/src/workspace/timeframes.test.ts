import { describe, expect, it } from 'vitest';
import {
  DEFAULT_FAVORITE_TIMEFRAMES,
  parseFavoriteTimeframes,
  searchTimeframes,
  shortTimeframeLabel,
  toggleFavoriteTimeframe,
} from './timeframes';

const ids = (text: string) => searchTimeframes(text).flatMap((g) => g.items.map((i) => i.id));

describe('favourite timeframes', () => {
  it.each([
    { stored: null, expected: DEFAULT_FAVORITE_TIMEFRAMES },
    { stored: 'not json', expected: DEFAULT_FAVORITE_TIMEFRAMES },
    { stored: '{"a":1}', expected: DEFAULT_FAVORITE_TIMEFRAMES },
    { stored: '[]', expected: DEFAULT_FAVORITE_TIMEFRAMES },
    { stored: '["7x","1h"]', expected: DEFAULT_FAVORITE_TIMEFRAMES },
    { stored: '["2h","7x"]', expected: ['2h'] },
    { stored: '["1w","5m",3,"1d"]', expected: ['1w', '5m', '1d'] },
  ])('reads $stored as $expected', ({ stored, expected }) => {
    expect(parseFavoriteTimeframes(stored)).toEqual(expected);
  });

  it('adds in catalogue order, removes keeping the order, and never removes the last one', () => {
    expect(toggleFavoriteTimeframe(['1w', '5m'], '2h')).toEqual(['5m', '2h', '1w']);
    expect(toggleFavoriteTimeframe(['1w', '5m', '1d'], '5m')).toEqual(['1w', '1d']);
    const only = ['2h'];
    expect(toggleFavoriteTimeframe(only, '2h')).toBe(only);
    expect(toggleFavoriteTimeframe(only, 'nope')).toBe(only);
  });
});

describe('timeframe search', () => {
  it.each([
    { text: '', count: 18 },
    { text: '1D', expected: ['1d'] },
    // 年 is an alias of 12月 and part of 半年, an alias of 6月.
    { text: '年', expected: ['6M', '12M'] },
    { text: '  2H ', expected: ['2h'] },
    { text: '季', expected: ['3M'] },
    { text: '120', expected: ['2h'] },
    { text: 'week', expected: ['1w'] },
    { text: '1h', expected: ['60m'] },
    { text: 'zzz', expected: [] },
  ])('"$text" finds $expected', ({ text, expected, count }) => {
    if (count !== undefined) expect(ids(text)).toHaveLength(count);
    else expect(ids(text)).toEqual(expected);
  });

  it('keeps the group of each match and drops empty groups', () => {
    expect(searchTimeframes('5').map((g) => [g.title, g.items.map((i) => i.id)])).toEqual([
      ['分', ['5m', '15m', '45m']],
    ]);
    expect(searchTimeframes('zzz')).toEqual([]);
  });

  it('labels the strip items briefly, unknown ids as themselves', () => {
    expect(['1d', '60m', '6M', '1h'].map(shortTimeframeLabel)).toEqual(['日', '60分', '半年', '1h']);
  });
});
