// The watchlist's groups and colour flags, which only the page keeps (in local storage), with
// the pure operations the panel applies to them.
//
// Several windows share the stored groups. Every change is therefore written as an operation on
// the state: before each write the stored state is read again and the operation applied to it,
// so a window never overwrites what another window stored since it last looked.

import type { Snapshot, WatchlistItem } from '../bridge/types';

export interface WatchlistGroup {
  id: string;
  name: string;
  codes: string[];
}

export interface WatchlistGroups {
  activeId: string;
  groups: WatchlistGroup[];
}

export type Flags = Record<string, string>;
export type GroupsChange = (state: WatchlistGroups) => WatchlistGroups;
export type SortMode = 'default' | 'pct_desc' | 'pct_asc' | 'price_desc';

export const GROUPS_STORAGE_KEY = 'solvane_watchlists_v1';
export const FLAGS_STORAGE_KEY = 'solvane_watchlist_flags_v1';
export const DEFAULT_GROUP_ID = 'default';

export const FLAG_PALETTE = [
  { id: 'red', color: '#f23645', label: '红色' },
  { id: 'blue', color: '#2962ff', label: '蓝色' },
  { id: 'green', color: '#22c55e', label: '绿色' },
  { id: 'orange', color: '#f59e0b', label: '橙色' },
  { id: 'purple', color: '#a855f7', label: '紫色' },
  { id: 'cyan', color: '#06b6d4', label: '青色' },
  { id: 'pink', color: '#ec4899', label: '粉色' },
] as const;

export const SORT_MODES: readonly SortMode[] = ['default', 'pct_desc', 'pct_asc', 'price_desc'];
export const SORT_LABELS: Record<SortMode, string> = {
  default: '默认顺序',
  pct_desc: '涨幅从高到低',
  pct_asc: '跌幅从高到低',
  price_desc: '价格从高到低',
};

export function defaultGroups(): WatchlistGroups {
  return { activeId: DEFAULT_GROUP_ID, groups: [{ id: DEFAULT_GROUP_ID, name: '自选表', codes: [] }] };
}

function readGroup(value: unknown): WatchlistGroup | null {
  if (!value || typeof value !== 'object') return null;
  const g = value as Record<string, unknown>;
  if (typeof g.id !== 'string' || typeof g.name !== 'string') return null;
  const codes = Array.isArray(g.codes) ? g.codes.filter((c): c is string => typeof c === 'string') : [];
  return { id: g.id, name: g.name, codes };
}

/** The stored group state; the default when missing, unreadable or without a non-empty list. */
export function parseGroups(text: string | null): WatchlistGroups {
  if (text === null) return defaultGroups();
  try {
    const value = JSON.parse(text) as Record<string, unknown> | null;
    if (!value || !Array.isArray(value.groups)) return defaultGroups();
    const groups = value.groups.map(readGroup).filter((g): g is WatchlistGroup => g !== null);
    if (groups.length === 0) return defaultGroups();
    return { activeId: typeof value.activeId === 'string' ? value.activeId : DEFAULT_GROUP_ID, groups };
  } catch {
    return defaultGroups();
  }
}

export function parseFlags(text: string | null): Flags {
  if (text === null) return {};
  try {
    const value = JSON.parse(text) as unknown;
    if (!value || typeof value !== 'object' || Array.isArray(value)) return {};
    const out: Flags = {};
    for (const [code, color] of Object.entries(value as Record<string, unknown>)) {
      if (typeof color === 'string') out[code] = color;
    }
    return out;
  } catch {
    return {};
  }
}

function readKey(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeKey(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // A failed write is ignored; the state lives on in memory.
  }
}

export const readStoredGroups = () => parseGroups(readKey(GROUPS_STORAGE_KEY));
export const readStoredFlags = () => parseFlags(readKey(FLAGS_STORAGE_KEY));

/**
 * Applies a change to the freshly stored groups, seen with this window's active group when that
 * group still exists, and writes the result when the change altered it. Answers the new state.
 */
export function commitGroups(change: GroupsChange, activeId: string | null): WatchlistGroups {
  const stored = readStoredGroups();
  const base = activeId !== null && stored.groups.some((g) => g.id === activeId) ? { ...stored, activeId } : stored;
  const next = change(base);
  if (next !== base) writeKey(GROUPS_STORAGE_KEY, next);
  return next;
}

export function commitFlags(change: (flags: Flags) => Flags): Flags {
  const next = change(readStoredFlags());
  writeKey(FLAGS_STORAGE_KEY, next);
  return next;
}

export function activeGroupOf(state: WatchlistGroups): WatchlistGroup {
  return state.groups.find((g) => g.id === state.activeId) ?? state.groups[0];
}

/**
 * Drops from every group the codes the watchlist no longer holds and appends, in watchlist
 * order, the codes that stand in no group to the end of the active group. Answers the same
 * object when nothing changed.
 */
export function reconcile(state: WatchlistGroups, watchlist: readonly WatchlistItem[]): WatchlistGroups {
  const held = new Set(watchlist.map((row) => row.thscode));
  let changed = false;
  const groups = state.groups.map((g) => {
    const codes = g.codes.filter((c) => held.has(c));
    if (codes.length === g.codes.length) return g;
    changed = true;
    return { ...g, codes };
  });
  const grouped = new Set(groups.flatMap((g) => g.codes));
  const orphans = watchlist.map((row) => row.thscode).filter((c, i, all) => !grouped.has(c) && all.indexOf(c) === i);
  if (orphans.length > 0) {
    changed = true;
    const target = activeGroupOf({ activeId: state.activeId, groups }).id;
    const at = groups.findIndex((g) => g.id === target);
    groups[at] = { ...groups[at], codes: [...groups[at].codes, ...orphans] };
  }
  return changed ? { activeId: state.activeId, groups } : state;
}

export const selectGroup = (id: string): GroupsChange => (s) =>
  s.activeId === id || !s.groups.some((g) => g.id === id) ? s : { ...s, activeId: id };

export const createGroup = (id: string, name: string): GroupsChange => (s) => ({
  activeId: id,
  groups: [...s.groups, { id, name, codes: [] }],
});

/** Removes a group (never "default"), merging its codes into the first remaining group. */
export const deleteGroup = (id: string): GroupsChange => (s) => {
  if (id === DEFAULT_GROUP_ID) return s;
  const removed = s.groups.find((g) => g.id === id);
  if (!removed) return s;
  const groups = s.groups.filter((g) => g.id !== id);
  if (groups.length === 0) return s;
  if (removed.codes.length > 0) {
    const first = groups[0];
    groups[0] = { ...first, codes: [...first.codes, ...removed.codes.filter((c) => !first.codes.includes(c))] };
  }
  return { activeId: s.activeId === id ? groups[0].id : s.activeId, groups };
};

export const removeCodeFromGroup = (groupId: string, code: string): GroupsChange => (s) => ({
  ...s,
  groups: s.groups.map((g) => (g.id === groupId ? { ...g, codes: g.codes.filter((c) => c !== code) } : g)),
});

export const moveCode = (fromId: string, toId: string, code: string): GroupsChange => (s) => ({
  ...s,
  groups: s.groups.map((g) => {
    if (g.id === fromId) return { ...g, codes: g.codes.filter((c) => c !== code) };
    if (g.id === toId && !g.codes.includes(code)) return { ...g, codes: [...g.codes, code] };
    return g;
  }),
});

/** True when some group other than `groupId` holds the code. */
export function heldElsewhere(state: WatchlistGroups, groupId: string, code: string): boolean {
  return state.groups.some((g) => g.id !== groupId && g.codes.includes(code));
}

/** Sets a flag, or removes it when the code already carries that colour. */
export const toggleFlag = (code: string, color: string) => (flags: Flags): Flags => {
  const next = { ...flags };
  if (next[code] === color) delete next[code];
  else next[code] = color;
  return next;
};

/** The active group's rows after the colour filter and the sort (a stable sort). */
export function visibleRows(
  codes: readonly string[],
  watchlist: readonly WatchlistItem[],
  snapshots: Record<string, Snapshot | undefined>,
  flags: Flags,
  filter: string | null,
  sort: SortMode,
): WatchlistItem[] {
  const byCode = new Map(watchlist.map((row) => [row.thscode, row]));
  let rows = codes.map((c) => byCode.get(c)).filter((r): r is WatchlistItem => r !== undefined);
  if (filter) rows = rows.filter((r) => flags[r.thscode] === filter);
  const pct = (r: WatchlistItem, missing: number) => {
    const v = snapshots[r.thscode]?.price_change_ratio_pct;
    return typeof v === 'number' && Number.isFinite(v) ? v : missing;
  };
  const price = (r: WatchlistItem) => {
    const v = snapshots[r.thscode]?.last_price;
    return typeof v === 'number' && Number.isFinite(v) ? v : 0;
  };
  if (sort === 'pct_desc') return rows.slice().sort((a, b) => pct(b, -999) - pct(a, -999));
  if (sort === 'pct_asc') return rows.slice().sort((a, b) => pct(a, 999) - pct(b, 999));
  if (sort === 'price_desc') return rows.slice().sort((a, b) => price(b) - price(a));
  return rows;
}

/** The position line's profit text: percent and, with a quantity, the amount in parentheses. */
export function positionProfitText(cost: number, quantity: number, last: number): { text: string; rising: boolean } | null {
  if (!(last > 0) || !(cost > 0)) return null;
  const pctValue = ((last - cost) / cost) * 100;
  let text = `${pctValue >= 0 ? '+' : ''}${pctValue.toFixed(2)}%`;
  if (quantity > 0) {
    const amount = (last - cost) * quantity;
    const abs = Math.abs(amount);
    const shown = abs >= 10_000 ? `${(abs / 10_000).toFixed(2)}万` : abs.toFixed(0);
    text += ` (${amount >= 0 ? '+' : '-'}${shown})`;
  }
  return { text, rising: pctValue >= 0 };
}
