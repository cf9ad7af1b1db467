// The chart core: drives the one chart of the active chart view. It creates and themes the
// chart, builds the main series in the chosen style, the volume histogram and the compare
// lines, keeps the view sensible across data and context changes, follows live ticks with
// one-point updates, and serves paging at the left edge, range presets and screenshots.
// Each pass runs on identity changes of the store's lists, so unrelated changes cost nothing.

import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import {
  createChart,
  createSeriesMarkers,
  LineSeries,
  type IChartApi,
  type ISeriesApi,
  type ISeriesMarkersPluginApi,
  type LogicalRange as KitLogicalRange,
  type SeriesMarker,
  type Time,
} from 'lightweight-charts';
import type { Candle } from '../bridge/types';
import { contextKeyOf, registerVisibleRangeGetter, takePendingVisibleRange } from '../bridge/visibleRange';
import type { LogicalRange } from '../bridge/visibleRange';
import { schemeColors } from '../store/shared';
import { useWorkspace, workspaceStore } from '../store';
import type { ChartStyle, IndicatorInstance, MountedScript } from '../store/types';
import { creationOptions, displayOptions } from './chartOptions';
import {
  createMainSeries,
  lastMainPoint,
  mainSeriesData,
  scriptBarColors,
  scriptMarkers,
  type MainSeries,
} from './mainSeries';
import { PRIMITIVE_ORDER, type ChartPrimitives, type PaneBuildInput, type PaneLayer, type SubPaneTops } from './paneLayer';
import type { ChartBar } from './timeAxis';
import { presetRange, restoredView, type BuildMeta, type ViewTarget } from './viewRange';
import { createVolumeSeries, volumePoint, volumePoints, volumeUpdatesInPlace, type VolumeMemory } from './volumeSeries';

/** Paging asks for older bars once the view's left edge comes this close to the first bar. */
const PAGING_EDGE = 20;
const VIEW_COMPUTED_KINDS = new Set(['VRVP', 'SVP']);

export interface ChartCoreInputs {
  containerRef: RefObject<HTMLDivElement | null>;
  /** The store's candles, cut at the replay index while replay is active. */
  candles: Candle[];
  bars: ChartBar[];
  lockCrosshairToTime: boolean;
  /** Filled by the drawing, overlay, badge, price-line and profile layers; read at each rebuild. */
  primitives: RefObject<ChartPrimitives>;
  paneLayer: PaneLayer;
  /** Re-sends the drawing state to the drawing primitive. */
  syncDrawingPrim: () => void;
  setIsBoxZoomed: (zoomed: boolean) => void;
}

export interface ChartCore {
  chartRef: RefObject<IChartApi | null>;
  mainSeriesRef: RefObject<MainSeries | null>;
  volumeSeriesRef: RefObject<ISeriesApi<'Histogram'> | null>;
  /** Increments when a chart is created, so dependants can subscribe to the new one. */
  chartGeneration: number;
  subPaneTops: SubPaneTops;
  capturePaneFractions(): void;
  measureSubPaneTops(): void;
}

interface BuildInputs {
  chartStyle: ChartStyle;
  nonVpIndicatorsKey: string;
  computedIndicators: unknown;
  mountedScripts: readonly MountedScript[];
  priceScalePosition: 'left' | 'right';
  scalePriceOnly: boolean;
  upColor: string;
  downColor: string;
  barColorMap: Map<number, string>;
  candles: readonly Candle[];
  transformedCandles: readonly Candle[] | null;
  /** The build drew Heikin-Ashi bars computed here, the core's list not having arrived. */
  localHeikin: boolean;
}

function applyView(chart: IChartApi, target: ViewTarget): void {
  if (target === 'fit') chart.timeScale().fitContent();
  else chart.timeScale().setVisibleLogicalRange(target);
}

function currentRange(chart: IChartApi): LogicalRange | null {
  const range = chart.timeScale().getVisibleLogicalRange();
  return range ? { from: range.from, to: range.to } : null;
}

const quietly = (work: () => void) => {
  try {
    work();
  } catch {
    // The kit throws on handles of series it has already dropped; nothing is left to undo.
  }
};

const indicatorsWithoutProfiles = (list: readonly IndicatorInstance[]) =>
  list.filter((ind) => !VIEW_COMPUTED_KINDS.has(ind.kind));

function downloadCanvas(canvas: HTMLCanvasElement, name: string): void {
  canvas.toBlob((blob) => {
    if (!blob) return;
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }, 'image/png');
}

export function useChartCore(inputs: ChartCoreInputs): ChartCore {
  const { containerRef, candles, bars, lockCrosshairToTime, primitives, paneLayer, syncDrawingPrim, setIsBoxZoomed } = inputs;
  const s = useWorkspace((st) => ({
    activeSymbol: st.activeSymbol,
    timeframe: st.timeframe,
    adjust: st.adjust,
    chartStyle: st.chartStyle,
    priceScaleMode: st.priceScaleMode,
    autoScale: st.autoScale,
    invertScale: st.invertScale,
    lockPriceToBarRatio: st.lockPriceToBarRatio,
    scalePriceOnly: st.scalePriceOnly,
    priceScalePosition: st.priceScalePosition,
    showLastValueLabel: st.showLastValueLabel,
    showPriceLine: st.showPriceLine,
    showGridLines: st.showGridLines,
    theme: st.theme,
    colorScheme: st.colorScheme,
    candlesContextKey: st.candlesContextKey,
    transformedCandles: st.transformedCandles,
    showVolume: st.showVolume,
    indicators: st.indicators,
    computedIndicators: st.computedIndicators,
    mountedScripts: st.mountedScripts,
    compareSeries: st.compareSeries,
    replayActive: st.replay.active,
    rangeRequest: st.rangeRequest,
    screenshotNonce: st.screenshotNonce,
  }));

  const chartRef = useRef<IChartApi | null>(null);
  const mainSeriesRef = useRef<MainSeries | null>(null);
  const volumeSeriesRef = useRef<ISeriesApi<'Histogram'> | null>(null);
  const volumeMemory = useRef<VolumeMemory | null>(null);
  const compareLines = useRef<ISeriesApi<'Line'>[]>([]);
  const markersRef = useRef<ISeriesMarkersPluginApi<Time> | null>(null);
  const lastMeta = useRef<BuildMeta | null>(null);
  const lastInputs = useRef<BuildInputs | null>(null);
  const paneKeys = useRef<string[]>(['main']);
  // Requests made before this view was mounted are not acted on.
  const rangeNonceSeen = useRef(workspaceStore.getState().rangeRequest?.nonce ?? 0);
  const screenshotNonceSeen = useRef(workspaceStore.getState().screenshotNonce);
  const [chartGeneration, setChartGeneration] = useState(0);
  const [subPaneTops, setSubPaneTops] = useState<SubPaneTops>({});

  const contextKey = contextKeyOf(s.activeSymbol.thscode, s.timeframe, s.adjust);
  const foreignCandles = s.candlesContextKey !== '' && s.candlesContextKey !== contextKey;
  const { up, down } = schemeColors(s.colorScheme);

  const measureSubPaneTops = useCallback(() => {
    const chart = chartRef.current;
    const container = containerRef.current;
    if (!chart || !container) return;
    const tops = paneLayer.measureSubPaneTops(chart, container);
    if (tops) setSubPaneTops(tops);
  }, [containerRef, paneLayer]);

  const capturePaneFractions = useCallback(() => {
    const chart = chartRef.current;
    if (!chart) return;
    paneLayer.capturePaneFractions(chart);
    measureSubPaneTops();
  }, [paneLayer, measureSubPaneTops]);

  const measureRef = useRef(measureSubPaneTops);
  measureRef.current = measureSubPaneTops;

  // Creation, once per mount of the chart view.
  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    const chart = createChart(container, creationOptions());
    chartRef.current = chart;
    registerVisibleRangeGetter(() => chart.timeScale().getVisibleLogicalRange());

    const onRange = (range: KitLogicalRange | null) => {
      if (range && range.from < PAGING_EDGE) void workspaceStore.getState().loadMoreHistory();
    };
    chart.timeScale().subscribeVisibleLogicalRangeChange(onRange);

    let frame = 0;
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.contentRect;
      if (!box || box.width <= 0 || box.height <= 0) return;
      if (!chart.autoSizeActive()) chart.resize(box.width, box.height);
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => measureRef.current());
    });
    observer.observe(container);
    setChartGeneration((g) => g + 1);

    return () => {
      observer.disconnect();
      cancelAnimationFrame(frame);
      chart.timeScale().unsubscribeVisibleLogicalRangeChange(onRange);
      registerVisibleRangeGetter(null);
      chartRef.current = null;
      mainSeriesRef.current = null;
      volumeSeriesRef.current = null;
      volumeMemory.current = null;
      compareLines.current = [];
      markersRef.current = null;
      lastMeta.current = null;
      lastInputs.current = null;
      paneKeys.current = ['main'];
      chart.remove();
    };
  }, [containerRef]);

  // Options pass.
  useEffect(() => {
    chartRef.current?.applyOptions(
      displayOptions({
        theme: s.theme,
        timeframe: s.timeframe,
        priceScaleMode: s.priceScaleMode,
        autoScale: s.autoScale,
        invertScale: s.invertScale,
        lockPriceToBarRatio: s.lockPriceToBarRatio,
        priceScalePosition: s.priceScalePosition,
        showGridLines: s.showGridLines,
        lockCrosshairToTime,
      }),
    );
  }, [
    chartGeneration,
    s.theme,
    s.timeframe,
    s.priceScaleMode,
    s.autoScale,
    s.invertScale,
    s.lockPriceToBarRatio,
    s.priceScalePosition,
    s.showGridLines,
    lockCrosshairToTime,
  ]);

  const nonVpIndicators = indicatorsWithoutProfiles(s.indicators);
  const nonVpIndicatorsKey = JSON.stringify(nonVpIndicators);
  const barColorMap = useMemo(() => scriptBarColors(s.mountedScripts), [s.mountedScripts]);

  // Main series pass.
  useEffect(() => {
    const chart = chartRef.current;
    if (!chart || candles.length === 0 || foreignCandles) return;
    const buildKey = `${contextKey}|${s.replayActive ? 'R' : 'N'}`;
    const inputsNow: BuildInputs = {
      chartStyle: s.chartStyle,
      nonVpIndicatorsKey,
      computedIndicators: s.computedIndicators,
      mountedScripts: s.mountedScripts,
      priceScalePosition: s.priceScalePosition,
      scalePriceOnly: s.scalePriceOnly,
      upColor: up,
      downColor: down,
      barColorMap,
      candles,
      transformedCandles: s.transformedCandles,
      localHeikin: s.chartStyle === 'heikin_ashi' && s.transformedCandles?.length !== candles.length,
    };
    const paneInput: PaneBuildInput = {
      chart,
      indicators: nonVpIndicators,
      computedIndicators: s.computedIndicators,
      mountedScripts: s.mountedScripts,
      replayActive: s.replayActive,
      maxTime: candles[candles.length - 1].time,
      priceScalePosition: s.priceScalePosition,
      scalePriceOnly: s.scalePriceOnly,
    };
    const meta: BuildMeta = { key: buildKey, firstTime: candles[0].time, count: candles.length, bars };
    const feedOverlay = () => {
      syncDrawingPrim();
      primitives.current?.scriptOverlay?.setBars?.(bars, s.mountedScripts);
    };

    const prevMeta = lastMeta.current;
    const prev = lastInputs.current;
    const series = mainSeriesRef.current;
    const fast =
      series !== null &&
      prevMeta !== null &&
      prev !== null &&
      prevMeta.key === buildKey &&
      prevMeta.firstTime === candles[0].time &&
      (candles.length === prevMeta.count || candles.length === prevMeta.count + 1) &&
      prev.chartStyle === s.chartStyle &&
      prev.nonVpIndicatorsKey === nonVpIndicatorsKey &&
      prev.mountedScripts === s.mountedScripts &&
      prev.priceScalePosition === s.priceScalePosition &&
      prev.scalePriceOnly === s.scalePriceOnly &&
      prev.upColor === up &&
      prev.downColor === down &&
      prev.barColorMap === barColorMap &&
      // The core's Heikin-Ashi list replaces the locally computed bars as a whole.
      !(prev.localHeikin && !inputsNow.localHeikin);

    if (fast) {
      let ok = true;
      if (prev.computedIndicators !== s.computedIndicators) ok = paneLayer.update(paneInput);
      if (ok && (prev.candles !== candles || prev.transformedCandles !== s.transformedCandles)) {
        const point = lastMainPoint(s.chartStyle, candles, s.transformedCandles, barColorMap);
        if (point === null) ok = false;
        else {
          try {
            series.update(point as never);
          } catch {
            ok = false;
          }
        }
      }
      if (ok) {
        feedOverlay();
        const pending = takePendingVisibleRange(contextKey);
        if (pending) chart.timeScale().setVisibleLogicalRange(pending);
        lastMeta.current = meta;
        lastInputs.current = inputsNow;
        return;
      }
    }

    // Full rebuild.
    paneLayer.capturePaneFractions(chart);
    const previousRange = currentRange(chart);
    const slots = primitives.current;
    if (series) {
      for (const name of PRIMITIVE_ORDER) {
        const primitive = slots?.[name];
        if (primitive) quietly(() => series.detachPrimitive(primitive));
      }
      if (markersRef.current) quietly(() => markersRef.current!.detach());
      markersRef.current = null;
      quietly(() => chart.removeSeries(series));
    }
    paneLayer.clear(chart);

    const created = createMainSeries(
      chart,
      {
        style: s.chartStyle,
        thscode: s.activeSymbol.thscode,
        up,
        down,
        priceScalePosition: s.priceScalePosition,
        showLastValueLabel: s.showLastValueLabel,
        showPriceLine: s.showPriceLine,
      },
      candles[0].close,
      candles[candles.length - 1].close,
    );
    created.setData(mainSeriesData(s.chartStyle, bars, s.transformedCandles, barColorMap) as never);
    mainSeriesRef.current = created;
    for (const name of PRIMITIVE_ORDER) {
      const primitive = slots?.[name];
      if (primitive) created.attachPrimitive(primitive);
    }
    feedOverlay();
    const markers = scriptMarkers(s.mountedScripts);
    if (markers.length > 0) markersRef.current = createSeriesMarkers(created, markers as SeriesMarker<Time>[]);
    paneKeys.current = paneLayer.build(paneInput);
    requestAnimationFrame(measureSubPaneTops);

    const pending = takePendingVisibleRange(contextKey);
    applyView(chart, pending ?? restoredView(prevMeta, previousRange, buildKey, bars));
    lastMeta.current = meta;
    lastInputs.current = inputsNow;
    // The last-value label and the price line have their own pass and never rebuild.
  }, [
    chartGeneration,
    contextKey,
    foreignCandles,
    candles,
    bars,
    s.transformedCandles,
    s.chartStyle,
    nonVpIndicatorsKey,
    s.computedIndicators,
    s.mountedScripts,
    s.replayActive,
    s.priceScalePosition,
    s.scalePriceOnly,
    up,
    down,
    barColorMap,
  ]);

  // Volume pass. It runs after the main series pass, which reads the view before any series
  // takes new bars (the kit shifts the view by itself when the newest bar is in sight).
  useEffect(() => {
    const chart = chartRef.current;
    if (!chart) return;
    if (!s.showVolume || candles.length === 0) {
      if (volumeSeriesRef.current) quietly(() => chart.removeSeries(volumeSeriesRef.current!));
      volumeSeriesRef.current = null;
      volumeMemory.current = null;
      return;
    }
    if (foreignCandles) return;
    const existed = volumeSeriesRef.current !== null;
    const series = volumeSeriesRef.current ?? createVolumeSeries(chart);
    volumeSeriesRef.current = series;
    if (existed && volumeUpdatesInPlace(volumeMemory.current, contextKey, candles, up, down)) {
      series.update(volumePoint(candles[candles.length - 1], up, down));
    } else {
      series.setData(volumePoints(candles, up, down));
    }
    volumeMemory.current = { key: contextKey, firstTime: candles[0].time, count: candles.length, upColor: up, downColor: down };
  }, [chartGeneration, s.showVolume, candles, contextKey, foreignCandles, up, down]);

  // Last-value label and price line of the existing main series.
  useEffect(() => {
    mainSeriesRef.current?.applyOptions({ lastValueVisible: s.showLastValueLabel, priceLineVisible: s.showPriceLine });
  }, [s.showLastValueLabel, s.showPriceLine]);

  // Compare lines, on the kit's default price scale.
  useEffect(() => {
    const chart = chartRef.current;
    if (!chart) return;
    for (const line of compareLines.current) quietly(() => chart.removeSeries(line));
    compareLines.current = [];
    for (const entry of s.compareSeries) {
      if (!entry.visible || entry.candles.length === 0) continue;
      const line = chart.addSeries(LineSeries, { color: entry.color, lineWidth: 2, priceLineVisible: false, lastValueVisible: true }, 0);
      line.setData(entry.candles.map((c) => ({ time: c.time as Time, value: c.close })));
      compareLines.current.push(line);
    }
  }, [chartGeneration, s.compareSeries]);

  // Range presets: each new request nonce.
  useEffect(() => {
    const request = s.rangeRequest;
    const chart = chartRef.current;
    if (!request || !chart || request.nonce <= rangeNonceSeen.current) return;
    rangeNonceSeen.current = request.nonce;
    if (candles.length === 0) return;
    setIsBoxZoomed(false);
    applyView(chart, presetRange(request.preset, candles.length));
    // Only a new request moves the view; new candles alone do not.
  }, [chartGeneration, s.rangeRequest]);

  // Screenshot: each new nonce downloads a PNG.
  useEffect(() => {
    const chart = chartRef.current;
    if (!chart || s.screenshotNonce === 0 || s.screenshotNonce === screenshotNonceSeen.current) return;
    screenshotNonceSeen.current = s.screenshotNonce;
    try {
      downloadCanvas(chart.takeScreenshot(), `${s.activeSymbol.ticker}_${s.timeframe}_${Date.now()}.png`);
    } catch {
      // A failed screenshot does nothing.
    }
  }, [s.screenshotNonce]);

  return { chartRef, mainSeriesRef, volumeSeriesRef, chartGeneration, subPaneTops, capturePaneFractions, measureSubPaneTops };
}
