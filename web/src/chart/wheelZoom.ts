// Wheel zoom over the plot: each wheel step sets a target bar spacing, and animation frames
// ease the spacing towards it around the bar under the pointer. Horizontal wheels are left to
// the chart kit; vertical wheels over a price axis are consumed without zooming.

import type { IChartApi } from 'lightweight-charts';

const MAX_DELTA = 240;
const LINE_HEIGHT_PX = 33;
const PINCH_SENSITIVITY = 0.012;
const WHEEL_SENSITIVITY = 0.0016;
const MIN_SPACING = 0.4;
const MAX_SPACING = 60;
const EASING = 0.28;
const SETTLED = 0.002;
const ANCHOR_SLACK_PX = 4;

/** The target bar spacing after one wheel step of vertical delta d from the base spacing. */
export function wheelTargetSpacing(base: number, deltaY: number, deltaMode: number, ctrlKey: boolean): number {
  const raw = deltaMode === 1 ? deltaY * LINE_HEIGHT_PX : deltaY;
  const d = Math.max(-MAX_DELTA, Math.min(MAX_DELTA, raw));
  const k = ctrlKey ? PINCH_SENSITIVITY : WHEEL_SENSITIVITY;
  return Math.max(MIN_SPACING, Math.min(MAX_SPACING, base * Math.exp(-d * k)));
}

/**
 * Listens for wheels on the container (capture phase, ahead of the kit's own handlers).
 * plotLeft gives the plot's left edge within the container (the left price axis's width when
 * it is shown). Returns the function that stops listening.
 */
export function attachWheelZoom(container: HTMLElement, chart: IChartApi, plotLeft: () => number): () => void {
  let animating = false;
  let frame = 0;
  let target = 0;
  let anchorLogical = 0;
  let anchorX = 0;
  let lastSpacing = Number.NaN;

  const spacingNow = () => {
    const range = chart.timeScale().getVisibleLogicalRange();
    if (!range || range.to <= range.from) return null;
    return { range, spacing: chart.timeScale().width() / (range.to - range.from) };
  };

  const anchorAt = (x: number, mid: number) => {
    const logical = chart.timeScale().coordinateToLogical(x);
    anchorLogical = logical ?? mid;
    anchorX = x;
  };

  const step = () => {
    const now = spacingNow();
    if (!now) {
      animating = false;
      return;
    }
    // The kit clamps spacing on its own; a frame that moved nothing ends the animation.
    if (now.spacing === lastSpacing) {
      animating = false;
      return;
    }
    let s = now.spacing + (target - now.spacing) * EASING;
    const done = Math.abs(s - target) / target < SETTLED;
    if (done) s = target;
    const width = chart.timeScale().width();
    const from = anchorLogical - anchorX / s;
    chart.timeScale().setVisibleLogicalRange({ from, to: from + width / s });
    lastSpacing = now.spacing;
    if (done) animating = false;
    else frame = requestAnimationFrame(step);
  };

  const onWheel = (e: WheelEvent) => {
    if (Math.abs(e.deltaX) > Math.abs(e.deltaY)) return;
    const x = e.clientX - container.getBoundingClientRect().left - plotLeft();
    e.preventDefault();
    e.stopPropagation();
    // Over a price axis a vertical wheel does nothing: the kit would zoom the time axis there.
    if (x < 0 || x > chart.timeScale().width()) return;
    const now = spacingNow();
    if (!now) return;
    const mid = (now.range.from + now.range.to) / 2;
    target = wheelTargetSpacing(animating ? target : now.spacing, e.deltaY, e.deltaMode, e.ctrlKey);
    if (!animating) {
      anchorAt(x, mid);
      animating = true;
      lastSpacing = Number.NaN;
      frame = requestAnimationFrame(step);
    } else if (Math.abs(x - anchorX) > ANCHOR_SLACK_PX) {
      anchorAt(x, mid);
    }
  };

  container.addEventListener('wheel', onWheel, { capture: true, passive: false });
  return () => {
    cancelAnimationFrame(frame);
    container.removeEventListener('wheel', onWheel, { capture: true });
  };
}
