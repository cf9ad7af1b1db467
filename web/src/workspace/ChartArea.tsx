// The chart area: one chart view, or the panes of a split layout where the active pane shows
// the live chart and the others a secondary view of their own symbol.

import { useWorkspace, workspaceStore } from '../store';
import type { ChartSymbol, PaneState } from '../store/types';
import { ChartView } from './chartViews';
import { SplitPaneView } from './chartViews';
import { paneCount, paneSymbols } from './paneSymbols';

/** Stands in for the chart view until the chart module provides it. */
function ChartPlaceholder() {
  const s = useWorkspace((st) => ({
    symbol: st.activeSymbol,
    count: st.candles.length,
    source: st.dataSource,
    error: st.error,
  }));
  return (
    <div className="flex h-full w-full flex-col items-center justify-center gap-2" data-testid="chart-placeholder">
      <div className="text-2xl font-semibold">
        {s.symbol.name} <span className="text-[var(--tv-up)]">{s.symbol.thscode}</span>
      </div>
      <div className="text-[13px] text-[var(--tv-text-muted)]">
        {s.error ? <span className="text-[var(--tv-down)]">{s.error}</span> : `${s.count} 根 K 线 · 数据源 ${s.source}`}
      </div>
    </div>
  );
}

const LiveChart = () => (ChartView ? <ChartView /> : <ChartPlaceholder />);

function SecondaryPane({ index, symbol, state }: { index: number; symbol: ChartSymbol; state: PaneState | undefined }) {
  const select = () =>
    void workspaceStore.getState().selectPane(index, {
      thscode: symbol.thscode,
      ticker: symbol.ticker,
      name: symbol.name,
      exchange: symbol.exchange,
      asset_type: symbol.asset_type,
      currency: 'CNY',
    });
  if (SplitPaneView) return <SplitPaneView symbol={symbol} paneState={state} onSelect={select} />;
  const shown = state?.symbol ?? symbol;
  return (
    <button type="button" className="flex h-full w-full flex-col items-center justify-center gap-1 hover:bg-[var(--tv-hover)]" onClick={select}>
      <span className="text-lg font-semibold">{shown.name}</span>
      <span className="text-[12px] text-[var(--tv-text-muted)]">{shown.thscode}</span>
    </button>
  );
}

export function ChartArea({ small }: { small: boolean }) {
  const { layout, activePane, paneStates, watchlist, active } = useWorkspace((s) => ({
    layout: s.splitLayout,
    activePane: s.activePaneIndex,
    paneStates: s.paneStates,
    watchlist: s.watchlist,
    active: s.activeSymbol,
  }));
  const count = small ? 1 : paneCount(layout);
  if (count === 1) {
    return (
      <div className="relative min-h-0 flex-1" data-testid="chart-area">
        <LiveChart />
      </div>
    );
  }
  const symbols = paneSymbols(watchlist, active);
  const grid = layout === '2h' ? 'grid-cols-2' : layout === '2v' ? 'grid-rows-2' : 'grid-cols-2 grid-rows-2';
  return (
    <div className={`grid min-h-0 flex-1 gap-px bg-[var(--tv-border)] ${grid}`} data-testid="chart-area">
      {symbols.slice(0, count).map((symbol, i) => (
        <div
          key={i}
          data-pane-index={i}
          className={`relative min-h-0 min-w-0 bg-[var(--tv-bg)] ${i === activePane ? 'shadow-[inset_0_0_0_2px_#2962ff]' : ''}`}
        >
          {i === activePane ? <LiveChart /> : <SecondaryPane index={i} symbol={symbol} state={paneStates[i]} />}
        </div>
      ))}
    </div>
  );
}
