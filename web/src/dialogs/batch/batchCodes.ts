// Stock codes found in free text (a chat message, a report, a spreadsheet column) and their
// watchlist entries. Pure functions; the search used for names is handed in.

import type { TickerInfo } from '../../bridge/types';

export type BatchExchange = 'HK' | 'US' | 'SH' | 'SZ' | 'BJ';

export interface BatchCode {
  ticker: string;
  exchange: BatchExchange;
  thscode: string;
}

export interface BatchExtraction {
  codes: BatchCode[];
  /** Matches whose thscode had already been found. */
  duplicateCount: number;
}

// A match begins at the start of the text or with one character that is not an ASCII letter or
// digit; that character is part of the match, while the end is only looked at, so codes apart
// by a single separator are all found.
const HK_OR_US = /(?:^|[^A-Za-z0-9])(?:(\d{1,5})\s*\.\s*HK|([A-Za-z][A-Za-z0-9-]{0,6})\s*\.\s*US)(?![A-Za-z0-9])/gi;
const A_SHARE = /(?:^|[^A-Za-z0-9])(?:(SH|SZ|BJ)\s*\.?\s*)?(\d{6})(?:\s*\.\s*(SH|SZ|BJ))?(?!\d)/gi;

const SH_PREFIXES = ['60', '68', '51', '56', '58', '11'];
const SZ_PREFIXES = ['00', '30', '15', '16', '12'];
const BJ_PREFIXES = ['43', '83', '87', '92'];
const ETF_PREFIXES = ['51', '56', '58', '15', '16'];
const BOND_PREFIXES = ['11', '12'];

/** The exchange of a six-digit A-share or fund code by its first two digits, or null. */
export function inferCnExchange(code: string): 'SH' | 'SZ' | 'BJ' | null {
  if (!/^\d{6}$/.test(code)) return null;
  const head = code.slice(0, 2);
  if (SH_PREFIXES.includes(head)) return 'SH';
  if (SZ_PREFIXES.includes(head)) return 'SZ';
  if (BJ_PREFIXES.includes(head)) return 'BJ';
  return null;
}

/** The asset type text of an entry built without a search answer. */
export function batchAssetLabel(code: string, exchange: string): string {
  if (exchange === 'HK') return '港股';
  if (exchange === 'US') return '美股';
  if (/^\d{6}$/.test(code)) {
    const head = code.slice(0, 2);
    if (ETF_PREFIXES.includes(head)) return 'ETF';
    if (BOND_PREFIXES.includes(head)) return '转债';
  }
  return '股票';
}

/** Hong Kong and US codes first, then A-share codes, each pass in text order, without repeats. */
export function extractBatchCodes(text: string): BatchExtraction {
  const codes: BatchCode[] = [];
  const seen = new Set<string>();
  let duplicateCount = 0;
  const add = (ticker: string, exchange: BatchExchange) => {
    const thscode = `${ticker}.${exchange}`;
    if (seen.has(thscode)) {
      duplicateCount += 1;
      return;
    }
    seen.add(thscode);
    codes.push({ ticker, exchange, thscode });
  };

  for (const m of text.matchAll(HK_OR_US)) {
    if (m[1] !== undefined) add(m[1].padStart(5, '0'), 'HK');
    else add(m[2].toUpperCase(), 'US');
  }
  for (const m of text.matchAll(A_SHARE)) {
    const exchange = (m[3] ?? m[1])?.toUpperCase() as BatchExchange | undefined;
    const resolved = exchange ?? inferCnExchange(m[2]);
    if (resolved) add(m[2], resolved);
  }
  return { codes, duplicateCount };
}

const EXCHANGE_NAMES: Record<BatchExchange, string> = { HK: 'HKEX', SH: 'SSE', SZ: 'SZSE', BJ: 'BSE', US: 'US' };

/** The entry of a code for which the search offered no exact match. */
export function fallbackEntry(code: BatchCode): TickerInfo {
  return {
    thscode: code.thscode,
    ticker: code.ticker,
    name: code.ticker,
    exchange: EXCHANGE_NAMES[code.exchange],
    asset_type: batchAssetLabel(code.ticker, code.exchange),
    currency: code.exchange === 'HK' ? 'HKD' : code.exchange === 'US' ? 'USD' : 'CNY',
  };
}

/**
 * The search's entry whose thscode (upper-cased) is exactly the code's, else the fallback
 * entry. A result with the same ticker on another exchange (000001.SH for 000001.SZ) is never
 * taken: it would be a different instrument. A failing search gives the fallback entry too.
 */
export async function resolveBatchCode(
  code: BatchCode,
  search: (query: string) => Promise<TickerInfo[]>,
): Promise<TickerInfo> {
  try {
    const list = await search(code.ticker);
    const exact = Array.isArray(list) ? list.find((e) => e.thscode?.toUpperCase() === code.thscode) : undefined;
    if (exact) return exact;
  } catch {
    // The fallback entry stands in for a failed search.
  }
  return fallbackEntry(code);
}

export const RESOLVE_CHUNK = 8;

/** Resolves codes in consecutive chunks of 8, each chunk concurrently, keeping the order. */
export async function resolveBatchCodes(
  codes: readonly BatchCode[],
  search: (query: string) => Promise<TickerInfo[]>,
): Promise<TickerInfo[]> {
  const entries: TickerInfo[] = [];
  for (let i = 0; i < codes.length; i += RESOLVE_CHUNK) {
    const chunk = codes.slice(i, i + RESOLVE_CHUNK);
    entries.push(...(await Promise.all(chunk.map((c) => resolveBatchCode(c, search)))));
  }
  return entries;
}
