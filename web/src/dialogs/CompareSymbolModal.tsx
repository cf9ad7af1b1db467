// The compare dialog: searches instruments to lay over the current chart, lists the overlays
// with a remove button, and adds a chosen instrument as a compare series (the store switches
// the price scale to percent). Escape closes it through the application root.

import { ArrowLeftRight, Plus, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import type { TickerInfo } from '../bridge/types';
import { useWorkspace, workspaceStore } from '../store';
import { DialogHeader, SearchField } from './common/DialogParts';
import { ModalLayer } from './common/ModalLayer';
import { FOCUS_DELAY_MS, useTickerSearch } from './search/tickerSearch';

const store = () => workspaceStore.getState();

export default function CompareSymbolModal() {
  const { activeThscode, compareSeries } = useWorkspace((s) => ({
    activeThscode: s.activeSymbol.thscode,
    compareSeries: s.compareSeries,
  }));
  const [query, setQuery] = useState('');
  const [adding, setAdding] = useState<string | null>(null);
  // Additions under way, so a second click on one of them adds nothing.
  const inFlight = useRef(new Set<string>());
  const inputRef = useRef<HTMLInputElement>(null);
  const { results } = useTickerSearch(query, { trim: false });

  useEffect(() => {
    const timer = setTimeout(() => inputRef.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  const close = () => store().setShowCompareModal(false);
  const overlaid = new Set(compareSeries.map((c) => c.thscode));

  const add = async (entry: TickerInfo) => {
    if (overlaid.has(entry.thscode) || inFlight.current.has(entry.thscode)) return;
    inFlight.current.add(entry.thscode);
    setAdding(entry.thscode);
    try {
      await store().addCompareSymbol({
        thscode: entry.thscode,
        ticker: entry.ticker,
        name: entry.name,
        exchange: entry.exchange,
        asset_type: entry.asset_type,
        currency: entry.currency,
      });
    } catch {
      // The store leaves the overlays unchanged.
    } finally {
      inFlight.current.delete(entry.thscode);
      setAdding((mark) => (mark === entry.thscode ? null : mark));
    }
  };

  return (
    <ModalLayer onClose={close} label="叠加品种对比" width={520} maxHeight="80dvh" top="10vh" testId="compare-symbol" panelClassName="overflow-hidden">
      <DialogHeader icon={<ArrowLeftRight className="h-4 w-4 text-[#2962ff]" />} title="叠加品种对比" onClose={close} />
      {compareSeries.length > 0 && (
        <div className="flex flex-wrap items-center gap-1.5 border-b border-[var(--tv-border)] px-4 py-2 text-xs" data-testid="compare-overlays">
          <span className="text-[var(--tv-text-muted)]">已叠加:</span>
          {compareSeries.map((c) => (
            <span key={c.thscode} data-thscode={c.thscode} className="flex items-center gap-1 rounded-full border border-[var(--tv-border)] py-0.5 pl-2 pr-1">
              <span className="h-2 w-2 rounded-full" style={{ background: c.color }} />
              <span>{c.name}</span>
              <button type="button" title="移除对比" className="rounded p-0.5 text-[var(--tv-text-muted)] hover:text-[#f23645]" onClick={() => store().removeCompareSymbol(c.thscode)}>
                <Trash2 className="h-3 w-3" />
              </button>
            </span>
          ))}
        </div>
      )}
      <SearchField
        inputRef={inputRef}
        value={query}
        onChange={setQuery}
        placeholder="搜索要叠加对比的股票或指数（将自动切为百分比坐标）..."
        label="对比品种代码或名称"
      />
      <div className="min-h-0 flex-1 overflow-y-auto py-1">
        {results
          .filter((entry) => entry.thscode !== activeThscode)
          .map((entry, i) => {
            const isOverlaid = overlaid.has(entry.thscode);
            return (
              <div
                key={`${entry.thscode}-${i}`}
                role="button"
                data-thscode={entry.thscode}
                className="flex cursor-pointer items-center gap-3 px-4 py-2 text-sm hover:bg-[var(--tv-hover)]"
                onClick={() => void add(entry)}
              >
                <span className="w-[80px] shrink-0 truncate font-mono font-semibold">{entry.ticker}</span>
                <span className="min-w-0 flex-1 truncate">{entry.name}</span>
                <span className="shrink-0 text-xs text-[var(--tv-text-muted)]">{entry.exchange}</span>
                {isOverlaid ? (
                  <span className="shrink-0 rounded bg-[#089981]/10 px-1.5 py-0.5 text-[11px] text-[#089981]">已叠加</span>
                ) : adding === entry.thscode ? (
                  <span className="shrink-0 px-1.5 py-0.5 text-[11px] text-[var(--tv-text-muted)]">加载中...</span>
                ) : (
                  <span className="flex shrink-0 items-center gap-0.5 rounded bg-[#2962ff]/10 px-1.5 py-0.5 text-[11px] text-[#2962ff]">
                    <Plus className="h-3 w-3" />
                    对比
                  </span>
                )}
              </div>
            );
          })}
      </div>
    </ModalLayer>
  );
}
