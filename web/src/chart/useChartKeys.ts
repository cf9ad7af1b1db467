// The chart's keyboard shortcuts: Option with R, I, P, L and A (by physical key), ignored
// while a text field has focus.

import { useEffect, useRef } from 'react';
import type { Candle } from '../bridge/types';
import { workspaceStore } from '../store';

interface ChartKeysInput {
  candles: readonly Candle[];
  resetView: () => void;
  showToast: (text: string) => void;
}

function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || target.isContentEditable;
}

/** The price, threshold and condition of a quick alert, or null without a finite price. */
export function quickAlertOf(hoveredClose: number | null, lastClose: number | null) {
  const price = hoveredClose ?? lastClose;
  if (price === null || !Number.isFinite(price)) return null;
  const threshold = Math.round(price * 100) / 100;
  const condition = lastClose !== null && threshold < lastClose ? 'price_below' : 'price_above';
  return { threshold, condition } as const;
}

export function useChartKeys(input: ChartKeysInput): void {
  const latest = useRef(input);
  latest.current = input;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isTextTarget(e.target) || isTextTarget(document.activeElement)) return;
      if (!e.altKey || e.metaKey || e.ctrlKey) return;
      const { candles, resetView, showToast } = latest.current;
      const st = workspaceStore.getState();
      switch (e.code) {
        case 'KeyR':
          e.preventDefault();
          resetView();
          return;
        case 'KeyI': {
          e.preventDefault();
          st.toggleInvertScale();
          showToast(workspaceStore.getState().invertScale ? '已翻转价格坐标' : '已取消翻转价格坐标');
          return;
        }
        case 'KeyP':
        case 'KeyL': {
          e.preventDefault();
          const mode = e.code === 'KeyP' ? 'percent' : 'log';
          const back = st.priceScaleMode === mode;
          st.setPriceScaleMode(back ? 'normal' : mode);
          showToast(back ? '已切换为常规坐标' : mode === 'percent' ? '已切换为百分比坐标' : '已切换为对数坐标');
          return;
        }
        case 'KeyA': {
          e.preventDefault();
          const last = candles.length > 0 ? candles[candles.length - 1].close : null;
          const alert = quickAlertOf(st.hoveredBar?.close ?? null, last);
          if (!alert) return;
          void st.createAlert({
            symbol: st.activeSymbol.thscode,
            name: st.activeSymbol.name,
            condition: alert.condition,
            threshold: alert.threshold,
            note: '快捷键快速警报',
          });
          st.openRightPanel('alerts');
          showToast(`已添加警报：${st.activeSymbol.ticker} ${alert.threshold.toFixed(2)}`);
          return;
        }
        default:
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
