// The symbols of the four panes of a split layout, derived from the watchlist and the active
// symbol: pane 0 is the active symbol, the others take the remaining watchlist rows in order.

import type { WatchlistItem } from '../bridge/types';
import type { ChartSymbol } from '../store/types';

export function paneSymbols(watchlist: readonly WatchlistItem[], active: ChartSymbol): ChartSymbol[] {
  const own = watchlist.find((r) => r.thscode === active.thscode);
  const p0: ChartSymbol = own ? { ...own, currency: active.currency || 'CNY' } : { ...active, currency: active.currency || 'CNY' };
  const others: ChartSymbol[] = watchlist.filter((r) => r.thscode !== active.thscode).map((r) => ({ ...r, currency: 'CNY' }));
  const o = (i: number) => others[i];
  return [p0, o(0) ?? p0, o(1) ?? o(0) ?? p0, o(2) ?? o(1) ?? o(0) ?? p0];
}

/** The pane indices of a split layout: "1" one, "2h" and "2v" two, anything else four. */
export function paneCount(layout: string): number {
  if (layout === '1') return 1;
  return layout === '2h' || layout === '2v' ? 2 : 4;
}
