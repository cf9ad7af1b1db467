import { describe, expect, it, vi } from 'vitest';
import type { TickerInfo } from '../../bridge/types';
import {
  batchAssetLabel,
  extractBatchCodes,
  inferCnExchange,
  resolveBatchCode,
  resolveBatchCodes,
  type BatchCode,
} from './batchCodes';

describe('extractBatchCodes', () => {
  const cases: { text: string; codes: string[]; duplicates?: number }[] = [
    { text: '700.hk aapl.us 600519', codes: ['00700.HK', 'AAPL.US', '600519.SH'] },
    { text: '600519 600519.SH SH600519', codes: ['600519.SH'], duplicates: 2 },
    // No exchange can be inferred from 23: nothing, and no duplicate.
    { text: '234567', codes: [] },
    // 12 begins Shenzhen convertible bonds.
    { text: '123456', codes: ['123456.SZ'] },
    { text: '600000.HK', codes: ['600000.SH'] },
    { text: '1234567', codes: [] },
    { text: 'brk-b.us', codes: ['BRK-B.US'] },
    // Hong Kong and US codes come first whatever their place in the text.
    { text: '300750 宁德时代 9988.HK 阿里巴巴 tsla.US', codes: ['09988.HK', 'TSLA.US', '300750.SZ'] },
    // One separator character is enough between codes; blanks around the dot are allowed.
    { text: '600519,000001;830799|00700 . hk', codes: ['00700.HK', '600519.SH', '000001.SZ', '830799.BJ'] },
    // A written suffix wins over the prefix and over the inferred exchange.
    { text: 'sz600519 600519.sz SH 000001 bj.430047', codes: ['600519.SZ', '000001.SH', '430047.BJ'], duplicates: 1 },
    // Codes glued to letters or digits are not codes.
    { text: 'abc600519 6005190 x700.HK 700.HKD aapl.usa', codes: [] },
    // The Hong Kong pattern takes at most five digits; the ticker is padded to five.
    { text: '5.HK 223456.HK', codes: ['00005.HK'] },
    { text: '601058.SH\n赛轮轮胎\n601899.SH\n紫金矿业\n600276.SH 恒瑞医药\n300750', codes: ['601058.SH', '601899.SH', '600276.SH', '300750.SZ'] },
    { text: '   ', codes: [] },
  ];
  it.each(cases)('$text', ({ text, codes, duplicates }) => {
    const result = extractBatchCodes(text);
    expect(result.codes.map((c) => c.thscode)).toEqual(codes);
    expect(result.duplicateCount).toBe(duplicates ?? 0);
  });

  it('keeps ticker and exchange apart', () => {
    expect(extractBatchCodes('9988.hk').codes).toEqual([{ ticker: '09988', exchange: 'HK', thscode: '09988.HK' }]);
  });
});

describe('inferCnExchange and batchAssetLabel', () => {
  it.each([
    ['600519', 'SH'], ['688981', 'SH'], ['510300', 'SH'], ['560010', 'SH'], ['588000', 'SH'], ['113050', 'SH'],
    ['000001', 'SZ'], ['300750', 'SZ'], ['159915', 'SZ'], ['161725', 'SZ'], ['123107', 'SZ'],
    ['430047', 'BJ'], ['830799', 'BJ'], ['872925', 'BJ'], ['920001', 'BJ'],
    ['200002', null], ['900901', null], ['12345', null],
  ])('%s → %s', (code, exchange) => {
    expect(inferCnExchange(code)).toBe(exchange);
  });

  it.each([
    ['00700', 'HK', '港股'], ['AAPL', 'US', '美股'], ['510300', 'SH', 'ETF'], ['159915', 'SZ', 'ETF'],
    ['161725', 'SZ', 'ETF'], ['113050', 'SH', '转债'], ['123107', 'SZ', '转债'], ['600519', 'SH', '股票'],
    ['830799', 'BJ', '股票'],
  ])('%s.%s is %s', (code, exchange, label) => {
    expect(batchAssetLabel(code, exchange)).toBe(label);
  });
});

const info = (thscode: string, name: string, exchange = 'SZSE', asset_type = 'a-share'): TickerInfo => ({
  thscode, ticker: thscode.split('.')[0], name, exchange, asset_type, currency: 'CNY',
});
const code = (text: string): BatchCode => extractBatchCodes(text).codes[0];

describe('resolveBatchCode', () => {
  it('takes the exact thscode match, compared in upper case', async () => {
    const search = vi.fn(async () => [info('000001.sh', '上证指数', 'SSE', 'index'), info('000001.sz', '平安银行')]);
    expect(await resolveBatchCode(code('000001.SZ'), search)).toMatchObject({ name: '平安银行', thscode: '000001.sz' });
    expect(search).toHaveBeenCalledWith('000001');
  });

  it('never takes another exchange\'s instrument with the same ticker', async () => {
    const search = async () => [info('000001.SH', '上证指数', 'SSE', 'index')];
    expect(await resolveBatchCode(code('000001.SZ'), search)).toEqual({
      thscode: '000001.SZ', ticker: '000001', name: '000001', exchange: 'SZSE', asset_type: '股票', currency: 'CNY',
    });
  });

  it.each([
    ['00700.HK', { exchange: 'HKEX', asset_type: '港股', currency: 'HKD' }],
    ['BRK-B.US', { exchange: 'US', asset_type: '美股', currency: 'USD' }],
    ['510300.SH', { exchange: 'SSE', asset_type: 'ETF', currency: 'CNY' }],
    ['123107.SZ', { exchange: 'SZSE', asset_type: '转债', currency: 'CNY' }],
    ['830799.BJ', { exchange: 'BSE', asset_type: '股票', currency: 'CNY' }],
  ])('a failing search gives the fallback entry of %s', async (text, expected) => {
    const c = code(text);
    const entry = await resolveBatchCode(c, () => Promise.reject('网络请求失败'));
    expect(entry).toEqual({ thscode: c.thscode, ticker: c.ticker, name: c.ticker, ...expected });
  });
});

describe('resolveBatchCodes', () => {
  it('runs chunks of eight concurrently, one chunk after another, in order', async () => {
    const codes = extractBatchCodes(Array.from({ length: 19 }, (_, i) => String(600000 + i)).join(' ')).codes;
    let running = 0;
    let peak = 0;
    const waves: number[] = [];
    const search = async (q: string) => {
      running += 1;
      peak = Math.max(peak, running);
      waves.push(running);
      await Promise.resolve();
      running -= 1;
      return [info(`${q}.SH`, `名称${q}`)];
    };
    const entries = await resolveBatchCodes(codes, search);
    expect(entries.map((e) => e.name)).toEqual(codes.map((c) => `名称${c.ticker}`));
    expect(peak).toBe(8);
    expect(waves.slice(0, 8)).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    expect(waves.slice(16)).toEqual([1, 2, 3]);
  });
});
