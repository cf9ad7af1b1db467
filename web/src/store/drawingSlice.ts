// Drawing slice: the active symbol's drawings, their native analytics, selection, tools and the
// undo and redo history.

import * as bridge from '../bridge/commands';
import { DEFAULT_FAVORITE_TOOLS } from '../bridge/commands';
import type { DrawingAnalyticsRequest, DrawingAnalyticsResult, DrawingRecord } from '../bridge/types';
import { replayCutoff } from './shared';
import type { DrawingChange, DrawingSlice, GetState, SetState } from './types';

const HISTORY_LIMIT = 30;
const ANALYTICS_KINDS = new Set(['frvp', 'anchored_vp', 'anchored_vwap']);

interface TimePoint {
  time?: number;
}

function pointTimes(points: unknown): number[] {
  if (!Array.isArray(points)) return [];
  return points.map((p: TimePoint) => p?.time).filter((t): t is number => typeof t === 'number');
}

/** The analytics requests of the visible drawings that carry points. */
export function drawingAnalyticsRequests(drawings: readonly DrawingRecord[]): DrawingAnalyticsRequest[] {
  const requests: DrawingAnalyticsRequest[] = [];
  for (const d of drawings) {
    if (!d.visible) continue;
    const times = pointTimes(d.points);
    if (times.length === 0) continue;
    if (d.tool_type === 'frvp' && times.length >= 2) {
      requests.push({ id: d.id, kind: 'frvp', t1: times[0], t2: times[1], numBins: 24 });
    } else if (d.tool_type === 'anchored_vp') {
      requests.push({ id: d.id, kind: 'anchored_vp', t1: times[0], numBins: 24 });
    } else if (d.tool_type === 'anchored_vwap') {
      requests.push({ id: d.id, kind: 'anchored_vwap', t1: times[0] });
    }
  }
  return requests;
}

const pushHistory = (stack: DrawingRecord[][], list: DrawingRecord[]) => [...stack, list].slice(-HISTORY_LIMIT);

export function createDrawingSlice(set: SetState, get: GetState): DrawingSlice {
  const swapHistory = (from: 'undoStack' | 'redoStack') => {
    const s = get();
    const stack = s[from];
    if (stack.length === 0) return;
    const restored = stack[stack.length - 1];
    const other = from === 'undoStack' ? 'redoStack' : 'undoStack';
    set({
      drawings: restored,
      [from]: stack.slice(0, -1),
      [other]: pushHistory(s[other], s.drawings),
      selectedDrawingId: null,
      editingTextId: null,
      textModalId: null,
      fibModalId: null,
    });
    void get().recomputeDrawingAnalytics();
    bridge.replaceDrawings(s.activeSymbol.thscode, restored).catch(() => {});
  };

  return {
    drawings: [],
    drawingAnalytics: {},
    selectedDrawingId: null,
    editingTextId: null,
    textModalId: null,
    fibModalId: null,
    undoStack: [],
    redoStack: [],
    activeTool: 'crosshair',
    magnetMode: false,
    stayInDrawingMode: false,
    favoriteTools: [...DEFAULT_FAVORITE_TOOLS],

    async loadDrawings() {
      const thscode = get().activeSymbol.thscode;
      try {
        const drawings = await bridge.getDrawings(thscode);
        if (get().activeSymbol.thscode !== thscode) return;
        set({ drawings });
        void get().recomputeDrawingAnalytics();
      } catch {
        // The chart keeps the drawings it shows.
      }
    },

    async recomputeDrawingAnalytics() {
      const s = get();
      const requests = drawingAnalyticsRequests(s.drawings);
      if (s.candles.length === 0 || s.drawings.length === 0 || requests.length === 0) {
        if (Object.keys(s.drawingAnalytics).length > 0) set({ drawingAnalytics: {} });
        return;
      }
      try {
        const results = await bridge.computeDrawingAnalytics(
          s.activeSymbol.thscode,
          s.timeframe,
          s.adjust,
          requests,
          replayCutoff(s),
        );
        const drawingAnalytics: Record<string, DrawingAnalyticsResult> = {};
        for (const result of results) drawingAnalytics[result.id] = result;
        set({ drawingAnalytics });
      } catch {
        // Profiles stay as they were.
      }
    },

    setActiveTool(tool) {
      set({ activeTool: tool });
    },

    setSelectedDrawingId(id) {
      set({ selectedDrawingId: id });
    },

    updateDrawing(id: string, change: DrawingChange) {
      const s = get();
      const current = s.drawings.find((d) => d.id === id);
      if (!current) return;
      const updated: DrawingRecord = {
        ...current,
        ...(change.points !== undefined ? { points: change.points } : {}),
        ...(change.style !== undefined ? { style: { ...current.style, ...change.style } } : {}),
        ...(change.locked !== undefined ? { locked: change.locked } : {}),
        ...(change.visible !== undefined ? { visible: change.visible } : {}),
        updated_at: Date.now(),
      };
      set({
        drawings: s.drawings.map((d) => (d.id === id ? updated : d)),
        undoStack: pushHistory(s.undoStack, s.drawings),
        redoStack: [],
      });
      if (ANALYTICS_KINDS.has(updated.tool_type)) void get().recomputeDrawingAnalytics();
      bridge.upsertDrawing(updated).catch(() => {});
    },

    deleteDrawing(id: string) {
      const s = get();
      const drawingAnalytics = { ...s.drawingAnalytics };
      delete drawingAnalytics[id];
      set({
        drawings: s.drawings.filter((d) => d.id !== id),
        drawingAnalytics,
        undoStack: pushHistory(s.undoStack, s.drawings),
        redoStack: [],
        selectedDrawingId: s.selectedDrawingId === id ? null : s.selectedDrawingId,
      });
      bridge.deleteDrawing(id).catch(() => {});
    },

    undoDrawing() {
      swapHistory('undoStack');
    },
    redoDrawing() {
      swapHistory('redoStack');
    },
  };
}
