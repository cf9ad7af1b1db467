// Alerts, positions and notes slice. Edits change the store first and then send the record.

import * as bridge from '../bridge/commands';
import type { AlertRecord, PositionRecord } from '../bridge/types';
import { playAlertChime } from './chime';
import { makeId } from './shared';
import type { AlertsSlice, GetState, SetState } from './types';

const TOAST_LIMIT = 6;

/** Resolves true when the core confirmed the write, false when it failed. */
const confirmed = (p: Promise<unknown>) =>
  p.then(
    () => true,
    () => false,
  );

export function createAlertsSlice(set: SetState, get: GetState, chime: () => void = playAlertChime): AlertsSlice {
  return {
    alerts: [],
    alertToasts: [],
    showAlertLines: true,
    showPositionLine: true,
    positions: {},
    symbolNote: '',
    symbolNoteUpdatedAt: null,
    symbolNoteSymbol: null,
    symbolNoteLoadFailed: false,

    async loadAlerts() {
      try {
        set({ alerts: await bridge.getAlerts() });
      } catch {
        // The list stays.
      }
    },

    createAlert({ symbol, name, condition, threshold, note }) {
      const alert: AlertRecord = {
        id: makeId('alt_', 10, 4),
        symbol,
        name,
        condition,
        threshold,
        note: (note ?? '').trim(),
        enabled: true,
        triggered_at: null,
        created_at: Date.now(),
      };
      set((s) => ({ alerts: [alert, ...s.alerts] }));
      return confirmed(bridge.upsertAlert(alert));
    },

    async toggleAlertEnabled(id) {
      const current = get().alerts.find((a) => a.id === id);
      if (!current) return;
      const enabled = !current.enabled;
      const updated: AlertRecord = { ...current, enabled, ...(enabled ? { triggered_at: null } : {}) };
      set((s) => ({ alerts: s.alerts.map((a) => (a.id === id ? updated : a)) }));
      await bridge.upsertAlert(updated).catch(() => {});
    },

    async deleteAlertRecord(id) {
      set((s) => ({ alerts: s.alerts.filter((a) => a.id !== id) }));
      await bridge.deleteAlert(id).catch(() => {});
    },

    dismissAlertToast(id) {
      set((s) => ({ alertToasts: s.alertToasts.filter((t) => t.id !== id) }));
    },
    toggleShowAlertLines() {
      set((s) => ({ showAlertLines: !s.showAlertLines }));
    },
    toggleShowPositionLine() {
      set((s) => ({ showPositionLine: !s.showPositionLine }));
    },

    async loadPositions() {
      try {
        const list = await bridge.getPositions();
        const positions: Record<string, PositionRecord> = {};
        for (const p of list) positions[p.symbol] = p;
        set({ positions });
      } catch {
        // The map stays.
      }
    },

    savePosition({ symbol, cost_price, quantity, note }) {
      const record: PositionRecord = { symbol, cost_price, quantity, note: (note ?? '').trim(), updated_at: Date.now() };
      set((s) => ({ positions: { ...s.positions, [symbol]: record } }));
      return confirmed(bridge.upsertPosition(record));
    },

    async deletePositionRecord(symbol) {
      set((s) => {
        const positions = { ...s.positions };
        delete positions[symbol];
        return { positions };
      });
      await bridge.deletePosition(symbol).catch(() => {});
    },

    applyAlertsTriggeredEvent({ triggered, alerts }) {
      if (triggered.length > 0) chime();
      set((s) => ({ alerts, alertToasts: [...triggered, ...s.alertToasts].slice(0, TOAST_LIMIT) }));
    },

    async loadSymbolNote() {
      const thscode = get().activeSymbol.thscode;
      try {
        const note = await bridge.getSymbolNote(thscode);
        if (get().activeSymbol.thscode !== thscode) return;
        set({
          symbolNote: note?.content ?? '',
          symbolNoteUpdatedAt: note?.updated_at ?? null,
          symbolNoteSymbol: thscode,
          symbolNoteLoadFailed: false,
        });
      } catch {
        // Unknown content must never be overwritten with an empty note: block saving until a
        // load succeeds.
        set({ symbolNote: '', symbolNoteUpdatedAt: null, symbolNoteSymbol: thscode, symbolNoteLoadFailed: true });
      }
    },

    saveCurrentSymbolNote(content, symbol) {
      const s = get();
      const target = symbol ?? s.symbolNoteSymbol ?? s.activeSymbol.thscode;
      if (s.symbolNoteLoadFailed && target === s.symbolNoteSymbol) return Promise.resolve(false);
      const updatedAt = Date.now();
      if (target === s.activeSymbol.thscode || target === s.symbolNoteSymbol) {
        set({ symbolNote: content, symbolNoteUpdatedAt: updatedAt, symbolNoteSymbol: target });
      }
      return confirmed(bridge.saveSymbolNote({ symbol: target, content, updated_at: updatedAt }));
    },
  };
}
