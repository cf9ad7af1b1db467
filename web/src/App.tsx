// The application root: starts the workspace and frames the chart area. The frame's full views
// (tab strip, toolbar, watchlist, sidebar, bottom bar) are built on top of this root.

import { Suspense, useEffect } from 'react';
import { Activity, List, Settings } from 'lucide-react';
import { formatPriceText } from './workspace/formatPriceText';
import {
  CompareSymbolModal,
  IndicatorSettingsModal,
  IndicatorsModal,
  PineDrawer,
  PineInputsModal,
  SettingsModal,
  StrategyTesterDrawer,
  SymbolSearchModal,
} from './workspace/lazyPanels';
import { useCoreEvents } from './workspace/useCoreEvents';
import { useWorkspace, workspaceStore } from './store';

function OnDemandPanels() {
  const open = useWorkspace((s) => ({
    settings: s.showSettingsModal,
    search: s.showSearchModal,
    compare: s.showCompareModal,
    indicators: s.showIndicatorsModal,
    indicatorSettings: s.editingIndicatorId !== null,
    pineDrawer: s.showPineDrawer,
    pineInputs: s.editingPineOverlayId !== null,
    tester: s.showStrategyTester,
  }));
  return (
    <Suspense fallback={null}>
      {open.settings && <SettingsModal />}
      {open.search && <SymbolSearchModal />}
      {open.compare && <CompareSymbolModal />}
      {open.indicators && <IndicatorsModal />}
      {open.indicatorSettings && <IndicatorSettingsModal />}
      {open.pineDrawer && <PineDrawer />}
      {open.pineInputs && <PineInputsModal />}
      {open.tester && <StrategyTesterDrawer />}
    </Suspense>
  );
}

function Watchlist() {
  const { watchlist, snapshots, active } = useWorkspace((s) => ({
    watchlist: s.watchlist,
    snapshots: s.snapshots,
    active: s.activeSymbol.thscode,
  }));
  return (
    <ul className="no-scrollbar flex-1 overflow-y-auto">
      {watchlist.map((row) => {
        const snap = snapshots[row.thscode];
        return (
          <li
            key={row.thscode}
            className={`flex cursor-pointer items-center justify-between px-3 py-1.5 text-[13px] hover:bg-[var(--tv-hover)] ${
              row.thscode === active ? 'bg-[var(--tv-active-bg)] text-[var(--tv-active-text)]' : ''
            }`}
            onClick={() => void workspaceStore.getState().setSymbol({ ...row, currency: 'CNY' })}
          >
            <span className="truncate">{row.name}</span>
            <span className="text-[var(--tv-text-muted)]">{snap ? formatPriceText(snap.last_price) : row.ticker}</span>
          </li>
        );
      })}
    </ul>
  );
}

export default function App() {
  useCoreEvents();
  useEffect(() => {
    void workspaceStore.getState().initApp();
    const persist = () => workspaceStore.getState().persistTabsNow();
    window.addEventListener('beforeunload', persist);
    return () => window.removeEventListener('beforeunload', persist);
  }, []);
  const s = useWorkspace((st) => ({
    symbol: st.activeSymbol,
    timeframe: st.timeframe,
    count: st.candles.length,
    source: st.dataSource,
    error: st.error,
    theme: st.theme,
    tabs: st.tabs.length,
  }));
  return (
    <div className="flex h-full w-full flex-col bg-[var(--tv-bg)] text-[var(--tv-text)]" data-testid="workspace">
      <div className="flex h-9 items-center bg-[var(--tv-tabstrip-bg)] px-3 text-[13px] text-[var(--tv-tab-text)]">
        {s.symbol.name} · {s.tabs} 个标签
      </div>
      <header className="flex h-11 items-center border-b border-[var(--tv-border)]">
        <button
          className="flex h-7 w-7 items-center justify-center rounded"
          title="设置"
          onClick={() => workspaceStore.getState().setShowSettingsModal(true)}
        >
          <img src="/logo.svg" alt="" className="h-7 w-7" />
        </button>
        <span className="font-medium">{s.symbol.ticker}</span>
        <span className="text-[var(--tv-text-muted)]">{s.symbol.name}</span>
        <div className="mx-1 h-4 w-px bg-[var(--tv-border)]" />
        <span>{s.timeframe}</span>
        <div className="flex-1" />
        <button
          className="flex h-7 items-center rounded"
          onClick={() => void workspaceStore.getState().setTheme(s.theme === 'dark' ? 'light' : 'dark')}
        >
          <Settings className="h-4 w-4" />
          <span>{s.theme === 'dark' ? '浅色' : '深色'}</span>
        </button>
      </header>
      <div className="flex min-h-0 flex-1">
        <aside className="flex w-11 flex-col items-center border-r border-[var(--tv-border)] py-2">
          <button className="flex h-8 w-8 items-center justify-center text-[var(--tv-text-muted)]" title="十字光标">
            <Activity className="h-4 w-4" />
          </button>
        </aside>
        <main className="flex min-w-0 flex-1 flex-col items-center justify-center gap-2" data-testid="chart-area">
          <div className="text-2xl font-semibold">
            {s.symbol.name} <span className="text-[var(--tv-up)]">{s.symbol.thscode}</span>
          </div>
          <div className="text-[13px] text-[var(--tv-text-muted)]">
            {s.error ? <span className="text-[var(--tv-down)]">{s.error}</span> : `${s.count} 根 K 线 · 数据源 ${s.source}`}
          </div>
        </main>
        <section className="flex w-64 flex-col border-l border-[var(--tv-border)] bg-[var(--tv-bg)]">
          <div className="flex items-center gap-2 border-b border-[var(--tv-border)] bg-[var(--tv-bg-secondary)] px-3 py-2 text-[13px]">
            <List className="h-4 w-4" />
            自选列表
          </div>
          <Watchlist />
        </section>
      </div>
      <OnDemandPanels />
    </div>
  );
}
