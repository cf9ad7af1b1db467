import { describe, expect, it } from 'vitest';
import {
  formatChartTime,
  formatPrice,
  formatSignedAmount,
  formatTickMark,
  formatVolume,
  heikinAshiBars,
  hexToRgba,
  isIntradayTimeframe,
  priceFormatFor,
  pricePrecision,
  timeframeLabel,
} from './format';

// 2024-03-08 09:35:07 in UTC+8 (a Friday).
const FRI_0935 = Date.UTC(2024, 2, 8, 1, 35, 7) / 1000;
// 2024-03-07 23:30 UTC is already Friday 07:30 in UTC+8.
const LATE_UTC = Date.UTC(2024, 2, 7, 23, 30) / 1000;

describe('chart times in UTC+8', () => {
  it.each([
    { time: 0, withTime: true, text: '周四 1970-01-01 08:00' },
    { time: 0, withTime: false, text: '周四 1970-01-01' },
    { time: FRI_0935, withTime: true, text: '周五 2024-03-08 09:35' },
    { time: LATE_UTC, withTime: true, text: '周五 2024-03-08 07:30' },
    { time: { year: 2024, month: 3, day: 10 }, withTime: true, text: '周日 2024-03-10' },
    { time: '2024-03-10', withTime: false, text: '2024-03-10' },
    { time: null, withTime: false, text: '' },
    { time: undefined, withTime: true, text: '' },
  ])('formatChartTime($time, $withTime) is $text', ({ time, withTime, text }) => {
    expect(formatChartTime(time, withTime)).toBe(text);
  });

  it.each([
    { kind: 0, intraday: false, text: '2024' },
    { kind: 1, intraday: true, text: '2024-03' },
    { kind: 2, intraday: true, text: '03-08' },
    { kind: 2, intraday: false, text: '08日' },
    { kind: 3, intraday: true, text: '09:35' },
    { kind: 4, intraday: true, text: '09:35:07' },
    { kind: 9, intraday: true, text: '03-08 09:35' },
    { kind: 9, intraday: false, text: '03-08' },
  ])('tick kind $kind (intraday $intraday) of seconds is $text', ({ kind, intraday, text }) => {
    expect(formatTickMark(FRI_0935, kind, intraday)).toBe(text);
  });

  it.each([
    { kind: 0, text: '2023' },
    { kind: 1, text: '2023-07' },
    { kind: 2, text: '05日' },
    { kind: 3, text: '05日' },
  ])('tick kind $kind of a calendar day is $text', ({ kind, text }) => {
    expect(formatTickMark({ year: 2023, month: 7, day: 5 }, kind, true)).toBe(text);
  });
});

describe('timeframes', () => {
  it('labels known timeframes and shows unknown ones unchanged', () => {
    expect(['1m', '60m', '4h', '1d', '1w', '1M', '12M', '7d', 'toString'].map(timeframeLabel)).toEqual([
      '1分', '1小时', '4小时', '1天', '1周', '1月', '12月', '7d', 'toString',
    ]);
  });

  it('counts minutes and hours as intraday, days and longer not', () => {
    expect(['1m', '45m', '60m', '2h', '4h'].every(isIntradayTimeframe)).toBe(true);
    expect(['1d', '1w', '1M', '3M', '12M', '', '1H'].some(isIntradayTimeframe)).toBe(false);
  });
});

describe('prices', () => {
  it.each([
    { price: 0.5, code: 'EURUSD.FX', decimals: 5 },
    { price: 1.0834, code: 'eurusd.fx', decimals: 4 },
    { price: 150, code: 'USDJPY.FX', decimals: 3 },
    { price: 0.05, code: 'BTCUSDT.CRYPTO', decimals: 5 },
    { price: null, code: '600519.SH', decimals: 2 },
    { price: 0, code: '600519.SH', decimals: 2 },
    { price: 1, code: '600519.SH', decimals: 2 },
    { price: -0.5, code: 'X.CRYPTO', decimals: 4 },
    { price: 0.1, code: 'X.CRYPTO', decimals: 4 },
    { price: 0.001, code: 'X.CRYPTO', decimals: 6 },
    { price: 0.0001, code: 'X.CRYPTO', decimals: 7 },
    { price: 0.00009, code: 'X.CRYPTO', decimals: 8 },
    { price: Number.POSITIVE_INFINITY, code: 'X.US', decimals: 2 },
  ])('pricePrecision($price, $code) is $decimals', ({ price, code, decimals }) => {
    expect(pricePrecision(price, code)).toBe(decimals);
  });

  it('gives the kit a minimum move of one unit in the last decimal', () => {
    expect(priceFormatFor(1688.5, '600519.SH')).toEqual({ type: 'price', precision: 2, minMove: 0.01 });
    expect(priceFormatFor(0.05, 'DOGE.CRYPTO')).toEqual({ type: 'price', precision: 5, minMove: 0.00001 });
    expect(priceFormatFor(150, 'USDJPY.FX')).toEqual({ type: 'price', precision: 3, minMove: 0.001 });
  });

  it.each([
    { price: Number.NaN, text: '--' },
    { price: null, text: '--' },
    { price: 1688.456, text: '1688.46' },
    { price: 0.123456, text: '0.1235' },
  ])('formatPrice($price) is $text', ({ price, text }) => {
    expect(formatPrice(price, '600519.SH')).toBe(text);
  });
});

describe('amounts', () => {
  it.each([
    { v: 123456789, text: '1.23亿' },
    { v: -250000000, text: '-2.50亿' },
    { v: 12345, text: '1.23万' },
    { v: 0.123456, text: '0.1235' },
    { v: 0.5, text: '0.5' },
    { v: 12.5, text: '12.5' },
    { v: 12.345, text: '12.35' },
    { v: 12, text: '12' },
    { v: 12.0000001, text: '12' },
    { v: 150.7, text: '151' },
    { v: 0, text: '0' },
    { v: Number.NaN, text: '--' },
  ])('formatVolume($v) is $text', ({ v, text }) => {
    expect(formatVolume(v)).toBe(text);
  });

  it.each([
    { a: -12345, text: '-1.23万' },
    { a: 0, text: '+0' },
    { a: 999.6, text: '+1000' },
    { a: 150000000, text: '+1.50亿' },
  ])('formatSignedAmount($a) is $text', ({ a, text }) => {
    expect(formatSignedAmount(a)).toBe(text);
  });
});

describe('Heikin-Ashi bars', () => {
  it('seeds from the source bar, then chains on the previous Heikin-Ashi bar', () => {
    const bars = [
      { time: 1, open: 10, high: 14, low: 8, close: 12, volume: 5 },
      { time: 2, open: 12, high: 13, low: 9, close: 10, volume: 6 },
    ];
    const ha = heikinAshiBars(bars);
    expect(ha[0]).toEqual({ time: 1, open: 11, high: 14, low: 8, close: 11, volume: 5 });
    // open = (11 + 11) / 2, close = (12 + 13 + 9 + 10) / 4
    expect(ha[1]).toEqual({ time: 2, open: 11, high: 13, low: 9, close: 11, volume: 6 });
    expect(bars[0].open).toBe(10);
  });

  it('widens high and low to the new open and close', () => {
    const [, second] = heikinAshiBars([
      { open: 100, high: 101, low: 99, close: 100 },
      { open: 50, high: 51, low: 49, close: 50 },
    ]);
    expect(second.open).toBe(100);
    expect(second.high).toBe(100);
    expect(second.low).toBe(49);
  });
});

describe('colours', () => {
  it.each([
    { colour: '#2962ff', alpha: 0.5, text: 'rgba(41,98,255,0.5)' },
    { colour: 'F23645', alpha: 1, text: 'rgba(242,54,69,1)' },
    { colour: '#fff', alpha: 0.5, text: '#fff' },
    { colour: 'red', alpha: 0.5, text: 'red' },
    { colour: '#2962ffaa', alpha: 0.5, text: '#2962ffaa' },
  ])('hexToRgba($colour, $alpha) is $text', ({ colour, alpha, text }) => {
    expect(hexToRgba(colour, alpha)).toBe(text);
  });
});
