// The chart's own views, mounted in the frame once the chart module provides them.

import type { ComponentType } from 'react';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyComponent = ComponentType<any>;

const modules = import.meta.glob<Record<string, unknown>>(
  ['../chart/ChartView.tsx', '../chart/DrawingToolbar.tsx', '../chart/ReplayBar.tsx', '../chart/SplitPaneView.tsx'],
  { eager: true },
);

function view(name: string): AnyComponent | null {
  const mod = modules[`../chart/${name}.tsx`];
  const found = mod?.[name] ?? mod?.default;
  return typeof found === 'function' || (typeof found === 'object' && found !== null) ? (found as AnyComponent) : null;
}

export const ChartView = view('ChartView');
export const DrawingToolbar = view('DrawingToolbar');
export const ReplayBar = view('ReplayBar');
export const SplitPaneView = view('SplitPaneView');
