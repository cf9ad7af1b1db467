import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AlertRecord, AlertTriggerEvent } from '../bridge/types';
import { deferred, flush, installFakeShell, removeFakeShell, sym, type FakeShell } from '../test/fakeShell';
import { createWorkspaceStore } from './index';

let shell: FakeShell;
const chime = vi.fn();

beforeEach(() => {
  chime.mockClear();
  shell = installFakeShell({ get_symbol_note: () => null });
  vi.useFakeTimers({ now: 1_800_000_000_000 });
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeShell();
});

const newStore = () => createWorkspaceStore({ search: '', chime });
const trigger = (n: number): AlertTriggerEvent => ({
  id: `t${n}`,
  alert_id: `a${n}`,
  symbol: 'A.SZ',
  name: 'A',
  message: `触发 ${n}`,
  timestamp: n,
});

describe('alert toasts', () => {
  it('keep the six newest: the first six of a burst, then a later trigger first', () => {
    const store = newStore();
    const alerts = [{ id: 'a1' } as AlertRecord];
    store.getState().applyAlertsTriggeredEvent({ triggered: [1, 2, 3, 4, 5, 6, 7].map(trigger), alerts });
    expect(store.getState().alertToasts.map((t) => t.id)).toEqual(['t1', 't2', 't3', 't4', 't5', 't6']);
    store.getState().applyAlertsTriggeredEvent({ triggered: [trigger(8)], alerts });
    expect(store.getState().alertToasts.map((t) => t.id)).toEqual(['t8', 't1', 't2', 't3', 't4', 't5']);
    expect(chime).toHaveBeenCalledTimes(2);
    // Toasts stay until dismissed, however long.
    vi.advanceTimersByTime(3_600_000);
    expect(store.getState().alertToasts).toHaveLength(6);
    store.getState().dismissAlertToast('t1');
    expect(store.getState().alertToasts.map((t) => t.id)).toEqual(['t8', 't2', 't3', 't4', 't5']);
  });

  it('an event without triggers plays nothing, keeps the toasts and replaces the alerts', () => {
    const store = newStore();
    store.getState().applyAlertsTriggeredEvent({ triggered: [trigger(1)], alerts: [] });
    chime.mockClear();
    const replaced = [{ id: 'x' } as AlertRecord];
    store.getState().applyAlertsTriggeredEvent({ triggered: [], alerts: replaced });
    expect(chime).not.toHaveBeenCalled();
    expect(store.getState().alertToasts.map((t) => t.id)).toEqual(['t1']);
    expect(store.getState().alerts).toBe(replaced);
  });
});

describe('alert and position records', () => {
  it('creates an alert at the front with a trimmed note and confirms only after the core', async () => {
    const save = deferred<void>();
    shell.handlers.upsert_alert = () => save.promise;
    const store = newStore();
    const done = store.getState().createAlert({ symbol: 'A.SZ', name: 'A', condition: 'price_above', threshold: 10, note: '  看  ' });
    const [alert] = store.getState().alerts;
    expect(alert).toMatchObject({ note: '看', enabled: true, triggered_at: null, created_at: Date.now() });
    expect(alert.id).toMatch(/^alt_\d+_[0-9a-z]{4}$/);
    let confirmed: boolean | undefined;
    void done.then((v) => (confirmed = v));
    await flush();
    expect(confirmed).toBeUndefined();
    save.resolve();
    await expect(done).resolves.toBe(true);
  });

  it.each([
    { start: { enabled: false, triggered_at: 5 }, expected: { enabled: true, triggered_at: null } },
    { start: { enabled: true, triggered_at: 5 }, expected: { enabled: false, triggered_at: 5 } },
  ])('toggling $start gives $expected', async ({ start, expected }) => {
    const store = newStore();
    store.setState({ alerts: [{ id: 'a', ...start } as AlertRecord] });
    await store.getState().toggleAlertEnabled('a');
    expect(store.getState().alerts[0]).toMatchObject(expected);
    expect(shell.callsOf('upsert_alert')[0].alert).toMatchObject(expected);
  });

  it('keys positions by symbol, the later record winning, and trims the position note', async () => {
    shell.handlers.get_positions = () => [
      { symbol: 'A.SZ', cost_price: 1, quantity: 1, note: '', updated_at: 1 },
      { symbol: 'A.SZ', cost_price: 2, quantity: 1, note: '', updated_at: 2 },
    ];
    shell.handlers.upsert_position = () => {
      throw 'x';
    };
    const store = newStore();
    await store.getState().loadPositions();
    expect(store.getState().positions['A.SZ'].cost_price).toBe(2);
    await expect(store.getState().savePosition({ symbol: 'B.SZ', cost_price: 3, quantity: 100, note: ' 底仓 ' })).resolves.toBe(false);
    expect(store.getState().positions['B.SZ']).toMatchObject({ note: '底仓', updated_at: Date.now() });
  });
});

describe('symbol notes', () => {
  it('stores note content unchanged and confirms after the core stored it', async () => {
    const store = newStore();
    store.setState({ activeSymbol: sym('A.SZ') });
    await store.getState().loadSymbolNote();
    await expect(store.getState().saveCurrentSymbolNote('  要点  ')).resolves.toBe(true);
    expect(shell.callsOf('save_symbol_note')).toEqual([{ note: { symbol: 'A.SZ', content: '  要点  ', updated_at: Date.now() } }]);
    expect(store.getState().symbolNoteUpdatedAt).toBe(Date.now());
  });

  it('drops a note answer for a symbol left meanwhile', async () => {
    const note = deferred<unknown>();
    shell.handlers.get_symbol_note = () => note.promise;
    const store = newStore();
    store.setState({ activeSymbol: sym('A.SZ') });
    const loading = store.getState().loadSymbolNote();
    store.setState({ activeSymbol: sym('B.SZ') });
    note.resolve({ symbol: 'A.SZ', content: 'A 的笔记', updated_at: 7 });
    await loading;
    expect(store.getState().symbolNote).toBe('');
  });

  it('a draft written for one symbol is saved under that symbol after a switch', async () => {
    shell.handlers.get_symbol_note = (args) => ({ symbol: args.symbol, content: `${args.symbol} 旧`, updated_at: 1 });
    const store = newStore();
    store.setState({ activeSymbol: sym('A.SZ') });
    await store.getState().loadSymbolNote();
    store.setState({ activeSymbol: sym('B.SZ') });
    await store.getState().saveCurrentSymbolNote('A 的新笔记');
    expect(shell.callsOf('save_symbol_note')[0].note).toMatchObject({ symbol: 'A.SZ', content: 'A 的新笔记' });
    await store.getState().loadSymbolNote();
    expect(store.getState()).toMatchObject({ symbolNote: 'B.SZ 旧', symbolNoteSymbol: 'B.SZ' });
  });

  it('a failed load blocks saving instead of writing an empty note', async () => {
    shell.handlers.get_symbol_note = () => {
      throw 'database is locked';
    };
    const store = newStore();
    store.setState({ activeSymbol: sym('A.SZ') });
    await store.getState().loadSymbolNote();
    expect(store.getState()).toMatchObject({ symbolNote: '', symbolNoteUpdatedAt: null, symbolNoteLoadFailed: true });
    await expect(store.getState().saveCurrentSymbolNote('')).resolves.toBe(false);
    expect(shell.callsOf('save_symbol_note')).toEqual([]);

    shell.handlers.get_symbol_note = () => null;
    await store.getState().loadSymbolNote();
    await expect(store.getState().saveCurrentSymbolNote('新')).resolves.toBe(true);
  });
});
