// Script slice: stored scripts, the scripts mounted on the chart and their runs in the worker.

import * as bridge from '../bridge/commands';
import { contextKeyOf } from '../bridge/visibleRange';
import { errorText, makeId, visibleCandles } from './shared';
import type { SliceContext } from './shared';
import type { GetState, MountedScript, RerunOptions, ScriptSlice, SetState } from './types';

export function createScriptSlice(set: SetState, get: GetState, ctx: SliceContext): ScriptSlice {
  let lastRunStartedAt = Number.NEGATIVE_INFINITY;
  let deferredRun: ReturnType<typeof setTimeout> | null = null;
  let editorNonce = 0;

  const patchScript = (id: string, patch: Partial<MountedScript>) =>
    set((s) => ({ mountedScripts: s.mountedScripts.map((m) => (m.id === id ? { ...m, ...patch } : m)) }));

  /** Runs one mounted script on the current bars; the answer is dropped for a changed context. */
  async function runOne(id: string, silent: boolean): Promise<void> {
    const s = get();
    const script = s.mountedScripts.find((m) => m.id === id);
    const candles = visibleCandles(s);
    if (!script || candles.length === 0) return;
    const key = contextKeyOf(s.activeSymbol.thscode, s.timeframe, s.adjust);
    if (!silent) patchScript(id, { running: true });
    let patch: Partial<MountedScript>;
    try {
      const result = await ctx.runScript({
        code: script.code,
        candles,
        symbol: s.activeSymbol.thscode,
        timeframe: s.timeframe,
        adjust: s.adjust,
        inputs: script.inputs,
      });
      patch = { result, error: null, strategy: result?.strategy ?? undefined };
    } catch (err) {
      patch = { error: errorText(err) };
    }
    const now = get();
    if (contextKeyOf(now.activeSymbol.thscode, now.timeframe, now.adjust) !== key) {
      if (!silent) patchScript(id, { running: false });
      return;
    }
    patchScript(id, silent ? patch : { ...patch, running: false });
  }

  return {
    pineScripts: [],
    mountedScripts: [],
    editingPineOverlayId: null,
    pendingPineSource: null,

    async rerunMountedScripts(options: RerunOptions = {}) {
      const throttleMs = options.throttleMs;
      if (throttleMs !== undefined && throttleMs > 0) {
        const elapsed = Date.now() - lastRunStartedAt;
        if (elapsed < throttleMs) {
          if (deferredRun === null) {
            deferredRun = setTimeout(() => {
              deferredRun = null;
              void get().rerunMountedScripts({ silent: true });
            }, throttleMs - elapsed);
          }
          return;
        }
      } else if (throttleMs === 0 && deferredRun !== null) {
        clearTimeout(deferredRun);
        deferredRun = null;
      }
      const s = get();
      if (s.mountedScripts.length === 0 || s.candles.length === 0) return;
      lastRunStartedAt = Date.now();
      await Promise.all(s.mountedScripts.map((m) => runOne(m.id, !!options.silent)));
    },

    async mountPineScript(name, code, scriptId, inputs = {}) {
      const existing = scriptId !== null ? get().mountedScripts.find((m) => m.scriptId === scriptId) : undefined;
      let id: string;
      if (existing) {
        id = existing.id;
        patchScript(id, { name, shortTitle: name, code, visible: true, inputs: { ...existing.inputs, ...inputs } });
      } else {
        id = makeId('ov_', 10, 4);
        const mounted: MountedScript = {
          id,
          scriptId,
          name,
          shortTitle: name,
          code,
          inputs: { ...inputs },
          visible: true,
          running: false,
          result: null,
          error: null,
        };
        set((s) => ({ mountedScripts: [...s.mountedScripts, mounted] }));
      }
      await runOne(id, false);
      return id;
    },

    togglePineScriptVisible(id) {
      set((s) => ({ mountedScripts: s.mountedScripts.map((m) => (m.id === id ? { ...m, visible: !m.visible } : m)) }));
    },

    unmountPineScript(id) {
      set((s) => ({
        mountedScripts: s.mountedScripts.filter((m) => m.id !== id),
        editingPineOverlayId: s.editingPineOverlayId === id ? null : s.editingPineOverlayId,
      }));
    },

    setEditingPineOverlayId(id) {
      set({ editingPineOverlayId: id });
    },

    async loadPineScripts() {
      try {
        set({ pineScripts: await bridge.getPineScripts() });
      } catch {
        // The library keeps what it had.
      }
    },

    openPineSourceInEditor(scriptId, name, code) {
      editorNonce += 1;
      set({ pendingPineSource: { scriptId, name, code, nonce: editorNonce }, showPineDrawer: true, showStrategyTester: false });
    },
  };
}
