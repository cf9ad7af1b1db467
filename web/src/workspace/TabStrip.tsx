// The tab strip: one item per workspace tab, the new-tab button and the window's drag space.
// Tabs are switched by click, reordered by dragging within their group, detached by dragging
// out of the strip, renamed inline and managed from a context menu.

import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { MouseEvent as ReactMouseEvent, PointerEvent as ReactPointerEvent } from 'react';
import { CandlestickChart, Columns2, Copy, ExternalLink, LayoutGrid, Pencil, Pin, PinOff, Plus, RotateCcw, Rows2, X } from 'lucide-react';
import { isInShell } from '../bridge/shell';
import { isWindowFullscreen } from '../bridge/windowOps';
import { useWorkspace, workspaceStore } from '../store';
import type { SplitLayout, WorkspaceTab } from '../store/types';
import { isDetaching, passedDragStart, renameValue, stripLeftInset, swapTarget, tabTitle } from './tabDrag';
import { shortTimeframeLabel } from './timeframes';

interface DragRecord {
  tabId: string;
  tab: WorkspaceTab;
  pointerId: number;
  captured: boolean;
  startX: number;
  startY: number;
  x: number;
  y: number;
  dragging: boolean;
  detaching: boolean;
  top: number;
  bottom: number;
}

interface MenuState {
  x: number;
  y: number;
  tabId: string;
}

const store = () => workspaceStore.getState();

export function TabIcon({ layout, pinned, active }: { layout: SplitLayout; pinned: boolean; active: boolean }) {
  const accent = 'flex h-4 w-4 shrink-0 items-center justify-center rounded-[4px] bg-[#2962ff1f] text-[#2962ff]';
  if (pinned) return <span className={accent}><Pin className="h-3 w-3" /></span>;
  if (layout !== '1') {
    const Icon = layout === '2h' ? Columns2 : layout === '2v' ? Rows2 : LayoutGrid;
    return <span className={accent}><Icon className="h-3 w-3" /></span>;
  }
  return (
    <span
      className={`flex h-4 w-4 shrink-0 items-center justify-center rounded-[4px] text-white ${
        active ? 'bg-[#1a73e8]' : 'bg-[#1f2937] dark:bg-[#334155]'
      }`}
    >
      <CandlestickChart className="h-3 w-3" />
    </span>
  );
}

interface TabItemProps {
  tab: WorkspaceTab;
  active: boolean;
  hovered: boolean;
  showDivider: boolean;
  canClose: boolean;
  colorScheme: 'intl' | 'cn';
  renaming: boolean;
  dragging: boolean;
  detaching: boolean;
  onPointerEnter(id: string): void;
  onPointerLeave(id: string): void;
  onPointerDown(e: ReactPointerEvent, tab: WorkspaceTab): void;
  onClose(id: string): void;
  onStartRename(id: string): void;
  onCommitRename(id: string, title: string | null): void;
  onCancelRename(): void;
  onContextMenu(e: ReactMouseEvent, id: string): void;
  registerElement(id: string, el: HTMLElement | null): void;
}

function changeText(pct: number): string {
  return `${pct >= 0 ? '+' : ''}${pct.toFixed(2)}%`;
}

export const TabItem = memo(function TabItem(p: TabItemProps) {
  const { tab } = p;
  const pct = useWorkspace((s) => s.snapshots[tab.activeSymbol.thscode]?.price_change_ratio_pct);
  const change = typeof pct === 'number' && Number.isFinite(pct) ? pct : null;
  const title = tabTitle(tab);
  const tf = shortTimeframeLabel(tab.timeframe);
  const rising = change !== null && change >= 0;
  const changeColor =
    change === null || change === 0
      ? 'var(--tv-tab-text-inactive)'
      : rising === (p.colorScheme === 'intl')
        ? 'var(--tv-up)'
        : 'var(--tv-down)';
  const tooltip = `${title} (${tab.activeSymbol.ticker}) · ${tf}${change !== null ? ` ${changeText(change)}` : ''}`;
  const ref = useCallback((el: HTMLElement | null) => p.registerElement(tab.id, el), [p.registerElement, tab.id]);
  const closable = !tab.pinned && p.canClose && !p.renaming;
  const closeOpacity = p.active ? 'opacity-80 hover:opacity-100' : p.hovered ? 'opacity-75 hover:opacity-100' : 'pointer-events-none opacity-0';

  return (
    <div
      ref={ref}
      role="tab"
      aria-selected={p.active}
      data-tab-id={tab.id}
      title={tooltip}
      className={`relative flex h-8 shrink select-none items-center gap-1.5 px-2.5 text-[12px] ${
        tab.pinned ? 'w-[116px] min-w-[96px] max-w-[140px] shrink-0' : 'w-[204px] min-w-[132px] max-w-[224px]'
      } ${p.active ? 'z-10 rounded-t-[10px] bg-[var(--tv-bg)] font-medium text-[var(--tv-active-text)]' : 'text-[var(--tv-tab-text)]'} ${
        p.dragging ? 'z-20 opacity-90' : ''
      } ${p.detaching ? 'scale-[0.97] opacity-35' : ''}`}
      onPointerEnter={() => p.onPointerEnter(tab.id)}
      onPointerLeave={() => p.onPointerLeave(tab.id)}
      onPointerDown={(e) => p.onPointerDown(e, tab)}
      onAuxClick={(e) => {
        if (e.button === 1 && closable) p.onClose(tab.id);
      }}
      onMouseDown={(e) => {
        if (e.button === 1) e.preventDefault();
      }}
      onDoubleClick={() => p.onStartRename(tab.id)}
      onContextMenu={(e) => p.onContextMenu(e, tab.id)}
    >
      {!p.active && p.hovered && (
        <span className="pointer-events-none absolute inset-x-[3px] bottom-[4px] top-[2px] rounded-[8px] bg-[var(--tv-tab-hover-bg)]" />
      )}
      {p.active && (
        <>
          <span className="pointer-events-none absolute -left-[10px] bottom-0 h-[10px] w-[10px] bg-[radial-gradient(circle_at_0_0,transparent_10px,var(--tv-bg)_10.5px)]" />
          <span className="pointer-events-none absolute -right-[10px] bottom-0 h-[10px] w-[10px] bg-[radial-gradient(circle_at_100%_0,transparent_10px,var(--tv-bg)_10.5px)]" />
        </>
      )}
      <span className="relative"><TabIcon layout={tab.splitLayout} pinned={tab.pinned} active={p.active} /></span>
      {p.renaming ? (
        <RenameField tab={tab} onCommit={(t) => p.onCommitRename(tab.id, t)} onCancel={p.onCancelRename} />
      ) : (
        <span className="relative flex min-w-0 flex-1 items-center gap-1 overflow-hidden whitespace-nowrap [mask-image:linear-gradient(to_right,black_calc(100%-14px),transparent)]">
          <span className="truncate">{title}</span>
          <span className="text-[11px] opacity-65">{tf}</span>
          {change !== null && <span style={{ color: changeColor }}>{changeText(change)}</span>}
        </span>
      )}
      {closable && (
        <button
          type="button"
          data-tab-close=""
          title="关闭标签页 (⌘W)"
          className={`relative flex h-[18px] w-[18px] shrink-0 items-center justify-center rounded hover:bg-[var(--tv-tab-close-hover)] ${closeOpacity}`}
          onPointerDown={(e) => e.stopPropagation()}
          onClick={(e) => {
            e.stopPropagation();
            p.onClose(tab.id);
          }}
        >
          <X className="h-3 w-3" />
        </button>
      )}
      {p.showDivider && <span className="absolute -right-[1px] top-2 h-4 w-[1.5px] bg-[var(--tv-tab-divider)]" />}
    </div>
  );
});

function RenameField({ tab, onCommit, onCancel }: { tab: WorkspaceTab; onCommit(t: string): void; onCancel(): void }) {
  const [text, setText] = useState(tab.customTitle || tab.activeSymbol.name || tab.activeSymbol.ticker);
  const done = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    if (commit) onCommit(text);
    else onCancel();
  };
  return (
    <input
      ref={input}
      value={text}
      aria-label="标签页名称"
      className="relative min-w-0 flex-1 rounded border border-[#2962ff] bg-[var(--tv-bg)] px-1 text-[12px] outline-none"
      onChange={(e) => setText(e.target.value)}
      onPointerDown={(e) => e.stopPropagation()}
      onClick={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.key === 'Enter') finish(true);
        else if (e.key === 'Escape') finish(false);
      }}
      onBlur={() => finish(true)}
    />
  );
}

function TabMenu({ menu, onClose, onRename }: { menu: MenuState; onClose(): void; onRename(id: string): void }) {
  const { tabs, closedCount } = useWorkspace((s) => ({ tabs: s.tabs, closedCount: s.closedTabs.length }));
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey);
    };
  }, [onClose]);
  const at = tabs.findIndex((t) => t.id === menu.tabId);
  const tab = tabs[at];
  if (!tab) return null;
  const many = tabs.length > 1;
  const run = (action: () => void) => () => {
    onClose();
    action();
  };
  const id = tab.id;
  const entries: { label: string; icon?: React.ReactNode; hint?: string; enabled: boolean; action(): void }[] = [
    { label: '移至独立新窗口', icon: <ExternalLink className="h-3.5 w-3.5" />, enabled: many, action: () => void store().detachTabToNewWindow(id) },
    { label: '复制标签页', icon: <Copy className="h-3.5 w-3.5" />, enabled: true, action: () => void store().duplicateTab(id) },
    {
      label: tab.pinned ? '取消固定标签页' : '固定标签页',
      icon: tab.pinned ? <PinOff className="h-3.5 w-3.5" /> : <Pin className="h-3.5 w-3.5" />,
      enabled: true,
      action: () => store().togglePinTab(id),
    },
    { label: '重命名', icon: <Pencil className="h-3.5 w-3.5" />, enabled: true, action: () => onRename(id) },
  ];
  const closing = [
    { label: '关闭标签页', hint: '⌘W', enabled: !tab.pinned && many, action: () => void store().closeTab(id) },
    { label: '关闭其他标签页', enabled: tabs.some((t) => t.id !== id && !t.pinned), action: () => void store().closeOtherTabs(id) },
    { label: '关闭右侧标签页', enabled: tabs.slice(at + 1).some((t) => !t.pinned), action: () => void store().closeTabsToRight(id) },
  ];
  const row = (e: (typeof entries)[number]) => (
    <button
      key={e.label}
      type="button"
      role="menuitem"
      disabled={!e.enabled}
      className="flex h-8 w-full items-center gap-2 px-3 text-left text-[13px] hover:bg-[var(--tv-hover)] disabled:opacity-40 disabled:hover:bg-transparent"
      onClick={run(e.action)}
    >
      <span className="flex w-4 justify-center">{e.icon}</span>
      <span className="flex-1">{e.label}</span>
      {e.hint && <span className="text-[11px] text-[var(--tv-text-muted)]">{e.hint}</span>}
    </button>
  );
  return (
    <div
      ref={ref}
      role="menu"
      className="fixed z-50 w-[196px] rounded-md border border-[var(--tv-border)] bg-[var(--tv-bg)] py-1 text-[var(--tv-text)] shadow-lg"
      style={{ left: Math.min(menu.x, Math.max(8, window.innerWidth - 200)), top: menu.y + 4 }}
    >
      {entries.map(row)}
      <div className="my-1 h-px bg-[var(--tv-border)]" />
      {closing.map(row)}
      {closedCount > 0 && (
        <>
          <div className="my-1 h-px bg-[var(--tv-border)]" />
          {row({ label: '重新打开关闭的标签', icon: <RotateCcw className="h-3.5 w-3.5" />, hint: '⇧⌘T', enabled: true, action: () => void store().reopenClosedTab() })}
        </>
      )}
    </div>
  );
}

export function TabStrip() {
  const { tabs, activeTabId, colorScheme } = useWorkspace((s) => ({
    tabs: s.tabs,
    activeTabId: s.activeTabId,
    colorScheme: s.colorScheme,
  }));
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [hoveredId, setHoveredId] = useState<string | null>(null);
  const [drag, setDrag] = useState<DragRecord | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [fullscreen, setFullscreen] = useState(false);
  const elements = useRef(new Map<string, HTMLElement>());
  const stripRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const dragRef = useRef<DragRecord | null>(null);

  const updateDrag = (next: DragRecord | null) => {
    dragRef.current = next;
    setDrag(next);
  };

  useEffect(() => {
    // A failed read, thrown or rejected, keeps the last known state.
    const read = () => void Promise.resolve().then(isWindowFullscreen).then((on) => setFullscreen(on === true), () => {});
    read();
    window.addEventListener('resize', read);
    return () => window.removeEventListener('resize', read);
  }, []);

  useLayoutEffect(() => {
    const el = elements.current.get(activeTabId);
    el?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [activeTabId, tabs.length]);

  useEffect(() => {
    const end = (detach: boolean, e?: PointerEvent) => {
      const d = dragRef.current;
      if (!d) return;
      if (d.captured) {
        try {
          stripRef.current?.releasePointerCapture(d.pointerId);
        } catch {
          // Nothing was captured.
        }
      }
      updateDrag(null);
      if (detach && e && d.detaching && store().tabs.length > 1) {
        void store().detachTabToNewWindow(d.tabId, {
          x: Math.max(0, window.screenX + e.clientX - 180),
          y: Math.max(0, window.screenY + e.clientY - 24),
        });
      }
    };
    const onMove = (e: PointerEvent) => {
      const d = dragRef.current;
      if (!d || e.pointerId !== d.pointerId) return;
      if (!d.dragging && !passedDragStart(d.startX, d.startY, e.clientX, e.clientY)) return;
      let captured = d.captured;
      if (!captured) {
        try {
          stripRef.current?.setPointerCapture(d.pointerId);
          captured = true;
        } catch {
          // The drag goes on without capture.
        }
      }
      const list = store().tabs;
      const detaching = isDetaching(e.clientY, d.top, d.bottom, list.length);
      if (!detaching) {
        const boxes = list.flatMap((t) => {
          const el = elements.current.get(t.id);
          if (!el) return [];
          const r = el.getBoundingClientRect();
          return [{ id: t.id, left: r.left, width: r.width }];
        });
        const target = swapTarget(list, d.tabId, e.clientX, boxes);
        if (target) store().reorderTabs(d.tabId, target);
      }
      updateDrag({ ...d, captured, x: e.clientX, y: e.clientY, dragging: true, detaching });
    };
    const onUp = (e: PointerEvent) => {
      if (dragRef.current && e.pointerId === dragRef.current.pointerId) end(true, e);
    };
    const onCancel = () => end(false);
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onCancel);
    window.addEventListener('blur', onCancel);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onCancel);
      window.removeEventListener('blur', onCancel);
    };
  }, []);

  const onPointerEnter = useCallback((id: string) => setHoveredId(id), []);
  const onPointerLeave = useCallback((id: string) => setHoveredId((h) => (h === id ? null : h)), []);
  const onPointerDown = useCallback(
    (e: ReactPointerEvent, tab: WorkspaceTab) => {
      if (e.button !== 0 || renamingId === tab.id) return;
      if ((e.target as HTMLElement).closest('[data-tab-close]')) return;
      if (tab.id !== store().activeTabId) void store().switchTab(tab.id);
      const rect = stripRef.current?.getBoundingClientRect();
      updateDrag({
        tabId: tab.id,
        tab,
        pointerId: e.pointerId,
        captured: false,
        startX: e.clientX,
        startY: e.clientY,
        x: e.clientX,
        y: e.clientY,
        dragging: false,
        detaching: false,
        top: rect ? rect.top : 0,
        bottom: rect && rect.height > 0 ? rect.bottom : 40,
      });
    },
    [renamingId],
  );
  const onClose = useCallback((id: string) => void store().closeTab(id), []);
  const onStartRename = useCallback((id: string) => setRenamingId(id), []);
  const onCommitRename = useCallback((id: string, title: string | null) => {
    setRenamingId(null);
    const tab = store().tabs.find((t) => t.id === id);
    if (tab) store().renameTab(id, renameValue(tab, title) ?? '');
  }, []);
  const onCancelRename = useCallback(() => setRenamingId(null), []);
  const onContextMenu = useCallback((e: ReactMouseEvent, id: string) => {
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY, tabId: id });
  }, []);
  const registerElement = useCallback((id: string, el: HTMLElement | null) => {
    if (el) elements.current.set(id, el);
    else elements.current.delete(id);
  }, []);
  const closeMenu = useCallback(() => setMenu(null), []);

  const inset = stripLeftInset(isInShell(), navigator.userAgent, navigator.platform, fullscreen);
  const activeIndex = tabs.findIndex((t) => t.id === activeTabId);
  const lit = (i: number) => i === activeIndex || tabs[i]?.id === hoveredId;

  return (
    <div
      ref={stripRef}
      data-tivoro-drag-region=""
      data-testid="tab-strip"
      className="hidden h-10 w-full shrink-0 items-stretch bg-[var(--tv-tabstrip-bg)] md:flex"
      style={{ paddingLeft: inset, paddingRight: 8 }}
    >
      <div
        ref={listRef}
        role="tablist"
        className="no-scrollbar flex min-w-0 items-end overflow-x-auto px-[10px] pt-2"
        onWheel={(e) => {
          if (Math.abs(e.deltaY) > Math.abs(e.deltaX) && listRef.current) listRef.current.scrollLeft += e.deltaY;
        }}
      >
        {tabs.map((tab, i) => (
          <TabItem
            key={tab.id}
            tab={tab}
            active={i === activeIndex}
            hovered={tab.id === hoveredId}
            showDivider={!lit(i) && !lit(i + 1)}
            canClose={tabs.length > 1}
            colorScheme={colorScheme}
            renaming={renamingId === tab.id}
            dragging={drag?.tabId === tab.id && drag.dragging}
            detaching={drag?.tabId === tab.id && drag.detaching}
            onPointerEnter={onPointerEnter}
            onPointerLeave={onPointerLeave}
            onPointerDown={onPointerDown}
            onClose={onClose}
            onStartRename={onStartRename}
            onCommitRename={onCommitRename}
            onCancelRename={onCancelRename}
            onContextMenu={onContextMenu}
            registerElement={registerElement}
          />
        ))}
      </div>
      <div className="flex items-end pb-0.5 pl-1">
        <button
          type="button"
          title="新建标签页 (⌘T)"
          className="mb-0.5 flex h-7 w-7 items-center justify-center rounded text-[var(--tv-tab-text)] hover:bg-[var(--tv-tab-hover-bg)]"
          onClick={() => void store().createTab({ duplicateCurrent: true })}
        >
          <Plus className="h-4 w-4" />
        </button>
      </div>
      <div data-tivoro-drag-region="" className="min-w-14 flex-1" />
      {drag?.detaching && (
        <div
          data-testid="detach-label"
          className="pointer-events-none fixed z-50 flex items-center gap-1.5 rounded-md bg-[var(--tv-bg)] px-2 py-1 text-[12px] text-[var(--tv-text)] shadow-lg"
          style={{ left: drag.x + 14, top: drag.y + 14 }}
        >
          <ExternalLink className="h-3.5 w-3.5" />
          <span className="font-medium">{drag.tab.customTitle || drag.tab.activeSymbol.name || drag.tab.activeSymbol.ticker}</span>
          <span className="text-[var(--tv-text-muted)]">松开以在独立窗口打开</span>
        </div>
      )}
      {menu && <TabMenu menu={menu} onClose={closeMenu} onRename={setRenamingId} />}
    </div>
  );
}
