// The seams of the chart core that the indicator and script panes, and the series primitives,
// plug into. The core calls them in a fixed order during each build; the defaults here draw
// nothing, so the main pane works on its own.

import type { IChartApi, ISeriesPrimitive, Time } from 'lightweight-charts';
import type { IndicatorResult } from '../bridge/types';
import type { IndicatorInstance, MountedScript } from '../store/types';
import type { ChartBar } from './timeAxis';

export interface PaneBuildInput {
  chart: IChartApi;
  /** The visible and hidden indicators without the view-computed kinds "VRVP" and "SVP". */
  indicators: readonly IndicatorInstance[];
  computedIndicators: Readonly<Record<string, IndicatorResult>>;
  mountedScripts: readonly MountedScript[];
  replayActive: boolean;
  /** Time of the last candle shown (the replay cut applies). */
  maxTime: number;
  priceScalePosition: 'left' | 'right';
  scalePriceOnly: boolean;
}

/** Sub-pane key ("ind:" + id, "pine:" + id) to its top in px within the chart container. */
export type SubPaneTops = Record<string, number>;

export interface PaneLayer {
  /**
   * Adds the indicator and script series of a full rebuild, after the main series, and sets
   * the pane stretch factors. Returns the pane keys in pane order, "main" first.
   */
  build(input: PaneBuildInput): string[];
  /** Updates the indicator series in place on a live tick; false asks for a full rebuild. */
  update(input: PaneBuildInput): boolean;
  /** Removes every series the layer added (errors of the kit ignored). */
  clear(chart: IChartApi): void;
  /** Reads the current pane heights into the remembered fractions. */
  capturePaneFractions(chart: IChartApi): void;
  /** The sub-pane tops relative to the container; null when unchanged. */
  measureSubPaneTops(chart: IChartApi, container: HTMLElement): SubPaneTops | null;
}

export const mainPaneOnly: PaneLayer = {
  build: () => ['main'],
  update: () => true,
  clear: () => {},
  capturePaneFractions: () => {},
  measureSubPaneTops: () => null,
};

/** A series primitive that is also handed the bars and the mounted scripts. */
export interface ScriptOverlayPrimitive extends ISeriesPrimitive<Time> {
  setBars?(bars: readonly ChartBar[], scripts: readonly MountedScript[]): void;
}

/**
 * The five series primitives of the chart view, attached to the main series after each
 * rebuild in this order: volume profile, script overlay, event badges, drawing, price lines.
 */
export interface ChartPrimitives {
  volumeProfile: ISeriesPrimitive<Time> | null;
  scriptOverlay: ScriptOverlayPrimitive | null;
  eventBadges: ISeriesPrimitive<Time> | null;
  drawing: ISeriesPrimitive<Time> | null;
  priceLines: ISeriesPrimitive<Time> | null;
}

export const PRIMITIVE_ORDER: readonly (keyof ChartPrimitives)[] = [
  'volumeProfile',
  'scriptOverlay',
  'eventBadges',
  'drawing',
  'priceLines',
];

export const noPrimitives = (): ChartPrimitives => ({
  volumeProfile: null,
  scriptOverlay: null,
  eventBadges: null,
  drawing: null,
  priceLines: null,
});
