// The chart kit's options: those given once at creation and those of the options pass, which
// follow the theme, the timeframe and the price-scale settings of the store.

import {
  ColorType,
  CrosshairMode,
  LineStyle,
  PriceScaleMode,
  type ChartOptions,
  type DeepPartial,
  type Time,
} from 'lightweight-charts';
import type { PriceScaleMode as StorePriceScaleMode } from '../store/types';
import { formatChartTime, formatTickMark, isIntradayTimeframe } from './format';

export const CHART_FONT_FAMILY = '-apple-system, BlinkMacSystemFont, "Trebuchet MS", Roboto, "PingFang SC", sans-serif';

/**
 * The locale is always given: WebKitGTK under LANG=C would otherwise hand the kit the tag "C",
 * which Intl rejects ("invalid language tag: C").
 */
export const CHART_LOCALE = 'zh-CN';

const SCALE_MARGINS = { top: 0.08, bottom: 0.22 };

export function creationOptions(): DeepPartial<ChartOptions> {
  return {
    autoSize: true,
    kineticScroll: { mouse: false, touch: true },
    layout: {
      attributionLogo: false,
      background: { type: ColorType.Solid, color: '#ffffff' },
      textColor: '#0e1118',
      fontSize: 11,
      fontFamily: CHART_FONT_FAMILY,
    },
    grid: { vertLines: { color: '#f1f3f8' }, horzLines: { color: '#f1f3f8' } },
    crosshair: {
      mode: CrosshairMode.Normal,
      vertLine: { color: '#9598a1', style: LineStyle.Dashed, width: 1, labelBackgroundColor: '#0e1118' },
      horzLine: { color: '#9598a1', style: LineStyle.Dashed, width: 1, labelBackgroundColor: '#0e1118' },
    },
    rightPriceScale: { borderColor: '#e6e9f0', scaleMargins: SCALE_MARGINS },
    leftPriceScale: { borderColor: '#e6e9f0', scaleMargins: SCALE_MARGINS },
    timeScale: {
      borderColor: '#e6e9f0',
      timeVisible: false,
      secondsVisible: false,
      rightOffset: 8,
      barSpacing: 7,
    },
    localization: {
      locale: CHART_LOCALE,
      timeFormatter: (time: Time) => formatChartTime(time, false),
    },
  };
}

export interface DisplaySettings {
  theme: 'light' | 'dark';
  timeframe: string;
  priceScaleMode: StorePriceScaleMode;
  autoScale: boolean;
  invertScale: boolean;
  lockPriceToBarRatio: boolean;
  priceScalePosition: 'left' | 'right';
  showGridLines: boolean;
  lockCrosshairToTime: boolean;
}

export function kitPriceScaleMode(mode: StorePriceScaleMode): PriceScaleMode {
  switch (mode) {
    case 'percent':
      return PriceScaleMode.Percentage;
    case 'indexed100':
      return PriceScaleMode.IndexedTo100;
    case 'log':
      return PriceScaleMode.Logarithmic;
    default:
      return PriceScaleMode.Normal;
  }
}

export function displayOptions(s: DisplaySettings): DeepPartial<ChartOptions> {
  const dark = s.theme === 'dark';
  const gridColor = s.showGridLines ? (dark ? '#141821' : '#f1f3f8') : 'transparent';
  const borderColor = dark ? '#232936' : '#e6e9f0';
  const intraday = isIntradayTimeframe(s.timeframe);
  const scale = {
    borderColor,
    mode: kitPriceScaleMode(s.priceScaleMode),
    autoScale: s.autoScale && !s.lockPriceToBarRatio,
    invertScale: s.invertScale,
  };
  return {
    layout: {
      background: { type: ColorType.Solid, color: dark ? '#0e1118' : '#ffffff' },
      textColor: dark ? '#dfe3ec' : '#0e1118',
    },
    grid: { vertLines: { color: gridColor }, horzLines: { color: gridColor } },
    rightPriceScale: { ...scale, visible: s.priceScalePosition === 'right' },
    leftPriceScale: { ...scale, visible: s.priceScalePosition === 'left' },
    handleScale: { axisPressedMouseMove: { time: true, price: !s.lockPriceToBarRatio } },
    timeScale: {
      borderColor,
      timeVisible: intraday,
      tickMarkFormatter: (time: Time, tickMarkType: number) => formatTickMark(time, tickMarkType, intraday),
    },
    localization: {
      locale: CHART_LOCALE,
      timeFormatter: (time: Time) => formatChartTime(time, intraday),
    },
    crosshair: { mode: s.lockCrosshairToTime ? CrosshairMode.Magnet : CrosshairMode.Normal },
  };
}
