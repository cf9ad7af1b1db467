// The watchlist panel: the core's one flat watchlist, partitioned into groups and flagged by
// colour on this page, with live prices, sorting, a colour filter, row menus and the local cost
// position of a symbol.

import { useCallback, useEffect, useRef, useState } from 'react';
import { ArrowDownUp, Check, ChevronDown, Flag, ListPlus, Plus, RefreshCw, Trash2 } from 'lucide-react';
import { useWorkspace, workspaceStore } from '../store';
import { schemeColors, watchlistRowToSymbol } from '../store/shared';
import type { WatchlistItem } from '../bridge/types';
import { formatPrice } from '../chart/format';
import { PositionDialog } from './PositionDialog';
import { useDismiss } from './useDismiss';
import {
  FLAGS_STORAGE_KEY,
  FLAG_PALETTE,
  GROUPS_STORAGE_KEY,
  SORT_LABELS,
  SORT_MODES,
  activeGroupOf,
  commitFlags,
  commitGroups,
  createGroup,
  deleteGroup,
  heldElsewhere,
  moveCode,
  parseFlags,
  parseGroups,
  positionProfitText,
  readStoredFlags,
  readStoredGroups,
  reconcile,
  removeCodeFromGroup,
  selectGroup,
  toggleFlag,
  visibleRows,
  type Flags,
  type GroupsChange,
  type SortMode,
  type WatchlistGroups,
} from './watchlistGroups';
import { dialogOpen, isTypingTarget } from './keyboard';

const store = () => workspaceStore.getState();

// The store starts with an empty watchlist of its own; until the core's list has replaced it
// the groups are never reconciled, so a late or failed load cannot empty the stored groups.
const UNLOADED_WATCHLIST = workspaceStore.getState().watchlist;

export function isWatchlistLoaded(list: readonly WatchlistItem[]): boolean {
  return list !== UNLOADED_WATCHLIST;
}

/** The group state of this window, kept in step with local storage and the watchlist. */
function useGroups(watchlist: WatchlistItem[]) {
  const [state, setState] = useState<WatchlistGroups>(readStoredGroups);
  const active = useRef(state.activeId);
  const apply = useCallback((change: GroupsChange) => {
    const next = commitGroups(change, active.current);
    active.current = next.activeId;
    setState(next);
  }, []);

  useEffect(() => {
    if (isWatchlistLoaded(watchlist)) apply((s) => reconcile(s, watchlist));
  }, [watchlist, apply]);

  useEffect(() => {
    const onStorage = (e: StorageEvent) => {
      if (e.key !== GROUPS_STORAGE_KEY && e.key !== null) return;
      const next = parseGroups(e.key === null ? null : e.newValue);
      const keep = next.groups.some((g) => g.id === active.current);
      const merged = keep ? { ...next, activeId: active.current } : next;
      active.current = merged.activeId;
      setState(merged);
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);
  return [state, apply] as const;
}

function useFlags() {
  const [flags, setFlags] = useState<Flags>(readStoredFlags);
  useEffect(() => {
    const onStorage = (e: StorageEvent) => {
      if (e.key === FLAGS_STORAGE_KEY) setFlags(parseFlags(e.newValue));
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);
  const apply = useCallback((change: (f: Flags) => Flags) => setFlags(commitFlags(change)), []);
  return [flags, apply] as const;
}

interface RowMenu {
  x: number;
  y: number;
  row: WatchlistItem;
}

interface FlagPopover {
  x: number;
  y: number;
  code: string;
}

function GroupMenu({ state, apply, onClose }: { state: WatchlistGroups; apply(c: GroupsChange): void; onClose(): void }) {
  const [name, setName] = useState('');
  const active = activeGroupOf(state);
  return (
    <div role="menu" className="absolute left-0 top-full z-40 mt-1 w-56 rounded-md border border-[var(--tv-border)] bg-[var(--tv-bg)] py-1 shadow-lg">
      <div className="px-3 py-1 text-[12px] text-[var(--tv-text-muted)]">切换自选表</div>
      {state.groups.map((g) => (
        <div key={g.id} className="group flex h-8 items-center hover:bg-[var(--tv-hover)]">
          <button
            type="button"
            role="menuitem"
            className="flex h-full min-w-0 flex-1 items-center gap-2 px-3 text-left text-[13px]"
            onClick={() => {
              apply(selectGroup(g.id));
              onClose();
            }}
          >
            <span className="w-3.5">{g.id === active.id && <Check className="h-3.5 w-3.5" />}</span>
            <span className="truncate">{g.name}</span>
            <span className="text-[var(--tv-text-muted)]">({g.codes.length})</span>
          </button>
          {g.id !== 'default' && (
            <button type="button" title="删除自选表" className="invisible mr-2 rounded p-1 group-hover:visible" onClick={() => apply(deleteGroup(g.id))}>
              <Trash2 className="h-3.5 w-3.5" />
            </button>
          )}
        </div>
      ))}
      <form
        className="mt-1 flex gap-1 border-t border-[var(--tv-border)] px-2 pt-2"
        onSubmit={(e) => {
          e.preventDefault();
          const trimmed = name.trim();
          if (!trimmed) return;
          apply(createGroup(`wl_${Date.now()}`, trimmed));
          setName('');
          onClose();
        }}
      >
        <input
          value={name}
          placeholder="新建自选表名称..."
          className="h-7 min-w-0 flex-1 rounded border border-[var(--tv-border)] bg-[var(--tv-bg)] px-2 text-[12px] outline-none"
          onChange={(e) => setName(e.target.value)}
        />
        <button type="submit" className="h-7 rounded bg-[#2962ff] px-2 text-[12px] text-white">创建</button>
      </form>
    </div>
  );
}

export interface WatchlistPanelProps {
  onOpenBatchImport(): void;
  onRowClick(): void;
}

export function WatchlistPanel({ onOpenBatchImport, onRowClick }: WatchlistPanelProps) {
  const { watchlist, snapshots, positions, activeCode, colorScheme } = useWorkspace((s) => ({
    watchlist: s.watchlist,
    snapshots: s.snapshots,
    positions: s.positions,
    activeCode: s.activeSymbol.thscode,
    colorScheme: s.colorScheme,
  }));
  const [groups, applyGroups] = useGroups(watchlist);
  const [flags, applyFlags] = useFlags();
  const [sort, setSort] = useState<SortMode>('default');
  const [filter, setFilter] = useState<string | null>(null);
  const [groupMenuOpen, setGroupMenuOpen] = useState(false);
  const [rowMenu, setRowMenu] = useState<RowMenu | null>(null);
  const [flagPopover, setFlagPopover] = useState<FlagPopover | null>(null);
  const [positionFor, setPositionFor] = useState<WatchlistItem | null>(null);
  const groupRef = useRef<HTMLDivElement>(null);
  const rowMenuRef = useRef<HTMLDivElement>(null);
  const flagRef = useRef<HTMLDivElement>(null);
  const closeGroupMenu = useCallback(() => setGroupMenuOpen(false), []);
  const closeRowMenu = useCallback(() => setRowMenu(null), []);
  const closeFlag = useCallback(() => setFlagPopover(null), []);
  useDismiss(groupMenuOpen, groupRef, closeGroupMenu, true);
  useDismiss(rowMenu !== null, rowMenuRef, closeRowMenu, true);
  useDismiss(flagPopover !== null, flagRef, closeFlag, true);

  const active = activeGroupOf(groups);
  const rows = visibleRows(active.codes, watchlist, snapshots, flags, filter, sort);
  const { up, down } = schemeColors(colorScheme);
  const flaggedColors = new Set(active.codes.map((c) => flags[c]).filter(Boolean));

  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.key !== 'ArrowUp' && e.key !== 'ArrowDown') || e.metaKey || e.ctrlKey || e.altKey) return;
      const list = rowsRef.current;
      if (isTypingTarget(e.target) || dialogOpen(store()) || list.length === 0) return;
      e.preventDefault();
      const n = list.length;
      const i = list.findIndex((r) => r.thscode === store().activeSymbol.thscode);
      const next = e.key === 'ArrowDown' ? (i < 0 ? 0 : (i + 1) % n) : i < 0 ? n - 1 : (i - 1 + n) % n;
      void store().setSymbol(watchlistRowToSymbol(list[next]));
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const removeFromGroup = (code: string) => {
    const elsewhere = heldElsewhere(groups, active.id, code);
    applyGroups(removeCodeFromGroup(active.id, code));
    if (!elsewhere) void store().removeFromWatchlist(code).catch(() => {});
  };

  const headerBtn = 'flex h-7 w-7 items-center justify-center rounded hover:bg-[var(--tv-hover)]';
  return (
    <div className="flex h-full min-h-0 flex-col text-[13px]" data-testid="watchlist-panel">
      <div className="flex h-10 shrink-0 items-center justify-between border-b border-[var(--tv-border)] px-2">
        <div ref={groupRef} className="relative">
          <button
            type="button"
            title="切换或新建自选表"
            className="flex h-7 items-center gap-1 rounded px-1.5 font-medium hover:bg-[var(--tv-hover)]"
            onClick={() => setGroupMenuOpen((o) => !o)}
          >
            <span className="max-w-[140px] truncate">{active.name}</span>
            <ChevronDown className="h-3.5 w-3.5" />
          </button>
          {groupMenuOpen && <GroupMenu state={groups} apply={applyGroups} onClose={closeGroupMenu} />}
        </div>
        <div className="flex items-center">
          <button
            type="button"
            title={`排序方式：${SORT_LABELS[sort]}`}
            className={`${headerBtn} ${sort !== 'default' ? 'bg-[var(--tv-active-bg)] text-[var(--tv-active-text)]' : ''}`}
            onClick={() => setSort(SORT_MODES[(SORT_MODES.indexOf(sort) + 1) % SORT_MODES.length])}
          >
            <ArrowDownUp className="h-3.5 w-3.5" />
          </button>
          <button type="button" title="刷新自选行情" className={headerBtn} onClick={() => void store().refreshSnapshots()}>
            <RefreshCw className="h-3.5 w-3.5" />
          </button>
          <button type="button" title="批量添加自选股（自动提取 6 位代码并去重）" className={headerBtn} onClick={onOpenBatchImport}>
            <ListPlus className="h-3.5 w-3.5" />
          </button>
          <button type="button" title="添加股票到当前自选表" className={headerBtn} onClick={() => store().setShowSearchModal(true)}>
            <Plus className="h-4 w-4" />
          </button>
        </div>
      </div>
      {flaggedColors.size > 0 && (
        <div className="flex shrink-0 items-center gap-1.5 border-b border-[var(--tv-border)] px-2 py-1">
          <button
            type="button"
            className={`rounded px-1.5 text-[12px] ${filter === null ? 'bg-[var(--tv-active-bg)] text-[var(--tv-active-text)]' : ''}`}
            onClick={() => setFilter(null)}
          >
            全部
          </button>
          {FLAG_PALETTE.filter((p) => flaggedColors.has(p.color)).map((p) => (
            <button
              key={p.id}
              type="button"
              title={`仅看${p.label}标签`}
              className={`h-3.5 w-3.5 rounded-full ${filter === p.color ? 'ring-2 ring-offset-1 ring-[var(--tv-text)]' : ''}`}
              style={{ background: p.color }}
              onClick={() => setFilter((f) => (f === p.color ? null : p.color))}
            />
          ))}
        </div>
      )}
      <div className="grid shrink-0 grid-cols-[1fr_68px_66px] px-2 py-1 text-[12px] text-[var(--tv-text-muted)]">
        <span>代码 / 名称</span>
        <span className="text-right">最新价</span>
        <span className="text-right">涨跌幅</span>
      </div>
      <div className="no-scrollbar min-h-0 flex-1 overflow-y-auto">
        {rows.length === 0 ? (
          <div className="px-3 py-6 text-center text-[12px] text-[var(--tv-text-muted)]">当前自选表为空，点击右上角 + 添加标的</div>
        ) : (
          rows.map((row) => {
            const snap = snapshots[row.thscode];
            const pct = snap?.price_change_ratio_pct;
            const hasPct = typeof pct === 'number' && Number.isFinite(pct);
            const flag = flags[row.thscode];
            const pos = positions[row.thscode];
            const last = snap?.last_price ?? 0;
            const profit = pos ? positionProfitText(pos.cost_price, pos.quantity, last) : null;
            const symbol = watchlistRowToSymbol(row);
            return (
              <div
                key={row.thscode}
                data-watchlist-row={row.thscode}
                className={`group cursor-pointer px-2 py-1.5 hover:bg-[var(--tv-hover)] ${
                  row.thscode === activeCode ? 'bg-[var(--tv-active-bg)]' : ''
                }`}
                onClick={(e) => {
                  onRowClick();
                  if (e.metaKey || e.ctrlKey) void store().createTab({ symbol });
                  else void store().setSymbol(symbol);
                }}
                onMouseDown={(e) => {
                  if (e.button === 1) {
                    e.preventDefault();
                    void store().createTab({ symbol });
                  }
                }}
                onContextMenu={(e) => {
                  e.preventDefault();
                  setRowMenu({ x: Math.min(e.clientX, window.innerWidth - 190), y: Math.min(e.clientY, window.innerHeight - 200), row });
                }}
              >
                <div className="grid grid-cols-[1fr_68px_66px] items-center">
                  <div className="flex min-w-0 items-center gap-1.5">
                    <button
                      type="button"
                      title={flag ? '更改或取消标签颜色' : '打颜色标签'}
                      className={`shrink-0 ${flag ? '' : 'invisible group-hover:visible'}`}
                      onClick={(e) => {
                        e.stopPropagation();
                        const r = e.currentTarget.getBoundingClientRect();
                        setFlagPopover({
                          x: Math.min(r.right + 6, window.innerWidth - 220),
                          y: Math.min(r.top - 6, window.innerHeight - 48),
                          code: row.thscode,
                        });
                      }}
                    >
                      <Flag className="h-3 w-3" style={flag ? { color: flag, fill: flag } : { color: 'var(--tv-text-muted)' }} />
                    </button>
                    <span className="font-mono font-semibold">{row.ticker}</span>
                    <span className="truncate text-[12px] text-[var(--tv-text-muted)]">{row.name}</span>
                  </div>
                  <span className="text-right font-mono">{snap ? formatPrice(snap.last_price, row.thscode) : '--'}</span>
                  <span className="text-right font-mono" style={{ color: hasPct ? (pct >= 0 ? up : down) : 'var(--tv-text-muted)' }}>
                    {hasPct ? `${pct >= 0 ? '+' : ''}${pct.toFixed(2)}%` : '--'}
                  </span>
                </div>
                {pos && (
                  <div className="mt-0.5 text-[11px] text-[#f59e0b]">
                    持仓 {formatPrice(pos.cost_price, row.thscode)}
                    {pos.quantity > 0 && ` × ${pos.quantity}`}
                    {snap && profit && (
                      <span className="ml-1" style={{ color: profit.rising ? up : down }}>
                        {profit.text}
                      </span>
                    )}
                  </div>
                )}
              </div>
            );
          })
        )}
      </div>
      {rowMenu && (
        <div
          ref={rowMenuRef}
          role="menu"
          className="fixed z-50 w-44 rounded-md border border-[var(--tv-border)] bg-[var(--tv-bg)] py-1 text-[13px] shadow-lg"
          style={{ left: rowMenu.x, top: rowMenu.y }}
        >
          <div className="truncate px-3 py-1 text-[12px] text-[var(--tv-text-muted)]">
            {rowMenu.row.name} ({rowMenu.row.ticker})
          </div>
          <MenuItem label="在新标签页打开" onClick={() => { closeRowMenu(); void store().createTab({ symbol: watchlistRowToSymbol(rowMenu.row) }); }} />
          {groups.groups.length > 1 && (
            <>
              <div className="px-3 py-1 text-[12px] text-[var(--tv-text-muted)]">移动到自选表</div>
              {groups.groups
                .filter((g) => g.id !== active.id)
                .map((g) => (
                  <MenuItem key={g.id} label={g.name} onClick={() => { closeRowMenu(); applyGroups(moveCode(active.id, g.id, rowMenu.row.thscode)); }} />
                ))}
            </>
          )}
          <MenuItem
            label={positions[rowMenu.row.thscode] ? '编辑持仓成本...' : '录入持仓成本...'}
            onClick={() => { closeRowMenu(); setPositionFor(rowMenu.row); }}
          />
          <MenuItem label="从当前自选表删除" onClick={() => { closeRowMenu(); removeFromGroup(rowMenu.row.thscode); }} />
        </div>
      )}
      {flagPopover && (
        <div
          ref={flagRef}
          className="fixed z-50 flex gap-1.5 rounded-md border border-[var(--tv-border)] bg-[var(--tv-bg)] p-2 shadow-lg"
          style={{ left: flagPopover.x, top: flagPopover.y }}
        >
          {FLAG_PALETTE.map((p) => {
            const current = flags[flagPopover.code] === p.color;
            return (
              <button
                key={p.id}
                type="button"
                title={current ? `取消${p.label}标签` : `标记为${p.label}`}
                className={`h-4 w-4 rounded-full ${current ? 'outline-double outline-3 outline-offset-1' : ''}`}
                style={{ background: p.color, outlineColor: p.color }}
                onClick={() => {
                  applyFlags(toggleFlag(flagPopover.code, p.color));
                  closeFlag();
                }}
              />
            );
          })}
        </div>
      )}
      {positionFor && <PositionDialog row={positionFor} onClose={() => setPositionFor(null)} />}
    </div>
  );
}

function MenuItem({ label, onClick }: { label: string; onClick(): void }) {
  return (
    <button type="button" role="menuitem" className="flex h-8 w-full items-center px-3 text-left hover:bg-[var(--tv-hover)]" onClick={onClick}>
      {label}
    </button>
  );
}
