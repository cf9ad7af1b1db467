// The right sidebar: a rail of panel buttons and one resizable panel at a time (watchlist,
// alerts, object tree, data window, notes). On small screens the panel is a full-width overlay.

import { Suspense, useEffect, useRef, useState } from 'react';
import { Bell, Code2, Database, List, Network, NotebookPen } from 'lucide-react';
import { useWorkspace, workspaceStore } from '../store';
import { WatchlistBatchImportModal } from './lazyPanels';
import { AlertsPanel, DataPanel, NotesPanel, ObjectsPanel } from './SidebarPanels';
import { PANEL_DEFAULT, clampWidth, readPanelWidth, writePanelWidth } from './sidebarWidth';
import { WatchlistPanel } from './WatchlistPanel';

export const RAIL_ENTRIES = [
  { id: 'watchlist', title: '自选表', label: '自选', Icon: List },
  { id: 'alerts', title: '价格警报', label: '警报', Icon: Bell },
  { id: 'objects', title: '对象树', label: '对象', Icon: Network },
  { id: 'data', title: '数据窗口', label: '数据', Icon: Database },
  { id: 'notes', title: '个股笔记', label: '笔记', Icon: NotebookPen },
] as const;

const store = () => workspaceStore.getState();

export function RightSidebar({ mobileOpen = false }: { mobileOpen?: boolean }) {
  const { panel, pine, running } = useWorkspace((s) => ({
    panel: s.rightPanel,
    pine: s.showPineDrawer,
    running: s.alerts.filter((a) => a.enabled).length,
  }));
  const [width, setWidth] = useState(readPanelWidth);
  const [drag, setDrag] = useState<{ x: number; width: number } | null>(null);
  const [hover, setHover] = useState(false);
  const [draft, setDraft] = useState<string | null>(null);
  const [batchOpen, setBatchOpen] = useState(false);
  const first = useRef(true);

  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    writePanelWidth(width);
  }, [width]);

  useEffect(() => {
    if (!drag) return undefined;
    const onMove = (e: PointerEvent) => setWidth(clampWidth(drag.width + (drag.x - e.clientX)));
    const onUp = () => setDrag(null);
    const body = document.body.style;
    const saved = { select: body.userSelect, cursor: body.cursor };
    body.userSelect = 'none';
    body.cursor = 'col-resize';
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    return () => {
      body.userSelect = saved.select;
      body.cursor = saved.cursor;
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
    };
  }, [drag]);

  const content = (
    <>
      {panel === 'watchlist' && <WatchlistPanel onOpenBatchImport={() => setBatchOpen(true)} onRowClick={() => setDraft(null)} />}
      {panel === 'alerts' && <AlertsPanel />}
      {panel === 'objects' && <ObjectsPanel />}
      {panel === 'data' && <DataPanel />}
      {panel === 'notes' && <NotesPanel draft={draft} setDraft={setDraft} />}
    </>
  );

  return (
    <>
      {mobileOpen && (
        <div className="fixed inset-x-0 bottom-[52px] top-10 z-30 flex flex-col bg-[var(--tv-bg)] md:hidden" data-testid="mobile-sidebar">
          {content}
        </div>
      )}
      <aside className="hidden h-full shrink-0 md:flex" data-testid="right-sidebar">
        {panel && (
          <div className="relative flex h-full min-h-0 flex-col border-l border-[var(--tv-border)]" style={{ width }}>
            <div
              role="separator"
              aria-orientation="vertical"
              title="左右拖动调整面板宽度"
              className={`absolute -left-[3px] top-0 z-10 h-full w-1.5 cursor-col-resize ${drag || hover ? 'bg-[#2962ff66]' : ''}`}
              onPointerEnter={() => setHover(true)}
              onPointerLeave={() => setHover(false)}
              onPointerDown={(e) => {
                e.preventDefault();
                setDrag({ x: e.clientX, width });
              }}
              onDoubleClick={() => setWidth(PANEL_DEFAULT)}
            />
            {content}
          </div>
        )}
        <nav className="flex h-full w-14 flex-col items-center gap-1 border-l border-[var(--tv-border)] py-2" aria-label="侧边栏">
          {RAIL_ENTRIES.map(({ id, title, label, Icon }) => (
            <button
              key={id}
              type="button"
              title={title}
              aria-pressed={panel === id}
              className={`relative flex w-[46px] flex-col items-center rounded py-1 text-[11px] hover:bg-[var(--tv-hover)] ${
                panel === id ? 'bg-[var(--tv-active-bg)] text-[var(--tv-active-text)]' : 'text-[var(--tv-text-muted)]'
              }`}
              onClick={() => store().setRightPanel(id)}
            >
              <span className="flex h-[26px] w-[26px] items-center justify-center">
                <Icon className="h-4 w-4" />
              </span>
              {label}
              {id === 'alerts' && running > 0 && (
                <span data-testid="rail-alert-badge" className="absolute right-0.5 top-0 rounded-full bg-[#f59e0b] px-1 text-[10px] leading-4 text-white">
                  {running}
                </span>
              )}
            </button>
          ))}
          <div className="my-1 h-px w-8 bg-[var(--tv-border)]" />
          <button
            type="button"
            title="Pine编辑器"
            aria-pressed={pine}
            className={`flex w-[46px] flex-col items-center rounded py-1 text-[11px] hover:bg-[var(--tv-hover)] ${
              pine ? 'bg-[var(--tv-active-bg)] text-[var(--tv-active-text)]' : 'text-[var(--tv-text-muted)]'
            }`}
            onClick={() => store().setShowPineDrawer(!pine)}
          >
            <span className="flex h-[26px] w-[26px] items-center justify-center">
              <Code2 className="h-4 w-4" />
            </span>
            Pine
          </button>
        </nav>
      </aside>
      {batchOpen && (
        <Suspense fallback={null}>
          <WatchlistBatchImportModal onClose={() => setBatchOpen(false)} />
        </Suspense>
      )}
    </>
  );
}
