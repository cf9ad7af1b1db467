// The symbol search dialog: finds an instrument by code or name as the user types, opens the
// chosen one in the chart, or adds one to the watchlist. Shown while the store's
// showSearchModal is set; a fresh instance starts with every opening.

import { Plus } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { TickerInfo } from '../bridge/types';
import { useWorkspace, workspaceStore } from '../store';
import { DialogHeader, SearchField } from './common/DialogParts';
import { ModalLayer } from './common/ModalLayer';
import { FOCUS_DELAY_MS, assetTypeLabel, bestMatch, useTickerSearch } from './search/tickerSearch';

const store = () => workspaceStore.getState();

const toChartSymbol = (e: TickerInfo) => ({
  thscode: e.thscode,
  ticker: e.ticker,
  name: e.name,
  exchange: e.exchange,
  asset_type: e.asset_type,
  currency: e.currency,
});

/** Puts the caret at the end of the field's text and focuses it, 30 ms from now. */
function useDelayedFocus(ref: React.RefObject<HTMLInputElement | null>, trigger: unknown) {
  useEffect(() => {
    const timer = setTimeout(() => {
      const input = ref.current;
      if (!input) return;
      input.focus();
      const end = input.value.length;
      input.setSelectionRange(end, end);
    }, FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [ref, trigger]);
}

export default function SymbolSearchModal() {
  const { initialQuery, watchlist } = useWorkspace((s) => ({ initialQuery: s.searchInitialQuery, watchlist: s.watchlist }));
  const [query, setQuery] = useState(initialQuery);
  const [highlight, setHighlight] = useState(0);
  const choosing = useRef(false);
  const enterSearching = useRef(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const rowRefs = useRef<(HTMLDivElement | null)[]>([]);

  const search = useTickerSearch(query, { trim: true, onAnswer: () => setHighlight(0) });
  const { results, shownQuery, loading, forgetShownQuery } = search;

  // A new initial query while open (Cmd/Ctrl+K sets it to empty) starts the dialog over.
  const firstInitial = useRef(true);
  useEffect(() => {
    if (firstInitial.current) {
      firstInitial.current = false;
      return;
    }
    setQuery(initialQuery);
    setHighlight(0);
    forgetShownQuery();
    choosing.current = false;
  }, [initialQuery, forgetShownQuery]);
  useDelayedFocus(inputRef, initialQuery);

  useEffect(() => {
    const row = rowRefs.current[highlight];
    if (row && typeof row.scrollIntoView === 'function') row.scrollIntoView({ block: 'nearest' });
  }, [highlight, results]);

  const close = useCallback(() => store().setShowSearchModal(false), []);

  const choose = useCallback(
    (entry: TickerInfo) => {
      if (choosing.current) return;
      choosing.current = true;
      close();
      void store()
        .setSymbol(toChartSymbol(entry))
        .catch(() => {})
        .finally(() => {
          choosing.current = false;
        });
    },
    [close],
  );

  const onEnter = async () => {
    if (choosing.current) return;
    const q = query.trim();
    if (shownQuery === q && results.length > 0) {
      choose(results[highlight] ?? bestMatch(results, q)!);
      return;
    }
    // One immediate search at a time: a second Enter waits for the first one's answer.
    if (enterSearching.current) return;
    enterSearching.current = true;
    try {
      const answer = await search.searchNow(q);
      const match = answer ? bestMatch(answer.results, q) : null;
      if (match) choose(match);
    } finally {
      enterSearching.current = false;
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.nativeEvent.isComposing || e.keyCode === 229) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      close();
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const n = results.length;
      if (n === 0) return;
      setHighlight((i) => (e.key === 'ArrowDown' ? (i + 1) % n : (i - 1 + n) % n));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      void onEnter();
    }
  };

  const inWatchlist = new Set(watchlist.map((row) => row.thscode));

  return (
    <ModalLayer onClose={close} label="股票代码搜索" width={560} maxHeight="80dvh" top="10vh" testId="symbol-search" panelClassName="overflow-hidden">
      <DialogHeader title="股票代码搜索" onClose={close} />
      <SearchField
        inputRef={inputRef}
        value={query}
        onChange={setQuery}
        onKeyDown={onKeyDown}
        placeholder="搜索 A 股 / 港股 / 美股代码或名称，例如 300750 / 宁德时代 / 00700 / AAPL..."
        label="股票代码或名称"
      />
      <div className="min-h-0 flex-1 overflow-y-auto py-1" role="listbox" aria-label="搜索结果">
        {results.length === 0 ? (
          <div className="px-4 py-8 text-center text-sm text-[var(--tv-text-muted)]">
            {loading ? '正在检索标的...' : '未找到匹配的标的'}
          </div>
        ) : (
          results.map((entry, i) => {
            const held = inWatchlist.has(entry.thscode);
            return (
              <div
                key={`${entry.thscode}-${i}`}
                ref={(el) => {
                  rowRefs.current[i] = el;
                }}
                role="option"
                aria-selected={i === highlight}
                data-thscode={entry.thscode}
                className={`flex cursor-pointer items-center gap-3 px-4 py-2 text-sm ${i === highlight ? 'bg-[var(--tv-hover)]' : ''}`}
                onMouseEnter={() => setHighlight(i)}
                onClick={() => choose(entry)}
              >
                <span className="w-[80px] shrink-0 truncate font-mono font-semibold">{entry.ticker}</span>
                <span className="min-w-0 flex-1 truncate">{entry.name}</span>
                <span className="shrink-0 rounded bg-[var(--tv-bg-secondary)] px-1.5 py-0.5 text-[10px] text-[var(--tv-text-muted)]">
                  {assetTypeLabel(entry.asset_type)}
                </span>
                <span className="w-[48px] shrink-0 truncate text-right text-xs text-[var(--tv-text-muted)]">{entry.exchange}</span>
                <button
                  type="button"
                  title={held ? '已在自选中' : '加入自选'}
                  disabled={held}
                  className={`shrink-0 rounded p-1 ${held ? 'text-[#089981]' : 'text-[var(--tv-text-muted)] hover:bg-[var(--tv-active-bg)] hover:text-[#2962ff]'}`}
                  onClick={(e) => {
                    e.stopPropagation();
                    void store().addToWatchlist(toChartSymbol(entry)).catch(() => {});
                  }}
                >
                  <Plus className="h-4 w-4" />
                </button>
              </div>
            );
          })
        )}
      </div>
      <div className="flex items-center justify-between border-t border-[var(--tv-border)] bg-[var(--tv-bg-secondary)] px-4 py-2 text-xs text-[var(--tv-text-muted)]">
        <span>↑↓ 选择标的 · Enter 直接打开 · Esc 关闭</span>
        {results.length > 0 && <span>共 {results.length} 条</span>}
      </div>
    </ModalLayer>
  );
}
