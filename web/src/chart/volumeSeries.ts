// The volume histogram in the lowest fifth of the main pane, on its own "volume" scale.

import { HistogramSeries, type HistogramData, type IChartApi, type ISeriesApi, type Time } from 'lightweight-charts';
import type { Candle } from '../bridge/types';

/** Hexadecimal alpha appended to the up and down colours of the volume bars. */
const VOLUME_ALPHA = '52';

export function createVolumeSeries(chart: IChartApi): ISeriesApi<'Histogram'> {
  const series = chart.addSeries(
    HistogramSeries,
    { priceFormat: { type: 'volume' }, priceScaleId: 'volume', lastValueVisible: false, priceLineVisible: false },
    0,
  );
  chart.priceScale('volume').applyOptions({ scaleMargins: { top: 0.8, bottom: 0 } });
  return series;
}

export function volumePoint(c: Candle, up: string, down: string): HistogramData<Time> {
  return { time: c.time as Time, value: c.volume, color: `${c.close >= c.open ? up : down}${VOLUME_ALPHA}` };
}

export const volumePoints = (candles: readonly Candle[], up: string, down: string) =>
  candles.map((c) => volumePoint(c, up, down));

/** What the volume series was last given. */
export interface VolumeMemory {
  key: string;
  firstTime: number;
  count: number;
  upColor: string;
  downColor: string;
}

/** True when the new candles differ from the remembered ones only in or by their last bar. */
export function volumeUpdatesInPlace(m: VolumeMemory | null, key: string, candles: readonly Candle[], up: string, down: string): boolean {
  if (!m || candles.length === 0) return false;
  return (
    m.key === key &&
    m.firstTime === candles[0].time &&
    m.upColor === up &&
    m.downColor === down &&
    (candles.length === m.count || candles.length === m.count + 1)
  );
}
