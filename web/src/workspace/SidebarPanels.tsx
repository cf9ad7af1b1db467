// The right sidebar's panels besides the watchlist: price alerts, the chart's object tree, the
// data window and the symbol's notes.

import { useState } from 'react';
import { Bell, BellOff, Code2, Eye, EyeOff, Lock, Save, Settings2, SlidersHorizontal, Trash2, Unlock, X } from 'lucide-react';
import { useWorkspace, workspaceStore } from '../store';
import { formatPrice } from '../chart/format';
import { useSavedFlash } from './useSavedFlash';

const store = () => workspaceStore.getState();

export const CONDITION_CHOICES = [
  { id: 'price_above', label: '价格 ≥' },
  { id: 'price_below', label: '价格 ≤' },
  { id: 'pct_above', label: '涨幅 ≥ %' },
  { id: 'pct_below', label: '跌幅 ≤ %' },
] as const;

const CONDITION_LIST_LABELS: Record<string, string> = {
  price_above: '价格 ≥',
  price_below: '价格 ≤',
  pct_above: '涨幅 ≥ (%)',
  pct_below: '跌幅 ≤ (%)',
};

/** The code part of a thscode: the text before the first ".". */
export const codePart = (symbol: string) => symbol.split('.')[0];

/** The kinds whose script source cannot be generated from the built-in indicator. */
const NO_SOURCE_KINDS = new Set(['VRVP', 'SVP']);

const Header = ({ title, right }: { title: string; right?: React.ReactNode }) => (
  <div className="flex h-10 shrink-0 items-center justify-between border-b border-[var(--tv-border)] px-3">
    <span className="font-medium">{title}</span>
    {right}
  </div>
);

const IconBtn = (p: { title: string; onClick(): void; children: React.ReactNode }) => (
  <button
    type="button"
    title={p.title}
    className="flex h-6 w-6 shrink-0 items-center justify-center rounded text-[var(--tv-text-muted)] hover:bg-[var(--tv-hover)] hover:text-[var(--tv-text)]"
    onClick={(e) => {
      e.stopPropagation();
      p.onClick();
    }}
  >
    {p.children}
  </button>
);

export function AlertsPanel() {
  const { alerts, symbol, last } = useWorkspace((s) => ({
    alerts: s.alerts,
    symbol: s.activeSymbol,
    last: s.snapshots[s.activeSymbol.thscode]?.last_price,
  }));
  const [condition, setCondition] = useState<string>('price_above');
  const [threshold, setThreshold] = useState('');
  const [note, setNote] = useState('');
  const running = alerts.filter((a) => a.enabled).length;
  const field = 'h-8 w-full rounded border border-[var(--tv-border)] bg-[var(--tv-bg)] px-2 outline-none focus:border-[#2962ff]';
  return (
    <div className="flex h-full min-h-0 flex-col text-[13px]" data-testid="alerts-panel">
      <Header title="价格警报" right={<span className="text-[12px] text-[var(--tv-text-muted)]">{running} 个运行中</span>} />
      <form
        className="space-y-2 border-b border-[var(--tv-border)] p-3"
        onSubmit={async (e) => {
          e.preventDefault();
          const value = Number.parseFloat(threshold);
          if (!Number.isFinite(value)) return;
          await store().createAlert({ symbol: symbol.thscode, name: symbol.name, condition, threshold: value, note });
          setThreshold('');
          setNote('');
        }}
      >
        <div className="text-[12px] text-[var(--tv-text-muted)]">
          新建警报 · {symbol.name} ({symbol.ticker})
        </div>
        <select aria-label="警报条件" value={condition} className={field} onChange={(e) => setCondition(e.target.value)}>
          {CONDITION_CHOICES.map((c) => (
            <option key={c.id} value={c.id}>
              {c.label}
            </option>
          ))}
        </select>
        <input
          type="number"
          step="0.01"
          required
          aria-label="阈值"
          value={threshold}
          placeholder={last !== undefined ? formatPrice(last, symbol.thscode) : '阈值'}
          className={field}
          onChange={(e) => setThreshold(e.target.value)}
        />
        <input value={note} placeholder="备注（可选，如：突破前高）" className={field} onChange={(e) => setNote(e.target.value)} />
        <button type="submit" className="h-8 w-full rounded bg-[#2962ff] text-white">
          + 添加本地警报
        </button>
      </form>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {alerts.length === 0 ? (
          <div className="py-6 text-center text-[12px] text-[var(--tv-text-muted)]">暂无价格警报</div>
        ) : (
          alerts.map((a) => (
            <div key={a.id} className="border-b border-[var(--tv-border)] px-3 py-2" data-alert-id={a.id}>
              <div className="flex items-center gap-1.5">
                <span className="font-medium">{a.name}</span>
                <span className="font-mono text-[12px] text-[var(--tv-text-muted)]">{codePart(a.symbol)}</span>
                <span className="flex-1" />
                {a.enabled ? (
                  <IconBtn title="暂停警报" onClick={() => void store().toggleAlertEnabled(a.id)}>
                    <Bell className="h-3.5 w-3.5 text-[#089981]" />
                  </IconBtn>
                ) : (
                  <IconBtn title="重新启用" onClick={() => void store().toggleAlertEnabled(a.id)}>
                    <BellOff className="h-3.5 w-3.5" />
                  </IconBtn>
                )}
                <IconBtn title="删除警报" onClick={() => void store().deleteAlertRecord(a.id)}>
                  <Trash2 className="h-3.5 w-3.5" />
                </IconBtn>
              </div>
              <div className="text-[12px]">
                {CONDITION_LIST_LABELS[a.condition] ?? a.condition} {a.threshold}
                {a.triggered_at != null && <span className="ml-1.5 rounded bg-[#f59e0b26] px-1 text-[11px] text-[#f59e0b]">已触发</span>}
              </div>
              {a.note && <div className="truncate text-[12px] text-[var(--tv-text-muted)]">{a.note}</div>}
            </div>
          ))
        )}
      </div>
    </div>
  );
}

export function ObjectsPanel() {
  const s = useWorkspace((st) => ({
    ticker: st.activeSymbol.ticker,
    drawings: st.drawings,
    selected: st.selectedDrawingId,
    indicators: st.indicators,
    scripts: st.mountedScripts,
  }));
  const caption = 'px-3 pb-1 pt-3 text-[12px] text-[var(--tv-text-muted)]';
  const rowCls = 'flex h-8 items-center gap-2 px-3';
  return (
    <div className="flex h-full min-h-0 flex-col overflow-y-auto text-[13px]" data-testid="objects-panel">
      <Header
        title="对象树"
        right={
          <span className="text-[12px] text-[var(--tv-text-muted)]">
            {s.drawings.length} 线 · {s.indicators.length + s.scripts.length} 指标
          </span>
        }
      />
      <div className={caption}>画线对象 ({s.ticker})</div>
      {s.drawings.length === 0 ? (
        <div className="px-3 py-2 text-[12px] text-[var(--tv-text-muted)]">暂无画线，点击左侧工具栏开始绘制</div>
      ) : (
        s.drawings.map((d) => (
          <div
            key={d.id}
            role="button"
            tabIndex={0}
            className={`${rowCls} cursor-pointer hover:bg-[var(--tv-hover)] ${d.id === s.selected ? 'bg-[var(--tv-active-bg)]' : ''}`}
            onClick={() => store().setSelectedDrawingId(d.id)}
          >
            <span className="h-2 w-2 shrink-0 rounded-full" style={{ background: typeof d.style?.color === 'string' ? d.style.color : '#2962ff' }} />
            <span className="min-w-0 flex-1 truncate">{d.tool_type}</span>
            <IconBtn title={d.locked ? '解锁' : '锁定'} onClick={() => store().updateDrawing(d.id, { locked: !d.locked })}>
              {d.locked ? <Lock className="h-3.5 w-3.5 text-[#f59e0b]" /> : <Unlock className="h-3.5 w-3.5" />}
            </IconBtn>
            <IconBtn title={d.visible ? '隐藏' : '显示'} onClick={() => store().updateDrawing(d.id, { visible: !d.visible })}>
              {d.visible ? <Eye className="h-3.5 w-3.5" /> : <EyeOff className="h-3.5 w-3.5" />}
            </IconBtn>
            <IconBtn title="删除" onClick={() => store().deleteDrawing(d.id)}>
              <Trash2 className="h-3.5 w-3.5" />
            </IconBtn>
          </div>
        ))
      )}
      <div className={caption}>内置与 Pine 指标</div>
      {s.indicators.length + s.scripts.length === 0 ? (
        <div className="px-3 py-2 text-[12px] text-[var(--tv-text-muted)]">暂无指标，点击顶部「指标」添加</div>
      ) : (
        <>
          {s.indicators.map((ind) => (
            <div key={ind.id} className={rowCls}>
              <span className="h-2 w-2 shrink-0 rounded-full bg-[#2962ff]" />
              <span className={`min-w-0 flex-1 truncate ${ind.visible ? '' : 'line-through opacity-50'}`}>{ind.name}</span>
              <IconBtn title={ind.visible ? '隐藏指标' : '显示指标'} onClick={() => store().toggleIndicator(ind.id)}>
                {ind.visible ? <Eye className="h-3.5 w-3.5" /> : <EyeOff className="h-3.5 w-3.5" />}
              </IconBtn>
              <IconBtn title="设置指标参数" onClick={() => store().setEditingIndicatorId(ind.id)}>
                <Settings2 className="h-3.5 w-3.5" />
              </IconBtn>
              {!NO_SOURCE_KINDS.has(ind.kind) && (
                <IconBtn title="原始码" onClick={() => store().openPineSourceInEditor(null, `${ind.name} (自定义)`, '')}>
                  <Code2 className="h-3.5 w-3.5" />
                </IconBtn>
              )}
              <IconBtn title="移除指标" onClick={() => store().removeIndicator(ind.id)}>
                <X className="h-3.5 w-3.5" />
              </IconBtn>
            </div>
          ))}
          {s.scripts.map((m) => (
            <div key={m.id} className={rowCls}>
              <span className="h-2 w-2 shrink-0 rounded-full bg-[#a855f7]" />
              <span className={`min-w-0 flex-1 truncate ${m.visible ? '' : 'line-through opacity-50'}`}>{m.shortTitle || m.name}</span>
              <IconBtn title={m.visible ? '隐藏指标' : '显示指标'} onClick={() => store().togglePineScriptVisible(m.id)}>
                {m.visible ? <Eye className="h-3.5 w-3.5" /> : <EyeOff className="h-3.5 w-3.5" />}
              </IconBtn>
              <IconBtn title="调整 Pine 输入参数" onClick={() => store().setEditingPineOverlayId(m.id)}>
                <SlidersHorizontal className="h-3.5 w-3.5" />
              </IconBtn>
              <IconBtn title="原始码" onClick={() => store().openPineSourceInEditor(m.scriptId ?? m.id, m.name, m.code)}>
                <Code2 className="h-3.5 w-3.5" />
              </IconBtn>
              <IconBtn title="移除指标" onClick={() => store().unmountPineScript(m.id)}>
                <X className="h-3.5 w-3.5" />
              </IconBtn>
            </div>
          ))}
        </>
      )}
    </div>
  );
}

export function DataPanel() {
  return (
    <div className="flex h-full min-h-0 flex-col text-[13px]" data-testid="data-panel">
      <Header title="数据窗口" />
    </div>
  );
}

export interface NotesPanelProps {
  draft: string | null;
  setDraft(text: string | null): void;
}

export function NotesPanel({ draft, setDraft }: NotesPanelProps) {
  const { symbol, note, updatedAt } = useWorkspace((s) => ({
    symbol: s.activeSymbol,
    note: s.symbolNote,
    updatedAt: s.symbolNoteUpdatedAt,
  }));
  const [saved, flash] = useSavedFlash(1_500);
  const save = async () => {
    const text = draft ?? note;
    setDraft(null);
    if (await store().saveCurrentSymbolNote(text)) flash();
  };
  return (
    <div className="flex h-full min-h-0 flex-col text-[13px]" data-testid="notes-panel">
      <Header
        title={`笔记 · ${symbol.name}`}
        right={
          <button type="button" className="flex h-7 items-center gap-1 rounded px-2 hover:bg-[var(--tv-hover)]" onClick={() => void save()}>
            <Save className="h-3.5 w-3.5" />
            {saved ? '已保存' : '保存'}
          </button>
        }
      />
      <textarea
        aria-label="个股笔记"
        className="min-h-0 flex-1 resize-none bg-[var(--tv-bg)] p-3 leading-relaxed outline-none"
        value={draft ?? note}
        placeholder={`记录 ${symbol.name} (${symbol.ticker}) 的基本面逻辑、关键支撑阻力位或复盘总结...\n\n自动持久化到本地 SQLite 数据库。`}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={() => {
          if (draft !== null && draft !== note) void save();
        }}
      />
      {updatedAt !== null && (
        <div className="shrink-0 border-t border-[var(--tv-border)] px-3 py-1.5 text-[12px] text-[var(--tv-text-muted)]">
          上次保存：{new Date(updatedAt).toLocaleString('zh-CN')}
        </div>
      )}
    </div>
  );
}
