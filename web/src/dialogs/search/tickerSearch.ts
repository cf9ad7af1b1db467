// Instrument search as the user types, shared by the search and compare dialogs: each change of
// the query starts a 180 ms timer; a newer change, or closing the dialog, cancels it and drops
// any answer of the older search, so results always belong to the latest query.

import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { searchTickers } from '../../bridge';
import type { TickerInfo } from '../../bridge/types';

export const SEARCH_DELAY_MS = 180;
export const FOCUS_DELAY_MS = 30;

const ASSET_LABELS: Record<string, string> = {
  'a-share': 'A股',
  'hk-stock': '港股',
  'us-stock': '美股',
  etf: 'ETF',
  index: '指数',
};

export const assetTypeLabel = (assetType: string): string => ASSET_LABELS[assetType] ?? assetType;

/**
 * The entry Enter opens without a highlighted choice: none for an empty list; the first for a
 * blank query; else the first whose ticker, thscode or name equals the query (ignoring case),
 * else the first.
 */
export function bestMatch(list: readonly TickerInfo[], query: string): TickerInfo | null {
  if (list.length === 0) return null;
  const q = query.trim().toUpperCase();
  if (q === '') return list[0];
  return list.find((e) => [e.ticker, e.thscode, e.name].some((t) => (t ?? '').toUpperCase() === q)) ?? list[0];
}

export interface SearchAnswer {
  results: TickerInfo[];
  /** The query text the results answer. */
  query: string;
}

export interface TickerSearch {
  results: TickerInfo[];
  /** The query whose results are shown; null before the first answer. */
  shownQuery: string | null;
  loading: boolean;
  /** Runs a search for `query` at once; resolves with its answer, or null when it failed or was overtaken. */
  searchNow(query: string): Promise<SearchAnswer | null>;
  /** Forgets which query the shown results belong to. */
  forgetShownQuery(): void;
}

/**
 * Searches `query` (trimmed first when `trim`) 180 ms after each change; `onAnswer` runs with
 * every answer that is applied. `searchNow` runs immediately and overtakes pending searches.
 */
export function useTickerSearch(
  query: string,
  options: { trim: boolean; search?: (q: string) => Promise<TickerInfo[]>; onAnswer?: (a: SearchAnswer) => void },
): TickerSearch {
  const [results, setResults] = useState<TickerInfo[]>([]);
  const [shownQuery, setShownQuery] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const generation = useRef(0);
  const optionsRef = useRef(options);
  optionsRef.current = options;

  // `immediate`: a failure changes nothing shown (the timed search shows an empty list instead).
  const run = useCallback(async (q: string, immediate = false): Promise<SearchAnswer | null> => {
    const mine = ++generation.current;
    const search = optionsRef.current.search ?? searchTickers;
    setLoading(true);
    let list: TickerInfo[] | null;
    try {
      const answer = await search(q);
      list = Array.isArray(answer) ? answer : [];
    } catch {
      list = null;
    }
    if (mine !== generation.current) return null;
    if (list === null && immediate) {
      setLoading(false);
      return null;
    }
    setResults(list ?? []);
    setShownQuery(q);
    setLoading(false);
    const applied = { results: list ?? [], query: q };
    optionsRef.current.onAnswer?.(applied);
    return list ? applied : null;
  }, []);

  const effective = options.trim ? query.trim() : query;
  // A layout effect, so the change drops older answers in the same commit that shows the text.
  useLayoutEffect(() => {
    // The change itself makes any answer still on its way stale.
    generation.current += 1;
    const timer = setTimeout(() => void run(effective), SEARCH_DELAY_MS);
    return () => {
      clearTimeout(timer);
      generation.current += 1;
    };
    // Every change of the typed text restarts the timer, also one that trims to the same query.
  }, [query, effective, run]);

  const forgetShownQuery = useCallback(() => setShownQuery(null), []);
  const searchNow = useCallback((q: string) => run(q, true), [run]);
  return { results, shownQuery, loading, searchNow, forgetShownQuery };
}
