import { describe, expect, it } from 'vitest';
import type { Candle } from '../bridge/types';
import type { IndicatorInstance, MountedScript } from '../store/types';
import { dataSourceLabel, indicatorParamSummary, registerIndicatorTextHelpers, scriptInputSummary, shownBar } from './legendText';
import { quickAlertOf } from './useChartKeys';
import { wheelTargetSpacing } from './wheelZoom';

const candle = (time: number, open: number, close: number): Candle => ({
  time,
  date_ms: time * 1000,
  open,
  high: Math.max(open, close) + 1,
  low: Math.min(open, close) - 1,
  close,
  volume: 100,
  turnover: 0,
});

const indicator = (kind: string, params: Record<string, unknown>): IndicatorInstance => ({
  id: 'i1',
  kind,
  name: kind,
  pane: 'main',
  visible: true,
  params,
});

describe('legend texts', () => {
  it.each([
    { source: 'demo', live: true, label: '演示行情 · 网络异常' },
    { source: 'tencent', live: false, label: '腾讯日K' },
    { source: 'tencent', live: true, label: '腾讯行情 · 含实时' },
    { source: 'fuyao', live: true, label: '扶摇同源 · 含实时' },
    { source: 'binance', live: true, label: 'Binance/OKX 实时' },
    { source: 'cache', live: true, label: '缓存 · 含实时' },
    { source: 'okx', live: false, label: 'okx' },
    { source: 'toString', live: false, label: 'toString' },
  ])('source $source (live $live) reads $label', ({ source, live, label }) => {
    expect(dataSourceLabel(source, live)).toBe(label);
  });

  it('shows the hovered bar, else the last candle against the one before, else nothing', () => {
    expect(shownBar(null, [])).toBeNull();
    const one = shownBar(null, [candle(1, 10, 12)]);
    expect(one).toMatchObject({ close: 12, change: 2, changePct: 20 });
    const two = shownBar(null, [candle(1, 10, 12), candle(2, 12, 9)]);
    expect(two).toMatchObject({ time: 2, change: -3, changePct: -25 });
    const zeroRef = shownBar(null, [candle(1, 0, 0), candle(2, 1, 3)]);
    expect(zeroRef?.changePct).toBe(0);
    const hovered = { time: 1, open: 1, high: 2, low: 0, close: 1.5, volume: 7 };
    expect(shownBar(hovered, [candle(1, 10, 12), candle(2, 12, 9)])).toBe(hovered);
  });

  it('summarises profile, moving-average and other indicator parameters', () => {
    expect(indicatorParamSummary(indicator('VRVP', {}))).toBe('24行 VA 70%');
    expect(indicatorParamSummary(indicator('SVP', { rowSize: 48, vaPercent: 68 }))).toBe('48行 VA 68%');
    expect(indicatorParamSummary(indicator('MACD', { fast: 12, slow: 26, signal: 9 }))).toBe('12 26 9');
    registerIndicatorTextHelpers({ maLinesSummary: (ind) => (ind.kind === 'MA' ? 'MA5 MA10' : null) });
    expect(indicatorParamSummary(indicator('MA', { periods: [5, 10] }))).toBe('MA5 MA10');
    expect(indicatorParamSummary(indicator('RSI', { period: 14 }))).toBe('14');
  });

  it('lists the first 12 declared script inputs, chosen value first, without booleans', () => {
    const declared = Array.from({ length: 14 }, (_, i) => ({ id: `in${i}`, type: 'int', defval: i }));
    declared[1] = { id: 'in1', type: 'bool', defval: 1 };
    const script = {
      id: 'm1',
      inputs: { in0: 99, in2: true },
      result: { inputs: declared },
    } as unknown as MountedScript;
    expect(scriptInputSummary(script)).toBe('99 3 4 5 6 7 8 9 10 11');
    expect(scriptInputSummary({ ...script, result: null })).toBe('');
  });
});

describe('quick alert', () => {
  it.each([
    { hovered: 12.345, last: 20, alert: { threshold: 12.35, condition: 'price_below' } },
    { hovered: null, last: 20, alert: { threshold: 20, condition: 'price_above' } },
    { hovered: 25.004, last: 20, alert: { threshold: 25, condition: 'price_above' } },
    { hovered: 5, last: null, alert: { threshold: 5, condition: 'price_above' } },
    { hovered: null, last: null, alert: null },
    { hovered: Number.NaN, last: 20, alert: null },
  ])('hovered $hovered, last $last gives $alert', ({ hovered, last, alert }) => {
    expect(quickAlertOf(hovered, last)).toEqual(alert);
  });
});

describe('wheel zoom spacing', () => {
  it.each([
    { base: 7, dy: 100, mode: 0, ctrl: false, spacing: 7 * Math.exp(-0.16) },
    { base: 7, dy: -100, mode: 0, ctrl: false, spacing: 7 * Math.exp(0.16) },
    { base: 7, dy: 3, mode: 1, ctrl: false, spacing: 7 * Math.exp(-99 * 0.0016) },
    { base: 7, dy: 1000, mode: 0, ctrl: false, spacing: 7 * Math.exp(-240 * 0.0016) },
    { base: 7, dy: 10, mode: 0, ctrl: true, spacing: 7 * Math.exp(-0.12) },
    { base: 0.5, dy: 240, mode: 0, ctrl: true, spacing: 0.4 },
    { base: 59, dy: -240, mode: 0, ctrl: true, spacing: 60 },
  ])('base $base, delta $dy (mode $mode, ctrl $ctrl)', ({ base, dy, mode, ctrl, spacing }) => {
    expect(wheelTargetSpacing(base, dy, mode, ctrl)).toBeCloseTo(spacing, 10);
  });
});
