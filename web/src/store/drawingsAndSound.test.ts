import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DrawingRecord } from '../bridge/types';
import { bars, candleResponse, installFakeShell, removeFakeShell, type FakeShell } from '../test/fakeShell';
import { playAlertChime } from './chime';
import { drawingAnalyticsRequests } from './drawingSlice';
import { createWorkspaceStore } from './index';

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell({ get_candles: (args) => candleResponse(args, bars(5)), compute_drawing_analytics: () => [] });
});
afterEach(removeFakeShell);

const drawing = (id: string, tool_type: string, times: number[], visible = true): DrawingRecord => ({
  id,
  symbol: 'A.SZ',
  layout_id: null,
  tool_type,
  points: times.map((time) => ({ time, price: 1 })),
  style: { color: '#000' },
  locked: false,
  visible,
  created_at: 1,
  updated_at: 1,
});

describe('drawing analytics requests', () => {
  it.each([
    { d: drawing('f', 'frvp', [10, 20]), expected: [{ id: 'f', kind: 'frvp', t1: 10, t2: 20, numBins: 24 }] },
    { d: drawing('f', 'frvp', [10]), expected: [] },
    { d: drawing('v', 'anchored_vp', [10, 30]), expected: [{ id: 'v', kind: 'anchored_vp', t1: 10, numBins: 24 }] },
    { d: drawing('w', 'anchored_vwap', [7]), expected: [{ id: 'w', kind: 'anchored_vwap', t1: 7 }] },
    { d: drawing('h', 'anchored_vwap', [7], false), expected: [] },
    { d: drawing('t', 'trend_line', [1, 2]), expected: [] },
    { d: drawing('e', 'anchored_vwap', []), expected: [] },
  ])('$d.tool_type with $d.points.length points', ({ d, expected }) => {
    expect(drawingAnalyticsRequests([d])).toEqual(expected);
  });
});

describe('drawing history', () => {
  it('keeps at most 30 undo steps, and undo, redo and a new edit move between the stacks', async () => {
    const store = createWorkspaceStore({ search: '' });
    store.setState({ drawings: [drawing('a', 'trend_line', [1, 2])] });
    for (let i = 0; i < 35; i += 1) store.getState().updateDrawing('a', { style: { width: i } });
    expect(store.getState().undoStack).toHaveLength(30);
    expect(store.getState().drawings[0].style).toEqual({ color: '#000', width: 34 });
    store.getState().setSelectedDrawingId('a');
    store.getState().undoDrawing();
    expect(store.getState().drawings[0].style.width).toBe(33);
    expect(store.getState()).toMatchObject({ selectedDrawingId: null });
    expect(store.getState().redoStack).toHaveLength(1);
    store.getState().redoDrawing();
    expect(store.getState().drawings[0].style.width).toBe(34);
    expect(shell.callsOf('replace_drawings')).toHaveLength(2);
    store.getState().updateDrawing('missing', { locked: true });
    expect(store.getState().undoStack).toHaveLength(30);
    store.getState().deleteDrawing('a');
    expect(store.getState()).toMatchObject({ drawings: [], redoStack: [] });
    expect(shell.callsOf('delete_drawing')).toEqual([{ id: 'a' }]);
  });
});

describe('alert chime', () => {
  it('plays 880 Hz then 1174.66 Hz with the documented envelope and closes after 600 ms', () => {
    vi.useFakeTimers();
    const log: unknown[][] = [];
    const param = (name: string) => ({
      value: 0,
      setValueAtTime: (v: number, t: number) => log.push([name, 'set', v, t]),
      exponentialRampToValueAtTime: (v: number, t: number) => log.push([name, 'ramp', v, t]),
    });
    const close = vi.fn(() => Promise.resolve());
    class FakeAudioContext {
      currentTime = 10;
      destination = {};
      close = close;
      createOscillator() {
        const frequency = param('freq');
        return {
          type: '',
          frequency,
          connect: () => {},
          start: (t: number) => log.push(['osc', 'start', frequency.value, t]),
          stop: (t: number) => log.push(['osc', 'stop', frequency.value, t]),
        };
      }
      createGain() {
        return { gain: param('gain'), connect: () => {} };
      }
    }
    vi.stubGlobal('AudioContext', FakeAudioContext);
    try {
      playAlertChime();
      const near = (a: number, b: number) => Math.abs(a - b) < 1e-9;
      const starts = log.filter((e) => e[1] === 'start');
      expect(starts.map((e) => e[2])).toEqual([880, 1174.66]);
      expect(near(starts[0][3] as number, 10) && near(starts[1][3] as number, 10.15)).toBe(true);
      const stops = log.filter((e) => e[1] === 'stop').map((e) => e[3] as number);
      expect(near(stops[0], 10.16) && near(stops[1], 10.39)).toBe(true);
      const gains = log.filter((e) => e[0] === 'gain').map((e) => [e[1], e[2]]);
      expect(gains).toEqual([
        ['set', 0.001], ['ramp', 0.16], ['ramp', 0.001],
        ['set', 0.001], ['ramp', 0.16], ['ramp', 0.001],
      ]);
      vi.advanceTimersByTime(599);
      expect(close).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(close).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('is silently skipped without an audio facility', () => {
    vi.stubGlobal('AudioContext', undefined);
    expect(() => playAlertChime()).not.toThrow();
  });
});
