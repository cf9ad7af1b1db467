// A page with the chart view alone, for the browser tests: they hand it candle series through
// the store and read the chart back through the core handle and the registered range getter.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../styles/theme.css';
import type { Candle } from '../bridge/types';
import { contextKeyOf, readVisibleRange, setPendingVisibleRange } from '../bridge/visibleRange';
import { workspaceStore } from '../store';
import { useCoreEvents } from '../workspace/useCoreEvents';
import { ChartView } from './ChartView';
import type { ChartCore } from './useChartCore';

interface LoadOptions {
  thscode?: string;
  name?: string;
  timeframe?: string;
  source?: string;
  hasMore?: boolean;
}

let core: ChartCore | null = null;
const keepCore = (next: ChartCore | null) => {
  core = next;
};

const testApi = {
  store: workspaceStore,
  readVisibleRange,
  setPendingVisibleRange,
  core: () => core,
  /** Makes the series the active chart's held candles, as a finished candle load would. */
  load(candles: Candle[], options: LoadOptions = {}) {
    const thscode = options.thscode ?? '600519.SH';
    const timeframe = options.timeframe ?? '1d';
    const ticker = thscode.split('.')[0];
    workspaceStore.setState({
      activeSymbol: { thscode, ticker, name: options.name ?? '贵州茅台', exchange: 'SSE', asset_type: 'a-share', currency: 'CNY' },
      timeframe,
      adjust: 'forward',
      candles,
      candlesContextKey: contextKeyOf(thscode, timeframe, 'forward'),
      dataSource: options.source ?? 'tencent',
      dataSourceLiveMerged: false,
      dataNote: null,
      loading: false,
      loadingMoreHistory: false,
      hasMoreHistory: options.hasMore ?? false,
      error: null,
      hoveredBar: null,
    });
  },
};

declare global {
  interface Window {
    __chartTest?: typeof testApi;
  }
}
window.__chartTest = testApi;

function TestPage() {
  useCoreEvents();
  return (
    <div style={{ position: 'fixed', inset: 0 }}>
      <ChartView onCoreReady={keepCore} />
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <TestPage />
  </StrictMode>,
);
