// The active chart: owns the chart container, derives the candles and bars the chart core
// draws, and stacks the overlays (legend, box-zoom restore, error and loading notes, toast,
// context menu, product logo). It also handles the wheel zoom, the chart's keyboard shortcuts
// and the crosshair-driven hovered bar.

import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { IChartApi, MouseEventParams, Time } from 'lightweight-charts';
import type { Candle } from '../bridge/types';
import { useWorkspace, workspaceStore } from '../store';
import { ChartLegend } from './ChartLegend';
import { mainPaneOnly, noPrimitives, type ChartPrimitives, type PaneLayer } from './paneLayer';
import { nearestBarIndex, xToTime, type ChartBar } from './timeAxis';
import { useChartCore, type ChartCore } from './useChartCore';
import { useChartKeys } from './useChartKeys';
import { attachWheelZoom } from './wheelZoom';

const TOAST_MS = 2200;
/** Pointer downs this close to the right or bottom edge are on the axes. */
const PRICE_AXIS_STRIP_PX = 68;
const TIME_AXIS_STRIP_PX = 26;

export interface ChartContextMenuRequest {
  clientX: number;
  clientY: number;
  price: number;
  time: number;
  hitDrawingId: string | null;
}

export interface ChartViewProps {
  /** Indicator and script panes; the main pane alone by default. */
  paneLayer?: PaneLayer;
  /** Renders the chart's context menu for a right click; none by default. */
  contextMenu?: (request: ChartContextMenuRequest, close: () => void) => ReactNode;
  /** Told the chart core when the view mounts (and null when it unmounts); keep it stable. */
  onCoreReady?: (core: ChartCore | null) => void;
}

const toBars = (candles: readonly Candle[]): ChartBar[] =>
  candles.map((c) => ({ ts: c.time, open: c.open, high: c.high, low: c.low, close: c.close, volume: c.volume }));

/** The plot's left edge within the container: the left price axis's width when it is shown. */
function plotLeftOf(chart: IChartApi | null): number {
  if (!chart) return 0;
  try {
    return chart.options().leftPriceScale.visible ? chart.priceScale('left').width() : 0;
  } catch {
    return 0;
  }
}

function useToast(): [string | null, (text: string) => void] {
  const [text, setText] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const show = useCallback((next: string) => {
    if (timer.current) clearTimeout(timer.current);
    setText(next);
    timer.current = setTimeout(() => setText(null), TOAST_MS);
  }, []);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  return [text, show];
}

export function ChartView({ paneLayer = mainPaneOnly, contextMenu, onCoreReady }: ChartViewProps) {
  const s = useWorkspace((st) => ({
    storeCandles: st.candles,
    replay: st.replay,
    priceScalePosition: st.priceScalePosition,
    resetViewNonce: st.resetViewNonce,
    loading: st.loading,
    loadingMoreHistory: st.loadingMoreHistory,
    error: st.error,
    activeTool: st.activeTool,
  }));
  const containerRef = useRef<HTMLDivElement | null>(null);
  const primitives = useRef<ChartPrimitives>(noPrimitives());
  const [isBoxZoomed, setIsBoxZoomed] = useState(false);
  const [lockCrosshairToTime] = useState(false);
  const [menuRequest, setMenuRequest] = useState<ChartContextMenuRequest | null>(null);
  const [toast, showToast] = useToast();

  const cutoff = s.replay.active ? s.replay.cutoffIndex : null;
  const candles = useMemo(
    () => (cutoff !== null ? s.storeCandles.slice(0, Math.min(s.storeCandles.length, cutoff + 1)) : s.storeCandles),
    [s.storeCandles, cutoff],
  );
  const bars = useMemo(() => toBars(candles), [candles]);
  const lookup = useMemo(() => {
    const map = new Map<number, { bar: Candle; prevClose: number }>();
    candles.forEach((bar, i) => map.set(bar.time, { bar, prevClose: i > 0 ? candles[i - 1].close : bar.open }));
    return map;
  }, [candles]);

  const syncDrawingPrim = useCallback(() => {}, []);
  const core = useChartCore({
    containerRef,
    candles,
    bars,
    lockCrosshairToTime,
    primitives,
    paneLayer,
    syncDrawingPrim,
    setIsBoxZoomed,
  });
  const { chartRef, mainSeriesRef, chartGeneration } = core;

  const coreRef = useRef(core);
  coreRef.current = core;
  useEffect(() => {
    onCoreReady?.(coreRef.current);
    return () => onCoreReady?.(null);
  }, [onCoreReady, chartGeneration]);

  // Hovered bar from the crosshair.
  const lookupRef = useRef(lookup);
  lookupRef.current = lookup;
  useEffect(() => {
    const chart = chartRef.current;
    if (!chart) return;
    const onMove = (param: MouseEventParams<Time>) => {
      const entry = typeof param.time === 'number' ? lookupRef.current.get(param.time) : undefined;
      if (!entry) {
        workspaceStore.getState().setHoveredBar(null);
        return;
      }
      const { bar, prevClose } = entry;
      const change = bar.close - prevClose;
      workspaceStore.getState().setHoveredBar({
        time: bar.time,
        open: bar.open,
        high: bar.high,
        low: bar.low,
        close: bar.close,
        volume: bar.volume,
        change,
        changePct: prevClose > 0 ? (change / prevClose) * 100 : 0,
      });
    };
    chart.subscribeCrosshairMove(onMove);
    return () => chart.unsubscribeCrosshairMove(onMove);
  }, [chartRef, chartGeneration]);

  // Wheel zoom.
  useEffect(() => {
    const chart = chartRef.current;
    const container = containerRef.current;
    if (!chart || !container) return;
    return attachWheelZoom(container, chart, () => plotLeftOf(chart));
  }, [chartRef, chartGeneration]);

  const resetView = useCallback(() => {
    const chart = chartRef.current;
    if (!chart) return;
    setIsBoxZoomed(false);
    chart.priceScale('right').applyOptions({ autoScale: true });
    const n = candles.length;
    if (n > 140) chart.timeScale().setVisibleLogicalRange({ from: n - 140, to: n + 6 });
    else chart.timeScale().fitContent();
    showToast('已重置图表视图');
  }, [chartRef, candles.length, showToast]);

  const resetRef = useRef(resetView);
  resetRef.current = resetView;
  const resetNonceSeen = useRef(s.resetViewNonce);
  useEffect(() => {
    if (s.resetViewNonce <= resetNonceSeen.current) return;
    resetNonceSeen.current = s.resetViewNonce;
    resetRef.current();
  }, [s.resetViewNonce]);

  useChartKeys({ candles, resetView, showToast });

  const pointerInPlot = (clientX: number, clientY: number) => {
    const rect = containerRef.current!.getBoundingClientRect();
    const onAxes = clientX > rect.right - PRICE_AXIS_STRIP_PX || clientY > rect.bottom - TIME_AXIS_STRIP_PX;
    return { onAxes, x: clientX - rect.left - plotLeftOf(chartRef.current), y: clientY - rect.top };
  };

  const onPointerDownCapture = (e: React.PointerEvent<HTMLDivElement>) => {
    const st = workspaceStore.getState();
    const chart = chartRef.current;
    if (!chart || !st.replay.selectingCutPoint || st.candles.length === 0) return;
    const { onAxes, x } = pointerInPlot(e.clientX, e.clientY);
    if (onAxes) return;
    const allBars = toBars(st.candles);
    const time = xToTime(chart.timeScale(), allBars, x);
    const index = Number.isFinite(time) ? nearestBarIndex(allBars, time, true) : Math.floor(allBars.length / 2);
    st.enterReplayAtIndex(index);
  };

  const onContextMenu = (e: React.MouseEvent<HTMLDivElement>) => {
    e.preventDefault();
    const chart = chartRef.current;
    if (!chart) return;
    const { x, y } = pointerInPlot(e.clientX, e.clientY);
    const price = mainSeriesRef.current?.coordinateToPrice(y);
    const last = candles[candles.length - 1];
    setMenuRequest({
      clientX: e.clientX,
      clientY: e.clientY,
      price: typeof price === 'number' && Number.isFinite(price) ? price : (last?.close ?? 0),
      time: xToTime(chart.timeScale(), bars, x),
      hitDrawingId: null,
    });
  };

  const loadingNote = s.loadingMoreHistory ? '正在加载更早历史 K 线...' : s.loading ? '正在加载行情...' : null;
  const toolActive = s.activeTool !== 'crosshair';

  return (
    <div className="relative h-full w-full overflow-hidden bg-[var(--tv-bg)]" data-testid="chart-view">
      <ChartLegend candles={candles} subPaneTops={core.subPaneTops} />
      {isBoxZoomed && !toolActive && (
        <button
          type="button"
          className="absolute right-20 top-2 z-30 rounded border border-[var(--tv-border)] bg-[var(--tv-bg)] px-2 py-1 text-[12px] shadow"
          onClick={() => {
            chartRef.current?.timeScale().fitContent();
            setIsBoxZoomed(false);
          }}
        >
          恢复视野
        </button>
      )}
      {s.error && (
        <div
          className="absolute left-1/2 top-12 z-30 -translate-x-1/2 rounded bg-[#fdecee] px-3 py-1.5 text-[12px] text-[#d92d3f]"
          data-testid="chart-error"
        >
          {s.error}
        </div>
      )}
      {loadingNote && (
        <div
          className="absolute left-1/2 top-20 z-30 -translate-x-1/2 rounded bg-[var(--tv-bg-secondary)] px-3 py-1.5 text-[12px] text-[var(--tv-text-muted)]"
          data-testid="chart-loading"
        >
          {loadingNote}
        </div>
      )}
      {toast && (
        <div
          className="absolute bottom-16 left-1/2 z-40 -translate-x-1/2 rounded bg-[#131722] px-3 py-1.5 text-[12px] text-white"
          data-testid="chart-toast"
        >
          {toast}
        </div>
      )}
      {menuRequest && contextMenu?.(menuRequest, () => setMenuRequest(null))}
      <div
        ref={containerRef}
        className="absolute inset-0 z-10"
        style={{ cursor: toolActive ? 'crosshair' : undefined }}
        data-testid="chart-container"
        onPointerDownCapture={onPointerDownCapture}
        onPointerMove={(e) => {
          // A held primary button may be dragging a pane separator.
          if ((e.buttons & 1) === 1 && Object.keys(core.subPaneTops).length > 0) core.measureSubPaneTops();
        }}
        onPointerUp={() => core.capturePaneFractions()}
        onContextMenu={onContextMenu}
      />
      <img
        src="/logo.svg"
        alt=""
        className="pointer-events-none absolute z-20 h-6 w-6 select-none opacity-60"
        style={{ bottom: 34, left: s.priceScalePosition === 'left' ? 76 : 12 }}
      />
    </div>
  );
}
