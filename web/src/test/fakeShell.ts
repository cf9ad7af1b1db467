// Test helpers: a fake shell page interface with per-command answers, deferred answers, and
// small builders of records.

import type { Candle } from '../bridge/types';
import type { ShellInterface } from '../bridge/shell';

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeShell {
  calls: { name: string; args: Record<string, unknown> }[];
  callsOf(name: string): Record<string, unknown>[];
  handlers: Record<string, Handler>;
}

/** Installs the page global; a command without a handler answers null. A handler that throws rejects. */
export function installFakeShell(handlers: Record<string, Handler> = {}): FakeShell {
  const fake: FakeShell = {
    calls: [],
    handlers,
    callsOf: (name) => fake.calls.filter((c) => c.name === name).map((c) => c.args),
  };
  const shell: Partial<ShellInterface> = {
    invoke(name, args) {
      fake.calls.push({ name, args });
      const handler = fake.handlers[name];
      if (!handler) return Promise.resolve(null);
      try {
        return Promise.resolve(handler(args));
      } catch (err) {
        return Promise.reject(err);
      }
    },
    listen: () => () => {},
  };
  window.__TIVORO_SHELL__ = shell as ShellInterface;
  return fake;
}

export function removeFakeShell(): void {
  delete window.__TIVORO_SHELL__;
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(err: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (err: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every queued promise continuation run. */
export async function flush(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}

export function bar(time: number, close = 10, extra: Partial<Candle> = {}): Candle {
  return { time, date_ms: time * 1000, open: close, high: close + 1, low: close - 1, close, volume: 100, turnover: 1000, ...extra };
}

export function bars(count: number, start = 1_700_000_000, step = 86_400): Candle[] {
  return Array.from({ length: count }, (_, i) => bar(start + i * step, 10 + i));
}

export function candleResponse(args: Record<string, unknown>, candles: Candle[], source = 'tencent') {
  return {
    thscode: args.thscode as string,
    timeframe: args.timeframe as string,
    adjust: args.adjust as string,
    source,
    live_merged: false,
    note: null,
    candles,
  };
}

export const sym = (thscode: string, name = thscode) => ({
  thscode,
  ticker: thscode.split('.')[0],
  name,
  exchange: 'SZSE',
  asset_type: 'a-share',
  currency: 'CNY',
});
