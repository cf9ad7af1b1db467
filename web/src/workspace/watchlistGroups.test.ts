import { beforeEach, describe, expect, it } from 'vitest';
import type { Snapshot, WatchlistItem } from '../bridge/types';
import {
  GROUPS_STORAGE_KEY,
  commitGroups,
  createGroup,
  defaultGroups,
  deleteGroup,
  heldElsewhere,
  moveCode,
  parseGroups,
  positionProfitText,
  readStoredGroups,
  reconcile,
  removeCodeFromGroup,
  visibleRows,
  type WatchlistGroups,
} from './watchlistGroups';

const row = (thscode: string): WatchlistItem => ({ thscode, ticker: thscode.split('.')[0], name: thscode, exchange: 'SSE', asset_type: 'a-share' });
const list = (...codes: string[]) => codes.map(row);
const groups = (activeId: string, ...gs: [string, string[]][]): WatchlistGroups => ({
  activeId,
  groups: gs.map(([id, codes]) => ({ id, name: id, codes })),
});

beforeEach(() => localStorage.clear());

describe('reconciliation with the watchlist', () => {
  it('puts every code of a first start into the one default group, in watchlist order', () => {
    expect(reconcile(defaultGroups(), list('B', 'A', 'C')).groups).toEqual([{ id: 'default', name: '自选表', codes: ['B', 'A', 'C'] }]);
  });

  it('appends new codes to the active group and drops the ones the watchlist lost', () => {
    const state = groups('g2', ['default', ['A', 'B']], ['g2', ['B', 'C']]);
    expect(reconcile(state, list('A', 'C', 'D')).groups.map((g) => g.codes)).toEqual([['A'], ['C', 'D']]);
  });

  it('answers the very same state when nothing changed, so nothing is written', () => {
    const state = groups('default', ['default', ['A']], ['g2', ['A', 'B']]);
    expect(reconcile(state, list('B', 'A'))).toBe(state);
  });
});

describe('group operations', () => {
  it('merges a deleted group into the first remaining one without duplicates and never deletes "default"', () => {
    const state = groups('g2', ['default', ['A']], ['g2', ['B', 'A', 'C']]);
    expect(deleteGroup('g2')(state)).toEqual(groups('default', ['default', ['A', 'B', 'C']]));
    expect(deleteGroup('default')(state)).toBe(state);
  });

  it('moves a code once and tells whether another group holds it', () => {
    const state = groups('default', ['default', ['A', 'B']], ['g2', ['B']]);
    expect(moveCode('default', 'g2', 'B')(state).groups.map((g) => g.codes)).toEqual([['A'], ['B']]);
    expect(moveCode('default', 'g2', 'A')(state).groups.map((g) => g.codes)).toEqual([['B'], ['B', 'A']]);
    expect(heldElsewhere(state, 'default', 'B')).toBe(true);
    expect(heldElsewhere(state, 'default', 'A')).toBe(false);
  });

  it.each([
    { text: null },
    { text: '{' },
    { text: '{"activeId":"x","groups":[]}' },
    { text: '{"groups":"no"}' },
  ])('reads $text as the default state', ({ text }) => {
    expect(parseGroups(text)).toEqual(defaultGroups());
  });
});

describe('writes shared by several windows', () => {
  it('applies each change to the freshly stored state, so another window\'s group is kept', () => {
    // Window A stored its groups; window B, reading later, adds one; A then adds its own.
    commitGroups((s) => reconcile(s, list('A', 'B')), 'default');
    commitGroups(createGroup('wl_b', 'B组'), 'default');
    const afterA = commitGroups(createGroup('wl_a', 'A组'), 'default');
    expect(afterA.groups.map((g) => g.id)).toEqual(['default', 'wl_b', 'wl_a']);
    expect(readStoredGroups()).toEqual(afterA);
  });

  it('sees the stored state with this window\'s active group, and keeps the stored one when it is gone', () => {
    localStorage.setItem(GROUPS_STORAGE_KEY, JSON.stringify(groups('default', ['default', ['A']], ['g2', []])));
    expect(commitGroups((s) => reconcile(s, list('A', 'N')), 'g2').groups.map((g) => g.codes)).toEqual([['A'], ['N']]);
    expect(commitGroups(removeCodeFromGroup('g2', 'N'), 'gone').activeId).toBe('g2');
  });

  it('does not write when the change alters nothing', () => {
    commitGroups((s) => s, 'default');
    expect(localStorage.getItem(GROUPS_STORAGE_KEY)).toBeNull();
  });
});

describe('visible rows', () => {
  const snap = (pct: number, last: number) => ({ price_change_ratio_pct: pct, last_price: last }) as Snapshot;
  const snaps = { A: snap(1, 10), B: snap(-2, 30), D: snap(5, 5) };
  const rows = list('A', 'B', 'C', 'D');
  const codes = ['A', 'B', 'C', 'D', 'X'];
  it.each([
    { sort: 'default', expected: ['A', 'B', 'C', 'D'] },
    { sort: 'pct_desc', expected: ['D', 'A', 'B', 'C'] },
    { sort: 'pct_asc', expected: ['B', 'A', 'D', 'C'] },
    { sort: 'price_desc', expected: ['B', 'A', 'D', 'C'] },
  ] as const)('sorts by $sort, codes without a snapshot last', ({ sort, expected }) => {
    expect(visibleRows(codes, rows, snaps, {}, null, sort).map((r) => r.thscode)).toEqual(expected);
  });

  it('filters by flag colour', () => {
    expect(visibleRows(codes, rows, snaps, { B: '#f23645', C: '#2962ff' }, '#f23645', 'default').map((r) => r.thscode)).toEqual(['B']);
  });
});

describe('position profit', () => {
  it.each([
    { cost: 10, qty: 3000, last: 50, expected: '+400.00% (+12.00万)' },
    { cost: 10, qty: 100, last: 9, expected: '-10.00% (-100)' },
    { cost: 10, qty: 0, last: 10, expected: '+0.00%' },
  ])('cost $cost × $qty at $last reads $expected', ({ cost, qty, last, expected }) => {
    expect(positionProfitText(cost, qty, last)?.text).toBe(expected);
  });

  it('has no profit part without a last price', () => {
    expect(positionProfitText(10, 100, 0)).toBeNull();
  });
});
