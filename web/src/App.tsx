// The application root of every window: starts the workspace store, wires the core's events,
// the window's focus and the global shortcuts, lays out the frame (tab strip, toolbar, drawing
// tools, chart, drawers, sidebar, bottom bar), switches to one panel at a time on small screens,
// and loads the dialogs and drawers on demand.

import { Suspense, useEffect, useState } from 'react';
import { closeCurrentWindow } from './bridge/windowOps';
import { UpdateReadyNotice } from './dialogs/update/UpdateReadyNotice';
import { useUpdateCheck, type UpdateCheckHandle } from './dialogs/update/useUpdateCheck';
import { isDetachedWindow, useWorkspace, workspaceStore } from './store';
import { AlertToasts } from './workspace/AlertToasts';
import { BottomBar } from './workspace/BottomBar';
import { ChartArea } from './workspace/ChartArea';
import { DrawingToolbar, ReplayBar } from './workspace/chartViews';
import { preventsDefault, resolveKey, runKeyAction } from './workspace/keyboard';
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
import { MobileNav, type MobileTab } from './workspace/MobileNav';
import { RightSidebar } from './workspace/RightSidebar';
import { TabStrip } from './workspace/TabStrip';
import { TopToolbar } from './workspace/TopToolbar';
import { useCoreEvents } from './workspace/useCoreEvents';

const SMALL_SCREEN = '(max-width: 767px)';

function useSmallScreen(): boolean {
  const [small, setSmall] = useState(() => typeof window.matchMedia === 'function' && window.matchMedia(SMALL_SCREEN).matches);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return undefined;
    const query = window.matchMedia(SMALL_SCREEN);
    const onChange = () => setSmall(query.matches);
    onChange();
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, []);
  return small;
}

function useShortcuts(): void {
  useEffect(() => {
    const env = {
      state: () => workspaceStore.getState(),
      closeWindow: () => void closeCurrentWindow().catch(() => {}),
    };
    const onKey = (e: KeyboardEvent) => {
      const action = resolveKey(e, env.state(), isDetachedWindow);
      if (!action) return;
      if (preventsDefault(action)) e.preventDefault();
      runKeyAction(action, env);
    };
    const onUnload = () => workspaceStore.getState().persistTabsNow();
    window.addEventListener('keydown', onKey);
    window.addEventListener('beforeunload', onUnload);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('beforeunload', onUnload);
    };
  }, []);
}

function Dialogs({ update }: { update: UpdateCheckHandle }) {
  const open = useWorkspace((s) => ({
    search: s.showSearchModal,
    compare: s.showCompareModal,
    settings: s.showSettingsModal,
    indicators: s.showIndicatorsModal,
    indicatorSettings: s.editingIndicatorId !== null,
    pineInputs: s.editingPineOverlayId !== null,
  }));
  return (
    <Suspense fallback={null}>
      {open.search && <SymbolSearchModal />}
      {open.compare && <CompareSymbolModal />}
      {open.settings && (
        <SettingsModal updateState={update.state} onCheckUpdate={update.checkNow} onRelaunchNow={update.relaunchNow} />
      )}
      {open.indicators && <IndicatorsModal />}
      {open.indicatorSettings && <IndicatorSettingsModal />}
      {open.pineInputs && <PineInputsModal />}
    </Suspense>
  );
}

export default function App() {
  useCoreEvents();
  useShortcuts();
  const update = useUpdateCheck();
  useEffect(() => {
    void workspaceStore.getState().initApp();
  }, []);
  const small = useSmallScreen();
  const [mobileTab, setMobileTab] = useState<MobileTab>('chart');
  const { pine, tester, thscode } = useWorkspace((s) => ({
    pine: s.showPineDrawer,
    tester: s.showStrategyTester,
    thscode: s.activeSymbol.thscode,
  }));

  // Choosing a symbol from the small-screen watchlist shows its chart.
  useEffect(() => {
    setMobileTab((tab) => (small && tab === 'watchlist' ? 'chart' : tab));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [thscode]);

  return (
    <div
      className="flex h-dvh w-full flex-col overflow-hidden bg-[var(--tv-bg)] text-[var(--tv-text)]"
      data-testid="workspace"
    >
      <TabStrip />
      <TopToolbar />
      <div className="flex min-h-0 flex-1">
        {DrawingToolbar && (
          <DrawingToolbar mobileOpen={small && mobileTab === 'drawings'} onMobileClose={() => setMobileTab('chart')} />
        )}
        <main className="flex min-w-0 flex-1 flex-col">
          <ChartArea small={small} />
          {ReplayBar && <ReplayBar />}
          {tester && (
            <Suspense fallback={null}>
              <StrategyTesterDrawer />
            </Suspense>
          )}
          <BottomBar />
        </main>
        {pine && (
          <Suspense fallback={null}>
            <PineDrawer />
          </Suspense>
        )}
        <RightSidebar mobileOpen={small && (mobileTab === 'watchlist' || mobileTab === 'alerts')} />
      </div>
      <MobileNav tab={mobileTab} onChange={setMobileTab} />
      <Dialogs update={update} />
      <AlertToasts />
      <UpdateReadyNotice update={update} />
    </div>
  );
}
